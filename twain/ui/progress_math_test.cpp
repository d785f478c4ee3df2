// The progress displays' arithmetic: bar widths and texts over ranges
// (the empty range among them), the dialog's place at several scales and
// monitors, the cancel caption and the job label.
#include "ui/progress_math.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressMath, BarWidthAndText) {
  struct Case {
    int32_t position, lower, upper, width;
    int32_t bar;
    const wchar_t* text;
  } cases[] = {
      {57, 0, 100, 200, 114, L"57%"},
      {0, 0, 100, 200, 0, L"0%"},
      {100, 0, 100, 200, 200, L"100%"},
      {1, 0, 3, 100, 33, L"33%"},
      {2, 0, 3, 100, 66, L"66%"},
      {15, 10, 20, 430, 215, L"50%"},
      {5, 5, 5, 430, 430, L"100%"},    // empty range: complete, no division by zero
      {150, 0, 100, 200, 200, L"100%"},  // beyond the range: held at the ends
      {-5, 0, 100, 200, 0, L"0%"},
      {INT32_MAX, INT32_MIN, INT32_MAX, 1000, 1000, L"100%"},
      {0, INT32_MIN, INT32_MAX, 1000, 500, L"50%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressBarWidth(c.width, c.position, c.lower, c.upper), c.bar)
        << c.position << " in " << c.lower << ".." << c.upper;
    EXPECT_EQ(ProgressText(L"", ProgressPercent(c.position, c.lower, c.upper)), c.text) << c.position;
  }
  EXPECT_EQ(ProgressText(L"Scanning", 30), L"Scanning");
  EXPECT_EQ(ProgressBarWidth(0, 5, 0, 10), 0);
  EXPECT_EQ(ProgressBarWidth(100, 5, 10, 0), 0);  // an inverted range draws no bar
}

TEST(ProgressMath, DialogCentredOnTheOwnersMonitor) {
  struct Case {
    ScreenRect monitor;
    float scale;
    ScreenRect placed;
  } cases[] = {
      {{0, 0, 1920, 1080}, 1.0f, {710, 452, 499, 175}},
      // 200%: the scaled size centred, not the 100% point scaled.
      {{0, 0, 3840, 2160}, 2.0f, {1421, 905, 998, 350}},
      {{0, 0, 1280, 720}, 1.5f, {266, 229, 748, 262}},
      // A second monitor to the left of the first one.
      {{-1600, 100, 1600, 900}, 1.0f, {-1050, 462, 499, 175}},
      // Smaller than the dialog: its top left corner shows.
      {{0, 0, 800, 300}, 2.0f, {0, 0, 998, 350}},
  };
  for (const Case& c : cases) {
    ScreenRect r = ProgressDialogPlacement(c.monitor, c.scale);
    EXPECT_EQ(r.x, c.placed.x);
    EXPECT_EQ(r.y, c.placed.y);
    EXPECT_EQ(r.width, c.placed.width);
    EXPECT_EQ(r.height, c.placed.height);
    if (c.monitor.width >= r.width && c.monitor.height >= r.height) {
      EXPECT_GE(r.x, c.monitor.x);
      EXPECT_LE(r.x + r.width, c.monitor.x + c.monitor.width);
      EXPECT_LE(r.y + r.height, c.monitor.y + c.monitor.height);
    }
  }
}

TEST(ProgressMath, CaptionWithoutMnemonic) {
  struct Case {
    const wchar_t* text;
    const wchar_t* caption;
  } cases[] = {
      {L"&Cancel", L"Cancel"},
      {L"\u53d6\u6d88(&C)", L"\u53d6\u6d88"},  // the mnemonic in parentheses after the word
      {L"Abbre&chen", L"Abbrechen"},
      {L"Save && &Cancel", L"Save && Cancel"},
      {L"(&C)", L""},
      {L"&", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(WordWithoutMnemonic(c.text), c.caption);
}

TEST(ProgressMath, JobLabel) {
  EXPECT_EQ(JobLabelText(true, 4, L"Scan Job:", L"Scan Job: 1"), L"Scan Job: 5");
  EXPECT_EQ(JobLabelText(true, 0, L"Scan Job:", L"Scan Job: 1"), L"Scan Job: 1");
  EXPECT_EQ(JobLabelText(false, 4, L"Scan Job:", L"Scan Job: 1"), L"Scan Job: 1");
  EXPECT_EQ(JobLabelText(true, 0xFFFFFFFFu, L"Scan Job:", L""), L"Scan Job: 4294967296");
}

}  // namespace
