// The device monitor's thin seam over the operating system.
//
// Everything the library needs of the debug-output channel, the registry, the
// loader, events, threads, files, memory and the clock goes through this
// table, so that the
// protocol and session code builds without Windows headers and tests can
// replace any call (instant sleeps, a fake clock, a scripted registry, a log
// capture). The defaults are the Win32 calls (platform_win32.cpp) or their
// native forms (platform_posix.cpp: no registry, named events kept within the
// process).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dm {

// Results of queryMachineSetting.
enum : int32_t { kSettingRead = 0, kSettingNoKey = -1, kSettingNoValue = -2 };

// File attributes as the platform numbers them; kNoFile when a file is missing.
enum : uint32_t { kNoFile = 0xFFFFFFFF, kReadOnly = 0x1, kNormalFile = 0x80 };

// Local date and time, and the offset of local time from UTC in minutes
// (east positive: the negated time-zone bias, daylight saving included).
struct LocalDateTime {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  int16_t utcOffsetMinutes = 0;
};

using ThreadBody = void (*)(void* argument);

struct PlatformOps {
  // One line of diagnostics (OutputDebugStringA).
  void (*debugOutput)(const char* line);
  // Reads the value under HKEY_LOCAL_MACHINE "Software\Drevlon\Setting" in the
  // 64-bit view into buffer (room for size bytes): kSettingRead,
  // kSettingNoKey (the key cannot be opened) or kSettingNoValue.
  int32_t (*queryMachineSetting)(const char* valueName, void* buffer, uint32_t size);
  // Full file name of a module (null: the process's program). False when it
  // cannot be read or does not fit the buffer (never a cut-short name).
  bool (*moduleFileName)(void* module, std::string* path);
  // Loader, for the USB driver stand-in and the companion libraries.
  void* (*loadLibrary)(const char* fullPath);
  void* (*findSymbol)(void* library, const char* name);
  void (*freeLibrary)(void* library);
  // A named manual-reset event, not signalled, in the global name space.
  // Returns null on failure; *existed tells whether the name was already
  // there; *error gets the platform's last error.
  void* (*createNamedEvent)(const char* name, bool* existed, uint32_t* error);
  bool (*setEvent)(void* event);
  // Closes any handle this table returned; false when closing failed.
  bool (*closeHandle)(void* handle);
  uint32_t (*lastError)();
  // Time: a monotonic millisecond clock and a sleep.
  uint64_t (*monotonicMs)();
  void (*sleepMs)(uint32_t ms);
  // Local date and time as text for the log ("2024-05-01 13:45:12").
  std::string (*localTimeText)();
  void (*localDateTime)(LocalDateTime* now);

  // An unnamed manual-reset event, not signalled; null on failure. waitEvent
  // answers true when the event is signalled within ms, false on time-out.
  void* (*createEvent)();
  bool (*resetEvent)(void* event);
  bool (*waitEvent)(void* event, uint32_t ms);
  // A thread running body(argument); null when none could be started. The
  // thread keeps the library loaded while it runs. waitThread answers true
  // once the thread has ended (within ms). closeHandle releases the handle.
  void* (*startThread)(ThreadBody body, void* argument);
  bool (*waitThread)(void* thread, uint32_t ms);

  // Files: the temporary folder (with its trailing separator), a file's
  // attributes (kNoFile when it is missing) and setting them.
  std::string (*tempFolder)();
  uint32_t (*fileAttributes)(const char* path);
  bool (*setFileAttributes)(const char* path, uint32_t attributes);
  // The colour system's profile folder (no trailing separator); false when
  // the platform cannot say.
  bool (*colourDirectory)(std::string* path);

  // Zero-filled memory, released with std::free; null when refused.
  void* (*zeroAlloc)(size_t bytes);
};

extern PlatformOps g_platform;
const PlatformOps& DefaultPlatform();
inline void ResetPlatform() { g_platform = DefaultPlatform(); }

// The library's own module handle, stored at every attach and detach
// notification (null when the code is linked into a program).
extern void* g_moduleHandle;

}  // namespace dm
