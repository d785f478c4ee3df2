// The Windows form of the platform seam.
//
// Module-wide here, and why: g_platform, the seam's calls (fixed at load;
// tests replace them, a job never does), and ModuleHandle, the module's own
// handle, remembered by the attach routine for the process's life.
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>

#include "base/platform.h"

namespace rm {
namespace {

// Full access: the handle is used to delete the job in the spooler.
void* OpenPrinterHandle(const char* name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<char*>(name), &h, &defaults)) return nullptr;
  return h;
}

void ClosePrinterHandle(void* printer) {
  if (printer) ClosePrinter(static_cast<HANDLE>(printer));
}

int32_t DeleteSpoolerJob(void* printer, uint32_t jobId) {
  return SetJobA(static_cast<HANDLE>(printer), jobId, 0, nullptr, JOB_CONTROL_DELETE);
}

int WritePrinterBlock(void* printer, const void* data, uint32_t length, uint32_t* written) {
  DWORD n = 0;
  BOOL ok = WritePrinter(static_cast<HANDLE>(printer), const_cast<void*>(data), length, &n);
  if (written) *written = n;
  return ok ? 1 : 0;
}

bool DriverDirectory(std::string* folder) {
  DWORD needed = 0;
  GetPrinterDriverDirectoryA(nullptr, nullptr, 1, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::string buf(needed, '\0');
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buf.data()), needed, &needed))
    return false;
  buf.resize(std::strlen(buf.c_str()));
  *folder = buf;
  return true;
}

void* LoadLib(const char* path) { return LoadLibraryA(path); }
void* FindSym(void* lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void FreeLib(void* lib) {
  if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

bool ModuleFile(void* module, std::string* path) {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buf, sizeof buf);
  if (n == 0 || n >= sizeof buf - 1) return false;  // missing or cut short
  path->assign(buf, n);
  return true;
}

int LoadStr(void* module, unsigned id, char16_t* buffer, int capacity) {
  return LoadStringW(static_cast<HINSTANCE>(module), id, reinterpret_cast<wchar_t*>(buffer), capacity);
}

bool WarningBox(const char16_t* text, const char16_t* caption) {
  int r = MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text), reinterpret_cast<const wchar_t*>(caption),
                      MB_OK | MB_ICONWARNING);
  return r == IDOK;
}

bool WinDir(std::string* folder) {
  char buf[MAX_PATH];
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return false;
  folder->assign(buf, n);
  return true;
}

// The extended query is looked up by name, as older systems lack it; the
// plain one answers in clusters (multiplied out in 64 bits, so that a large
// drive does not wrap).
bool FreeBytes(const char* root, uint64_t* bytes) {
  using ExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto ex = kernel ? reinterpret_cast<ExFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                   : nullptr;
  if (ex) {
    ULARGE_INTEGER avail, total, totalFree;
    if (!ex(root, &avail, &total, &totalFree)) return false;
    *bytes = totalFree.QuadPart;
    return true;
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return false;
  *bytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
  return true;
}

bool TempPath(std::string* folder) {
  char buf[256];
  DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return false;
  folder->assign(buf, n);
  return true;
}

// Like GetTempFileName, but with the whole prefix in the name (that call
// keeps only its first three characters): prefix, four hex digits, ".tmp".
bool TempFile(const std::string& folder, const char* prefix, std::string* path) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
  const DWORD start = GetTickCount() ^ (GetCurrentProcessId() << 4);
  for (DWORD i = 0; i < 0x10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04lX.tmp", static_cast<unsigned long>((start + i) & 0xFFFF));
    std::string candidate = base + prefix + name;
    HANDLE h = CreateFileA(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      *path = candidate;
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void DebugOut(const char* text) { OutputDebugStringA(text); }
uint32_t LastErr() { return GetLastError(); }
void SleepFor(uint32_t ms) { Sleep(ms); }

const PlatformOps kWin32 = {
    .openPrinter = OpenPrinterHandle,
    .closePrinter = ClosePrinterHandle,
    .deleteSpoolerJob = DeleteSpoolerJob,
    .writePrinter = WritePrinterBlock,
    .printerDriverDirectory = DriverDirectory,
    .loadLibrary = LoadLib,
    .findSymbol = FindSym,
    .freeLibrary = FreeLib,
    .moduleFileName = ModuleFile,
    .outputLibraryName = "MOLBYfm.DLL",
    .loadString = LoadStr,
    .warningBoxOk = WarningBox,
    .windowsDirectory = WinDir,
    .freeDiskBytes = FreeBytes,
    .tempPath = TempPath,
    .tempFileName = TempFile,
    .debugOutput = DebugOut,
    .lastError = LastErr,
    .sleepMs = SleepFor,
};

}  // namespace

PlatformOps g_platform = kWin32;
const PlatformOps& DefaultPlatform() { return kWin32; }
void* ModuleHandle = nullptr;

}  // namespace rm
