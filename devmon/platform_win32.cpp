/*
 * Implements the operations table with Win32 calls and installs it as the starting value of
 * g_platform. Most entries are thin wrappers that turn Win32 results into the booleans, nulls and
 * codes the table promises. Handles are plain Win32 handles, so one close call serves events and
 * threads alike. Starting a thread takes more: StartThread and ThreadMain pass a small heap block
 * and a library reference from the starter to the new thread.
 */
#include <windows.h>
// windows.h first: the colour system's header needs its types.
#include <icm.h>

#include <cstdlib>
#include <ctime>
#include <new>

#include "devmon/platform.h"

namespace dm {
namespace {

constexpr char kSettingKey[] = "Software\\Drevlon\\Setting";

void DebugOut(const char* line) { OutputDebugStringA(line); }

int32_t QuerySetting(const char* valueName, void* buffer, uint32_t size) {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY makes a 32-bit build read the same key as a 64-bit one, instead of being
  // redirected to the 32-bit view.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return kSettingNoKey;
  DWORD length = size;
  // The value's type is not asked for, and its length stays here. A value larger than size fails
  // with ERROR_MORE_DATA and so is reported as kSettingNoValue.
  LONG r = RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(buffer), &length);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? kSettingRead : kSettingNoValue;
}

bool ModuleFile(void* module, std::string* path) {
  char buf[1024];
  DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buf, sizeof buf);
  // A name that fills the buffer may have been cut short.
  if (n == 0 || n >= sizeof buf - 1) return false;
  path->assign(buf, n);
  return true;
}

void* LoadLib(const char* path) { return LoadLibraryA(path); }
void* FindSym(void* lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void FreeLib(void* lib) {
  if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

void* CreateNamed(const char* name, bool* existed, uint32_t* error) {
  // TRUE, FALSE: manual reset, not signalled at first. If the name exists, Windows opens that
  // event and ignores both settings.
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, name);
  // Read straight after the creation, before another call can overwrite it. A successful creation
  // sets it too, and that is the only sign that the name was already there.
  DWORD e = GetLastError();
  *existed = h != nullptr && e == ERROR_ALREADY_EXISTS;
  *error = e;
  return h;
}

bool SetEv(void* event) { return SetEvent(static_cast<HANDLE>(event)) != 0; }
bool CloseH(void* handle) { return CloseHandle(static_cast<HANDLE>(handle)) != 0; }
uint32_t LastErr() { return GetLastError(); }
uint64_t Monotonic() { return GetTickCount64(); }
void SleepFor(uint32_t ms) { Sleep(ms); }

std::string LocalTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[32];
  wsprintfA(buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

void LocalDate(LocalDateTime* out) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  TIME_ZONE_INFORMATION zone;
  const DWORD kind = GetTimeZoneInformation(&zone);
  // Bias is UTC minus local time in minutes, and the seasonal part is added to it. For central
  // Europe in summer, -60 and -60 give -120, stored negated as 120. When the zone has no daylight
  // saving (TIME_ZONE_ID_UNKNOWN), Bias stands alone.
  LONG bias = zone.Bias;
  if (kind == TIME_ZONE_ID_DAYLIGHT) {
    bias += zone.DaylightBias;
  } else if (kind == TIME_ZONE_ID_STANDARD) {
    bias += zone.StandardBias;
  } else if (kind == TIME_ZONE_ID_INVALID) {
    // The call failed and zone was not filled in, so the offset is reported as 0.
    bias = 0;
  }
  out->year = t.wYear;
  out->month = static_cast<uint8_t>(t.wMonth);
  out->day = static_cast<uint8_t>(t.wDay);
  out->hour = static_cast<uint8_t>(t.wHour);
  out->minute = static_cast<uint8_t>(t.wMinute);
  out->utcOffsetMinutes = static_cast<int16_t>(-bias);
}

void* NewEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
bool ResetEv(void* event) { return ResetEvent(static_cast<HANDLE>(event)) != 0; }
// A time-out and a failed wait both answer false.
bool WaitEv(void* event, uint32_t ms) { return WaitForSingleObject(static_cast<HANDLE>(event), ms) == WAIT_OBJECT_0; }

// A thread started from within the library holds a reference to it until it
// has ended, so that unloading the library cannot pull the code from under a
// thread that still runs it.
struct ThreadStart {
  ThreadBody body;
  void* argument;
  HMODULE module;  // null when the code is linked into the program itself
};

DWORD WINAPI ThreadMain(LPVOID p) {
  // Copied and freed before the body runs, because FreeLibraryAndExitThread does not return and
  // nothing after it could release the block.
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.body(start.argument);
  // Dropping the reference and ending the thread must be one call: after a plain FreeLibrary the
  // code to return to might already be unloaded.
  if (start.module) FreeLibraryAndExitThread(start.module, 0);
  return 0;
}

void* StartThread(ThreadBody body, void* argument) {
  HMODULE self = nullptr;
  // Finds the module that contains ThreadMain and adds a reference to it, which the new thread
  // gives up when it ends.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ThreadMain), &self))
    self = nullptr;
  if (self && self == GetModuleHandleA(nullptr)) {
    FreeLibrary(self);  // the program's own code needs no reference
    self = nullptr;
  }
  auto* start = new (std::nothrow) ThreadStart{body, argument, self};
  // From a successful start on, the new thread owns both start and the reference; it may already
  // have freed start when CreateThread returns.
  HANDLE thread = start ? CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr) : nullptr;
  if (!thread) {
    // No thread took them over, so the block and the reference are released here. Deleting a null
    // start does nothing.
    delete start;
    if (self) FreeLibrary(self);
  }
  return thread;
}

bool WaitThread(void* thread, uint32_t ms) {
  return WaitForSingleObject(static_cast<HANDLE>(thread), ms) == WAIT_OBJECT_0;
}

std::string TempFolder() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  // When the buffer is too small the call returns the size it needs, so a large n is a failure as
  // well; both give an empty string.
  if (n == 0 || n >= sizeof buf) return {};
  return std::string(buf, n);
}

// The Win32 failure value, INVALID_FILE_ATTRIBUTES, is 0xFFFFFFFF and so equals kNoFile without
// conversion.
uint32_t FileAttr(const char* path) { return GetFileAttributesA(path); }
bool SetFileAttr(const char* path, uint32_t attributes) { return SetFileAttributesA(path, attributes) != 0; }

bool ColourDir(std::string* path) {
  char buf[MAX_PATH + 1];
  DWORD size = sizeof buf;
  if (!GetColorDirectoryA(nullptr, buf, &size)) return false;
  buf[sizeof buf - 1] = 0;
  path->assign(buf);
  return true;
}

void* ZeroAlloc(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

// Filled by position in the field order of PlatformOps; entries with the same signature could be
// swapped without a compile error.
const PlatformOps kWin32 = {
    DebugOut,   QuerySetting, ModuleFile, LoadLib,    FindSym,    FreeLib,     CreateNamed, SetEv,
    CloseH,     LastErr,      Monotonic,  SleepFor,   LocalTime,  LocalDate,   NewEvent,    ResetEv,
    WaitEv,     StartThread,  WaitThread, TempFolder, FileAttr,   SetFileAttr, ColourDir,   ZeroAlloc,
};

}  // namespace

PlatformOps g_platform = kWin32;
const PlatformOps& DefaultPlatform() { return kWin32; }
void* g_moduleHandle = nullptr;

}  // namespace dm
