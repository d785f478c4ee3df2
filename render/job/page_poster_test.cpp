// Poster printing: magnified sheets, page pairing, marks, and strips that
// stay inside the band buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/host_interface.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "drawn_job.h"
#include "fake_output.h"
#include "job/job_lifecycle.h"
#include "job/page_output.h"
#include "job/printer_writer.h"
#include "job/render_exports.h"

namespace rm {
namespace {

using rmtest::DrawnJob;
using rmtest::DrawRect;
using rmtest::FakeOutput;
using rmtest::FakePage;
using rmtest::JobRecord;

bool Bit(const uint8_t* row, uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// Sheets printed from pages built by hand.
class PosterSheets : public ::testing::Test {
 protected:
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    out = std::make_unique<FakeOutput>();
    ASSERT_EQ(LoadFmLibrary(), 1);
    InitPageDescRing();
  }
  void TearDown() override {
    for (PosterPage& p : pages) FreePosterPage(&p);
    UnloadFmLibrary();
    out.reset();
  }
  PosterPage& Page(uint32_t rowBytes, uint32_t lines, uint32_t length, uint32_t width) {
    PosterPage p{};
    p.rows = static_cast<uint8_t*>(ModuleAlloc(rowBytes * lines));
    ClearBytes(p.rows, static_cast<size_t>(rowBytes) * lines);
    p.rowBytes = rowBytes;
    p.lines = lines;
    p.printableLength = length;
    p.printableWidth = width;
    p.format = {rowBytes * 8, static_cast<uint16_t>(length), 4};
    p.resolutionMode = 1;
    pages.push_back(p);
    return pages.back();
  }
  static void Set(PosterPage& p, uint32_t x, uint32_t y) { p.rows[y * p.rowBytes + x / 8] |= 0x80 >> (x % 8); }

  std::unique_ptr<FakeOutput> out;
  std::vector<PosterPage> pages;
};

TEST_F(PosterSheets, ScaleBandRowsRepeatsPixelsAndLines) {
  PosterPage& page = Page(4, 4, 4, 31);
  for (uint32_t x : {16u, 19u, 30u}) Set(page, x, 2);
  std::vector<uint8_t> rows(6 * 4, 0xAA);
  // Tile column 1 of 2 starts at byte 2 (pixel 16) and is 15 pixels wide;
  // the 31st output pixel holds the tile's last pixel.
  ScaleBandRows(page, 3, 1, 2, 2, 2, 31, rows.data());
  for (uint32_t r = 0; r < 6; ++r) {
    std::string got;
    for (uint32_t x = 0; x < 32; ++x) got += Bit(rows.data() + r * 4, x) ? '#' : '.';
    EXPECT_EQ(got, "##....##....................###.") << r;
  }
  // Lines past the page's rows come out white.
  ScaleBandRows(page, 2, 1, 3, 10, 2, 31, rows.data());
  EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 16), std::vector<uint8_t>(16, 0));
}

// A page as wide as a page fed rotated can be: 384-line strips of it would
// not fit the 768,000-byte band buffer, so the strips are cut to what it
// holds, and the sheets still carry the right pixels.
TEST_F(PosterSheets, WideStripsStayInsideTheBandBuffer) {
  SetJobByte(job::kPosterSize, 1);  // 3 x 3 sheets
  PosterPage& page = Page(2560, 1024, 900, 20480);
  Set(page, 15000, 700);
  ASSERT_EQ(OutputPageStrips(page, nullptr), 1);
  ASSERT_EQ(out->pages.size(), 9u);
  uint32_t next = 0;
  for (const auto& c : out->calls) {
    if (c.rfind("ZStartPage", 0) == 0) next = 0;
    if (c.rfind("ZOutputStrip", 0) != 0) continue;
    uint32_t first = 0, lines = 0;
    ASSERT_EQ(std::sscanf(c.c_str(), "ZOutputStrip %u %u", &first, &lines), 2);
    EXPECT_EQ(first, next);
    EXPECT_LE(lines * 2560u, kBandBufferBytes);
    next = first + lines;
  }
  EXPECT_EQ(out->Count("!"), 0u);
  // Tile row 2 (source lines 600-899), tile column 2 (from pixel 13648): the
  // first sheet, as a 3 x 3 block.
  EXPECT_EQ(out->pages[0].BlackCount(), 9u);
  for (uint32_t y = 300; y < 303; ++y)
    for (uint32_t x = 4056; x < 4059; ++x) EXPECT_TRUE(out->pages[0].Black(x, y)) << x << "," << y;
  for (size_t s = 1; s < 9; ++s) EXPECT_EQ(out->pages[s].BlackCount(), 0u) << s;
}

TEST_F(PosterSheets, MarksOnEverySheet) {
  SetJobByte(job::kPosterMarks, 1);
  PosterPage& page = Page(500, 1024, 1000, 4000);
  ASSERT_EQ(OutputPageStrips(page, nullptr), 1);
  ASSERT_EQ(out->pages.size(), 4u);
  for (const FakePage& sheet : out->pages) {
    const uint8_t* rows = sheet.rows.data();
    auto row = [&](uint32_t y) { return rows + y * 500; };
    const uint8_t dash[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF};
    for (uint32_t y : {0u, 1u, 998u, 999u}) {
      EXPECT_EQ(std::memcmp(row(y), dash, 7), 0) << y;              // left
      EXPECT_EQ(std::memcmp(row(y) + 235, dash, 7), 0) << y;        // centre: (4000 / 2 - 116) / 8
      EXPECT_EQ(row(y)[500 - 29], 0xFF) << y;                       // right, ending at byte 499
      EXPECT_EQ(row(y)[499], 0xFF) << y;
    }
    // The vertical dashes: 40 rows on, 8 off, from the top, bottom and middle.
    EXPECT_EQ(row(2)[0], 0xC0);
    EXPECT_EQ(row(2)[499], 0x03);
    EXPECT_EQ(row(40)[0], 0xC0);
    EXPECT_EQ(row(41)[0], 0x00);
    EXPECT_EQ(row(49)[0], 0xC0);
    EXPECT_EQ(row(500)[0], 0xC0);  // four strips: centred on line 512
    EXPECT_EQ(row(300)[0], 0x00);
    EXPECT_EQ(row(2)[1], 0x00);
  }
}

// Poster 2 x 2 with page pairing: the odd page is kept, and printed as the
// poster with the even page; every sheet carries the even page's first and
// last 256 rows as they are.
TEST(PosterJob, PairedPagesShareTheirSheets) {
  FakeOutput out;
  auto record = JobRecord();
  record[job::kPosterMode] = 1;
  record[job::kPagePairing] = 1;
  uint32_t length = 0, width = 0;
  DrawnJob job;
  job.Pages(3).End();
  EXPECT_EQ(job.Run(out, record,
                    [&](int page) {
                      length = static_cast<uint32_t>(CurrentJob().device.PageClipBottom);
                      width = static_cast<uint32_t>(CurrentJob().device.PageClipRight);
                      const int p = static_cast<int>(length), w = static_cast<int>(width);
                      if (page == 0) {
                        DrawRect(1000, 1000, 1100, 1100);  // tile row 0, column 0
                        DrawRect(3000, 4000, 3050, 4050);  // tile row 1, column 1
                      } else if (page == 1) {
                        DrawRect(0, 0, w, 256);
                        DrawRect(0, p - 256, w, p);
                        DrawRect(2000, 3000, 2100, 3100);  // between the strips that pair
                      }
                    }),
            kJobCompleted);
  // Pages 1 and 2 as one poster; page 3, left without a pair at the end of
  // the session, on its own.
  ASSERT_EQ(out.pages.size(), 8u);
  ASSERT_EQ(length, 6600u - 98);
  for (size_t s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const FakePage& sheet = out.pages[s];
    for (uint32_t y : {0u, 255u, length - 256, length - 1}) EXPECT_TRUE(sheet.Black(10, y) && sheet.Black(width - 1, y));
    for (uint32_t y : {256u, length - 257}) EXPECT_FALSE(sheet.Black(10, y));
    EXPECT_FALSE(sheet.Black(2050, 3050));
    EXPECT_EQ(sheet.Black(2100, 2100), s == 3);  // (1000..1099) x 2, on tile (0, 0): the last sheet
    EXPECT_EQ(sheet.Black(1000, 1500), s == 0);  // (3000 - 2504) x 2, (4000 - 3251) x 2: the first
  }
  for (size_t s = 4; s < 8; ++s) EXPECT_EQ(out.pages[s].BlackCount(), 0u) << s;
  EXPECT_EQ(out.Count("ZStartPage"), 8u);
  EXPECT_EQ(out.Count("ZEndPage"), 8u);
}

}  // namespace
}  // namespace rm
