// The message loop of a mouse drag (the marquee on the preview, the level
// markers of the histogram): it runs the thread's messages itself until the
// button comes up, so paints and timers go on meanwhile. It ends as well
// when the window loses the capture, when a quit request arrives (put back
// for the outer loop) and when the window is destroyed by a message it
// dispatched; it then touches nothing of the window. An empty queue is
// waited on, never polled.
#pragma once
#include <cstdint>

// The messages the loop looks at (the Windows values).
constexpr uint32_t kDragMsgQuit = 0x0012;            // WM_QUIT
constexpr uint32_t kDragMsgMouseMove = 0x0200;       // WM_MOUSEMOVE
constexpr uint32_t kDragMsgLButtonUp = 0x0202;       // WM_LBUTTONUP
constexpr uint32_t kDragMsgCaptureChanged = 0x0215;  // WM_CAPTURECHANGED

struct DragMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  int x = 0, y = 0;  // a mouse message's point in the drag window's client pixels
};

// The thread's queue as the loop sees it.
class DragQueue {
 public:
  virtual ~DragQueue() = default;
  // Removes the next message; false when none is waiting.
  virtual bool Take(DragMessage* message) = 0;
  // Blocks until a message arrives.
  virtual void Wait() = 0;
  // Translates and dispatches the message taken last.
  virtual void Dispatch() = 0;
  // Puts a quit request back for the outer loop.
  virtual void RepostQuit(uintptr_t exitCode) = 0;
  // The drag's window still exists (its object too).
  virtual bool WindowAlive() = 0;
  // The drag's window holds the mouse capture.
  virtual bool HasCapture() = 0;
};

enum class DragEnd {
  kReleased,     // the button came up
  kCaptureLost,  // another window took the capture, or it was released
  kQuit,         // WM_QUIT arrived and was posted again
  kWindowGone,   // the window was destroyed: nothing of it may be touched
};

// Runs the drag; `onMove(x, y)` is called for every pointer move after the
// move was dispatched, while the window lives.
template <class OnMove>
DragEnd RunDragLoop(DragQueue& queue, OnMove&& onMove) {
  for (;;) {
    if (!queue.WindowAlive()) return DragEnd::kWindowGone;
    if (!queue.HasCapture()) return DragEnd::kCaptureLost;
    DragMessage m;
    if (!queue.Take(&m)) {
      queue.Wait();
      continue;
    }
    if (m.message == kDragMsgQuit) {
      queue.RepostQuit(m.wParam);
      return DragEnd::kQuit;
    }
    queue.Dispatch();
    if (!queue.WindowAlive()) return DragEnd::kWindowGone;
    if (m.message == kDragMsgLButtonUp) return DragEnd::kReleased;
    if (m.message == kDragMsgCaptureChanged) return DragEnd::kCaptureLost;
    if (m.message == kDragMsgMouseMove) onMove(m.x, m.y);
  }
}
