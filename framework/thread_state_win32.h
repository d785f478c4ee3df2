// The framework's per-thread state: the handle map, the creation hand-offs,
// the message being dispatched and the liveness records.
//
// It sits in a slot of the system's thread-local storage that a static
// object takes when the module loads and gives back when it unloads. The
// compiler's own thread_local would keep one slot for every load of a
// library that touched it: a host that loads and frees the data source a
// thousand times (every open of the source) would run out of slots and end.
#pragma once
#include <windows.h>

#include <unordered_map>

class CWnd;
class CWndLiveness;
class CPropertySheet;
struct AfxCurrentMessage;

struct AfxThreadState {
  std::unordered_map<HWND, CWnd*> map;
  CWnd* creating = nullptr;
  AfxCurrentMessage* current = nullptr;
  CWndLiveness* liveness = nullptr;
  CPropertySheet* sheetCreating = nullptr;
};

// This thread's state, made on first use; it lives as long as the thread.
AfxThreadState& AfxGetThreadState();
// This thread's state when it has one, else null (never allocates).
AfxThreadState* AfxPeekThreadState() noexcept;
