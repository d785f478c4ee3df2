// The data source core's platform seam over Win32.
#include <windows.h>

#include <string>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "core/string_ids.h"
#include "core/ds_services.h"
#include "core/module_path.h"
#include "core/registry_win32.h"
#include "core/source_manager.h"

namespace {

class CWin32DsPlatform : public CDsPlatform {
 public:
  // MessageBoxW runs its own message loop, so the host's windows keep getting messages until the
  // user answers. Callers such as EndXfer therefore check their state again afterwards.
  void ShowMessage(UINT textId, uint32_t style, void* owner) override {
    WCHAR text[1024];
    WCHAR caption[256];
    CPellawaineDsApp::LoadUIString(textId, text, 1024);
    CPellawaineDsApp::LoadUIString(IDS_WARNING, caption, 256);
    HWND window = owner ? static_cast<HWND>(owner) : GetActiveWindow();
    // An owner may be a child control; its top-level window is used so that the box blocks the
    // whole window.
    if (window) window = GetAncestor(window, GA_ROOT);
    MessageBoxW(window, text, caption, style | g_msgBoxRtlFlag);
  }

  void SleepMs(uint32_t ms) override { Sleep(ms); }

  DiskSpace WindowsDriveSpace() override {
    DiskSpace space;
    std::wstring folder;
    // If the folder or the query fails, the default DiskSpace goes back, and EndXfer weighs the
    // next sheet against its totalFree.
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
    return ToAnsi(wide);
  }

  std::string ToAnsi(const std::wstring& text) override {
    if (text.empty()) return std::string();
    // The first call only measures. Because the length is passed explicitly, n counts no
    // terminator: "A4" gives 2, exactly the size of the result.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(), n, nullptr, nullptr);
    return ansi;
  }

  std::wstring FromAnsi(const std::string& text) override {
    if (text.empty()) return std::wstring();
    // In a double-byte code page two bytes can become one wide character, so n may be smaller than
    // text.size().
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
  }

  bool CreateFileIfMissing(const std::wstring& path) override {
    if (path.empty()) return false;
    auto isFile = [&] {
      DWORD attributes = GetFileAttributesW(path.c_str());
      return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    // Whatever already has this name settles the answer untouched: true for a file, false for a
    // directory.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return isFile();
    // CREATE_NEW never opens, let alone truncates, a file that exists.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    return isFile();  // made by someone else in the meantime
  }

  CRegistryAccess& Registry() override { return SystemRegistry(); }

  // Handles what is queued and returns as soon as nothing matches the filter; it never waits for a
  // message.
  void PumpMessages(PumpFilter filter) override {
    MSG msg;
    for (;;) {
      BOOL got = FALSE;
      switch (filter) {
        case PumpFilter::kAll: got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); break;
        // Takes only mouse and keyboard input; posted messages, timers and painting stay queued.
        case PumpFilter::kInputOnly: got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT); break;
        case PumpFilter::kMouseOnly: got = PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE); break;
      }
      if (!got) return;
      // PeekMessageW hands over WM_QUIT even under the mouse range, so this test matters for every
      // filter.
      if (msg.message == WM_QUIT) {
        // PM_REMOVE has taken the quit message, so it is posted again. The return must follow, or
        // the loop would fetch the same message endlessly.
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the host's own loop
        return;
      }
      TranslateMessage(&msg);
      // A window procedure run from here may call DS_Entry again; AnswerTriplet uses
      // g_transfersRunning to refuse most such calls during a transfer.
      DispatchMessageW(&msg);
    }
  }

  bool NotifySourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) override {
    return SendToSourceManager(own, app, msg);
  }
};

}  // namespace

CDsPlatform& DefaultDsPlatform() {
  static CWin32DsPlatform platform;
  return platform;
}
