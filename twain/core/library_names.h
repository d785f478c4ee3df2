// The files of the libraries the data source loads at run time, beside its
// own module. The 32-bit source loads the 32-bit device monitor and colour
// library under the names they ship with; the 64-bit build (the tests under
// Wine) loads the 64-bit device monitor VEXORdm64.dll and the colour library
// VEXORcl64.dll. These are the only places the names are kept.
#pragma once

// The module prefix, the model's name before every file name.
extern const char g_modulePrefix[];  // "VEXOR"

#if defined(_WIN64) || (!defined(_WIN32) && defined(__LP64__))
constexpr const char kDeviceMonitorSuffix[] = "dm64.dll";
constexpr const char kColourLibrarySuffix[] = "cl64.dll";
#else
constexpr const char kDeviceMonitorSuffix[] = "Dm.dll";
constexpr const char kColourLibrarySuffix[] = "cl.dll";
#endif
