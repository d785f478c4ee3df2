// The drag loop's queue over the thread's Windows message queue.
#pragma once
#include "afxwin.h"
#include "ui/drag_loop.h"

class CWin32DragQueue : public DragQueue {
 public:
  // The drag of `window`; its framework object, when it has one, is
  // watched as well (a dispatched message may delete it).
  explicit CWin32DragQueue(HWND window) noexcept;
  bool Take(DragMessage* message) override;
  void Wait() override { ::WaitMessage(); }
  void Dispatch() override;
  void RepostQuit(uintptr_t exitCode) override { ::PostQuitMessage(static_cast<int>(exitCode)); }
  bool WindowAlive() override;
  bool HasCapture() override { return ::GetCapture() == m_window; }

 private:
  HWND m_window;
  CWndLiveness m_alive;
  bool m_hadObject;
  MSG m_msg = {};
};

// Runs a drag of `window` (which holds the capture).
template <class OnMove>
DragEnd RunWindowDrag(HWND window, OnMove&& onMove) {
  CWin32DragQueue queue(window);
  return RunDragLoop(queue, onMove);
}
