// Ids of the data source's strings that the core shows itself; the user
// interface's resources (ui/resource.h) share them.
#pragma once

#define IDS_WARNING 400             // caption of every message box
#define IDS_NO_MEMORY_OR_DISK 1009  // not enough memory or disk space for the task
