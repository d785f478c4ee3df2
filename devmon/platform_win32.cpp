#include <windows.h>

#include <ctime>

#include "devmon/platform.h"

namespace dm {
namespace {

constexpr char kSettingKey[] = "Software\\Drevlon\\Setting";

void DebugOut(const char* line) { OutputDebugStringA(line); }

int32_t QuerySetting(const char* valueName, void* buffer, uint32_t size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return kSettingNoKey;
  DWORD length = size;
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
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, name);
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

const PlatformOps kWin32 = {
    DebugOut, QuerySetting, ModuleFile, LoadLib,   FindSym,  FreeLib,   CreateNamed,
    SetEv,    CloseH,       LastErr,    Monotonic, SleepFor, LocalTime,
};

}  // namespace

PlatformOps g_platform = kWin32;
const PlatformOps& DefaultPlatform() { return kWin32; }
void* g_moduleHandle = nullptr;

}  // namespace dm
