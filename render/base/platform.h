// The render module's thin seam over the operating system.
//
// Everything the module needs of the spooler, the loader, the file system and
// the user interface goes through this table (written with designated
// initialisers, so that a member out of order does not compile), so that the interpreter builds
// without Windows headers and tests can stand in for any call. The defaults
// are the Win32 calls (platform_win32.cpp) or their native equivalents
// (platform_posix.cpp: a "printer" is a file opened for appending).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace rm {

struct PlatformOps {
  // Spooler.
  void* (*openPrinter)(const char* name);  // null on failure
  void (*closePrinter)(void* printer);
  int32_t (*deleteSpoolerJob)(void* printer, uint32_t jobId);  // SetJob(..., cancel/delete); its result
  int (*writePrinter)(void* printer, const void* data, uint32_t length, uint32_t* written);  // non-zero = ok
  bool (*printerDriverDirectory)(std::string* folder);
  // Loader.
  void* (*loadLibrary)(const char* path);
  void* (*findSymbol)(void* library, const char* name);
  void (*freeLibrary)(void* library);
  bool (*moduleFileName)(void* module, std::string* path);  // false when missing or cut short
  // The output library's file name, looked for beside the module (or in the
  // printer driver's folder for a host job).
  const char* outputLibraryName;
  // Resources and user interface.
  int (*loadString)(void* module, unsigned id, char16_t* buffer, int capacity);  // units copied, 0 if none
  // The warning box has only OK: false when it could not be shown.
  bool (*warningBoxOk)(const char16_t* text, const char16_t* caption);
  // Files and disk.
  bool (*windowsDirectory)(std::string* folder);
  // Free bytes of the drive of `root`; false when they cannot be had.
  bool (*freeDiskBytes)(const char* root, uint64_t* bytes);
  bool (*tempPath)(std::string* folder);
  // Creates a new empty file with a unique name from the prefix in the folder;
  // returns false on failure.
  bool (*tempFileName)(const std::string& folder, const char* prefix, std::string* path);
  // Diagnostics and threads.
  void (*debugOutput)(const char* text);
  uint32_t (*lastError)();
  void (*sleepMs)(uint32_t ms);
};

extern PlatformOps g_platform;
const PlatformOps& DefaultPlatform();
inline void ResetPlatform() { g_platform = DefaultPlatform(); }

// The module's own handle, stored by the attach routine.
extern void* ModuleHandle;

}  // namespace rm
