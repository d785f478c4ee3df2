// A drag queue that plays back a script of messages, for tests of drags
// without windows.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/drag_loop.h"

// A queue playing back a script. Each step is a message, or a wait (the
// queue is empty until the next step), or an event that happens when the
// message before it is dispatched (capture lost, window destroyed).
class ScriptedQueue : public DragQueue {
 public:
  struct Step {
    enum Kind { kMessage, kEmpty } kind;
    DragMessage message;
    bool losesCapture = false;    // dispatching it takes the capture away
    bool destroysWindow = false;  // dispatching it destroys the window
  };
  std::deque<Step> steps;
  std::vector<std::string> log;
  bool alive = true, capture = true;
  bool beyondScript = false;
  // Called when a step marked destroysWindow is dispatched.
  std::function<void()> onDestroy;
  // Called for every dispatched message (a timer's work, for example).
  std::function<void(const DragMessage&)> onDispatch;
  Step current{};

  bool Take(DragMessage* m) override {
    if (steps.empty()) {
      beyondScript = true;  // the test checks steps and this flag
      capture = false;  // ends the loop
      return false;
    }
    Step s = steps.front();
    steps.pop_front();
    if (s.kind == Step::kEmpty) {
      log.push_back("empty");
      return false;
    }
    current = s;
    *m = s.message;
    log.push_back("take " + std::to_string(s.message.message));
    return true;
  }
  void Wait() override { log.push_back("wait"); }
  void Dispatch() override {
    log.push_back("dispatch");
    if (onDispatch) onDispatch(current.message);
    if (current.losesCapture) capture = false;
    if (current.destroysWindow) {
      alive = false;
      if (onDestroy) onDestroy();
    }
  }
  void RepostQuit(uintptr_t code) override { log.push_back("repost " + std::to_string(code)); }
  bool WindowAlive() override { return alive; }
  bool HasCapture() override { return capture; }

  void Message(uint32_t message, int x = 0, int y = 0, uintptr_t wParam = 0) {
    Step s{Step::kMessage, {}};
    s.message.message = message;
    s.message.wParam = wParam;
    s.message.x = x;
    s.message.y = y;
    steps.push_back(s);
  }
  void Empty() { steps.push_back(Step{Step::kEmpty, {}}); }
};
