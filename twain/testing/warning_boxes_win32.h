// Presses OK on the message boxes this process shows while it lives, the way
// a user would, and keeps their texts: tests that open the main dialog
// without a scanner see its "No scanner detected" box. A thread looks for
// the boxes every 20 ms until the object goes; a box is counted once, even
// when it is still on the screen at the next look (the posted OK has not
// been handled yet).
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <set>
#include <thread>
#include <vector>

class WarningBoxes {
 public:
  WarningBoxes() : m_thread([this] { Run(); }) {}
  ~WarningBoxes() {
    m_stop = true;
    m_thread.join();
  }
  WarningBoxes(const WarningBoxes&) = delete;
  WarningBoxes& operator=(const WarningBoxes&) = delete;

  // The texts of the boxes pressed so far.
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

 private:
  struct Search {
    WarningBoxes* self;
    DWORD process;
  };
  static BOOL CALLBACK Visit(HWND h, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    wchar_t cls[16] = L"";
    GetClassNameW(h, cls, 16);
    // A message box: a dialog with the static text 0xFFFF and no buttons of
    // ours (the main dialog's ids are above 10000).
    if (owner != search->process || lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(h)) return TRUE;
    HWND text = GetDlgItem(h, 0xFFFF);
    if (!text || GetDlgItem(h, 20007)) return TRUE;
    if (!search->self->m_pressed.insert(h).second) return TRUE;  // pressed at an earlier look
    wchar_t buffer[1024] = L"";
    GetWindowTextW(text, buffer, 1024);
    {
      std::lock_guard<std::mutex> lock(search->self->m_mutex);
      search->self->m_texts.push_back(buffer);
    }
    PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
  }
  void Run() {
    Search search = {this, GetCurrentProcessId()};
    while (!m_stop) {
      // A handle whose box has gone may come back for a new box.
      for (auto it = m_pressed.begin(); it != m_pressed.end();) {
        it = IsWindow(*it) ? std::next(it) : m_pressed.erase(it);
      }
      EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
      Sleep(20);
    }
  }

  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::wstring> m_texts;
  std::set<HWND> m_pressed;  // the watching thread's own
  std::thread m_thread;
};
