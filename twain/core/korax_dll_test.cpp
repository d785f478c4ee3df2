// The colour library binding against the colour library stand-in linked
// into the test program: what each job calls in which order with which
// blocks, the batches, the expansion of grey and black-and-white lines to
// three bytes per pixel, and the refusals.
#include "core/korax_dll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colourlib_call_log.h"
#include "colourlib_exports.h"
#include "core/library_names.h"
#include "testing/fake_libraries.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kColourLibraryFile = std::string(g_modulePrefix) + kColourLibrarySuffix;

class ColourLibraryBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    VexorCl_Reset();
    g_colourJobHandle = g_adjustJobHandle = -1;
  }
  void Install(const char* missing = nullptr) {
    std::string skip = missing ? missing : "";
    // The missing entry is answered with null, as a library that does not export it would.
    libraries_.Add(kColourLibraryFile,
                   [skip](const char* name) { return skip == name ? nullptr : vexorcl::EntryByName(name); });
  }
  CFakeLibraries libraries_;
};

// Two ways to have no job: no library, and a library without InitKORAX. In both the handle is
// negative and RunJob returns before the first batch, so the 77s stay.
TEST_F(ColourLibraryBinding, MissingLibraryOrInitLeavesTheImageAlone) {
  Bytes image(30 * 4, 77);
  {
    CKORAXDll dll;
    EXPECT_EQ(dll.LoadColorLibrary(), 0);
    EXPECT_EQ(libraries_.loads, std::vector<std::string>{kColourLibraryFile});
    EXPECT_EQ(dll.InitKORAX(nullptr), -1);
    EXPECT_EQ(dll.CreateRGBCurve(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    ColourJobSettings s;
    dll.RunColorJob(image.data(), 10, 4, s, ColourCurveRecord{}, ColourCurveRecord{}, false);
    dll.RunAdjustJob(image.data(), 10, 4, s);
    EXPECT_EQ(image, Bytes(30 * 4, 77));
  }
  Install("InitKORAX");
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  EXPECT_EQ(dll.BoundEntry("InitKORAX"), nullptr);
  dll.RunColorJob(image.data(), 10, 4, ColourJobSettings{}, ColourCurveRecord{}, ColourCurveRecord{}, false);
  EXPECT_EQ(g_colourJobHandle, -1);
  // The other ten entries are bound, so an empty log shows that nothing ran after the handle was
  // refused.
  EXPECT_TRUE(CallNames().empty()) << CallLog();
  EXPECT_EQ(image, Bytes(30 * 4, 77));
}

// The two jobs never call these three entries, so their wrappers are exercised directly.
TEST_F(ColourLibraryBinding, EveryEntryBindsAndTheUnusedOnesPassThrough) {
  Install();
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  EXPECT_EQ(dll.LoadColorLibrary(), 1);
  for (const char* name : CKORAXDll::kEntryNames) EXPECT_NE(dll.BoundEntry(name), nullptr) << name;
  dll.StartFilter(1);
  dll.StartKORAX(2);
  dll.StartColorAdjust(3);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"StartFilter", "StartKORAX", "StartColorAdjust"}));
}

// The calls of the colour job and the block it makes, by image type,
// descreen, sharpness, curves and mode-4 flag.
TEST_F(ColourLibraryBinding, ColourJobCallsAndBlock) {
  Install();
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  ColourCurveRecord identity;
  ColourCurveRecord darker;
  // One channel off 1.0 is enough for IsIdentity to fail.
  darker.gamma[1] = 1.5f;
  // The rows trace the mode: colour with mode4 and descreen 2 gives 4 | 0x200 = 0x204, grey with
  // descreen 3 gives 0x08 | 0x200 = 0x208, and black and white keeps 0x28 with filter 0 and the
  // threshold 140 as level although descreen is 1. Only colour makes a second curve.
  struct Case {
    int32_t type, descreen, sharpness;
    bool mode4, curved;
    const char* block;  // part of the InitKORAX line
    std::vector<std::string> calls;
    const char* detail;  // a further part of the log, or ""
  } cases[] = {
      {2, 0, 0, false, false, "flags=0x0,width=10,xscale=10000,yscale=10000,mode=5,resolution=1,descreen=0,in=2,out=2,"
       "filter=0,level=0,word=0,fixed=0,profile=VEXOR)",
       {"InitKORAX", "CreateRGBCurve", "CreateRGBCurve", "CreateKORAX", "KORAX", "EndKORAX"}, ""},
      {2, 2, 0, true, true, "flags=0x204,width=10,xscale=10000,yscale=10000,mode=5,resolution=1,descreen=2,in=2,out=2,"
       "filter=1,level=2,",
       {"InitKORAX", "CreateRGBCurve", "CreateRGBCurve", "StartAdjustCurveJob", "CreateKORAX", "KORAX", "EndKORAX"}, ""},
      {1, 3, 1, false, false, "flags=0x208,", {"InitKORAX", "CreateRGBCurve", "StartFilterJob", "CreateKORAX", "KORAX",
       "EndKORAX"}, "strength=20"},
      {0, 1, 2, false, true, "flags=0x28,width=10,xscale=10000,yscale=10000,mode=5,resolution=1,descreen=1,in=2,out=1,"
       "filter=0,level=140,",
       {"InitKORAX", "CreateRGBCurve", "StartAdjustCurveJob", "StartFilterJob", "CreateKORAX", "KORAX", "EndKORAX"},
       "strength=50"},
  };
  for (const Case& c : cases) {
    VexorCl_Reset();
    ColourJobSettings s;
    s.imageType = c.type;
    s.descreen = c.descreen;
    s.sharpness = c.sharpness;
    // Not the default 128, so level=140 can only come from this setting.
    s.threshold = 140;
    // Three lines fit in one batch, hence the single KORAX in each row.
    Bytes image(30 * 3, 0);
    dll.RunColorJob(image.data(), 10, 3, s, c.curved ? darker : identity, identity, c.mode4);
    EXPECT_EQ(CallNames(), c.calls) << "type " << c.type << "\n" << CallLog();
    EXPECT_NE(CallLog().find(c.block), std::string::npos) << CallLog();
    EXPECT_NE(CallLog().find(c.detail), std::string::npos) << CallLog();
  }
  EXPECT_STREQ(g_srgbProfilePath, "C:\\windows\\system32\\spool\\drivers\\color\\sRGB Color Space Profile.icm");
  EXPECT_STREQ(g_deviceProfilePath, "C:\\windows\\system32\\spool\\drivers\\color\\VEXORN.icm");
}

// 450 lines: batches of 200, 200 and 50; a job made in one call and ended
// in another.
TEST_F(ColourLibraryBinding, BatchesAndJobsAcrossCalls) {
  Install();
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  Bytes image(450 * 3 * 4);
  ColourJobSettings s;
  // The job stays open, with its handle in g_colourJobHandle for the second call.
  s.end = false;
  dll.RunColorJob(image.data(), 4, 450, s, ColourCurveRecord{}, ColourCurveRecord{}, false);
  const std::string log = CallLog();
  EXPECT_NE(log.find("lines=200,first=0) -> 200 lines"), std::string::npos) << log;
  EXPECT_NE(log.find("lines=200,first=200) -> 200 lines"), std::string::npos) << log;
  EXPECT_NE(log.find("lines=50,first=400) -> 50 lines"), std::string::npos) << log;
  EXPECT_EQ(log.find("EndKORAX"), std::string::npos);
  const int32_t job = g_colourJobHandle;
  VexorCl_Reset();
  s.create = false;
  s.end = true;
  // Without create there are no steps: no InitKORAX, curves or CreateKORAX, only the batch of 10
  // lines and the end.
  dll.RunColorJob(image.data(), 4, 10, s, ColourCurveRecord{}, ColourCurveRecord{}, false);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"KORAX", "EndKORAX"})) << CallLog();
  // Ending a job does not reset the handle.
  EXPECT_EQ(g_colourJobHandle, job);
}

TEST_F(ColourLibraryBinding, AdjustJobCallsAdjustOnlyForAChange) {
  Install();
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  // A changed gamma, brightness or contrast each starts the adjustment. Black and white with
  // descreen 3 shows 0x28 and not 0x228, since its flags replace those of the descreening.
  struct Case {
    float gamma;
    int32_t brightness, contrast, type, descreen;
    bool adjusts;
    const char* block;
  } cases[] = {
      {1.0f, 0, 0, 2, 0, false, "flags=0x4,"},   {1.2f, 0, 0, 2, 2, true, "flags=0x204,"},
      {1.0f, 10, 0, 0, 3, true, "flags=0x28,"},  {1.0f, 0, -5, 1, 0, true, "flags=0x8,"},
  };
  for (const Case& c : cases) {
    VexorCl_Reset();
    ColourJobSettings s;
    s.gamma = c.gamma;
    s.brightness = c.brightness;
    s.contrast = c.contrast;
    s.imageType = c.type;
    s.descreen = c.descreen;
    s.threshold = 99;
    // Set in every row, also the first, where no adjustment is expected: this value alone starts
    // none.
    s.fourth = 6;
    Bytes image(30 * 2);
    dll.RunAdjustJob(image.data(), 10, 2, s);
    std::vector<std::string> want = {"InitKORAX", "CreateKORAX", "KORAX", "EndKORAX"};
    // Sharpness is 0, so the adjustment is the only step and comes straight after InitKORAX.
    if (c.adjusts) want.insert(want.begin() + 1, "StartAdjustJob");
    EXPECT_EQ(CallNames(), want) << c.gamma << " " << c.brightness << " " << c.contrast << "\n" << CallLog();
    EXPECT_NE(CallLog().find(c.block), std::string::npos) << CallLog();
    // Colour does not use the threshold here: its level is 0, or the descreen choice.
    if (c.type != 2) {
      EXPECT_NE(CallLog().find("level=99,"), std::string::npos) << CallLog();
    }
  }
  VexorCl_Reset();
  ColourJobSettings s;
  // 1.25 times 100 is exactly 125 in a float, so the cut to a whole number loses nothing.
  s.gamma = 1.25f;
  s.brightness = -7;
  s.contrast = 12;
  s.fourth = 6;
  Bytes image(30);
  dll.RunAdjustJob(image.data(), 10, 1, s);
  EXPECT_NE(CallLog().find("flag=5,temperature=0,gamma=125,brightness=-7/-7/-7/-7,contrast=12/12/12/12,further=6"),
            std::string::npos)
      << CallLog();
}

// Grey and black-and-white images with room for three bytes per pixel come
// back as RGB: the library writes its line, the expand callback widens it
// from the last pixel backwards.
TEST_F(ColourLibraryBinding, GreyAndBlackAndWhiteLinesExpandInPlace) {
  Install();
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  // Ten pixels, white at 0, 1 and 9: the library packs 0xC0 0x40.
  Bytes image(30, 0);
  // Pure black and white input comes out as it went in, so the expected image equals the input.
  for (int x : {0, 1, 9}) std::memset(&image[3 * x], 255, 3);
  ColourJobSettings s;
  s.imageType = 0;
  s.threshold = 128;
  dll.RunAdjustJob(image.data(), 10, 1, s);
  Bytes want(30, 0);
  for (int x : {0, 1, 9}) std::memset(&want[3 * x], 255, 3);
  EXPECT_EQ(image, want);

  // A grey job over RGB input: each output grey byte becomes three.
  Bytes grey(2 * 21);
  // The largest value is 41 * 3 = 123, so nothing wraps.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 3);
  const Bytes input = grey;
  s.imageType = 1;
  dll.RunAdjustJob(grey.data(), 7, 2, s);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint8_t* p = &input[static_cast<size_t>(21 * y + 3 * x)];
      // The expected grey is the mean of the input pixel, cut to a whole number: the first pixel
      // 0, 3, 6 gives 3.
      const uint8_t v = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(grey[static_cast<size_t>(21 * y + 3 * x + c)], v) << y << "," << x;
    }

  // One byte per pixel leaves no room: the lines stay as the library wrote them.
  Bytes packed(7 * 3, 200);
  s.bytesPerPixelCode = 1;
  dll.RunAdjustJob(packed.data(), 7, 1, s);
  // The first 7 bytes belong to the library's output and are left out; expanding would have
  // written up to byte 20.
  EXPECT_EQ(Bytes(packed.begin() + 7, packed.end()), Bytes(14, 200)) << "nothing past the line";
}

TEST(ColourProfileTexts, RefusedWhenTooLongForTheirBuffers) {
  const std::string fixed = "\\spool\\drivers\\color\\sRGB Color Space Profile.icm";
  // The longest of the three texts decides: folder plus this tail is exactly 255 characters, which
  // leaves one byte for the terminator. One more character is refused.
  EXPECT_TRUE(FillProfileTexts(std::string(255 - fixed.size(), 'a').c_str()));
  EXPECT_EQ(std::strlen(g_srgbProfilePath), 255u);
  EXPECT_FALSE(FillProfileTexts(std::string(256 - fixed.size(), 'a').c_str()));
  EXPECT_STREQ(g_srgbProfilePath, "");
  // The prefix alone would fit, yet a refusal empties all three.
  EXPECT_STREQ(g_profilePrefix, "");
  EXPECT_FALSE(FillProfileTexts(nullptr));
}

// The texts are filled before any library call, so both refusals leave the log empty.
TEST_F(ColourLibraryBinding, ALongSystemFolderRunsNoJob) {
  Install();
  libraries_.systemFolder = "C:\\" + std::string(250, 'w');
  CKORAXDll dll;
  ASSERT_EQ(dll.LoadColorLibrary(), 1);
  Bytes image(30, 5);
  EXPECT_EQ(dll.RunColorJob(image.data(), 10, 1, ColourJobSettings{}, ColourCurveRecord{}, ColourCurveRecord{},
                            false),
            image.data());
  EXPECT_TRUE(CallNames().empty()) << CallLog();
  // Now the loader cannot name the system folder, so PrepareProfiles fails before it builds a
  // path.
  libraries_.systemFolderKnown = false;
  dll.RunAdjustJob(image.data(), 10, 1, ColourJobSettings{});
  EXPECT_TRUE(CallNames().empty()) << CallLog();
}

}  // namespace
