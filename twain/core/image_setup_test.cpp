// The image set-up triplets through the entry, over the fakes: one table of
// answers by message and state, then what each triplet gives and keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "core/fix32.h"
#include "core/image_frame.h"
#include "testing/capability_reader.h"
#include "testing/ds_fakes.h"

namespace {


// The expected return code, and the condition code the assistor must hold after the call.
struct SetupAnswer {
  TW_UINT16 rc;
  TW_UINT16 cc;
};
// kMarker is planted before each call, so finding it afterwards proves that a success leaves the
// recorded condition code alone.
constexpr SetupAnswer kOk{TWRC_SUCCESS, kMarker};
// No data is not a failure: the marker must survive here too.
constexpr SetupAnswer kNoData{TWRC_DATANOTAVAILABLE, kMarker};
constexpr SetupAnswer kSeq{TWRC_FAILURE, TWCC_SEQERROR};
constexpr SetupAnswer kProto{TWRC_FAILURE, TWCC_BADPROTOCOL};

struct SetupRow {
  const char* name;
  TW_UINT32 dg;
  TW_UINT16 dat, msg;
  // Column s belongs to kStates[s]; the two must keep the same order.
  SetupAnswer in[5];  // states 300, 400, 500, 600, 700
};

// An unsupported message answers TWCC_BADPROTOCOL in all five states, even where a supported one
// would be out of sequence: IMAGEINFO SET in state 300 gives kProto, while GET there gives kSeq.
// The message therefore has to be judged before the state. The layout messages that are supported
// work in every column.
const SetupRow kSetupMatrix[] = {
    {"IMAGEINFO GET", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, {kSeq, kSeq, kSeq, kOk, kSeq}},
    {"IMAGEINFO SET", DG_IMAGE, DAT_IMAGEINFO, MSG_SET, {kProto, kProto, kProto, kProto, kProto}},
    {"IMAGELAYOUT GET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, {kOk, kOk, kOk, kOk, kOk}},
    {"IMAGELAYOUT GETCURRENT", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETCURRENT, {kOk, kOk, kOk, kOk, kOk}},
    {"IMAGELAYOUT GETDEFAULT", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, {kOk, kOk, kOk, kOk, kOk}},
    {"IMAGELAYOUT SET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, {kOk, kOk, kOk, kOk, kOk}},
    {"IMAGELAYOUT RESET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, {kOk, kOk, kOk, kOk, kOk}},
    {"IMAGELAYOUT GETFIRST", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETFIRST, {kProto, kProto, kProto, kProto, kProto}},
    {"SETUPMEMXFER GET", DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"SETUPMEMXFER GETCURRENT", DG_CONTROL, DAT_SETUPMEMXFER, MSG_GETCURRENT, {kProto, kProto, kProto, kProto, kProto}},
    {"SETUPFILEXFER GET", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"SETUPFILEXFER GETCURRENT", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETCURRENT, {kSeq, kOk, kOk, kOk, kSeq}},
    {"SETUPFILEXFER GETDEFAULT", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, {kSeq, kOk, kOk, kOk, kSeq}},
    {"SETUPFILEXFER RESET", DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, {kProto, kProto, kProto, kProto, kProto}},
    {"SETUPFILEXFER message 0", DG_CONTROL, DAT_SETUPFILEXFER, MSG_NULL, {kProto, kProto, kProto, kProto, kProto}},
    {"XFERGROUP GET", DG_CONTROL, DAT_XFERGROUP, MSG_GET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"XFERGROUP GETCURRENT", DG_CONTROL, DAT_XFERGROUP, MSG_GETCURRENT, {kSeq, kOk, kOk, kOk, kSeq}},
    {"XFERGROUP GETDEFAULT", DG_CONTROL, DAT_XFERGROUP, MSG_GETDEFAULT, {kSeq, kOk, kOk, kOk, kSeq}},
    {"XFERGROUP SET", DG_CONTROL, DAT_XFERGROUP, MSG_SET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"XFERGROUP RESET", DG_CONTROL, DAT_XFERGROUP, MSG_RESET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"XFERGROUP GETNEXT", DG_CONTROL, DAT_XFERGROUP, MSG_GETNEXT, {kProto, kProto, kProto, kProto, kProto}},
    {"PALETTE8 GET", DG_IMAGE, DAT_PALETTE8, MSG_GET, {kSeq, kNoData, kNoData, kNoData, kSeq}},
    {"PALETTE8 GETDEFAULT", DG_IMAGE, DAT_PALETTE8, MSG_GETDEFAULT, {kSeq, kOk, kOk, kOk, kSeq}},
    {"PALETTE8 SET", DG_IMAGE, DAT_PALETTE8, MSG_SET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"PALETTE8 RESET", DG_IMAGE, DAT_PALETTE8, MSG_RESET, {kSeq, kOk, kOk, kOk, kSeq}},
    {"PALETTE8 GETCURRENT", DG_IMAGE, DAT_PALETTE8, MSG_GETCURRENT, {kProto, kProto, kProto, kProto, kProto}},
};

TEST(ImageSetup, AnswersByMessageAndState) {
  for (const SetupRow& row : kSetupMatrix) {
    for (int s = 0; s < 5; ++s) {
      SCOPED_TRACE(std::string(row.name) + " in state " + std::to_string(kStates[s]));
      // A new bench for each cell, so that no row depends on what an earlier call set.
      DsBench bench;
      bench.PutInState(kStates[s]);
      // Planted after PutInState, so that a code recorded on the way to the state cannot be
      // mistaken for the answer of the call under test.
      bench.assistor().SetConditionCode(kMarker);
      // One buffer that is large enough for whichever record the row's triplet reads or writes.
      union {
        TW_IMAGEINFO info;
        TW_IMAGELAYOUT layout;
        TW_SETUPMEMXFER mem;
        TW_SETUPFILEXFER file;
        TW_UINT32 group;
        TW_PALETTE8 palette;
      } data;
      std::memset(&data, 0, sizeof data);
      // A zeroed frame is empty and SET would refuse it with TWCC_BADVALUE, so the layout rows
      // send 4 x 6 inches at the origin.
      if (row.dat == DAT_IMAGELAYOUT) data.layout.Frame = {{0, 0}, {0, 0}, {4, 0}, {6, 0}};
      if (row.dat == DAT_SETUPFILEXFER) bench.platform.failFileCreation = false;
      TW_UINT16 rc = bench.Call(row.dg, row.dat, row.msg, &data);
      EXPECT_EQ(rc, row.in[s].rc);
      EXPECT_EQ(bench.assistor().GetConditionCode(), row.in[s].cc);
      // Set-up triplets only ask or set values; none of these calls may move the state.
      EXPECT_EQ(bench.assistor().GetState(), kStates[s]);
    }
  }
}

// State 600 is the one column of the table above where GET succeeds for all five of these data
// types, so the sequence check is not what is being tested here.
TEST(ImageSetup, NullDataIsABadValue) {
  const TW_UINT16 dats[] = {DAT_IMAGEINFO, DAT_IMAGELAYOUT, DAT_SETUPMEMXFER, DAT_SETUPFILEXFER, DAT_XFERGROUP};
  for (TW_UINT16 dat : dats) {
    DsBench bench;
    bench.PutInState(600);
    EXPECT_EQ(bench.Call(DG_CONTROL, dat, MSG_GET, nullptr), TWRC_FAILURE) << dat;
    EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BADVALUE) << dat;
  }
}

TEST(ImageSetup, ImageInfoFollowsTheDialog) {
  struct Case {
    const char* name;
    int imageType, rotation, dpi;
    // Rotations 1 and 2 swap the sides, so 2550 x 3300 is reported as 3300 x 2550; rotations 0 and
    // 3 keep them.
    TW_INT32 width, length;
    TW_INT16 pixelType, samples, bitsPerPixel;
    TW_INT16 bits[8];
  } cases[] = {
      {"colour turned once", 2, 1, 300, 3300, 2550, TWPT_RGB, 3, 24, {8, 8, 8, 0, 0, 0, 0, 0}},
      {"grey turned the other way", 1, 2, 150, 3300, 2550, TWPT_GRAY, 1, 8, {8, 0, 0, 0, 0, 0, 0, 0}},
      {"black and white upside down", 0, 3, 600, 2550, 3300, TWPT_BW, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"colour as it lies", 2, 0, 4800, 2550, 3300, TWPT_RGB, 3, 24, {8, 8, 8, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DsBench bench;
    bench.ui.script.imageType = c.imageType;
    bench.ui.script.rotation = c.rotation;
    bench.ui.script.dpi = c.dpi;
    bench.ui.script.outputPixels = 2550;
    bench.ui.script.outputLines = 3300;
    bench.PutInState(600);
    TW_IMAGEINFO info;
    // The fill shows up any field the call forgets to write, such as the unused entries of
    // BitsPerSample, which must come back as 0.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(Fix32Value(info.XResolution), c.dpi);
    EXPECT_EQ(Fix32Value(info.YResolution), c.dpi);
    EXPECT_EQ(info.ImageWidth, c.width);
    EXPECT_EQ(info.ImageLength, c.length);
    EXPECT_EQ(info.PixelType, c.pixelType);
    EXPECT_EQ(info.SamplesPerPixel, c.samples);
    EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(info.BitsPerSample[i], c.bits[i]) << i;
    EXPECT_EQ(info.Planar, 0);
    EXPECT_EQ(info.Compression, TWCP_NONE);
  }
}

TEST(ImageSetup, ImageInfoWidthNeverTurnsNegative) {
  DsBench bench;
  // 0x80000001 is 2147483649, one more than 2^31. Converted straight to the signed 32-bit
  // ImageWidth it would read as -2147483647, so the answer has to be held at the largest positive
  // value.
  bench.ui.script.outputPixels = 0x80000001u;
  bench.PutInState(600);
  TW_IMAGEINFO info = {};
  ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(info.ImageWidth, 0x7FFFFFFF);
}

// Takes left, top, right, bottom, the order of the TWAIN frame. ScanRect begins with top, so
// passing its members in their own order would swap the two.
TW_IMAGELAYOUT Layout(float left, float top, float right, float bottom) {
  TW_IMAGELAYOUT layout = {};
  layout.Frame = {FloatToFix32(left), FloatToFix32(top), FloatToFix32(right), FloatToFix32(bottom)};
  return layout;
}

TEST(ImageSetup, LayoutSetDrivesTheFrameButGetAnswersThePage) {
  DsBench bench;
  bench.PutInState(400);
  // SET changes the frame in force, while the three GET messages below keep answering a whole page
  // from the origin. Only ICAP_FRAMES reads this frame back.
  TW_IMAGELAYOUT set = Layout(1, 2, 5, 8);  // 4 x 6 inches
  ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &set), TWRC_SUCCESS);
  ScanRect frame = bench.assistor().GetFrame();
  EXPECT_FLOAT_EQ(frame.top, 2);
  EXPECT_FLOAT_EQ(frame.left, 1);
  EXPECT_FLOAT_EQ(frame.right, 5);
  EXPECT_FLOAT_EQ(frame.bottom, 8);
  // The layout frame is checked here as inches, and g_layoutEdges must hold the same four edges as
  // the assistor's frame.
  EXPECT_EQ(g_frameUnits, TWUN_INCHES);
  EXPECT_FLOAT_EQ(g_layoutEdges.left, 1);
  EXPECT_FLOAT_EQ(g_layoutEdges.right, 5);
  EXPECT_FLOAT_EQ(g_layoutEdges.top, 2);
  EXPECT_FLOAT_EQ(g_layoutEdges.bottom, 8);

  for (uint8_t metric : {0, 1}) {
    // Read again at each GET, so flipping it on the same bench is enough to change the page.
    g_defaultMetric = metric;
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
      TW_IMAGELAYOUT got;
      std::memset(&got, 0x5A, sizeof got);
      ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGELAYOUT, msg, &got), TWRC_SUCCESS);
      EXPECT_EQ(Fix32Value(got.Frame.Left), 0);
      EXPECT_EQ(Fix32Value(got.Frame.Top), 0);
      // The metric page is 210 / 25.4 = 8.2677 by 297 / 25.4 = 11.6929 inches. The tolerance is
      // there because a TW_FIX32 moves in steps of 1/65536.
      EXPECT_NEAR(Fix32Value(got.Frame.Right), metric ? 8.2677 : 8.5, 1e-4);
      EXPECT_NEAR(Fix32Value(got.Frame.Bottom), metric ? 11.6929 : 11.0, 1e-4);
      EXPECT_EQ(got.DocumentNumber, 4u);
      EXPECT_EQ(got.PageNumber, 88u);
      EXPECT_EQ(got.FrameNumber, 1u);
    }
  }
  // ICAP_FRAMES is the same frame.
  TW_CAPABILITY cap = {ICAP_FRAMES, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(bench.Control(DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
  // The answer runs left, top, right, bottom. Whole numbers are exact in TW_FIX32, so plain
  // equality works.
  EXPECT_EQ(TakeAnswer(&cap).numbers, (std::vector<double>{1, 2, 5, 8}));

  // RESET changes nothing.
  ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, nullptr), TWRC_SUCCESS);
  // The RESET above carries no data pointer, and the right edge from the earlier SET must still be
  // in force.
  EXPECT_FLOAT_EQ(bench.assistor().GetFrame().right, 5);
}

// One rule for a frame, whichever triplet sets it: DAT_IMAGELAYOUT and
// ICAP_FRAMES both fit it to the bed (TWRC_CHECKSTATUS) or refuse it
// (TWCC_BADVALUE, the frame in force kept). ICAP_FRAMES used to take any
// frame as sent: one past the bed or before its origin then reached the
// device, which refused the area, and the transfer waited for lines that
// never came; an empty or inverted one scanned the whole paper slot.
TEST(ImageSetup, FramesAreCheckedBeforeTheyAreTakenByEitherTriplet) {
  struct Case {
    const char* name;
    TW_UINT16 units;
    // Limits follow the units in force. At 75 dpi the bed is 8.5 * 75 = 637.5 pixels wide, so a
    // right edge of 1000 becomes 637.5 and is not rounded to a whole pixel, while 900 is within 14
    // * 75 = 1050.
    ScanRect sent;  // top, left, right, bottom
    TW_UINT16 rc;
    // Refused rows expect kFrameAtLoad, the frame in force before the call.
    ScanRect frame;  // g_frame afterwards
  } cases[] = {
      {"centimetres", TWUN_CENTIMETERS, {0, 0, 21.59f, 27.94f}, TWRC_SUCCESS, {0, 0, 21.59f, 27.94f}},
      {"pixels at 75 dpi", TWUN_PIXELS, {0, 0, 600, 900}, TWRC_SUCCESS, {0, 0, 600, 900}},
      {"one pixel", TWUN_PIXELS, {10, 10, 11, 11}, TWRC_SUCCESS, {10, 10, 11, 11}},
      {"wider than the bed", TWUN_INCHES, {0, -1, 12, 11}, TWRC_CHECKSTATUS, {0, 0, 8.5f, 11}},
      {"past the bed's corner", TWUN_INCHES, {10, 7, 9.5f, 15}, TWRC_CHECKSTATUS, {10, 7, 8.5f, 14}},
      {"a negative origin", TWUN_INCHES, {-1, -1, 1, 1}, TWRC_CHECKSTATUS, {0, 0, 1, 1}},
      {"too wide in pixels", TWUN_PIXELS, {0, 0, 1000, 900}, TWRC_CHECKSTATUS, {0, 0, 637.5f, 900}},
      {"inverted", TWUN_INCHES, {5, 5, 1, 1}, TWRC_FAILURE, kFrameAtLoad},
      {"zero width", TWUN_INCHES, {1, 1, 1, 9}, TWRC_FAILURE, kFrameAtLoad},
      {"zero height", TWUN_INCHES, {2, 1, 4, 2}, TWRC_FAILURE, kFrameAtLoad},
      {"off the bed", TWUN_INCHES, {20, 0, 4, 26}, TWRC_FAILURE, kFrameAtLoad},
      {"beside the bed", TWUN_INCHES, {0, 9, 12, 5}, TWRC_FAILURE, kFrameAtLoad},
  };
  // Both ways in run the same table, so a rule changed for one triplet alone fails here.
  for (bool byCapability : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (byCapability ? ", by ICAP_FRAMES" : ", by DAT_IMAGELAYOUT"));
      DsBench bench;
      bench.PutInState(400);
      // The units go first because the frame is measured in them: 21.59 fits as centimetres but
      // would be cut to 8.5 as inches.
      TW_CAPABILITY units = {ICAP_UNITS, TWON_ONEVALUE, MakeOneValue(bench.memory, TWTY_UINT16, c.units)};
      TW_HANDLE sent = units.hContainer;
      ASSERT_EQ(bench.Control(DAT_CAPABILITY, MSG_SET, &units), TWRC_SUCCESS);
      // The caller keeps ownership of a container it sends with MSG_SET and frees it itself; the
      // LiveBlocks check at the end of the loop depends on this.
      bench.memory.Free(sent);
      if (byCapability) {
        // The container, too, is built left first, unlike the top-first rows of the table.
        TW_CAPABILITY frames = {ICAP_FRAMES, TWON_ONEVALUE,
                                MakeOneValueFrame(bench.memory, c.sent.left, c.sent.top, c.sent.right, c.sent.bottom)};
        sent = frames.hContainer;
        EXPECT_EQ(bench.Control(DAT_CAPABILITY, MSG_SET, &frames), c.rc);
        bench.memory.Free(sent);
      } else {
        TW_IMAGELAYOUT layout = Layout(c.sent.left, c.sent.top, c.sent.right, c.sent.bottom);
        EXPECT_EQ(bench.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), c.rc);
      }
      // A frame that was cut answers TWRC_CHECKSTATUS, which is no failure, so its condition code
      // stays TWCC_SUCCESS.
      EXPECT_EQ(bench.assistor().GetConditionCode(), c.rc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS);
      ScanRect f = bench.assistor().GetFrame();
      // Values such as 21.59 pick up a small rounding error on their way through TW_FIX32, hence a
      // tolerance instead of equality.
      EXPECT_NEAR(f.top, c.frame.top, 1e-4);
      EXPECT_NEAR(f.left, c.frame.left, 1e-4);
      EXPECT_NEAR(f.right, c.frame.right, 1e-4);
      EXPECT_NEAR(f.bottom, c.frame.bottom, 1e-4);
      // The refused rows are all in inches, so the units set above stay in force whether or not
      // the frame was taken.
      EXPECT_EQ(g_frameUnits, c.rc == TWRC_FAILURE ? TWUN_INCHES : c.units);
      // The capability answers the frame in force.
      TW_CAPABILITY get = {ICAP_FRAMES, TWON_DONTCARE16, nullptr};
      ASSERT_EQ(bench.Control(DAT_CAPABILITY, MSG_GETCURRENT, &get), TWRC_SUCCESS);
      const std::vector<double> got = TakeAnswer(&get).numbers;
      // Stops the test before the indexing below if the answer does not hold exactly one frame.
      ASSERT_EQ(got.size(), 4u);
      EXPECT_NEAR(got[0], c.frame.left, 1e-3);
      EXPECT_NEAR(got[1], c.frame.top, 1e-3);
      EXPECT_NEAR(got[2], c.frame.right, 1e-3);
      EXPECT_NEAR(got[3], c.frame.bottom, 1e-3);
      // Covers the containers sent, freed above, and the one the capability answered with, which
      // must be gone once TakeAnswer has read it.
      EXPECT_EQ(bench.memory.LiveBlocks(), 0u);
    }
  }
}

TEST(ImageSetup, MemoryTransferBuffers) {
  DsBench bench;
  bench.PutInState(500);
  TW_SETUPMEMXFER setup = {};
  ASSERT_EQ(bench.Control(DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(setup.MinBufSize, 16384u);
  EXPECT_EQ(setup.MaxBufSize, 10240000u);
  // Equal to the maximum, so an application that follows the preference allocates 10,240,000
  // bytes.
  EXPECT_EQ(setup.Preferred, 10240000u);
}

TEST(ImageSetup, TransferGroupIsImages) {
  DsBench bench;
  bench.PutInState(400);
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET}) {
    // Starts as a value that is not DG_IMAGE, so a call that succeeds without writing is noticed.
    // RESET must write the group as well.
    TW_UINT32 group = 0xFFFF;
    ASSERT_EQ(bench.Control(DAT_XFERGROUP, msg, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, static_cast<TW_UINT32>(DG_IMAGE));
  }
  // SET answers success even for audio and must not write to the caller's variable.
  TW_UINT32 audio = DG_AUDIO;
  ASSERT_EQ(bench.Control(DAT_XFERGROUP, MSG_SET, &audio), TWRC_SUCCESS);
  EXPECT_EQ(audio, static_cast<TW_UINT32>(DG_AUDIO));
}

TEST(ImageSetup, PaletteGetKeepsTheRecordedCode) {
  DsBench bench;
  bench.PutInState(400);
  TW_USERINTERFACE ui = {1, 0, nullptr};
  // Leaves a known condition code behind; the palette call must not replace it, and DAT_STATUS
  // reads it back at the end.
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);  // records TWCC_SEQERROR
  TW_PALETTE8 palette;
  std::memset(&palette, 0x5A, sizeof palette);
  EXPECT_EQ(bench.Call(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_DATANOTAVAILABLE);
  // Both bytes still hold the fill, so without data the caller's record is left untouched.
  EXPECT_EQ(palette.NumColors, 0x5A5A);
  TW_STATUS status = {};
  ASSERT_EQ(bench.Control(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
}

// ---------------------------------------------------------------------------
// DAT_SETUPFILEXFER, on the build's real files
// ---------------------------------------------------------------------------

class FileSetup : public ::testing::Test {
 protected:
  // The clock stamp gives each test a folder of its own, so files left by one run cannot satisfy
  // another. State 400 is the first of the tested states in which this triplet answers.
  FileSetup() {
    std::string stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    folder = std::filesystem::temp_directory_path() / ("twain_setupfile_" + stamp);
    std::filesystem::create_directories(folder);
    bench.PutInState(400);
  }
  ~FileSetup() override {
    std::error_code ignored;
    // The overload with an error code does not report failure by throwing; an exception leaving a
    // destructor would end the whole test program.
    std::filesystem::remove_all(folder, ignored);
  }
  TW_UINT16 SetName(const std::string& name, TW_UINT16 format = TWFF_BMP) {
    TW_SETUPFILEXFER setup = {};
    // The record is zeroed and the last byte is never copied over, so the name stays terminated; a
    // longer one is cut to fit.
    std::strncpy(setup.FileName, name.c_str(), sizeof setup.FileName - 1);
    setup.Format = format;
    return bench.Control(DAT_SETUPFILEXFER, MSG_SET, &setup);
  }
  TW_SETUPFILEXFER Get() {
    TW_SETUPFILEXFER setup;
    std::memset(&setup, 0x5A, sizeof setup);
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(bench.Control(DAT_SETUPFILEXFER, MSG_GET, &setup), TWRC_SUCCESS);
    return setup;
  }
  static std::string Contents(const std::filesystem::path& p) {
    // Binary mode keeps line ends from being translated, so the comparison sees the bytes on disk.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder;
  DsBench bench;
};

TEST_F(FileSetup, NoNameBeforeTheFirstSet) {
  TW_SETUPFILEXFER setup = Get();
  EXPECT_STREQ(setup.FileName, "");
  // Get fills the record with 0x5A first, so a zero this far in shows that more than the first
  // character was cleared.
  EXPECT_EQ(setup.FileName[100], 0);
  EXPECT_EQ(setup.Format, TWFF_BMP);
  EXPECT_EQ(setup.VRefNum, 0);
}

TEST_F(FileSetup, ANewNameMakesAnEmptyFile) {
  std::string name = (folder / "scan.bmp").string();
  // SET itself creates the file, so a name that cannot be used is reported now and not at the
  // transfer.
  ASSERT_EQ(SetName(name, TWFF_TIFF), TWRC_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "scan.bmp"));
  EXPECT_EQ(std::filesystem::file_size(folder / "scan.bmp"), 0u);
  TW_SETUPFILEXFER setup = Get();
  EXPECT_EQ(std::string(setup.FileName), name);
  EXPECT_EQ(setup.Format, TWFF_BMP);  // files are always bitmaps
}

TEST_F(FileSetup, AnExistingFileKeepsItsContent) {
  std::filesystem::path existing = folder / "earlier.bmp";
  // The temporary stream closes at the end of this statement, so the content is on disk before SET
  // opens the file.
  std::ofstream(existing, std::ios::binary) << "BM an earlier scan";
  ASSERT_EQ(SetName(existing.string()), TWRC_SUCCESS);
  // The check that a file can be made must not truncate one that is already there.
  EXPECT_EQ(Contents(existing), "BM an earlier scan");
  EXPECT_EQ(std::string(Get().FileName), existing.string());
}

TEST_F(FileSetup, ANameThatCannotBeMadeIsABadValue) {
  // The parent folder is missing and SET does not create it, so making the file fails.
  std::string name = (folder / "no such folder" / "scan.bmp").string();
  EXPECT_EQ(SetName(name), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BADVALUE);
  EXPECT_EQ(std::string(Get().FileName), name);  // the name is kept all the same
  EXPECT_EQ(SetName(folder.string()), TWRC_FAILURE);  // a folder is no file
  EXPECT_EQ(SetName(""), TWRC_FAILURE);
}

TEST_F(FileSetup, AnUnterminatedNameEndsWithItsField) {
  TW_SETUPFILEXFER setup;
  // All 256 bytes are filled and no terminator is left, so reading the name as a plain C string
  // would run past the field.
  std::memset(setup.FileName, 'n', sizeof setup.FileName);
  setup.Format = TWFF_BMP;
  // Makes the fake platform refuse, so the long name is recorded in filesAsked and the call fails
  // in a predictable way.
  bench.platform.failFileCreation = true;
  EXPECT_EQ(bench.Control(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
  ASSERT_EQ(bench.platform.filesAsked.size(), 1u);
  // The last byte of the field is given up for the terminator: 256 bytes sent become 255
  // characters, both in the file request and in the name GET returns.
  EXPECT_EQ(bench.platform.filesAsked[0], std::wstring(255, L'n'));
  EXPECT_EQ(std::strlen(Get().FileName), 255u);
}

}  // namespace
