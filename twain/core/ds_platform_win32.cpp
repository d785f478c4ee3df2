// The data source core's platform seam over Win32.
#include <windows.h>

#include <string>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "ui/resource.h"
#include "core/ds_services.h"
#include "core/module_path.h"
#include "core/registry_win32.h"
#include "core/source_manager.h"

namespace {

class CWin32DsPlatform : public CDsPlatform {
 public:
  void ShowMessage(UINT textId, uint32_t style) override {
    WCHAR text[1024];
    WCHAR caption[256];
    CPellawaineDsApp::LoadUIString(textId, text, 1024);
    CPellawaineDsApp::LoadUIString(IDS_WARNING, caption, 256);
    MessageBoxW(nullptr, text, caption, style | g_msgBoxRtlFlag);
  }

  void SleepMs(uint32_t ms) override { Sleep(ms); }

  DiskSpace WindowsDriveSpace() override {
    DiskSpace space;
    std::wstring folder;
    if (!WindowsFolderFile(L"", &folder)) return space;
    ULARGE_INTEGER available, total, totalFree;
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &totalFree)) {
      space.availableToCaller = available.QuadPart;
      space.totalFree = totalFree.QuadPart;
    }
    return space;
  }

  std::string HostExecutablePath() override {
    std::wstring wide;
    if (!GetModuleFilePath(nullptr, &wide)) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), n, nullptr, nullptr);
    return ansi;
  }

  CRegistryAccess& Registry() override { return SystemRegistry(); }

  bool NotifySourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) override {
    return SendToSourceManager(own, app, msg);
  }
};

}  // namespace

CDsPlatform& DefaultDsPlatform() {
  static CWin32DsPlatform platform;
  return platform;
}
