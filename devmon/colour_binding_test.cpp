/*
 * Checks the binding, the page set-up and the two callbacks against a replaceable platform and a
 * colour library that logs its calls. The tests drive the device monitor's public calls, make
 * single steps fail through the platform's switches, and then read the session, the log lines and
 * the library's call log. Binding tests open the session themselves, while the page tests start
 * from one that is open and locked. Several tests set session fields directly to reach a full
 * buffer or a larger page without scanning.
 */
#include "devmon/colour_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colourlib_call_log.h"
#include "colourlib_exports.h"
#include "devmon/devmon.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::ScannerTest;


// These names also build the expected log text, so they must match the wording of the
// missing-entry lines.
const char* const kEntries[] = {"InitKORAX", "StartFilterJob", "StartAdjustJob", "StartAdjustCurveJob",
                                "CreateKORAX", "KORAX",          "EndKORAX",       "StartCisInfoJob"};

// Each round opens anew in the same fixture, so a failed open has to leave no session, library or
// USB handle behind for the next.
TEST_F(ScannerTest, AMissingEntryFailsTheOpenWithItsOwnLine) {
  for (const char* missing : kEntries) {
    platform.missingColourEntries = {missing};
    platform.lines.clear();
    EXPECT_EQ(Open(), DEVMON_ERROR_OPEN_FAILED) << missing;
    EXPECT_EQ(platform.count(std::string("***SetKoraxJobParameter load ") + missing + " fail"), 1u) << missing;
    // Counting by the common prefix shows that the seven entries that were found log nothing.
    EXPECT_EQ(platform.count("***SetKoraxJobParameter load "), 1u) << missing << ": only that entry's line";
    EXPECT_TRUE(platform.logged("***DevMon_Open SetKoraxJobParameter Failed(load korax.dll)"));
    EXPECT_EQ(g_session, nullptr);
    EXPECT_EQ(platform.colourLibrariesOpen, 0) << "the library went with the session";
    EXPECT_EQ(usb.openHandles(), 0);
    EXPECT_EQ(capability, DEVMON_CAPABILITY);
  }
  // A library that cannot be loaded lacks every entry.
  platform.missingColourEntries.clear();
  platform.colourLoadFails = true;
  // Emptied so that the eight lines counted below come from this open alone.
  platform.lines.clear();
  EXPECT_EQ(Open(), DEVMON_ERROR_OPEN_FAILED);
  EXPECT_EQ(platform.count("***SetKoraxJobParameter load "), 8u);
}

// Follows the model prefix into both places it is used: the library's file name and the last part
// of the profile folder.
TEST_F(ScannerTest, BindingLoadsTheLibraryBesideTheDeviceMonitor) {
  ASSERT_EQ(Open(), 0);
  const std::string library = std::string("C:\\Program Files\\Vexor\\VEXOR") + kColourLibrarySuffix;
  ASSERT_FALSE(platform.loadedLibraries.empty());
  EXPECT_EQ(platform.loadedLibraries.back(), library);
  EXPECT_TRUE(platform.logged("SetKoraxJobParameter CmsDll:" + library));
  EXPECT_STREQ(session().colourProfileFolder, "C:\\windows\\system32\\spool\\drivers\\color\\VEXOR");
  EXPECT_TRUE(platform.logged("SetKoraxJobParameter Return OK(1)"));
  const KoraxJobBlock& b = session().koraxJob;
  EXPECT_EQ(b.getReadPointer, &CmsGetReadPointer);
  EXPECT_EQ(b.advanceReadPointer, &CmsAdvanceReadPointer);
  EXPECT_EQ(b.profileLocation, session().colourProfileFolder);
  EXPECT_EQ(b.filterFlag, 1);
  EXPECT_EQ(b.threshold, 1);
  EXPECT_EQ(b.jobWord, 2);
  EXPECT_EQ(b.fixed, 0);
  // The second binding frees the first library before loading, so the count of open libraries
  // stays at one.
  EXPECT_EQ(SetKoraxJobParameter(g_modelPath.prefixPath, "VEXOR"), 1) << "binding again lets the first go";
  EXPECT_EQ(platform.colourLibrariesOpen, 1);
}

// Tries both sides of the limit, a directory far beyond it, and a platform that does not know the
// directory.
TEST_F(ScannerTest, TheProfileFolderMustFitItsBytes) {
  const struct {
    bool known;
    size_t directoryLength;
    bool binds;
  } cases[] = {
      {true, 249, true},   // 249 + "\VEXOR" = 255 characters and the NUL
      {true, 250, false},  // one more does not fit
      {true, 600, false},
      {false, 10, false},
  };
  for (const auto& c : cases) {
    platform.colourDirectoryKnown = c.known;
    // The drive part is three characters long, so the filler is shortened by three to reach the
    // exact length.
    platform.colourDirectory = "C:\\" + std::string(c.directoryLength - 3, 'd');
    platform.lines.clear();
    EXPECT_EQ(Open(), c.binds ? 0 : DEVMON_ERROR_OPEN_FAILED) << c.directoryLength;
    if (c.binds) {
      EXPECT_EQ(std::string(session().colourProfileFolder).size(), 255u);
      // Closed so that the next case opens without a session in the way.
      ASSERT_EQ(DevMon_Close(), 0);
    } else {
      EXPECT_TRUE(platform.logged(c.known ? "***SetKoraxJobParameter ColorPath too long("
                                          : "***SetKoraxJobParameter ColorPath: the colour directory is not known"));
      EXPECT_EQ(platform.colourLibrariesOpen, 0);
    }
  }
}

// With the module name unread there is no folder to look in. The path is then empty, nothing is
// loaded, and all eight entries count as missing.
TEST_F(ScannerTest, NoLibraryIsLoadedFromAnUnknownFolder) {
  platform.nameRead = false;
  platform.loadedLibraries.clear();
  EXPECT_EQ(Open(DEVMON_ANY_DEVICE), DEVMON_ERROR_OPEN_FAILED);
  // Shows that the open got past the USB step, so the failure is the library's.
  EXPECT_FALSE(platform.logged("***DevMon_Open UsbInitializeMFP Failed"));
  EXPECT_TRUE(platform.loadedLibraries.empty());
  EXPECT_TRUE(platform.logged("SetKoraxJobParameter CmsDll:"));
  EXPECT_EQ(platform.count("***SetKoraxJobParameter load "), 8u);
}

// Starts each test with an open session and the lock command given, ready for scan parameters.
class ColourJob : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  }
  // Device lines of grey (pixel x of line y is x + 7 y).
  static std::vector<uint8_t> GreyLines(uint32_t width, int lines) {
    std::vector<uint8_t> v(width * static_cast<size_t>(lines));
    for (int y = 0; y < lines; ++y)
      for (uint32_t x = 0; x < width; ++x) v[y * width + x] = static_cast<uint8_t>(x + 7 * y);
    return v;
  }
};

// At 1200 dpi the device reads 600 lines an inch: a batch of eight device
// lines gives sixteen output lines, and all of them find room.
TEST_F(ColourJob, ABatchAt1200DpiFitsTheOutputBuffer) {
  ASSERT_EQ(DevMon_SetScanParameter(1200, 1200, 1, 0, 0, 1200, 1200, 128, 0), 0);
  DevMonSession& s = session();
  ASSERT_EQ(s.devicePixelsPerLine, 1216u);
  ASSERT_EQ(s.koraxJob.yScale, 20000);
  const std::vector<uint8_t> lines = GreyLines(1216, 8);
  platform.lines.clear();
  g_colour.korax(s.colourJob, lines.data(), 0, 8, 0);
  // Grey takes one byte a pixel, so sixteen lines are 19456 bytes. The buffer has room for 24:
  // sixteen from the batch and eight in reserve.
  ASSERT_EQ(s.colourOutputHeld, 16u * 1216);
  EXPECT_FALSE(platform.logged("***CmsAdvanceReadPointer")) << "no line was dropped";
  for (int line = 0; line < 16; ++line)
    EXPECT_EQ(0, std::memcmp(s.colourOutput + line * 1216, lines.data() + (line / 2) * 1216, 1216)) << line;
}

// Steps over the edge of the buffer by hand first, then lets the library run past it.
TEST_F(ColourJob, TheCallbacksRefuseALineThatDoesNotFit) {
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 10200, 14028, 128, 0), 0);
  DevMonSession& s = session();
  const uint32_t line = s.outputLineBytes;
  ASSERT_EQ(line, 2560u);
  ASSERT_EQ(s.colourOutputSize, 16u * line);
  // Leaves room for exactly one line: 40960 - 2560 = 38400 bytes held.
  s.colourOutputHeld = s.colourOutputSize - line;
  EXPECT_EQ(CmsGetReadPointer(), s.colourOutput + s.colourOutputHeld) << "the last line still fits";
  EXPECT_EQ(CmsAdvanceReadPointer(), line);
  EXPECT_EQ(s.colourOutputHeld, s.colourOutputSize);
  EXPECT_EQ(CmsGetReadPointer(), s.colourOutput + s.colourOutputSize) << "the spare line behind the buffer";
  EXPECT_EQ(CmsAdvanceReadPointer(), line);
  EXPECT_EQ(s.colourOutputHeld, s.colourOutputSize) << "the line was dropped";
  EXPECT_TRUE(platform.logged("***CmsAdvanceReadPointer buffer full(Held=40960,Line=2560,Size=40960): line dropped"));

  // A library that writes more than the buffer holds stays within it.
  s.colourOutputHeld = 0;
  const std::vector<uint8_t> lines = GreyLines(2560, 20);
  g_colour.korax(s.colourJob, lines.data(), 0, 20, 0);
  EXPECT_EQ(s.colourOutputHeld, s.colourOutputSize);
  // Sixteen of the twenty lines fit and four are dropped; the one before them is the drop made by
  // hand above, as the log was not emptied.
  EXPECT_EQ(platform.count("***CmsAdvanceReadPointer buffer full"), 1u + 4);
}

// Changes the session's sizes directly, so that the colour buffer is the only allocation the
// set-up call makes.
TEST_F(ColourJob, AFailedBufferKeepsTheOldOneAndMakesNoJob) {
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 5100, 14028, 128, 0), 0);
  DevMonSession& s = session();
  uint8_t* const old = s.colourOutput;
  const uint32_t oldSize = s.colourOutputSize;
  const uint32_t oldJob = s.colourJob;
  const uint32_t oldLine = s.outputLineBytes;
  const KoraxJobBlock oldBlock = s.koraxJob;
  // The next page needs a larger buffer, which is refused.
  s.devicePixelsPerLine = s.outputPixelsPerLine = 10208;
  // Half as many device lines as output lines gives a y scale of 20000, and with it 24 buffer
  // lines in place of 16.
  s.deviceLines = 600;
  s.outputLines = 1200;
  platform.allocations = 0;
  platform.failAllocationAt = 1;
  // Empties the call log, so that a job made by the refused set-up would show.
  VexorCl_Reset();
  EXPECT_EQ(SetKoraxPageParameter(2, 128, 1200, 0, 0, 0), DEVMON_ERROR_BUFFER_ALLOC);
  EXPECT_EQ(s.colourOutput, old);
  EXPECT_EQ(s.colourOutputSize, oldSize) << "never a stale size for another buffer";
  EXPECT_EQ(s.colourJob, oldJob);
  EXPECT_EQ(CallLog(), "") << "no job was made";
  EXPECT_EQ(s.outputLineBytes, oldLine) << "the line size of the old buffer and job";
  EXPECT_EQ(0, std::memcmp(&s.koraxJob, &oldBlock, sizeof oldBlock)) << "the old job's block";
  platform.failAllocationAt = 0;
  // The same page succeeds once memory is given: 24 lines of 3 * 10208 bytes, 734976 in all.
  EXPECT_GT(SetKoraxPageParameter(2, 128, 1200, 0, 0, 0), 0);
  EXPECT_EQ(s.colourOutputSize, 24u * 3 * 10208);
}

// A larger page whose colour buffer is refused: the set-up answers -98 and
// the session keeps the geometry of the buffer it still has, so a caller that
// scans anyway has every line, the one written into the spare slot behind a
// full buffer too, land inside that buffer.
TEST_F(ColourJob, ARefusedColourBufferLeavesTheLineSizeOfTheOldOne) {
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 2, 0, 0, 2550, 3300, 128, 0), 0);
  DevMonSession& s = session();
  const uint32_t oldLine = s.outputLineBytes;
  const uint32_t oldSize = s.colourOutputSize;
  const KoraxJobBlock oldBlock = s.koraxJob;
  // Mode 2 stores three bytes a pixel, so 640 pixels make 1920 bytes.
  ASSERT_EQ(oldLine, 3u * 640);
  // The whole width of the glass needs a longer line: refuse allocations one
  // after the other until it is the colour buffer's that fails.
  int32_t r = 0;
  // The full scan set-up makes other allocations too, so the failing one is moved along until the
  // colour buffer is hit.
  for (int at = 1; at < 40 && r != DEVMON_ERROR_BUFFER_ALLOC; ++at) {
    platform.lines.clear();
    platform.allocations = 0;
    platform.failAllocationAt = at;
    r = DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14028, 128, 0);
    // The same error code can come from another buffer; only the log line tells them apart, and
    // without it the search goes on.
    if (r == DEVMON_ERROR_BUFFER_ALLOC && !platform.logged("***SetKoraxPageParameter CmsBuffer calloc fail")) r = 0;
  }
  platform.failAllocationAt = 0;
  ASSERT_EQ(r, DEVMON_ERROR_BUFFER_ALLOC);
  ASSERT_EQ(s.colourOutputSize, oldSize) << "the old buffer is kept";
  EXPECT_EQ(s.outputLineBytes, oldLine);
  EXPECT_EQ(0, std::memcmp(&s.koraxJob, &oldBlock, sizeof oldBlock));

  // Fill the buffer and write one more line where the library writes it.
  s.colourOutputHeld = 0;
  // Uses the callbacks' own fit test, so the loop ends exactly when the next line would go to the
  // spare place.
  while (s.colourOutputHeld + s.outputLineBytes <= s.colourOutputSize) {
    std::memset(CmsGetReadPointer(), 0x5A, s.outputLineBytes);
    CmsAdvanceReadPointer();
  }
  uint8_t* spare = CmsGetReadPointer();
  ASSERT_EQ(spare, s.colourOutput + s.colourOutputSize);
  // Checked before the write below, which would otherwise run past the allocation.
  ASSERT_LE(s.outputLineBytes, s.colourOutputSpare) << "a line longer than the spare slot";
  std::memset(spare, 0xA5, s.outputLineBytes);
  EXPECT_EQ(CmsAdvanceReadPointer(), oldLine);
}

TEST_F(ColourJob, EndingAJobTwiceOrBeforeAnyPageDoesNoHarm) {
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_STOP), 0) << "the stop command before any page";
  EXPECT_NE(CallLog().find("EndKORAX(job=0) -> 0 (no such job)"), std::string::npos) << CallLog();
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14028, 128, 0), 0);
  EndColourJob(session());
  // One line short of the page makes the close end the job, although the handle in the session was
  // already ended above.
  session().colourInputLines = static_cast<int32_t>(session().deviceLines.load()) - 1;
  EXPECT_EQ(DevMon_Close(), 0) << "fewer lines than the page has: the job is ended again";
  const std::string log = CallLog();
  // The line break matters: without it the text would also match the repeated end, which continues
  // with a remark.
  EXPECT_NE(log.find("EndKORAX(job=1) -> 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("EndKORAX(job=1) -> 0 (no such job)"), std::string::npos) << log;
}

TEST_F(ColourJob, AWholePageSkipsTheEndAtClose) {
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14028, 128, 0), 0);
  session().colourInputLines = static_cast<int32_t>(session().deviceLines.load());
  // Emptied so that only the calls made by the close are searched.
  VexorCl_Reset();
  EXPECT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(CallLog().find("EndKORAX"), std::string::npos);
}

// Push mode 4 (switch value 8) filters colour lines in colour mode 7.
TEST_F(ScannerTest, PushModeFourAddsTheFilterStep) {
  platform.setSwitch("TestFlag", 8);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14028, 128, 0), 0);
  // The word 0x1400 holds 0x14, or 20, in bits 8 to 15, which is the strength. Kind 16 follows
  // from colour lines in colour mode 7.
  EXPECT_NE(CallLog().find("StartFilterJob(job=1,kind=16,0,strength=20,0,0,0) -> 0"), std::string::npos) << CallLog();
  EXPECT_EQ(session().adjustmentWord, 0x1400u);
  // Eight lines for the batch, eight in reserve and four for the filter make 20, each of 3 * 2560
  // bytes.
  EXPECT_EQ(session().colourOutputSize, 20u * 7680) << "four lines more for the filter";
}

}  // namespace
}  // namespace dm
