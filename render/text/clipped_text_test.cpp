// Text under clips that are not one rectangle, through whole jobs: every
// glyph that a band names, whole or in pieces, lives until that band has
// printed (glyphs shown in pieces were once freed while their bands still
// named them), and the page shows the unclipped text where the clip lets
// it through and nothing elsewhere.
#include <gtest/gtest.h>

#include <memory>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "clipped_text_jobs.h"
#include "comparison_pages.h"
#include "fake_output.h"
#include "heap_faults.h"
#include "job/render_exports.h"
#include "raster/band_store.h"
#include "test_paths.h"
#include "text/resident_data.h"
#include "text/text_record.h"

namespace rm {
namespace {

using rmtest::TextClip;
using rmtest::TextKind;

// How the page is pressed for memory while it is drawn.
enum class Pressure {
  kNone,
  kEveryCommand,   // the recorder's memory rule renders the costliest band after every command
  kParkedGlyphs,   // the late font's header block is refused once: the page's cached glyphs
                   // are parked with their bands and the page rendered so far
};
const char* NameOf(Pressure p) {
  return p == Pressure::kNone ? "no pressure" : p == Pressure::kEveryCommand ? "band rendered after every command"
                                                                              : "glyphs parked";
}

// The printed page's first 1536 lines (where the text lies), 1 bit a pixel.
struct TextArea {
  uint32_t rowBytes = 0;
  std::vector<uint8_t> rows;
  bool printed = false;
  uint32_t uncachedGlyphs = 0;  // glyphs made for one placement that bands took
};

TextArea Print(const rmtest::ClippedTextJob& job, Pressure pressure) {
  rmtest::FakeOutput out;
  std::unique_ptr<rmtest::HeapFaults> faults;
  const int64_t usualLimit = CurrentJob().bandStore.memoryRuleLimit;
  // The page's uncached glyphs that bands took: counted between the page's
  // start and the late font (the job's own counter, read inside the job).
  uint32_t takenAtStart = 0, uncachedGlyphs = 0;
  out.pauses = {job.afterBeginPage, job.lateHeader};
  out.onPause = [&](size_t at) {
    if (at == job.afterBeginPage) {
      takenAtStart = CurrentJob().text.uncachedGlyphsTaken;
      if (pressure == Pressure::kEveryCommand) CurrentJob().bandStore.memoryRuleLimit = INT64_MAX;
    }
    if (at == job.lateHeader) {
      uncachedGlyphs = CurrentJob().text.uncachedGlyphsTaken - takenAtStart;
      if (pressure == Pressure::kParkedGlyphs) {
        faults = std::make_unique<rmtest::HeapFaults>();
        faults->FailFrom(1);
      }
    }
  };
  const uint32_t result = out.RunHostJob(job.stream.bytes(), rmtest::JobRecord(), 1 << 20);
  CurrentJob().bandStore.memoryRuleLimit = usualLimit;
  XlJobError e{};
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name;
  if (faults) EXPECT_GE(faults->refused(), 1) << "the late header block was refused";
  faults.reset();
  TextArea area;
  area.uncachedGlyphs = uncachedGlyphs;
  if (out.pages.size() != 1) return area;
  const rmtest::FakePage& page = out.pages[0];
  area.rowBytes = page.width / 8;
  const size_t lines = std::min<size_t>(1536, page.length);
  area.rows.assign(page.rows.begin(), page.rows.begin() + static_cast<long>(lines * area.rowBytes));
  area.printed = true;
  return area;
}

size_t BlackBits(const std::vector<uint8_t>& v) {
  size_t n = 0;
  for (uint8_t b : v) n += static_cast<size_t>(__builtin_popcount(b));
  return n;
}

// The page of clipped text against the unclipped text and the clip's own
// fill, byte by byte within the printable area (where the fill of the
// unclipped page is black): where the fill is black in a byte and all
// around it the clipped text is the unclipped text, where the fill is white
// all around it there is no text, and nowhere is there a dot the unclipped
// text lacks. (Near the clip's edge the fill and the glyph pieces may round
// a line or a column apart.)
void ExpectClippedText(const TextArea& clipped, const TextArea& plain, const TextArea& fill, const TextArea& page) {
  ASSERT_TRUE(clipped.printed && plain.printed && fill.printed && page.printed);
  for (const TextArea* a : {&plain, &fill, &page}) ASSERT_EQ(a->rows.size(), clipped.rows.size());
  const auto w = static_cast<int64_t>(clipped.rowBytes), h = static_cast<int64_t>(clipped.rows.size()) / w;
  auto at = [w](int64_t x, int64_t y) { return static_cast<size_t>(y * w + x); };
  size_t extra = 0, outside = 0, inside = 0, shown = 0, clippedDots = 0, plainDots = 0;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t printable = page.rows[at(x, y)];
      const uint8_t c = clipped.rows[at(x, y)] & printable, p = plain.rows[at(x, y)] & printable;
      clippedDots += static_cast<size_t>(__builtin_popcount(c));
      plainDots += static_cast<size_t>(__builtin_popcount(p));
      if (c & ~p) ++extra;
      bool allBlack = true, allWhite = true;
      for (int64_t dy = -2; dy <= 2; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const int64_t yy = y + dy, xx = x + dx;
          const uint8_t f = yy >= 0 && yy < h && xx >= 0 && xx < w ? fill.rows[at(xx, yy)] : 0;
          allBlack = allBlack && f == 0xFF;
          allWhite = allWhite && f == 0;
        }
      if (allBlack && c != p) ++inside;
      if (allWhite && c) ++outside;
      if (allBlack) shown += static_cast<size_t>(__builtin_popcount(c));
    }
  }
  EXPECT_EQ(extra, 0u) << "bytes with dots the unclipped text lacks";
  EXPECT_EQ(inside, 0u) << "bytes inside the clip that differ from the unclipped text";
  EXPECT_EQ(outside, 0u) << "bytes outside the clip with text";
  EXPECT_GT(shown, 200u) << "the clip lets some text through";
  EXPECT_LT(clippedDots, plainDots) << "the clip hides some text";
}

bool MadeForOnePlacement(TextKind k) {
  return k == TextKind::kScalableLarge || k == TextKind::kScalableBold || k == TextKind::kScalableVertical ||
         k == TextKind::kTrueTypeLarge || k == TextKind::kTrueTypeBold || k == TextKind::kTrueTypeVertical;
}

// Pages of the job fuzzer's six bands: the text lies in them.
class ClippedText : public testing::Test {
 protected:
  void SetUp() override {
    SetResidentFontFolder(vxtest::BinDir() + "/fonts");
    PageBandBudget = 6;
  }
  void TearDown() override {
    PageBandBudget = kMaxBands;
    SetResidentFontFolder("");
  }
};

// Resident bitmap, scalable (plain, large, bold, vertical), downloaded
// bitmap and downloaded TrueType (large, bold, vertical) text under an ellipse, an exterior ellipse, an exterior rectangle (a
// clip-box list) and two rectangles (a clip region), across band
// boundaries, with and without bands rendered early, each page against the
// same text unclipped.
TEST_F(ClippedText, EveryKindOfTextUnderEveryClipLivesUntilItsBandsPrint) {
  const TextKind kinds[] = {TextKind::kResidentBitmap, TextKind::kScalable,         TextKind::kScalableLarge,
                            TextKind::kScalableBold,   TextKind::kScalableVertical, TextKind::kDownloaded,
                            TextKind::kTrueTypeLarge,  TextKind::kTrueTypeBold,     TextKind::kTrueTypeVertical};
  const TextClip clips[] = {TextClip::kEllipse, TextClip::kExteriorEllipse, TextClip::kExteriorRectangle,
                            TextClip::kTwoRectangles};
  const TextArea page = Print(rmtest::MakeClippedTextJob(TextClip::kNone, TextKind::kScalable, true), Pressure::kNone);
  std::vector<TextArea> fills;
  for (TextClip c : clips) {
    fills.push_back(Print(rmtest::MakeClippedTextJob(c, TextKind::kScalable, true), Pressure::kNone));
    ASSERT_TRUE(fills.back().printed) << NameOf(c);
  }
  for (TextKind k : kinds) {
    for (Pressure pressure : {Pressure::kNone, Pressure::kEveryCommand, Pressure::kParkedGlyphs}) {
      const TextArea plain = Print(rmtest::MakeClippedTextJob(TextClip::kNone, k), pressure);
      for (size_t i = 0; i < std::size(clips); ++i) {
        SCOPED_TRACE(testing::Message() << NameOf(k) << ", " << NameOf(clips[i]) << ", " << NameOf(pressure));
        const TextArea clipped = Print(rmtest::MakeClippedTextJob(clips[i], k), pressure);
        ExpectClippedText(clipped, plain, fills[i], page);
        // Large, bold and vertical glyphs (outside the exclude range) of
        // scalable fonts are made for one placement; all others are cached.
        if (MadeForOnePlacement(k)) EXPECT_GT(clipped.uncachedGlyphs, 0u);
        else EXPECT_EQ(clipped.uncachedGlyphs, 0u);
      }
    }
  }
}

// The pressure itself changes no dot of the unclipped pages.
TEST_F(ClippedText, BandsRenderedEarlyOrGlyphsParkedPrintTheSamePage) {
  for (TextKind k : {TextKind::kScalableLarge, TextKind::kDownloaded, TextKind::kResidentBitmap,
                     TextKind::kTrueTypeLarge}) {
    SCOPED_TRACE(NameOf(k));
    const TextArea calm = Print(rmtest::MakeClippedTextJob(TextClip::kNone, k), Pressure::kNone);
    ASSERT_TRUE(calm.printed);
    EXPECT_GT(BlackBits(calm.rows), 1000u);
    for (Pressure pressure : {Pressure::kEveryCommand, Pressure::kParkedGlyphs})
      EXPECT_TRUE(Print(rmtest::MakeClippedTextJob(TextClip::kNone, k), pressure).rows == calm.rows) << NameOf(pressure);
  }
}

// The bad-input sweep's job (render/testing/clipped_text.pxl: a page of
// every kind of text under every clip) and the job fuzzer's seeds (a kind
// of text under each clip).
TEST(ClippedTextFiles, SweepJobAndFuzzSeedsAreWhatTheBuildersMake) {
  const TextKind kinds[] = {TextKind::kResidentBitmap, TextKind::kScalable,         TextKind::kScalableLarge,
                            TextKind::kScalableBold,   TextKind::kScalableVertical, TextKind::kDownloaded,
                            TextKind::kTrueTypeLarge,  TextKind::kTrueTypeBold,     TextKind::kTrueTypeVertical};
  const TextClip clips[] = {TextClip::kEllipse, TextClip::kExteriorEllipse, TextClip::kExteriorRectangle,
                            TextClip::kTwoRectangles};
  rmtest::XlStream all;
  all.beginSession().openDataSource();
  int page = 0;
  for (TextClip c : clips)
    for (TextKind k : kinds) rmtest::ClippedTextPage(all, c, k, false, std::to_string(++page));
  all.closeDataSource().endSession();
  rmtest::CheckMadeFile("render/testing/clipped_text.pxl", rmtest::WrapJob(all));
  const struct {
    const char* name;
    TextClip clip;
    TextKind kind;
  } seeds[] = {
      {"clipped_text_large_under_an_ellipse", TextClip::kEllipse, TextKind::kScalableLarge},
      {"clipped_text_bold_under_an_exterior_ellipse", TextClip::kExteriorEllipse, TextKind::kScalableBold},
      {"clipped_text_downloaded_under_a_clip_box_list", TextClip::kExteriorRectangle, TextKind::kDownloaded},
      {"clipped_text_vertical_under_two_rectangles", TextClip::kTwoRectangles, TextKind::kScalableVertical},
      {"clipped_text_resident_bitmap_under_two_rectangles", TextClip::kTwoRectangles, TextKind::kResidentBitmap},
      // The fuzzer finds no resident font data: its glyphs made for one
      // placement come from downloaded TrueType characters.
      {"clipped_text_truetype_large_under_an_ellipse", TextClip::kEllipse, TextKind::kTrueTypeLarge},
      {"clipped_text_truetype_large_under_a_clip_box_list", TextClip::kExteriorRectangle, TextKind::kTrueTypeLarge},
      {"clipped_text_truetype_bold_under_an_exterior_ellipse", TextClip::kExteriorEllipse, TextKind::kTrueTypeBold},
      {"clipped_text_truetype_bold_under_a_clip_box_list", TextClip::kExteriorRectangle, TextKind::kTrueTypeBold},
      {"clipped_text_truetype_vertical_under_two_rectangles", TextClip::kTwoRectangles, TextKind::kTrueTypeVertical},
  };
  for (const auto& s : seeds) {
    std::vector<uint8_t> seed{0};  // one copy
    const std::vector<uint8_t> stream = rmtest::MakeClippedTextJob(s.clip, s.kind).stream.bytes();
    seed.insert(seed.end(), stream.begin(), stream.end());
    rmtest::CheckMadeFile(std::string("render/testing/corpus/job_fuzz/") + s.name, seed);
  }
}

}  // namespace
}  // namespace rm
