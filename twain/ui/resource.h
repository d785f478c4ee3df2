// Resource ids of the data source.
#pragma once

// Strings.
#define IDS_WARNING 400             // caption of every message box
#define IDS_NO_MEMORY_OR_DISK 1009  // not enough memory or disk space for the task
