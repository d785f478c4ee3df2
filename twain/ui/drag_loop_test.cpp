// The drag loop against a scripted queue: how each drag ends, what it does
// with a quit request, and that it waits on an empty queue instead of
// polling it.
#include "ui/drag_loop.h"

#include "testing/scripted_drag_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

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
  EXPECT_FALSE(q.beyondScript);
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
    EXPECT_FALSE(q.beyondScript);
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
