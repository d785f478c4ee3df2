// The native build's form of the platform seam. There is no spooler: a
// printer name is the path of a file that printer data is appended to.
//
// Module-wide here, and why: g_platform, the seam's calls (fixed at load;
// tests replace them, a job never does), and ModuleHandle, the module's own
// handle, remembered by the attach routine for the process's life.
#include <dlfcn.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"

namespace rm {
namespace {

void* OpenPrinterHandle(const char* name) {
  if (!name || !*name) return nullptr;
  return std::fopen(name, "ab");
}

void ClosePrinterHandle(void* printer) {
  if (printer) std::fclose(static_cast<FILE*>(printer));
}

int32_t DeleteSpoolerJob(void*, uint32_t) { return 1; }

int WritePrinterBlock(void* printer, const void* data, uint32_t length, uint32_t* written) {
  if (!printer) return 0;
  size_t n = std::fwrite(data, 1, length, static_cast<FILE*>(printer));
  std::fflush(static_cast<FILE*>(printer));
  if (written) *written = static_cast<uint32_t>(n);
  return n == length ? 1 : 0;
}

bool DriverDirectory(std::string*) { return false; }

void* LoadLib(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* FindSym(void* lib, const char* name) { return dlsym(lib, name); }
void FreeLib(void* lib) {
  if (lib) dlclose(lib);
}

bool ModuleFile(void* module, std::string* path) {
  if (!module) {  // the program itself, as on Windows
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return false;
    path->assign(buf, static_cast<size_t>(n));
    return true;
  }
  Dl_info info;
  if (!module || !dladdr(module, &info) || !info.dli_fname) return false;
  *path = info.dli_fname;
  return true;
}

int LoadStr(void*, unsigned, char16_t*, int) { return 0; }
bool WarningBox(const char16_t*, const char16_t*) { return false; }

bool WinDir(std::string* folder) {
  *folder = "/";
  return true;
}

bool FreeBytes(const char* root, uint64_t* bytes) {
  struct statvfs s;
  if (statvfs(root, &s) != 0) return false;
  *bytes = static_cast<uint64_t>(s.f_bfree) * s.f_frsize;
  return true;
}

bool TempPath(std::string* folder) {
  const char* t = std::getenv("TMPDIR");
  *folder = (t && *t) ? t : "/tmp";
  if (folder->back() != '/') folder->push_back('/');
  return true;
}

bool TempFile(const std::string& folder, const char* prefix, std::string* path) {
  std::string pattern = folder + prefix + "XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  close(fd);
  *path = pattern;
  return true;
}

void DebugOut(const char*) {}
uint32_t LastErr() { return static_cast<uint32_t>(errno); }
void SleepFor(uint32_t ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

const PlatformOps kPosix = {
    .openPrinter = OpenPrinterHandle,
    .closePrinter = ClosePrinterHandle,
    .deleteSpoolerJob = DeleteSpoolerJob,
    .writePrinter = WritePrinterBlock,
    .printerDriverDirectory = DriverDirectory,
    .loadLibrary = LoadLib,
    .findSymbol = FindSym,
    .freeLibrary = FreeLib,
    .moduleFileName = ModuleFile,
    .outputLibraryName = "MOLBYfm.so",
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

PlatformOps g_platform = kPosix;
const PlatformOps& DefaultPlatform() { return kPosix; }
void* ModuleHandle = nullptr;

}  // namespace rm
