// The stand-in library through its entries, as the module calls them, with a
// fake output callback that keeps every block and its kind.
#include "fm_exports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fm_engine.h"
#include "fm_format.h"
#include "test_paths.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

struct Block {
  uint8_t kind;
  std::string bytes;
};
// Shared by all tests, because the output callback is a plain function pointer and carries no
// context. The fixture clears both globals before each test.
std::vector<Block> g_blocks;
bool g_refuse = false;

int32_t FM_CALL Collect(const void* data, uint32_t length, uint8_t kind) {
  // Refused blocks are not recorded, so Written shows only what was accepted.
  if (g_refuse) return 0;
  // The bytes are copied because the pointer holds only during the call: StartPage, for one,
  // passes the text of a local string.
  g_blocks.push_back({kind, std::string(static_cast<const char*>(data), length)});
  return 1;
}

// Everything written as one byte string.
std::string Written() {
  std::string all;
  for (const Block& b : g_blocks) all += b.bytes;
  return all;
}

// The engine reads only the first byte, which appears in the log as resolution=0.
const uint8_t kJobBytes[4] = {0, 0, 0, 0};

int16_t StartPage(uint32_t width, uint16_t length) {
  return ZStartPage(width, length, 1, 1, 0, 0, kJobBytes, 1, 0, 0);
}

// Rows of `width` pixels whose bytes tell line and column apart.
std::string Rows(uint32_t width, uint32_t first, uint32_t count) {
  std::string rows;
  for (uint32_t line = first; line < first + count; ++line)
    for (uint32_t col = 0; col < width / 8; ++col) rows += char(0x80 | ((line * 7 + col) & 0x7F));
  return rows;
}

int16_t Strip(uint32_t width, uint16_t first, uint32_t count) {
  // Built from page line numbers, so strips sent in pieces join into the same bytes as one Rows
  // call for the whole page.
  std::string rows = Rows(width, first, count);
  return ZOutputStrip(reinterpret_cast<const uint8_t*>(rows.data()), first, count, 0);
}

// A failed ASSERT here returns only from this helper; the calling test runs on with the failure
// recorded.
void OpenDocument() {
  ASSERT_EQ(ZStartJob(), 1);
  ASSERT_EQ(ZStartDocEx(Collect, nullptr, 0), 1);
}

class FmStandIn : public ::testing::Test {
 protected:
  // The table tests also call this by hand to give each case a new engine state and an empty block
  // list.
  void SetUp() override {
    FmStandIn_Reset();
    g_blocks.clear();
    g_refuse = false;
  }
};

TEST_F(FmStandIn, ThreeStripsMakeOnePbmImageFramedByHeaderAndTail) {
  OpenDocument();
  ASSERT_EQ(StartPage(64, 30), 1);
  EXPECT_EQ(Strip(64, 0, 10), 1);
  EXPECT_EQ(Strip(64, 10, 10), 1);
  EXPECT_EQ(Strip(64, 20, 10), 1);
  EXPECT_EQ(ZEndPage(), 1);
  EXPECT_EQ(ZEndDoc(), 1);
  EXPECT_EQ(ZEndJob(), 1);

  EXPECT_EQ(Written(), std::string(fmstandin::kJobHeader) + "P4\n64 30\n" + Rows(64, 0, 30) +
                           std::string(fmstandin::kJobTail));
  // Guards the front and back calls below. The run gives six blocks: job header, PBM header, three
  // strips and tail.
  ASSERT_GE(g_blocks.size(), 3u);
  EXPECT_EQ(g_blocks.front().kind, fm::kJobHeader);
  EXPECT_EQ(g_blocks.back().kind, fm::kJobTail);
  // Writing i + 1 < size() leaves out the tail without subtracting from an unsigned size.
  for (size_t i = 1; i + 1 < g_blocks.size(); ++i) EXPECT_EQ(g_blocks[i].kind, fm::kPageData);

  // Comparing the whole log also rules out extra entries, which is why ZGetLastError, itself
  // logged, is not called before this.
  EXPECT_EQ(std::string(FmStandIn_CallLog()),
            "ZStartJob() -> 1\n"
            "ZStartDocEx(out=set, docLength=0) -> 1\n"
            "ZStartPage(width=64, length=30, paper=1, media=1, option24=0, option25=0, resolution=0, copies=1, "
            "customWidth=0, customLength=0) -> 1\n"
            "ZOutputStrip(first=0, lines=10, reserved=0) -> 1\n"
            "ZOutputStrip(first=10, lines=10, reserved=0) -> 1\n"
            "ZOutputStrip(first=20, lines=10, reserved=0) -> 1\n"
            "ZEndPage() -> 1\n"
            "ZEndDoc() -> 1\n"
            "ZEndJob() -> 1\n");
}

TEST_F(FmStandIn, LinesNeverSentAreWhite) {
  OpenDocument();
  ASSERT_EQ(StartPage(16, 20), 1);
  EXPECT_EQ(Strip(16, 0, 5), 1);
  EXPECT_EQ(Strip(16, 10, 5), 1);  // lines 5-9 skipped
  EXPECT_EQ(ZEndPage(), 1);        // lines 15-19 never sent
  // Sixteen pixels make 2 bytes a row, so five missing lines are ten zero bytes; the same string
  // serves for the gap and for the end of the page.
  std::string white(5 * 2, '\0');
  EXPECT_EQ(Written(), std::string(fmstandin::kJobHeader) + "P4\n16 20\n" + Rows(16, 0, 5) + white +
                           Rows(16, 10, 5) + white);
}

TEST_F(FmStandIn, StripsOutOfOrderOverlappingOrPastThePageAreRefused) {
  struct Case {
    const char* name;
    uint16_t first;
    uint32_t count;
    int16_t error;
  };
  // Page of 20 lines after a strip of lines 0-9.
  const Case cases[] = {
      {"overlapping", 5, 10, fmstandin::kStripOrder},
      {"back up the page", 0, 3, fmstandin::kStripOrder},
      {"reaching past the end", 15, 6, fmstandin::kStripBounds},
      {"starting past the end", 25, 0, fmstandin::kStripBounds},
      {"count overflowing the line number", 10, 0xFFFFFFFFu, fmstandin::kStripBounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    OpenDocument();
    ASSERT_EQ(StartPage(8, 20), 1);
    ASSERT_EQ(Strip(8, 0, 10), 1);
    size_t before = Written().size();
    // At 8 pixels a row is one byte, so the string covers the strip. The huge count gets only 100
    // bytes, which is enough because the bounds check must refuse it before any row is read.
    std::string rows(c.count > 100 ? 100 : c.count, '\x55');
    EXPECT_EQ(ZOutputStrip(reinterpret_cast<const uint8_t*>(rows.data()), c.first, c.count, 0), 0);
    EXPECT_EQ(Written().size(), before) << "a refused strip writes nothing";
    EXPECT_EQ(ZGetLastError(), c.error);
    // The page goes on and ends complete.
    EXPECT_EQ(Strip(8, 10, 10), 1);
    EXPECT_EQ(ZEndPage(), 1);
    // No tail is expected, since the document is still open. The rows form one unbroken run, so
    // the refused strip left no gap and did not move the next line.
    EXPECT_EQ(Written(), std::string(fmstandin::kJobHeader) + "P4\n8 20\n" + Rows(8, 0, 20));
  }
}

TEST_F(FmStandIn, CallsOutOfOrderOrWithBadArgumentsReturnZeroAndWriteNothing) {
  struct Case {
    const char* name;
    int setup;  // 0 nothing, 1 job, 2 document, 3 page of 8 x 4
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    int16_t (*call)();
    int16_t error;
  };
  const Case cases[] = {
      {"ZStartPage before ZStartDocEx", 1, [] { return StartPage(8, 4); }, fmstandin::kCallingOrder},
      {"ZStartPage before any job", 0, [] { return StartPage(8, 4); }, fmstandin::kCallingOrder},
      {"ZStartDocEx before ZStartJob", 0, [] { return ZStartDocEx(Collect, nullptr, 0); }, fmstandin::kCallingOrder},
      {"second ZStartDocEx", 2, [] { return ZStartDocEx(Collect, nullptr, 0); }, fmstandin::kCallingOrder},
      {"ZOutputStrip before ZStartPage", 2, [] { return Strip(8, 0, 1); }, fmstandin::kCallingOrder},
      {"ZEndPage without a page", 2, [] { return ZEndPage(); }, fmstandin::kCallingOrder},
      {"second ZStartPage", 3, [] { return StartPage(8, 4); }, fmstandin::kCallingOrder},
      {"ZEndDoc with a page open", 3, [] { return ZEndDoc(); }, fmstandin::kCallingOrder},
      {"ZEndDoc without a document", 1, [] { return ZEndDoc(); }, fmstandin::kCallingOrder},
      {"ZStartJob with a page open", 3, [] { return ZStartJob(); }, fmstandin::kCallingOrder},
      {"ZEndJob with a document open", 2, [] { return ZEndJob(); }, fmstandin::kCallingOrder},
      {"ZEndJob without a job", 0, [] { return ZEndJob(); }, fmstandin::kCallingOrder},
      {"ZStartDocEx without a callback", 1, [] { return ZStartDocEx(nullptr, nullptr, 0); }, fmstandin::kBadArgument},
      {"ZStartDocEx with a length and no block", 1, [] { return ZStartDocEx(Collect, nullptr, 4); },
       fmstandin::kBadArgument},
      {"width not a multiple of 8", 2, [] { return StartPage(12, 4); }, fmstandin::kBadArgument},
      {"width 0", 2, [] { return StartPage(0, 4); }, fmstandin::kBadArgument},
      {"length 0", 2, [] { return StartPage(8, 0); }, fmstandin::kBadArgument},
      {"no job bytes", 2, [] { return ZStartPage(8, 4, 0, 0, 0, 0, nullptr, 1, 0, 0); }, fmstandin::kBadArgument},
      {"strip without rows", 3, [] { return ZOutputStrip(nullptr, 0, 1, 0); }, fmstandin::kBadArgument},
      {"strip with reserved not 0", 3,
       [] {
         uint8_t row = 0;
         return ZOutputStrip(&row, 0, 1, 1);
       },
       fmstandin::kBadArgument},
      {"ZStartDoc", 1, [] { return ZStartDoc(); }, fmstandin::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The steps build on each other: setup 3 runs all three, setup 1 only the first.
    if (c.setup >= 1) {
      ASSERT_EQ(ZStartJob(), 1);
    }
    if (c.setup >= 2) {
      ASSERT_EQ(ZStartDocEx(Collect, nullptr, 0), 1);
    }
    if (c.setup >= 3) {
      ASSERT_EQ(StartPage(8, 4), 1);
    }
    size_t before = Written().size();
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(Written().size(), before);
    std::string log = FmStandIn_CallLog();
    // Takes the last log line. Starting at size - 2 skips the final newline, so rfind stops at the
    // one before that line; if there is none, npos + 1 wraps to 0 and the whole log is taken. The
    // space after the 0 shows that a reason follows.
    EXPECT_THAT(log.substr(log.rfind('\n', log.size() - 2) + 1), HasSubstr("-> 0 "));
    // Asked only after the log was read, because this call adds a line of its own.
    EXPECT_EQ(ZGetLastError(), c.error);
  }
}

TEST_F(FmStandIn, TheModulesCallingPatternsAreAccepted) {
  // Two sessions in one job, and a job and document started again after a
  // failed page start (the page-start failure itself is injected below).
  EXPECT_EQ(ZStartJob(), 1);
  EXPECT_EQ(ZStartDocEx(Collect, nullptr, 0), 1);
  EXPECT_EQ(ZEndDoc(), 1);
  EXPECT_EQ(ZStartJob(), 1);
  EXPECT_EQ(ZStartDocEx(Collect, nullptr, 0), 1);
  EXPECT_EQ(ZStartJob(), 1);  // document dropped, started again
  EXPECT_EQ(ZStartDocEx(Collect, nullptr, 0), 1);
  EXPECT_EQ(ZEndDoc(), 1);
  EXPECT_EQ(ZEndJob(), 1);
  // Still the value set by the reset in SetUp: none of the calls above, including the one that
  // drops a document, may record an error.
  EXPECT_EQ(ZGetLastError(), fmstandin::kNoError);
  EXPECT_EQ(ZQueryPrintStatus(), 1);
}

TEST_F(FmStandIn, InjectedFailuresFailTheNextCallsOfOneEntryOnly) {
  OpenDocument();
  ASSERT_EQ(FmStandIn_FailNext("ZStartPage", 2), 1);
  size_t before = Written().size();
  EXPECT_EQ(StartPage(8, 2), 0);
  EXPECT_EQ(ZGetLastError(), fmstandin::kInjected);
  EXPECT_EQ(Written().size(), before) << "an injected failure writes nothing";
  // The module's answer: job and document again, then the page once more.
  EXPECT_EQ(ZStartJob(), 1);
  EXPECT_EQ(ZStartDocEx(Collect, nullptr, 0), 1);
  // Uses up the second of the two failures. The job and document calls in between did not touch
  // the count, as it belongs to ZStartPage alone.
  EXPECT_EQ(StartPage(8, 2), 0);
  EXPECT_EQ(StartPage(8, 2), 1);
  EXPECT_EQ(ZEndPage(), 1);
  EXPECT_THAT(std::string(FmStandIn_CallLog()), HasSubstr("customLength=0) -> 0 injected failure\n"));

  EXPECT_EQ(FmStandIn_FailNext("ZEndPage", 1), 1);
  EXPECT_EQ(FmStandIn_FailNext("ZEndPage", 0), 1);  // cancelled again
  // The document is still open after the earlier ZEndPage, so a second page can start without a
  // new job.
  ASSERT_EQ(StartPage(8, 2), 1);
  EXPECT_EQ(ZEndPage(), 1);

  EXPECT_EQ(FmStandIn_FailNext("ZNoSuchEntry", 1), 0);
  EXPECT_EQ(FmStandIn_FailNext(nullptr, 1), 0);
  EXPECT_EQ(FmStandIn_FailNext("ZEndDoc", 1), 1);
  FmStandIn_Reset();  // forgets the failures asked for
  OpenDocument();
  // Would return 0 if the failure requested before the reset were still waiting.
  EXPECT_EQ(ZEndDoc(), 1);
}

TEST_F(FmStandIn, RefusedOutputAndReentrantCallsFailCleanly) {
  ASSERT_EQ(ZStartJob(), 1);
  g_refuse = true;
  // The refused block is the job header, so the state stays at job and OpenDocument below may
  // start the job again.
  EXPECT_EQ(ZStartDocEx(Collect, nullptr, 0), 0);
  EXPECT_EQ(ZGetLastError(), fmstandin::kOutputRefused);
  g_refuse = false;
  OpenDocument();
  ASSERT_EQ(StartPage(8, 4), 1);
  g_refuse = true;
  // The page header was accepted before; refusing the rows drops both page and document.
  EXPECT_EQ(Strip(8, 0, 2), 0);
  EXPECT_EQ(ZGetLastError(), fmstandin::kOutputRefused);
  // The document is gone; the job still ends and the next one starts.
  g_refuse = false;
  // Fails because no page is open any more, while ZEndJob succeeds because the state fell back to
  // job.
  EXPECT_EQ(ZEndPage(), 0);
  EXPECT_EQ(ZEndJob(), 1);
  OpenDocument();
  EXPECT_EQ(StartPage(8, 1), 1);

  // A callback that calls back into the library is refused, not deadlocked.
  SetUp();
  // Static so that the lambda needs no capture and can convert to the plain callback pointer. The
  // -1 tells a callback that never ran from an inner call refused with 0.
  static int16_t inner = -1;
  ASSERT_EQ(ZStartJob(), 1);
  auto reentrant = [](const void*, uint32_t, uint8_t) -> int32_t {
    inner = ZEndJob();
    return 1;
  };
  // The refused inner call changes no state, so the outer call still completes. Its log line comes
  // after the inner one, since Finish runs once the callback has returned.
  EXPECT_EQ(ZStartDocEx(reentrant, nullptr, 0), 1);
  EXPECT_EQ(inner, 0);
  EXPECT_THAT(std::string(FmStandIn_CallLog()), HasSubstr("ZEndJob() -> 0 called from the output callback\n"));
}

void SetLogVariable(const std::string& value) {
#if defined(_WIN32)
  // An empty value removes the variable here, matching the unsetenv branch.
  _putenv_s("MOLBYFM_LOG", value.c_str());
#else
  if (value.empty()) unsetenv("MOLBYFM_LOG"); else setenv("MOLBYFM_LOG", value.c_str(), 1);
#endif
}

TEST_F(FmStandIn, CallLogIsAppendedToTheFileNamedByTheEnvironment) {
  std::filesystem::path path = vxtest::TempPath("molbyfm-standin-log-test.txt");
  std::filesystem::remove(path);
  // The existing line would vanish if the log opened the file for writing instead of appending.
  // The temporary stream closes at the end of the statement, before the library adds to the file.
  std::ofstream(path) << "earlier line\n";
  SetLogVariable(path.string());
  OpenDocument();
  // A length of 0 is refused, so the comparison also covers a line that carries a reason.
  EXPECT_EQ(StartPage(8, 0), 0);
  // Cleared before the checks so that later tests do not write to this file.
  SetLogVariable("");
  std::stringstream file;
  file << std::ifstream(path).rdbuf();
  // The two match in full because SetUp emptied the log and no entry was called before the
  // variable was set.
  EXPECT_EQ(file.str(), "earlier line\n" + std::string(FmStandIn_CallLog()));
  std::filesystem::remove(path);
}

// The built library, loaded and bound by name as the module binds it.
TEST(FmStandInLibrary, ExportsEveryEntryByName) {
#if defined(_WIN32)
  HMODULE lib = LoadLibraryA("MOLBYfm.dll");
  ASSERT_NE(lib, nullptr);
  auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); };
#else
  std::string path = vxtest::BinDir() + "/MOLBYfm.so";
  // RTLD_NOW resolves the library's functions at load time, so an unresolved one fails here and
  // not at the first call.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto find = [&](const char* name) { return dlsym(lib, name); };
#endif
  for (const char* name : {"ZStartDoc", "ZStartDocEx", "ZStartPage", "ZOutputStrip", "ZAbortJob", "ZEndPage",
                           "ZEndDoc", "ZGetLastError", "ZQueryPrintStatus", "ZStartJob", "ZEndJob",
                           "FmStandIn_CallLog", "FmStandIn_Reset", "FmStandIn_FailNext"})
    EXPECT_NE(find(name), nullptr) << name;

  auto startJob = reinterpret_cast<fm::ZStartJobFn>(find("ZStartJob"));
  auto startDocEx = reinterpret_cast<fm::ZStartDocExFn>(find("ZStartDocEx"));
  auto startPage = reinterpret_cast<fm::ZStartPageFn>(find("ZStartPage"));
  auto strip = reinterpret_cast<fm::ZOutputStripFn>(find("ZOutputStrip"));
  auto endPage = reinterpret_cast<fm::ZEndPageFn>(find("ZEndPage"));
  auto callLog = reinterpret_cast<const char*(FM_CALL*)()>(find("FmStandIn_CallLog"));
  ASSERT_TRUE(startJob && startDocEx && startPage && strip && endPage && callLog);
  // This test does not use the fixture, so it clears the shared callback state itself.
  g_blocks.clear();
  g_refuse = false;
  const uint8_t doc[2] = {1, 2};
  EXPECT_EQ(startJob(), 1);
  EXPECT_EQ(startDocEx(Collect, doc, 2), 1);
  // Neighbouring arguments differ in value, so a swapped pair would show in the log line checked
  // below.
  EXPECT_EQ(startPage(16, 2, 9, 4, 1, 2, kJobBytes, 3, 8500, 11000), 1);
  const uint8_t rows[4] = {0xFF, 0x00, 0x81, 0x7E};
  EXPECT_EQ(strip(rows, 0, 2, 0), 1);
  EXPECT_EQ(endPage(), 1);
  // The s suffix keeps the zero byte inside the rows; an ordinary C string would end there. Two
  // rows of 16 pixels make the four bytes, and no tail follows because the document is left open.
  EXPECT_EQ(Written(), std::string(fmstandin::kJobHeader) + "P4\n16 2\n\xFF\x00\x81\x7E"s);
  EXPECT_THAT(std::string(callLog()),
              HasSubstr("ZStartPage(width=16, length=2, paper=9, media=4, option24=1, option25=2, resolution=0, "
                        "copies=3, customWidth=8500, customLength=11000) -> 1\n"));
}

}  // namespace
