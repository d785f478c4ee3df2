/*
 * Checks TransferAll against a channel that moves no real data: a script says how many bytes each
 * call claims, and the requests and both hooks are recorded. A table of cases pins down how the
 * three kinds of limit count calls, and two further tests compare the exact requests and hook
 * order.
 */
#include "devmon/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dm {
namespace {

// A scripted channel: call k moves script[k] bytes (the last entry repeats),
// and every call and hook is written to the trace.
struct Scripted {
  std::vector<uint32_t> script;
  int stopBeforeRetry = 0;  // before() of this retry answers false (0: never)
  std::vector<uint32_t> asked;
  std::string trace;

  // The lambdas write to this object and nothing resets it, so each run needs a new channel.
  TransferResult run(uint32_t length, RetryLimit limit) {
    std::vector<uint8_t> buffer(length + 1);
    return TransferAll(
        buffer.data(), length, limit,
        [&](uint8_t*, uint32_t n) {
          // Recorded first, so asked.size() is this call's number, from 1: with the script {3, 0,
          // 5}, call 2 takes entry 1 and a call 4 would take the 5 again.
          asked.push_back(n);
          return script[asked.size() <= script.size() ? asked.size() - 1 : script.size() - 1];
        },
        [&](const RetryStep& step) {
          trace += "b" + std::to_string(step.retry) + "(" + std::to_string(step.moved) + "," +
                   std::to_string(step.remaining) + "/" + std::to_string(step.total) + ") ";
          // The step is traced before the answer, so a refused retry leaves a "b" entry with no
          // "a" entry after it.
          return step.retry != stopBeforeRetry;
        },
        [&](const RetryStep& step) {
          trace += "a" + std::to_string(step.retry) + "(" + std::to_string(step.moved) + "," +
                   std::to_string(step.remaining) + ") ";
        });
  }
};

TEST(TransferAll, CountsTheCallsItsLimitNames) {
  struct Case {
    const char* name;
    RetryLimit limit;
    uint32_t length;
    std::vector<uint32_t> script;
    size_t calls;
    uint32_t moved;
    int retries;
    bool lastCallMoved;
  };
  const RetryLimit three{RetryLimit::kCalls, 3};
  const RetryLimit threeEmpty{RetryLimit::kEmptyCalls, 3};
  const RetryLimit twentyEmptyRetries{RetryLimit::kEmptyRetries, 20};
  // The last case but one, {2, 0, 0, 1, 0}: calls 1 and 4 move bytes and do not count, calls 2 and
  // 3 do, and calls 5 to 22 supply the other 18 of the twenty, hence 22 calls and 21 retries.
  const Case cases[] = {
      {"all at once", three, 8, {8}, 1, 8, 0, true},
      {"three pieces", three, 8, {3, 3, 2}, 3, 8, 2, true},
      {"short after three calls", three, 8, {2}, 3, 6, 2, true},
      {"failed calls count", three, 8, {0}, 3, 0, 2, false},
      {"a zero length still calls once", three, 0, {0}, 1, 0, 0, false},
      {"more than asked counts as asked", three, 4, {9}, 1, 4, 0, true},
      {"pieces never end a socket transfer", threeEmpty, 8, {1}, 8, 8, 7, true},
      {"the first empty call counts", threeEmpty, 8, {0}, 3, 0, 2, false},
      {"empty calls between pieces", threeEmpty, 8, {0, 2, 0, 2, 0}, 5, 4, 4, false},
      {"the first empty call is not a retry", twentyEmptyRetries, 8, {0}, 21, 0, 20, false},
      {"only empty retries count", twentyEmptyRetries, 8, {2, 0, 0, 1, 0}, 22, 3, 21, false},
      {"seven calls for the USB header", RetryLimit{RetryLimit::kCalls, 7}, 8, {0}, 7, 0, 6, false},
  };
  for (const Case& c : cases) {
    Scripted channel{c.script};
    const TransferResult r = channel.run(c.length, c.limit);
    EXPECT_EQ(channel.asked.size(), c.calls) << c.name;
    EXPECT_EQ(r.moved, c.moved) << c.name;
    EXPECT_EQ(r.retries, c.retries) << c.name;
    EXPECT_EQ(r.lastCallMoved, c.lastCallMoved) << c.name;
  }
}

TEST(TransferAll, EachRetryContinuesWhereTheLastCallStopped) {
  Scripted channel{{3, 0, 5}};
  const TransferResult r = channel.run(8, RetryLimit{RetryLimit::kCalls, 3});
  EXPECT_EQ(r.moved, 8u);
  EXPECT_EQ(channel.asked, (std::vector<uint32_t>{8, 5, 5}));
  // before: the bytes the call before moved; after: what this call moved.
  EXPECT_EQ(channel.trace, "b1(3,5/8) a1(0,5) b2(0,5/8) a2(5,0) ");
}

TEST(TransferAll, ABeforeThatAnswersFalseEndsTheTransferAheadOfTheCall) {
  Scripted channel{{1}, 2};
  // The hook refuses retry 2 before the retry count goes up, so two calls leave retries at 1.
  const TransferResult r = channel.run(8, RetryLimit{RetryLimit::kCalls, 7});
  EXPECT_EQ(channel.asked.size(), 2u);
  EXPECT_EQ(r.moved, 2u);
  EXPECT_EQ(r.retries, 1);
  EXPECT_EQ(channel.trace, "b1(1,7/8) a1(1,6) b2(1,6/8) ");
}

}  // namespace
}  // namespace dm
