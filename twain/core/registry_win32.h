// The registry seam over the Win32 registry functions.
#pragma once
#include "core/registry_access.h"

CRegistryAccess& SystemRegistry();
