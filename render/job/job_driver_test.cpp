#include "job/job_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "base/error_state.h"
#include "base/host_interface.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "base/platform.h"
#include "fake_output.h"
#include "job/printer_writer.h"
#include "job/render_exports.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::kJobFailed;
using rmtest::JobRecord;
using rmtest::Occurrences;
using rmtest::XlStream;

XlStream OnePageJob() {
  return XlStream().beginSession().openDataSource().beginPage().endPage().closeDataSource().endSession();
}

TEST(JobDriver, OnePageInBothModes) {
  for (bool host : {false, true}) {
    FakeOutput out;
    auto r = host ? out.RunHostJob(OnePageJob().bytes(), JobRecord(), 1 << 20)
                  : static_cast<uint32_t>(out.RunFileJob(OnePageJob().bytes(), JobRecord()));
    EXPECT_EQ(r, 0u) << (host ? "host" : "file");
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].width, 5120u);
    EXPECT_EQ(out.pages[0].length, 6600u);
    EXPECT_EQ(out.pages[0].BlackCount(), 0u);
    EXPECT_EQ(out.Count("ZStartJob"), 1u);
    EXPECT_EQ(out.Count("ZEndDoc"), 1u);
    EXPECT_EQ(out.Count("ZEndJob"), 1u);
    EXPECT_EQ(out.Count("ZOutputStrip"), 26u);  // 6600 lines in bands of 256
    EXPECT_EQ(out.calls.back(), "unload");
  }
}

TEST(JobDriver, HowJobsEnd) {
  struct Case {
    const char* what;
    XlStream stream;
    uint32_t result;
    uint16_t code;
    uint32_t position;
    size_t pages;
    size_t endDocs;
  } cases[] = {
      {"stream ends inside the session", XlStream().beginSession().beginPage().endPage(), kJobCompleted, 0, 4, 1, 1},
      {"escape inside the session", XlStream().beginSession().beginPage().endPage().raw({0x1B, 0x41}),
       kJobCompleted, 0, 3, 1, 1},
      {"first operator is not BeginSession", XlStream().ubyte(1).attr(75).op(0x7A), kJobFailed,
       IllegalOperatorSequence, 0, 0, 0},
      {"empty stream", XlStream(), kJobFailed, IllegalOperatorSequence, 1, 0, 0},
      {"garbage", XlStream().raw({0xBF, 0x41}), kJobFailed, IllegalTag, 0, 0, 0},
      // The ended input reads as EndSession, which finds the page still open.
      {"truncated value inside a page", XlStream().beginSession().beginPage().raw({0xC1, 0x01}), kJobFailed,
       IllegalOperatorSequence, 3, 0, 1},
      {"page operator outside a page", XlStream().beginSession().op(0x85), kJobFailed, IllegalOperatorSequence,
       2, 0, 1},
  };
  for (auto& c : cases) {
    FakeOutput out;
    SCOPED_TRACE(c.what);
    JobContext job;  // its error record is read after the job
    JobScope scope(job);
    EXPECT_EQ(out.RunHostJob(c.stream.bytes(), JobRecord(), 1 << 20), c.result);
    XlJobError e;
    EXPECT_EQ(GetJobError(&e), c.result == kJobFailed ? 1 : 0);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(CurrentJob().error.OperatorPosition, c.position);
    EXPECT_EQ(out.pages.size(), c.pages);
    EXPECT_EQ(out.Count("ZEndDoc"), c.endDocs);
    if (c.code) {
      EXPECT_STREQ(e.name, XlErrorName(c.code));
    }
  }
}

// What each export answers: the spooled-file entry the spool file's close
// result, the host entry whether printing was cancelled; neither tells a
// failed job from a printed one, which GetJobError does.
TEST(JobDriver, ExportsAnswerTheCloseResultAndWhetherTheJobWasCancelled) {
  struct Case {
    const char* what;
    XlStream stream;
    bool cancel;
    uint32_t hostResult;
    int32_t reported;
    size_t pages;
  } cases[] = {
      {"printed", OnePageJob(), false, kJobCompleted, 0, 1},
      {"a PCL XL error after a printed page",
       XlStream().beginSession().openDataSource().beginPage().endPage().raw({0xBF}), false, kJobCompleted, 1, 1},
      {"refused at its first operator", XlStream().ubyte(1).attr(75).op(0x7A), false, kJobCompleted, 1, 0},
      {"cancelled at a failed write", OnePageJob(), true, kJobCancelled, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool host : {true, false}) {
      SCOPED_TRACE(host ? "host" : "file");
      FakeOutput out;
      if (c.cancel) {
        out.printerWriteFails = true;
        out.freeDiskBytes = 1024;
        out.userAnswersOk = true;
      }
      XlJobError e;
      if (host) {
        out.RunHostJob(c.stream.bytes(), JobRecord(), 1 << 20);
        EXPECT_EQ(out.hostResult, c.hostResult);
      } else {
        EXPECT_EQ(out.RunFileJob(c.stream.bytes(), JobRecord()), 0);
      }
      EXPECT_EQ(GetJobError(&e), c.reported) << e.name;
      if (c.reported) EXPECT_NE(e.code, 0) << e.name;
      if (!c.cancel) EXPECT_EQ(out.pages.size(), c.pages);
    }
  }
}

TEST(JobDriver, HostRecordIsNeverInterpreted) {
  FakeOutput out;
  JobContext job;  // its record is read after the job
  JobScope scope(job);
  auto record = JobRecord();
  // Fill the carried bytes with tags that would stop the interpreter.
  for (size_t i = 100; i < 1000; ++i) record[i] = 0xBF;
  SetJobI32(0, 0);
  std::memcpy(record.data() + job::kPaperCode, "\x0d\0\0\0", 4);
  EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), record, 4096), kJobCompleted);
  EXPECT_EQ(JobI32(job::kPaperCode), 2);  // host paper code 13 maps to 2
  EXPECT_EQ(out.pages.size(), 1u);
}

TEST(JobDriver, HostPaperAndMediaTypeMaps) {
  struct Case {
    int32_t paper, mappedPaper, media, mappedMedia;
  } cases[] = {{13, 2, 0, 1}, {2, 0, 5, 9}, {150, 20, 14, 1}, {1, 4, 99, 1}, {-7, 0, -3, 1}, {149, 22, 11, 15}};
  for (const auto& c : cases) {
    FakeOutput out;
    JobContext context;
    JobScope scope(context);
    auto record = JobRecord();
    std::memcpy(record.data() + job::kPaperCode, &c.paper, 4);
    std::memcpy(record.data() + job::kMediaType, &c.media, 4);
    out.RunHostJob(OnePageJob().bytes(), record, 1 << 20);
    EXPECT_EQ(JobI32(job::kPaperCode), c.mappedPaper) << c.paper;
    EXPECT_EQ(JobI32(job::kMediaType), c.mappedMedia) << c.media;
  }
}

TEST(JobDriver, HostRecordLengthsStayInsideTheRecord) {
  FakeOutput out;
  JobContext job;
  JobScope scope(job);
  auto record = JobRecord();
  uint16_t huge = 0xFFFF;
  std::memcpy(record.data() + job::kDocBlockLength, &huge, 2);
  std::memset(record.data() + job::kPrinterName, 'x', job::kSize - job::kPrinterName);
  EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), record, 1 << 20), kJobCompleted);
  EXPECT_EQ(out.Count("ZStartDocEx 2636"), 1u);
  EXPECT_EQ(std::strlen(PrinterName()), job::kSize - job::kPrinterName - 1);
}

TEST(JobDriver, ChunkBoundariesDoNotChangeTheJob) {
  XlStream s = XlStream().beginSession().openDataSource();
  for (int i = 0; i < 3; ++i) s.beginPage(static_cast<uint8_t>(i)).endPage();
  s.closeDataSource().endSession();
  std::vector<std::string> reference;
  for (uint32_t chunk : {1u << 20, 1u, 7u, 2699u, 2700u, 4096u}) {
    FakeOutput out;
    EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(), chunk), kJobCompleted) << chunk;
    if (reference.empty()) reference = out.calls;
    EXPECT_EQ(out.calls, reference) << chunk;
  }
  EXPECT_EQ(reference.size() > 3, true);
}

// Refused, not cancelled: the export answers 0 and the refusal is read
// through GetJobError.
TEST(JobDriver, FirstBlockLargerThanTheInputBufferIsRefused) {
  FakeOutput out;
  std::vector<uint8_t> big(kInputBufferSize + 1, 0);
  EXPECT_EQ(PostHostJob(
                [](uint8_t*, uint32_t, uint32_t* n) -> int32_t { *n = 0; return 1; },
                [](const void*, uint32_t, uint32_t*) -> int32_t { return 1; }, big.data(),
                static_cast<uint32_t>(big.size())),
            kJobCompleted);
  XlJobError e;
  EXPECT_EQ(GetJobError(&e), 1);
  EXPECT_STREQ(e.name, "invalid first block or callbacks");
  EXPECT_TRUE(out.pages.empty());
}

TEST(JobDriver, TwoJobsInOneProcessBindTheLibraryAfresh) {
  FakeOutput out;
  {
    JobContext job;  // read after the job
    JobScope scope(job);
    EXPECT_EQ(out.RunFileJob(OnePageJob().bytes(), JobRecord()), 0);
    EXPECT_EQ(job.writer.fm.library, nullptr);
    EXPECT_EQ(job.writer.fm.ZStartPage, nullptr);
  }
  EXPECT_EQ(out.Count("unload"), 1u);
  EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), JobRecord(), 100), kJobCompleted);
  EXPECT_EQ(out.Count("load MOLBYfm"), 2u);
  EXPECT_EQ(out.pages.size(), 2u);
}

TEST(JobDriver, MissingLibraryOrEntryFailsCleanly) {
  {
    FakeOutput out;
    out.libraryMissing = true;
    EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), JobRecord(), 1 << 20), kJobFailed);
    // File mode answers the spool file's close result all the same.
    EXPECT_EQ(out.RunFileJob(OnePageJob().bytes(), JobRecord()), 0);
    XlJobError e;
    EXPECT_EQ(GetJobError(&e), 1);
    EXPECT_STREQ(e.name, "output library not available");
    EXPECT_TRUE(out.pages.empty());
  }
  {
    FakeOutput out;
    out.missingEntries = {"ZOutputStrip"};
    JobContext job;
    JobScope scope(job);
    EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), JobRecord(), 1 << 20), kJobFailed);
    EXPECT_TRUE(out.pages.empty());
    EXPECT_EQ(job.writer.fm.library, nullptr);
    EXPECT_EQ(out.Count("unload"), 1u);
  }
}

TEST(JobDriver, MissingSpoolFileDeletesTheSpoolerJob) {
  FakeOutput out;
  auto record = JobRecord();
  EXPECT_EQ(PostFileJob(nullptr, "no/such/spool/file.pxl", record.data()), 1);
  EXPECT_EQ(out.deletedJobs, 1);
  EXPECT_TRUE(out.pages.empty());
}

// Every way out of a render call gives back the output library it loaded,
// and a file job closes its spool file: the two early returns of a file job
// (no job record or spool path; a spool file that cannot be opened), a
// library without one of its entries, and an exception out of the
// interpreter (here from the operator hook) or out of the host's read
// callback. The early returns and the exceptions once left one load
// behind per call, and an exception the spool file open.
TEST(JobDriver, EveryWayOutGivesBackTheOutputLibraryAndClosesTheSpoolFile) {
  struct Interrupted {};
  const std::string spool = "rmtest-every-way-out.pxl";
  const XlStream stream = OnePageJob();
  const std::vector<uint8_t>& bytes = stream.bytes();
  {
    FILE* f = std::fopen(spool.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static const std::vector<uint8_t> kRecord = JobRecord();
  static std::vector<uint8_t> hostStream;
  hostStream.assign(kRecord.begin() + job::kHostRecordStart, kRecord.end());
  hostStream.insert(hostStream.end(), bytes.begin(), bytes.end());
  static size_t hostAt = 0;
  static bool readThrows = false;
  const HostReadFn read = [](uint8_t* buffer, uint32_t capacity, uint32_t* length) -> int32_t {
    if (readThrows) throw Interrupted{};
    const size_t n = std::min<size_t>(capacity, hostStream.size() - hostAt);
    std::memcpy(buffer, hostStream.data() + hostAt, n);
    hostAt += n;
    *length = static_cast<uint32_t>(n);
    return 1;
  };
  const HostWriteFn write = [](const void*, uint32_t length, uint32_t* written) -> int32_t {
    if (written) *written = length;
    return 1;
  };
  static uint8_t throwAt = 0;  // the operator tag whose handler call the hook interrupts
  const auto interrupt = [](uint8_t tag, bool begin) {
    if (tag == throwAt && begin) throw Interrupted{};
  };
  struct Case {
    const char* what;
    std::function<void(FakeOutput&)> set;
    std::function<void()> call;
    bool throws;
    size_t loads;
  } cases[] = {
      {"file job without a job record", [](FakeOutput&) {},
       [&] { EXPECT_EQ(PostFileJob(nullptr, spool.c_str(), nullptr), -1); }, false, 1},
      {"file job without a spool path", [](FakeOutput&) {},
       [&] { EXPECT_EQ(PostFileJob(nullptr, nullptr, kRecord.data()), -1); }, false, 1},
      {"file job whose spool file cannot be opened", [](FakeOutput&) {},
       [&] { EXPECT_EQ(PostFileJob(nullptr, "no/such/spool/file.pxl", kRecord.data()), 1); }, false, 1},
      {"file job, library without ZOutputStrip", [](FakeOutput& out) { out.missingEntries = {"ZOutputStrip"}; },
       [&] { EXPECT_EQ(PostFileJob(nullptr, spool.c_str(), kRecord.data()), 0); }, false, 1},
      {"file job, an exception out of the interpreter at BeginPage",
       [&](FakeOutput&) { throwAt = 0x43, OperatorProbe = interrupt; },
       [&] { PostFileJob(nullptr, spool.c_str(), kRecord.data()); }, true, 1},
      {"file job, an exception out of the interpreter inside the page",
       [&](FakeOutput&) { throwAt = 0x44, OperatorProbe = interrupt; },
       [&] { PostFileJob(nullptr, spool.c_str(), kRecord.data()); }, true, 1},
      {"host job, an exception out of the interpreter at BeginSession",
       [&](FakeOutput&) { throwAt = 0x41, OperatorProbe = interrupt; },
       [&] { PostHostJob(read, write, nullptr, 0); }, true, 1},
      {"host job, an exception out of the interpreter inside the page",
       [&](FakeOutput&) { throwAt = 0x44, OperatorProbe = interrupt; },
       [&] { PostHostJob(read, write, nullptr, 0); }, true, 1},
      {"host job, an exception out of the read callback", [](FakeOutput&) { readThrows = true; },
       [&] { PostHostJob(read, write, nullptr, 0); }, true, 1},
      {"host job with a first block too large", [](FakeOutput&) {},
       [&] {
         static uint8_t block[1];
         EXPECT_EQ(PostHostJob(read, write, block, kInputBufferSize + 1), kJobCompleted);
       },
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOutput out;
    hostAt = 0;
    readThrows = false;
    c.set(out);
    JobContext job;  // read after the call
    {
      JobScope scope(job);
      bool thrown = false;
      try {
        c.call();
      } catch (const Interrupted&) {
        thrown = true;
      }
      EXPECT_EQ(thrown, c.throws);
    }
    OperatorProbe = nullptr;
    EXPECT_EQ(out.Count("load MOLBYfm"), c.loads);
    EXPECT_EQ(out.Count("unload"), c.loads) << "the library given back";
    EXPECT_EQ(job.writer.fm.library, nullptr);
    EXPECT_EQ(job.input.spoolFile, nullptr) << "the spool file closed";
  }
  std::remove(spool.c_str());
}

TEST(JobDriver, CollatedCopiesAreReplayedFromTheSpoolFile) {
  XlStream s = XlStream().beginSession().beginPage().endPage().beginPage().endPage().endSession();
  {
    FakeOutput out;
    JobContext job;
    JobScope scope(job);
    EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(3, 1), 1 << 20), kJobCompleted);
    EXPECT_EQ(Occurrences(out.printerData, "[HDR]"), 1u);
    EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 6u);  // two pages, three copies
    EXPECT_EQ(Occurrences(out.printerData, "[TAIL]"), 1u);
    EXPECT_EQ(out.printerData.rfind("[TAIL]"), out.printerData.size() - 6);  // tail after the last copy
    EXPECT_EQ(out.Count("ZStartPage 5120x6600 paper=0 media=1 copies=1"), 2u);
    EXPECT_EQ(job.writer.CopySpoolFile, nullptr);
  }
  {
    FakeOutput out;
    EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(3, 0), 1 << 20), kJobCompleted);
    EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 2u);  // the library makes the copies
    EXPECT_EQ(out.Count("ZStartPage 5120x6600 paper=0 media=1 copies=3"), 2u);
  }
}

TEST(JobDriver, NoSpoolFileMeansNothingIsReplayed) {
  FakeOutput out;
  g_platform.tempFileName = [](const std::string&, const char*, std::string*) { return false; };
  XlStream s = XlStream().beginSession().beginPage().endPage().endSession();
  EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(3, 1), 1 << 20), kJobCompleted);
  EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 1u);
  EXPECT_EQ(out.printerData.find(std::string(16, '\0')), std::string::npos);
}

TEST(JobDriver, DuplexCollationResumesOnlyAtCopyEnds) {
  FakeOutput out;
  auto record = JobRecord(2, 1);
  uint16_t duplex = 3, pages = 3;  // (3 - 1) / 2 = 1 page per copy
  std::memcpy(record.data() + job::kDuplex, &duplex, 2);
  std::memcpy(record.data() + job::kPageCount, &pages, 2);
  // The stream ends right after the page that ends the copy: the end of input
  // reads as EndSession and must not resume the loop again and again.
  XlStream s = XlStream().beginSession().beginPage().endPage();
  EXPECT_EQ(out.RunHostJob(s.bytes(), record, 1 << 20), kJobCompleted);
  EXPECT_EQ(out.Count("ZEndDoc"), 1u);
  EXPECT_EQ(Occurrences(out.printerData, "[PAGE]"), 2u);  // once per copy: the copy end's replay is not made again
}

// A duplex job of collated copies that stops right after a copy's last
// page, by ESC or by an error, ends as one whose data ends there (which
// reads as EndSession): the session is ended, and the job tail that its
// document end hands over reaches the printer once, after the last copy.
TEST(JobDriver, CollatedDuplexJobStoppedAtACopyEndSendsItsTailLast) {
  auto record = JobRecord(2, 1);
  uint16_t duplex = 3, pages = 3;  // (3 - 1) / 2 = 1 page per copy
  std::memcpy(record.data() + job::kDuplex, &duplex, 2);
  std::memcpy(record.data() + job::kPageCount, &pages, 2);
  const XlStream copy = XlStream().beginSession().openDataSource().beginPage().endPage();
  std::string ended;
  {
    FakeOutput out;
    EXPECT_EQ(out.RunHostJob(copy.bytes(), record, 1 << 20), kJobCompleted);
    ended = out.printerData;
    ASSERT_EQ(Occurrences(ended, "[PAGE]"), 2u);
    ASSERT_EQ(Occurrences(ended, "[TAIL]"), 1u);
    ASSERT_EQ(ended.rfind("[TAIL]"), ended.size() - 6);
  }
  struct Case {
    const char* what;
    XlStream stream;
    uint16_t error;
  } cases[] = {
      {"ESC", XlStream(copy).raw({0x1B}), 0},
      {"an illegal tag", XlStream(copy).raw({0xBF}), IllegalTag},
      {"an operator out of sequence", XlStream(copy).op(0x44), IllegalOperatorSequence},  // EndPage, no page open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOutput out;
    JobContext job;
    JobScope scope(job);
    out.RunHostJob(c.stream.bytes(), record, 1 << 20);
    EXPECT_EQ(CurrentJob().error.code, c.error);
    EXPECT_EQ(out.Count("ZEndDoc"), 1u);
    EXPECT_EQ(CurrentJob().session.SessionOpen, 0);
    EXPECT_EQ(out.printerData, ended);
    EXPECT_EQ(job.writer.CopySpoolFile, nullptr);
  }
}

// What reached the printer, in order: "H" for the job header, "T" for the
// job tail, and for each page its number, told by its strip count (page n
// of DuplexCopy is printed on the n-th of four media of different lengths).
std::string PrintedSequence(const std::string& data) {
  std::string seq;
  for (size_t p = 0; p < data.size();) {
    if (data.compare(p, 5, "[HDR]") == 0) {
      seq += 'H';
      p += 5;
    } else if (data.compare(p, 6, "[TAIL]") == 0) {
      seq += 'T';
      p += 6;
    } else if (data.compare(p, 6, "[PAGE]") == 0) {
      p += 6;
      size_t strips = 0;
      while (data.compare(p, 7, "[STRIP]") == 0) {
        ++strips;
        p += 7;
      }
      switch (strips) {
        case 26: seq += '1'; break;  // Letter
        case 27: seq += '2'; break;  // A4
        case 19: seq += '3'; break;  // A5
        case 13: seq += '4'; break;  // A6
        default: seq += '?';
      }
    } else {
      seq += '!';  // anything else: a stray or split block
      ++p;
    }
  }
  return seq;
}

// Pages 1 to `pages` of one copy, each on its own medium.
XlStream DuplexCopy(int pages) {
  XlStream s = XlStream().beginSession().openDataSource();
  for (int i = 0; i < pages; ++i) s.beginPage(static_cast<uint8_t>(i)).endPage();
  return s;
}

// Collated copies of a duplex job: the job leaves the loop where the
// record's page count puts the copy end ((count - 1) / copies pages ended),
// replays what came so far, reads on, and at the end replays what came after
// the copy end. Every page the data ends must reach the printer exactly
// `dmCopies` times: the pages up to the copy end copy after copy, then the
// rest copy after copy, header first and tail last. A replay after the loop
// went on from the copy end sends only what came after it, also when the
// data ends, or stops by ESC or an error, right at the copy end, where the
// ended-page count is still that of the copy end (a second replay of the
// pages before it would print them twice more). The host may count one
// copy's pages or the whole job's: with one copy's, the copy end falls at
// (pages - 1) / copies, with the whole job's at pages - 1, both among the
// stop points 0 (no copy end) to `pages` that the table walks.
TEST(JobDriver, CollatedDuplexCopiesPrintEveryPageOncePerCopy) {
  enum Ending { kComplete, kDataEnds, kEscape, kIllegalTag, kOutOfSequence, kErrorInNextPage };
  const struct {
    Ending ending;
    const char* what;
  } endings[] = {
      {kComplete, "the whole copy and EndSession"},
      {kDataEnds, "data ends at the copy end"},
      {kEscape, "ESC at the copy end"},
      {kIllegalTag, "an illegal tag at the copy end"},
      {kOutOfSequence, "EndPage without a page at the copy end"},
      {kErrorInNextPage, "an illegal tag inside the page after the copy end"},
  };
  for (int32_t copies : {2, 3}) {
    for (int pages = 1; pages <= 4; ++pages) {
      for (int stop = 0; stop <= pages + 1; ++stop) {
        // stop pages + 1: no page count given (0, which reads as 65535).
        const uint16_t count = stop > pages ? 0 : static_cast<uint16_t>(copies * stop + 1);
        const int copyEnd = stop > pages ? 0 : stop;  // 0: the loop never stops at a copy end
        for (const auto& e : endings) {
          // Cut where the copy ends, or after the last page without one.
          const int cut = copyEnd ? copyEnd : pages;
          if (e.ending == kErrorInNextPage && cut == pages) continue;  // no next page
          XlStream s = DuplexCopy(e.ending == kComplete ? pages : cut);
          switch (e.ending) {
            case kComplete: s.closeDataSource().endSession(); break;
            case kDataEnds: break;
            case kEscape: s.raw({0x1B}); break;
            case kIllegalTag: s.raw({0xBF}); break;
            case kOutOfSequence: s.op(0x44); break;
            case kErrorInNextPage: s.beginPage(static_cast<uint8_t>(cut)).raw({0xBF}); break;
          }
          const int ended = e.ending == kComplete ? pages : cut;
          std::string want = "H";
          const int split = copyEnd && copyEnd < ended ? copyEnd : ended;
          for (int32_t c = 0; c < copies; ++c)
            for (int p = 1; p <= split; ++p) want += static_cast<char>('0' + p);
          for (int32_t c = 0; c < copies; ++c)
            for (int p = split + 1; p <= ended; ++p) want += static_cast<char>('0' + p);
          want += 'T';

          SCOPED_TRACE(std::to_string(copies) + " copies of " + std::to_string(pages) + " pages, page count " +
                       std::to_string(count) + ", " + e.what);
          auto record = JobRecord(copies, 1);
          const uint16_t duplex = 3;
          std::memcpy(record.data() + job::kDuplex, &duplex, 2);
          std::memcpy(record.data() + job::kPageCount, &count, 2);
          FakeOutput out;
          out.keepRows = false;  // pages are told by their strips
          JobContext job;
          JobScope scope(job);
          out.RunHostJob(s.bytes(), record, 1 << 20);
          EXPECT_EQ(PrintedSequence(out.printerData), want);
          EXPECT_EQ(out.Count("ZEndDoc"), 1u);
          EXPECT_EQ(job.session.SessionOpen, 0);
          EXPECT_EQ(job.writer.CopySpoolFile, nullptr);
        }
      }
    }
  }
}

TEST(JobDriver, FailingWritesWithLittleDiskLetTheUserCancel) {
  FakeOutput out;
  out.printerWriteFails = true;
  out.freeDiskBytes = 1024;
  out.userAnswersOk = true;
  EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), JobRecord(), 1 << 20), kJobCancelled);
  EXPECT_EQ(out.warningBoxes, 1);
  EXPECT_EQ(out.deletedJobs, 1);
}

TEST(JobDriver, FailingWritesWithEnoughDiskGoOn) {
  FakeOutput out;
  out.printerWriteFails = true;
  EXPECT_EQ(out.RunHostJob(OnePageJob().bytes(), JobRecord(), 1 << 20), kJobCompleted);
  EXPECT_EQ(out.warningBoxes, 0);
  EXPECT_EQ(out.pages.size(), 1u);
}

}  // namespace
}  // namespace rm
