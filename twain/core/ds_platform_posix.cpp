// The native build's form of the platform seam: no message boxes, no
// registry and no source manager; sleeps sleep. Its ANSI code page is
// Latin-1 (one byte per character), and files are the system's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/ds_services.h"

namespace {

class CEmptyRegistry : public CRegistryAccess {
 public:
  void* OpenKey(RegRoot, const std::string&, bool) override { return nullptr; }
  bool QueryValue(void*, const std::string&, uint32_t*, void*, uint32_t*) override { return false; }
  bool SetValue(void*, const std::string&, uint32_t, const void*, uint32_t) override { return false; }
  void CloseKey(void*) override {}
};

class CNativeDsPlatform : public CDsPlatform {
 public:
  void ShowMessage(UINT, uint32_t, void*) override {}
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  DiskSpace WindowsDriveSpace() override { return DiskSpace(); }
  std::string HostExecutablePath() override { return std::string(); }
  CRegistryAccess& Registry() override { return m_registry; }
  bool NotifySourceManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT16) override { return false; }

  std::string ToAnsi(const std::wstring& text) override {
    std::string ansi;
    for (wchar_t c : text) ansi.push_back(c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?');
    return ansi;
  }

  std::wstring FromAnsi(const std::string& text) override {
    std::wstring wide;
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
  }

  bool CreateFileIfMissing(const std::wstring& path) override {
    std::string name = ToAnsi(path);
    if (name.empty()) return false;
    struct stat st;
    if (stat(name.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    // Made by someone else in the meantime: it exists, untouched.
    return errno == EEXIST && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

 private:
  CEmptyRegistry m_registry;
};

}  // namespace

CDsPlatform& DefaultDsPlatform() {
  static CNativeDsPlatform platform;
  return platform;
}
