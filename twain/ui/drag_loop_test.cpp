// The drag loop against a scripted queue: how each drag ends, what it does
// with a quit request, and that it waits on an empty queue instead of
// polling it.
#include "ui/drag_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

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
  Step current{};

  bool Take(DragMessage* m) override {
    if (steps.empty()) {
      ADD_FAILURE() << "the loop asked beyond the script";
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
    if (current.losesCapture) capture = false;
    if (current.destroysWindow) alive = false;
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

using Moves = std::vector<std::pair<int, int>>;

TEST(DragLoop, MovesUntilTheButtonComesUpAndWaitsWhenIdle) {
  ScriptedQueue q;
  q.Message(kDragMsgMouseMove, 5, 6);
  q.Empty();
  q.Empty();
  q.Message(0x000F);  // a paint: dispatched, no move
  q.Message(kDragMsgMouseMove, -3, 70000);
  q.Message(kDragMsgLButtonUp, 9, 9);
  Moves moves;
  EXPECT_EQ(RunDragLoop(q, [&](int x, int y) { moves.emplace_back(x, y); }), DragEnd::kReleased);
  EXPECT_EQ(moves, (Moves{{5, 6}, {-3, 70000}}));
  EXPECT_TRUE(q.steps.empty());
  // Every empty look at the queue is followed by one blocking wait, never by
  // another look: the loop does not spin.
  for (size_t i = 0; i < q.log.size(); ++i) {
    if (q.log[i] == "empty") {
      ASSERT_LT(i + 1, q.log.size());
      EXPECT_EQ(q.log[i + 1], "wait");
    }
  }
  EXPECT_EQ(std::count(q.log.begin(), q.log.end(), "wait"), 2);
  EXPECT_EQ(std::count(q.log.begin(), q.log.end(), "dispatch"), 4);
}

TEST(DragLoop, EndsEveryOtherWay) {
  struct Case {
    const char* what;
    void (*script)(ScriptedQueue&);
    DragEnd end;
    size_t moves;
  };
  const Case cases[] = {
      {"capture lost by a dispatched message",
       [](ScriptedQueue& q) {
         q.Message(kDragMsgMouseMove, 1, 1);
         q.Message(0x0100);
         q.steps.back().losesCapture = true;
       },
       DragEnd::kCaptureLost, 1},
      {"capture-changed message in the queue",
       [](ScriptedQueue& q) { q.Message(kDragMsgCaptureChanged); },
       DragEnd::kCaptureLost, 0},
      {"no capture from the start", [](ScriptedQueue& q) { q.capture = false; }, DragEnd::kCaptureLost, 0},
      {"window destroyed by a dispatched move",
       [](ScriptedQueue& q) {
         q.Message(kDragMsgMouseMove, 1, 1);
         q.steps.back().destroysWindow = true;
       },
       DragEnd::kWindowGone, 0},
      {"window destroyed by a button-up", 
       [](ScriptedQueue& q) {
         q.Message(kDragMsgLButtonUp);
         q.steps.back().destroysWindow = true;
       },
       DragEnd::kWindowGone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedQueue q;
    c.script(q);
    size_t moves = 0;
    EXPECT_EQ(RunDragLoop(q, [&](int, int) { ++moves; }), c.end);
    EXPECT_EQ(moves, c.moves);
    EXPECT_TRUE(q.steps.empty());
  }
}

TEST(DragLoop, QuitIsPostedAgainAndNotDispatched) {
  ScriptedQueue q;
  q.Message(kDragMsgMouseMove, 2, 2);
  q.Message(kDragMsgQuit, 0, 0, 7);
  size_t moves = 0;
  EXPECT_EQ(RunDragLoop(q, [&](int, int) { ++moves; }), DragEnd::kQuit);
  EXPECT_EQ(moves, 1u);
  ASSERT_FALSE(q.log.empty());
  EXPECT_EQ(q.log.back(), "repost 7");
  EXPECT_EQ(q.log[q.log.size() - 2], "take 18");
}

}  // namespace
