// A colour library that faults inside a job: the binding catches the access
// violation, runs no further batch and does not end the job, and the next
// job runs as usual (the host application goes on). The stand-in linked
// into the test program is made to fault on a chosen call of an entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colourlib_call_log.h"
#include "colourlib_exports.h"
#include "core/korax_dll.h"
#include "core/library_names.h"
#include "testing/fake_libraries.h"

namespace {

class FaultingColourLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    VexorCl_Reset();
    g_colourJobHandle = g_adjustJobHandle = -1;
    libraries_.Add(std::string(g_modulePrefix) + kColourLibrarySuffix, vexorcl::EntryByName);
    ASSERT_EQ(dll_.LoadColorLibrary(), 1);
  }
  void TearDown() override { VexorCl_Reset(); }

  // A colour job (grey, curved, sharpened) or an adjust job (black and
  // white, brighter) over 450 lines: batches at 0, 200 and 400.
  void Run(bool colour) {
    ColourJobSettings s;
    s.sharpness = 1;
    if (colour) {
      s.imageType = 1;
      ColourCurveRecord darker;
      darker.gamma[0] = 1.5f;
      dll_.RunColorJob(image_.data(), 4, 450, s, darker, ColourCurveRecord{}, false);
    } else {
      s.imageType = 0;
      s.brightness = 10;
      dll_.RunAdjustJob(image_.data(), 4, 450, s);
    }
  }

  CFakeLibraries libraries_;
  CKORAXDll dll_;
  std::vector<uint8_t> image_ = std::vector<uint8_t>(450 * 4 * 3, 0x80);
};

TEST_F(FaultingColourLibrary, AFaultEndsTheJobAndTheNextJobRuns) {
  struct Case {
    bool colour;
    const char* entry;
    int nth;
    std::vector<std::string> calls;  // the calls the log keeps (a faulting call is not logged)
  } cases[] = {
      {true, "KORAX", 2, {"InitKORAX", "CreateRGBCurve", "StartAdjustCurveJob", "StartFilterJob", "CreateKORAX", "KORAX"}},
      {true, "StartAdjustCurveJob", 1, {"InitKORAX", "CreateRGBCurve"}},
      {true, "InitKORAX", 1, {}},
      {true, "EndKORAX", 1, {"InitKORAX", "CreateRGBCurve", "StartAdjustCurveJob", "StartFilterJob", "CreateKORAX",
                             "KORAX", "KORAX", "KORAX"}},
      {false, "KORAX", 3, {"InitKORAX", "StartFilterJob", "StartAdjustJob", "CreateKORAX", "KORAX", "KORAX"}},
      {false, "StartAdjustJob", 1, {"InitKORAX", "StartFilterJob"}},
      {false, "CreateKORAX", 1, {"InitKORAX", "StartFilterJob", "StartAdjustJob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.colour ? "colour job, " : "adjust job, ") << c.entry << " call " << c.nth);
    VexorCl_Reset();
    vexorcl::FaultOnCall(c.entry, c.nth);
    Run(c.colour);  // returns: the fault is caught
    EXPECT_EQ(CallNames(), c.calls);

    // The application goes on: the same job runs whole the next time.
    VexorCl_Reset();
    Run(c.colour);
    const std::vector<std::string> calls = CallNames();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "InitKORAX");
    EXPECT_EQ(calls.back(), "EndKORAX");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "KORAX"), 3);
  }
}

}  // namespace
