// Resource ids of the data source.
#pragma once

// Strings.
#include "../core/string_ids.h"
