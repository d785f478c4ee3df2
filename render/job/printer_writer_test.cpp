// The printer writer and the keep-alive thread in whole jobs, with the
// keep-alive clock in the test's hands.
#include "job/printer_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/job_context.h"
#include "base/job_info.h"
#include "drawn_job.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "stream/input_stream.h"
#include "keep_alive_clock.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::DrawnJob;
using rmtest::DrawRect;
using rmtest::FakeOutput;
using rmtest::JobRecord;
using rmtest::KeepAliveBytes;
using rmtest::Occurrences;
using rmtest::KeepAliveClock;
using rmtest::XlStream;

// The keep-alive commands in the printer data so far (the keep-alive thread
// writes under the printer-write lock).
size_t KeepAlives(const FakeOutput& out) {
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  return Occurrences(out.printerData, KeepAliveBytes());
}

TEST(KeepAlive, SentOnlyWhileASessionIsOpenAndAtMostEveryTwentyTicks) {
  KeepAliveClock clock;
  FakeOutput out;
  XlStream s = XlStream();
  std::vector<size_t> pauses{0};
  s.beginSession();
  pauses.push_back(s.size());
  s.beginPage();
  pauses.push_back(s.size());
  s.endPage().endSession();
  out.pauses = pauses;
  std::vector<size_t> seen;
  out.onPause = [&](size_t offset) {
    if (offset == 0) {  // before the session: idle
      clock.Advance(25);
      seen.push_back(KeepAlives(out));
    } else if (offset == pauses[1]) {  // the ticks counted while idle: the first active tick sends
      clock.Advance(1);
      seen.push_back(KeepAlives(out));
      clock.Advance(19);
      seen.push_back(KeepAlives(out));
      clock.Advance(1);
      seen.push_back(KeepAlives(out));
    } else {  // inside the page
      clock.Advance(39);
      seen.push_back(KeepAlives(out));
    }
  };
  EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(), 1 << 20), kJobCompleted);
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 1, 2, 3}));
  EXPECT_EQ(Occurrences(out.printerData, KeepAliveBytes()), 3u);
  EXPECT_LT(out.printerData.find("[HDR]"), out.printerData.find(KeepAliveBytes()));
}

// Collated copies are replayed from what was spooled; the keep-alive
// command reaches the printer once and is not part of the replay.
TEST(KeepAlive, CollatedCopiesCarryNoKeepAlive) {
  KeepAliveClock clock;
  FakeOutput out;
  DrawnJob job;
  job.Pages(2).End();
  EXPECT_EQ(job.Run(out, JobRecord(3, 1), [&](int page) { clock.Advance(page == 0 ? 20 : 0); }), kJobCompleted);
  EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 6u);
  EXPECT_EQ(Occurrences(out.printerData, KeepAliveBytes()), 1u);
}

// The command falls due in the middle of every strip (a strip is two writes
// here): it goes out only once the library call is over, every library call
// and write holds the printer-write lock, and nothing else of the job changes.
TEST(KeepAlive, NeverInsideALibraryCall) {
  auto draw = [](int page) { DrawRect(10, 10 + page, 4000, 6000); };
  std::string quiet;
  {
    KeepAliveClock stopped;  // no tick passes
    FakeOutput out;
    DrawnJob job;
    job.Pages(3).End();
    EXPECT_EQ(job.Run(out, JobRecord(), draw), kJobCompleted);
    quiet = out.printerData;
  }
  KeepAliveClock clock;
  FakeOutput out;
  out.checkLocks = true;
  out.insideStrip = [&] { clock.Grant(kKeepAliveTicks); };
  DrawnJob job;
  job.Pages(3).End();
  EXPECT_EQ(job.Run(out, JobRecord(),
                    [&](int page) {
                      draw(page);
                      // The first page's strips made commands due: one gets out.
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                      while (page > 0 && KeepAlives(out) == 0) {
                        if (std::chrono::steady_clock::now() > deadline) {
                          ADD_FAILURE() << "no keep-alive command went out after page " << page;
                          break;
                        }
                        std::this_thread::yield();
                      }
                    }),
            kJobCompleted);
  for (const auto& c : out.calls) EXPECT_NE(c[0], '!') << c;
  std::string data = out.printerData;
  const std::string command = KeepAliveBytes();
  size_t commands = 0;
  for (size_t p = data.find(command); p != std::string::npos; p = data.find(command)) {
    EXPECT_FALSE(p >= 6 && data.compare(p - 6, 6, "[STRIP") == 0) << "inside a strip at byte " << p;
    data.erase(p, command.size());
    ++commands;
  }
  EXPECT_GE(commands, 1u);
  EXPECT_EQ(data, quiet);
}

// A failed keep-alive write brings up the low-disk warning with neither the
// printer-write lock nor the keep-alive lock held; its one button, OK,
// cancels the job (a box that cannot be shown leaves the job going on).
TEST(KeepAlive, WarningIsShownWithNoLockHeld) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "the user answers OK" : "the box cannot be shown");
    KeepAliveClock clock;
    FakeOutput out;
    out.checkLocks = true;
    out.keepAliveWriteFails = true;
    out.freeDiskBytes = 1024;
    out.userAnswersOk = ok;
    DrawnJob job;
    job.Pages(1).End();
    EXPECT_EQ(job.Run(out, JobRecord(), [&](int) { clock.Advance(20); }), ok ? kJobCancelled : kJobCompleted);
    EXPECT_EQ(out.warningBoxes, 1);
    EXPECT_EQ(out.deletedJobs, ok ? 1 : 0);
    for (const auto& c : out.calls) EXPECT_NE(c[0], '!') << c;
  }
}

// The keep-alive thread writes for the job it was started for, whichever
// context the calling thread has installed meanwhile, and a context that
// ends with its thread still running joins it first.
std::string g_jobAData;
int32_t RM_CALL TakeForJobA(const void* data, uint32_t length, uint32_t* written) {
  g_jobAData.append(static_cast<const char*>(data), length);
  *written = length;
  return 1;
}

// Starts the keep-alive thread of `job` (installed), active, writing to
// g_jobAData.
void StartKeepAliveForJobA(JobContext& job) {
  g_jobAData.clear();
  job.input.hostMode = 1;
  job.writer.HostWriteCallback = TakeForJobA;
  SetKeepAliveState(0);
  StartKeepAliveThread();
}

TEST(KeepAlive, ThreadKeepsToItsOwnJob) {
  KeepAliveClock clock;
  {
    JobContext jobA;
    JobScope scopeA(jobA);
    StartKeepAliveForJobA(jobA);
    {
      JobContext other;  // installed on this thread only: no writer, no state
      JobScope scopeOther(other);
      clock.Advance(kKeepAliveTicks);
      EXPECT_EQ(other.writer.JobAborted, 0);
      EXPECT_EQ(other.writer.ticksSinceCommand, 0);
    }
    EXPECT_EQ(g_jobAData, KeepAliveBytes());
    EXPECT_EQ(jobA.writer.JobAborted, 0);
    // jobA ends without StopKeepAliveThread.
  }
  EXPECT_EQ(g_jobAData, KeepAliveBytes());
}

// The command falls due while the interpreter holds the printer-write lock
// (a strip or a replayed block going out) and the interpreter goes idle
// before it lets go, as the job's end and a copy replay do: the thread,
// waiting for the lock meanwhile, writes nothing. Once active again the next
// tick sends it, the count having stayed due.
TEST(KeepAlive, NoneAfterTheInterpreterWentIdleWhileTheCommandWaited) {
  KeepAliveClock clock;
  JobContext job;
  JobScope scope(job);
  StartKeepAliveForJobA(job);
  {
    std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
    clock.Grant(kKeepAliveTicks);
    // The thread has counted the tick that makes the command due.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (clock.Taken() == kKeepAliveTicks) {
        std::lock_guard<std::mutex> state(job.writer.KeepAliveLock);
        if (job.writer.ticksSinceCommand != kKeepAliveTicks - 1) break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the keep-alive thread never counted its twentieth tick";
        break;
      }
      std::this_thread::yield();
    }
    SetKeepAliveState(-1);
    EXPECT_TRUE(WriteWholeBlock(job, "[END]", 5));
  }
  clock.Advance(0);  // the tick in hand is over
  EXPECT_EQ(g_jobAData, "[END]");
  SetKeepAliveState(0);
  clock.Advance(1);
  EXPECT_EQ(g_jobAData, "[END]" + KeepAliveBytes());
  StopKeepAliveThread();
}

// The job tail of collated copies goes out once, after the last copy, as
// long as the library makes it (up to the limit).
TEST(PrinterWriter, CollatedJobTailIsKeptWhole) {
  struct Case {
    size_t tailBytes, kept;
  } cases[] = {{6, 6}, {256, 256}, {1000, 1000}, {kJobTailLimit + 10, kJobTailLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tailBytes);
    FakeOutput out;
    out.tail.clear();
    for (size_t i = 0; i < c.tailBytes; ++i) out.tail += static_cast<char>('a' + i % 26);
    XlStream s = XlStream().beginSession().beginPage().endPage().endSession();
    EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(3, 1), 1 << 20), kJobCompleted);
    EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 3u);
    ASSERT_GE(out.printerData.size(), c.kept);
    EXPECT_EQ(out.printerData.substr(out.printerData.size() - c.kept), out.tail.substr(0, c.kept));
    EXPECT_EQ(out.printerData.find(out.tail.substr(0, 6)), out.printerData.size() - c.kept);
  }
}

// A printer or host that takes fewer bytes than offered gets the rest in
// further writes: the data is the same as with writes taken whole.
TEST(PrinterWriter, ShortWritesLoseNothing) {
  XlStream s = XlStream().beginSession().beginPage().endPage().beginPage().endPage().endSession();
  for (bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "file");
    std::string whole, shortWrites;
    for (uint32_t limit : {0u, 7u}) {
      FakeOutput out;
      out.writeLimit = limit;
      if (host)
        EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(2, 1), 1 << 20), kJobCompleted);
      else
        EXPECT_EQ(out.RunFileJob(s.bytes(), JobRecord(2, 1)), 0);
      (limit ? shortWrites : whole) = out.printerData;
    }
    EXPECT_GT(whole.size(), 100u);
    EXPECT_EQ(shortWrites, whole);
  }
}

// A host's write callback promises only its result: non-zero is success.
// A host that answers success and leaves the count at 0, or names a count
// past the block, has taken the block: the printer data is what a host that
// counts gets, copies and tail included, and nothing is taken for a failure.
TEST(PrinterWriter, HostWritesAreJudgedByTheirResult) {
  XlStream s = XlStream().beginSession().beginPage().endPage().beginPage().endPage().endSession();
  std::string counted;
  for (int64_t said : {int64_t{-1}, int64_t{0}, int64_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(said);
    FakeOutput out;
    out.hostCountSaid = said;
    out.freeDiskBytes = 1024;  // a write taken as failed would show the warning
    out.userAnswersOk = true;
    EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(2, 1), 1 << 20), kJobCompleted);
    EXPECT_EQ(out.warningBoxes, 0);
    EXPECT_EQ(out.deletedJobs, 0);
    EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 4u);
    EXPECT_EQ(Occurrences(out.printerData, "[TAIL]"), 1u);
    if (said < 0) counted = out.printerData;
    EXPECT_EQ(out.printerData, counted);
  }
}

}  // namespace
}  // namespace rm
