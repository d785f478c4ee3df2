// The native build's form of the platform seam: no message boxes, no
// registry and no source manager; sleeps sleep.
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
  void ShowMessage(UINT, uint32_t) override {}
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  DiskSpace WindowsDriveSpace() override { return DiskSpace(); }
  std::string HostExecutablePath() override { return std::string(); }
  CRegistryAccess& Registry() override { return m_registry; }
  bool NotifySourceManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT16) override { return false; }

 private:
  CEmptyRegistry m_registry;
};

}  // namespace

CDsPlatform& DefaultDsPlatform() {
  static CNativeDsPlatform platform;
  return platform;
}
