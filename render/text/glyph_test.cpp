// The glyph cache and bitmap glyph production.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "download_fixture.h"
#include "heap_faults.h"
#include "base/job_context.h"
#include "text/glyph_cache.h"
#include "text/glyph_production.h"
#include "text/resident_data.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {
namespace {

class Glyphs : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    CurrentJob().session.PageSerial = 1;
    CurrentJob().session.PrintedPageCount = 0;
    CurrentJob().text.glyphRotation = 0;
    const float key[4] = {100, 0, 0, 100};
    std::memcpy(CurrentJob().text.charMatrixKey, key, sizeof key);
    std::vector<uint8_t> h = FontHeader(254, 0);
    FontSegment(h, "BR", {0x02, 0x58, 0x02, 0x58});  // drawn for 600 dpi
    NullSegment(h);
    ASSERT_EQ(DownloadFont("bm", h), 1);
    font = FindFont(kNameUByte, 2, "bm");
    CurrentJob().graphicsState.currentFont = font;
    CurrentJob().graphicsState.fontKindWord = 1;
    ASSERT_EQ(BeginCharOf("bm"), 1);
  }
  void TearDown() override {
    CurrentJob().graphicsState.currentFont = nullptr;
    CurrentJob().session.PageSerial = 1;
    CurrentJob().session.PrintedPageCount = 0;
    CurrentJob().text.glyphRotation = 0;
    SetResolutionMode(1);
    DownloadFixture::TearDown();
  }
  // A cacheable record of its own, as the glyph code would make one.
  static GlyphRecord* NewGlyph(uint16_t code, float k0) {
    GlyphRecord* g = NewGlyphRecord(4);
    g->charCode = code;
    g->key[0] = k0;
    return g;
  }
  FontRecord* font = nullptr;
};

// Black pixels of a glyph (band words) as device offsets from the text
// origin: column x + left, row y - top.
std::set<std::pair<int, int>> DevicePixels(const GlyphRecord* g) {
  std::set<std::pair<int, int>> out;
  const uint32_t* w = GlyphBits(g);
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x)
      if (w[y * GlyphRowWords(g) + x / 32] & (0x80000000u >> (x % 32))) out.insert({x + g->left, y - g->top});
  return out;
}
// The same from rows as they were sent (bytes, most significant bit left).
std::set<std::pair<int, int>> SentPixels(const std::vector<uint8_t>& rows, int width, int height, int left, int top) {
  std::set<std::pair<int, int>> out;
  const int rowBytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (rows[y * rowBytes + x / 8] & (0x80 >> (x % 8))) out.insert({x + left, y - top - 1});
  return out;
}

const std::vector<uint8_t> kRows = {  // 10 x 12: an L with a dot
    0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x40, 0xC0, 0x00, 0xC0, 0x00,
    0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xFF, 0xC0, 0xFF, 0xC0};

TEST_F(Glyphs, BitmapGlyphShowsTheRowsAsSent) {
  ASSERT_EQ(Char(65, BitmapChar(3, 11, 10, 12, kRows)), 1);
  ASSERT_EQ(GetCharGlyph(65), 1);
  const GlyphRecord* g = CurrentJob().text.placement.glyph;
  EXPECT_EQ(g->width, 10);
  EXPECT_EQ(g->height, 16);  // rounded to whole bytes of rows
  EXPECT_EQ(DevicePixels(g), SentPixels(kRows, 10, 12, 3, 11));
  // Cached: asked again, the same record.
  ASSERT_EQ(GetCharGlyph(65), 1);
  EXPECT_EQ(CurrentJob().text.placement.glyph, g);
  // A space (0 x 0) and a code never sent give no glyph.
  ASSERT_EQ(Char(32, BitmapChar(0, 0, 0, 0, {})), 1);
  EXPECT_EQ(GetCharGlyph(32), 0);
  EXPECT_EQ(GetCharGlyph(66), 0);
}

// Rows of every width class become band words as sent: narrower than a
// word, one whole word, whole words and a part, several words; each row's
// bits past the bytes sent are clear, as are the rows added below.
TEST_F(Glyphs, BitmapRowsOfEveryWidthBecomeBandWords) {
  uint16_t code = 70;
  for (const uint16_t width : {uint16_t{10}, uint16_t{32}, uint16_t{45}, uint16_t{64}, uint16_t{70}, uint16_t{100}}) {
    const uint16_t height = 5;
    const int rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(0x5B * (i + 1) + width);
    ASSERT_EQ(Char(code, BitmapChar(-2, 4, width, height, rows)), 1);
    ASSERT_EQ(GetCharGlyph(code), 1);
    const GlyphRecord* g = CurrentJob().text.placement.glyph;
    ASSERT_EQ(g->width, width);
    ASSERT_EQ(g->height, 8);
    EXPECT_EQ(DevicePixels(g), SentPixels(rows, width, height, -2, 4)) << "width " << width;
    const uint32_t* w = GlyphBits(g);
    for (int y = 0; y < g->height; ++y)
      for (uint32_t i = 0; i < GlyphRowWords(g); ++i) {
        uint32_t sent = 0;
        for (int k = 0; k < 4; ++k) {
          const int byte = static_cast<int>(4 * i) + k;
          if (y < height && byte < rowBytes) sent |= static_cast<uint32_t>(rows[y * rowBytes + byte]) << (24 - 8 * k);
        }
        EXPECT_EQ(w[y * GlyphRowWords(g) + i], sent) << "width " << width << " row " << y << " word " << i;
      }
    ++code;
  }
}

// Magnified rows as band words, bit for bit: each sent bit (the bits of
// the last byte past the width too) becomes m bits, each sent row l rows;
// every other bit of the words is clear. 600- and 300-dpi fonts in both
// device modes, media fed straight and turned, widths of one to several
// source bytes a word.
TEST_F(Glyphs, MagnifiedRowsBecomeBandWordsBitForBit) {
  std::vector<uint8_t> h = FontHeader(254, 0);
  NullSegment(h);
  ASSERT_EQ(DownloadFont("lo", h), 1);  // no resolution segment: 300 dpi
  FontRecord* lo = FindFont(kNameUByte, 2, "lo");
  ASSERT_NE(lo, nullptr);
  struct Case {
    bool low;  // the 300-dpi font
    int mode;
    bool turnedFeed;
    int m, l;
  } cases[] = {{false, 2, false, 2, 1}, {false, 2, true, 1, 2}, {true, 1, false, 2, 2}, {true, 2, false, 4, 2},
               {true, 2, true, 2, 4}};
  uint16_t code = 80;
  for (const Case& c : cases) {
    for (const uint16_t width : {uint16_t{7}, uint16_t{30}, uint16_t{45}}) {
      SCOPED_TRACE(testing::Message() << "m " << c.m << " l " << c.l << " width " << width);
      FontRecord* f = c.low ? lo : font;
      ASSERT_EQ(BeginCharOf(c.low ? "lo" : "bm"), 1);
      const uint16_t height = 3;
      const int rowBytes = (width + 7) / 8;
      std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height);
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(0xA7 * (i + 3) + width);
      ASSERT_EQ(Char(code, BitmapChar(1, 2, width, height, rows)), 1);
      CurrentJob().graphicsState.currentFont = f;
      SetResolutionMode(c.mode);
      CurrentJob().page.RotatedFeed = c.turnedFeed ? 1 : 0;
      CurrentJob().page.CurrentOrientation = 0;
      ASSERT_EQ(GetCharGlyph(code), 1);
      const GlyphRecord* g = CurrentJob().text.placement.glyph;
      ASSERT_EQ(g->width, width * c.m);
      ASSERT_EQ(g->height, 8 * c.l);
      const uint32_t* w = GlyphBits(g);
      for (int y = 0; y < g->height; ++y)
        for (uint32_t i = 0; i < GlyphRowWords(g); ++i) {
          uint32_t expected = 0;
          for (int b = 0; b < 32; ++b) {
            const int x = (static_cast<int>(32 * i) + b) / c.m, sy = y / c.l;
            if (sy < height && x < 8 * rowBytes && (rows[sy * rowBytes + x / 8] & (0x80 >> (x % 8))))
              expected |= 0x80000000u >> b;
          }
          ASSERT_EQ(w[y * GlyphRowWords(g) + i], expected) << "row " << y << " word " << i;
        }
      CurrentJob().graphicsState.currentFont = font;
      ++code;
    }
  }
  CurrentJob().page.RotatedFeed = 0;
}

TEST_F(Glyphs, MagnifiedAndTurnedIn1200DotMode) {
  SetResolutionMode(2);
  ASSERT_EQ(Char(65, BitmapChar(3, 11, 10, 12, kRows)), 1);
  ASSERT_EQ(GetCharGlyph(65), 1);
  const GlyphRecord* g = CurrentJob().text.placement.glyph;
  EXPECT_EQ(g->width, 20);
  EXPECT_EQ(g->height, 16);
  EXPECT_EQ(g->left, 6);
  EXPECT_EQ(g->top, 12);
  // Each sent pixel became two side by side.
  std::set<std::pair<int, int>> doubled;
  for (auto [x, y] : SentPixels(kRows, 10, 12, 3, 11)) {
    doubled.insert({2 * x, y});
    doubled.insert({2 * x + 1, y});
  }
  EXPECT_EQ(DevicePixels(g), doubled);
  // Glyph rotation 1 on an unturned page: 16 wide, 20 high (another key).
  CurrentJob().text.charMatrixKey[1] = 1;
  CurrentJob().text.glyphRotation = 1;
  ASSERT_EQ(GetCharGlyph(65), 1);
  EXPECT_EQ(CurrentJob().text.placement.glyph->width, 16);
  EXPECT_EQ(CurrentJob().text.placement.glyph->height, 20);
}

// A font drawn for 300 dpi (no resolution segment: the default) is
// magnified twice over on top of the device mode's magnification, so that
// its characters keep their size on the page.
TEST_F(Glyphs, HalfResolutionFontMagnifiedTwiceOver) {
  std::vector<uint8_t> h = FontHeader(254, 0);
  NullSegment(h);
  ASSERT_EQ(DownloadFont("lo", h), 1);
  FontRecord* lo = FindFont(kNameUByte, 2, "lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_EQ(BitmapFontResolution(*lo), 300);
  EXPECT_EQ(BitmapFontResolution(*font), 600);
  // A resident block says its resolution at byte 44; 0 is the traditional 300.
  uint8_t block[64] = {};
  FontRecord resident{};
  resident.fontData = block;
  EXPECT_EQ(BitmapFontResolution(resident), 300);
  block[kResidentBlockResolution] = 0x02, block[kResidentBlockResolution + 1] = 0x58;
  EXPECT_EQ(BitmapFontResolution(resident), 600);
  ASSERT_EQ(BeginCharOf("lo"), 1);
  ASSERT_EQ(Char(65, BitmapChar(3, 11, 10, 12, kRows)), 1);
  CurrentJob().graphicsState.currentFont = lo;
  struct Case {
    int mode, m, l;  // device mode, then the expected magnification
    uint8_t rotation;
  } cases[] = {{1, 2, 2, 0}, {2, 4, 2, 0}, {2, 4, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rotation " << int(c.rotation));
    SetResolutionMode(c.mode);
    CurrentJob().text.glyphRotation = c.rotation;
    CurrentJob().text.charMatrixKey[0] = static_cast<float>(10 * c.mode + c.rotation);  // a cache entry each
    ASSERT_EQ(GetCharGlyph(65), 1);
    const GlyphRecord* g = CurrentJob().text.placement.glyph;
    const int width = 10 * c.m, height = 16 * c.l;  // rows rounded to 16, then magnified
    EXPECT_EQ(g->width, c.rotation ? height : width);
    EXPECT_EQ(g->height, c.rotation ? width : height);
    if (c.rotation) continue;
    EXPECT_EQ(g->left, 3 * c.m);
    EXPECT_EQ(g->top, 11 * c.l + 1);
    // Every sent pixel became an m x l block.
    std::set<std::pair<int, int>> blocks;
    for (auto [x, y] : SentPixels(kRows, 10, 12, 0, 0))
      for (int dx = 0; dx < c.m; ++dx)
        for (int dy = 0; dy < c.l; ++dy) blocks.insert({x * c.m + dx + 3 * c.m, (y + 1) * c.l + dy - 11 * c.l - 1});
    EXPECT_EQ(DevicePixels(g), blocks);
  }
  CurrentJob().graphicsState.currentFont = font;
}

// A font drawn for 1200 dpi, twice the device's resolution along an axis,
// is halved along it so that its characters keep their size on the page
// (once it was placed dot for dot, or even widened in the 1200-dot mode:
// twice the size). Pixels pair up counting from the character's origin and
// a device pixel is black when either of its source pixels is.
TEST_F(Glyphs, DoubleResolutionFontHalvedToTheDevice) {
  std::vector<uint8_t> h = FontHeader(254, 0);
  FontSegment(h, "BR", {0x04, 0xB0, 0x04, 0xB0});
  NullSegment(h);
  ASSERT_EQ(DownloadFont("hi", h), 1);
  FontRecord* hi = FindFont(kNameUByte, 2, "hi");
  ASSERT_NE(hi, nullptr);
  EXPECT_EQ(BitmapFontResolution(*hi), 1200);
  ASSERT_EQ(BeginCharOf("hi"), 1);
  ASSERT_EQ(Char(65, BitmapChar(3, 11, 10, 12, kRows)), 1);
  CurrentJob().graphicsState.currentFont = hi;
  auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
  struct Case {
    int mode, rx, ry;  // device mode, then whether x and y are halved (2) or kept (1)
  } cases[] = {{1, 2, 2}, {2, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    SetResolutionMode(c.mode);
    CurrentJob().text.charMatrixKey[0] = static_cast<float>(c.mode);  // a cache entry each
    ASSERT_EQ(GetCharGlyph(65), 1);
    const GlyphRecord* g = CurrentJob().text.placement.glyph;
    std::set<std::pair<int, int>> expected;
    for (auto [x, y] : SentPixels(kRows, 10, 12, 0, 0)) {
      const int dx = x + 3, dy = y + 1 - 11;  // offsets from the origin at 1200 dpi
      expected.insert({c.rx == 2 ? floorHalf(dx) : dx, (c.ry == 2 ? floorHalf(dy) : dy) - 1});
    }
    EXPECT_EQ(DevicePixels(g), expected);
    EXPECT_EQ(g->width, c.rx == 2 ? 6 : 10);  // columns 3..12 from the origin: 1..6 halved
  }
  CurrentJob().graphicsState.currentFont = font;
}

// A turn maps each pixel's centre (x + 0.5, y + 0.5 below the origin's row)
// about the origin; two quarter turns must land where one half turn does.
// The half turn once put its glyph one dot further left (left -W - L).
TEST_F(Glyphs, QuarterTurnsComposeIntoTheHalfTurn) {
  // The 10 x 12 L, and a 21 x 8 glyph of three byte columns (the turns
  // move 8 x 8 blocks and whole rows; the last byte column lies partly
  // outside the glyph, and what the rows carry there must not show).
  std::vector<uint8_t> wide(3 * 8);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i * 73 + 19);
  ASSERT_EQ(Char(65, BitmapChar(3, 11, 10, 12, kRows)), 1);
  ASSERT_EQ(Char(66, BitmapChar(-2, 5, 21, 8, wide)), 1);
  for (uint16_t code : {65, 66}) {
    SCOPED_TRACE(code);
    std::set<std::pair<int, int>> byTurn[4];
    for (uint8_t r = 0; r < 4; ++r) {
      CurrentJob().text.glyphRotation = r;
      CurrentJob().text.charMatrixKey[2] = r;  // one cache entry per turn
      ASSERT_EQ(GetCharGlyph(code), 1);
      byTurn[r] = DevicePixels(CurrentJob().text.placement.glyph);
    }
    auto quarter = [](const std::set<std::pair<int, int>>& in) {
      std::set<std::pair<int, int>> out;
      for (auto [x, y] : in) out.insert({y, -x});  // counter-clockwise on the page, y down
      return out;
    };
    EXPECT_FALSE(byTurn[0].empty());
    EXPECT_EQ(byTurn[1], quarter(byTurn[0]));
    EXPECT_EQ(byTurn[2], quarter(byTurn[1]));
    EXPECT_EQ(byTurn[3], quarter(byTurn[2]));
    EXPECT_EQ(byTurn[0], quarter(byTurn[3]));
  }
}

TEST_F(Glyphs, OversizedGlyphIsRefused) {
  // 40000 pixels wide doubles past 16 bits in the 1200-dot mode.
  SetResolutionMode(2);
  GlyphRecord* g = BuildBitmapGlyph(kGlyphFromDownload, kRows.data(), 9, 0, 0, 40000, 1);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(CurrentJob().error.code, 0);
}

TEST_F(Glyphs, CacheKeysAndBucketCounts) {
  GlyphRecord* a = NewGlyph(65, 100.0f);
  GlyphRecord* b = NewGlyph(65, -0.0f);
  ASSERT_EQ(GlyphCacheInsert(font, a), 1);
  ASSERT_EQ(GlyphCacheInsert(font, b), 1);
  EXPECT_EQ(font->bucketCount, kDownloadedGlyphBuckets);
  float key[4] = {100.0f, 0, 0, 0};
  EXPECT_EQ(GlyphCacheFind(font, 65, 0, key), a);
  key[0] = 0.0f;  // +0 and -0 are different keys
  EXPECT_EQ(GlyphCacheFind(font, 65, 0, key), nullptr);
  key[0] = -0.0f;
  EXPECT_EQ(GlyphCacheFind(font, 65, 0, key), b);
  EXPECT_EQ(GlyphCacheFind(font, 65 + 256, 0, key), nullptr);  // same chain, other code

  FontRecord* courier = FindFont(kNameUByte, 16, "Courier         ");
  ASSERT_NE(courier, nullptr);
  ASSERT_EQ(GlyphCacheInsert(courier, NewGlyph(1, 1)), 1);
  EXPECT_EQ(courier->bucketCount, kResidentGlyphBuckets);
  RetireFontGlyphs(courier);
  EXPECT_EQ(courier->glyphBuckets, nullptr);
}

TEST_F(Glyphs, StampsKeepGlyphsOfWaitingPages) {
  GlyphRecord* g = NewGlyph(65, 1);
  ASSERT_EQ(GlyphCacheInsert(font, g), 1);
  // Used again on page 3; page 1 has printed.
  CurrentJob().session.PageSerial = 3;
  const float key[4] = {1, 0, 0, 0};
  ASSERT_EQ(GlyphCacheFind(font, 65, 0, key), g);
  CurrentJob().session.PrintedPageCount = 1;
  FlushGlyphCache();
  EXPECT_EQ(GlyphCacheFind(font, 65, 0, key), g);
  // Past page 65,536 the stamp still names the page (16 bits would wrap to 1).
  CurrentJob().session.PageSerial = 65537;
  ASSERT_EQ(GlyphCacheFind(font, 65, 0, key), g);
  CurrentJob().session.PrintedPageCount = 65536;
  FlushGlyphCache();
  EXPECT_EQ(GlyphCacheFind(font, 65, 0, key), g);
  // Printed: freed, and the empty bucket array with it; the next insert
  // makes a new one.
  CurrentJob().session.PrintedPageCount = 65537;
  FlushGlyphCache();
  EXPECT_EQ(font->glyphBuckets, nullptr);
  ASSERT_EQ(GlyphCacheInsert(font, NewGlyph(66, 1)), 1);
  EXPECT_NE(font->glyphBuckets, nullptr);
}

// Flushing and retiring reach the glyphs of every bucket, from the first
// to the last, two codes sharing one, and a bucket emptied by a flush that
// gains a glyph again. Retirement takes them in bucket order.
TEST_F(Glyphs, FlushAndRetireReachEveryBucket) {
  const float key[4] = {1, 0, 0, 0};
  std::vector<GlyphRecord*> waiting;  // shown on page 3, which waits to print
  CurrentJob().session.PageSerial = 3;
  for (uint16_t code : {uint16_t{0}, uint16_t{63}, uint16_t{64}, uint16_t{130}, uint16_t{255}, uint16_t{256}}) {
    waiting.push_back(NewGlyph(code, 1));
    ASSERT_EQ(GlyphCacheInsert(font, waiting.back()), 1);
  }
  CurrentJob().session.PageSerial = 1;  // shown on page 1 only, which has printed
  for (uint16_t code : {uint16_t{1}, uint16_t{127}, uint16_t{128}, uint16_t{511}})
    ASSERT_EQ(GlyphCacheInsert(font, NewGlyph(code, 1)), 1);
  CurrentJob().session.PageSerial = 4;
  CurrentJob().session.PrintedPageCount = 1;
  FlushGlyphCache();
  for (uint16_t code : {0, 63, 64, 130, 255, 256}) EXPECT_NE(GlyphCacheFind(font, code, 0, key), nullptr) << code;
  for (uint16_t code : {1, 127, 128, 511}) EXPECT_EQ(GlyphCacheFind(font, code, 0, key), nullptr) << code;
  GlyphRecord* again = NewGlyph(127, 1);  // bucket 127, emptied above
  ASSERT_EQ(GlyphCacheInsert(font, again), 1);
  EXPECT_EQ(GlyphCacheFind(font, 127, 0, key), again);

  ASSERT_EQ(BeginCharOf("bm"), 1);
  EXPECT_EQ(font->glyphBuckets, nullptr);
  std::vector<uint16_t> retired;
  for (GlyphRecord* g = CurrentJob().text.RetiredGlyphList.head; g; g = g->link) retired.push_back(g->charCode);
  // Buckets 0 (256 and 0, the later insert first), 63, 64, 127, 130, 255.
  EXPECT_EQ(retired, (std::vector<uint16_t>{256, 0, 63, 64, 127, 130, 255}));
}

// New characters retire the font's glyphs (a recorded page may still show
// them); parking hands every glyph to the band that shows it last, and
// bands beyond the fortieth have lists of their own.
TEST_F(Glyphs, RetiredAndParkedGlyphs) {
  GlyphRecord* early = NewGlyph(65, 1);
  GlyphRecord* late = NewGlyph(66, 1);
  ASSERT_EQ(GlyphCacheInsert(font, early), 1);
  ASSERT_EQ(GlyphCacheInsert(font, late), 1);
  NoteGlyphBand(early, 3);
  NoteGlyphBand(late, 40);
  NoteGlyphBand(late, 79);
  NoteGlyphBand(late, 50);  // the last band only rises
  ASSERT_EQ(BeginCharOf("bm"), 1);
  EXPECT_EQ(font->glyphBuckets, nullptr);
  EXPECT_NE(CurrentJob().text.RetiredGlyphList.head, nullptr);
  GlyphRecord* current = NewGlyph(67, 1);
  ASSERT_EQ(GlyphCacheInsert(font, current), 1);
  ParkCachedGlyphs();
  EXPECT_EQ(CurrentJob().text.RetiredGlyphList.head, nullptr);
  EXPECT_EQ(font->glyphBuckets, nullptr);
  EXPECT_EQ(CurrentJob().text.parkedGlyphs[3], early);
  EXPECT_EQ(CurrentJob().text.parkedGlyphs[79], late);
  EXPECT_EQ(CurrentJob().text.parkedGlyphs[0], current);
  for (int b : {0, 3, 79}) FreeBandGlyphs(b);
}

// A retired glyph is kept only while a page that shows it waits to print:
// the next retirement frees the others (nothing can find them again) and
// keeps the rest in order.
TEST_F(Glyphs, RetiredGlyphsGoOnceTheirPagesHavePrinted) {
  GlyphRecord* printed = NewGlyph(65, 1);  // shown on page 1
  ASSERT_EQ(GlyphCacheInsert(font, printed), 1);
  ASSERT_EQ(BeginCharOf("bm"), 1);
  EXPECT_EQ(CurrentJob().text.RetiredGlyphList.head, printed);

  CurrentJob().session.PrintedPageCount = 2;  // page 1 printed; page 3 is being drawn
  CurrentJob().session.PageSerial = 3;
  GlyphRecord* first = NewGlyph(66, 1);
  GlyphRecord* second = NewGlyph(67, 1);
  ASSERT_EQ(GlyphCacheInsert(font, first), 1);
  ASSERT_EQ(GlyphCacheInsert(font, second), 1);
  ASSERT_EQ(BeginCharOf("bm"), 1);
  ASSERT_NE(CurrentJob().text.RetiredGlyphList.head, nullptr);
  ASSERT_NE(CurrentJob().text.RetiredGlyphList.head->link, nullptr);
  EXPECT_EQ(CurrentJob().text.RetiredGlyphList.head->link->link, nullptr) << "the glyph of the printed page is gone";
  EXPECT_EQ(CurrentJob().text.RetiredGlyphList.tail, CurrentJob().text.RetiredGlyphList.head->link);
  const std::set<GlyphRecord*> kept = {CurrentJob().text.RetiredGlyphList.head, CurrentJob().text.RetiredGlyphList.head->link};
  EXPECT_EQ(kept, (std::set<GlyphRecord*>{first, second}));

  // Still waiting: kept through a further retirement, the tail still last.
  GlyphRecord* third = NewGlyph(68, 1);
  ASSERT_EQ(GlyphCacheInsert(font, third), 1);
  ASSERT_EQ(BeginCharOf("bm"), 1);
  EXPECT_EQ(CurrentJob().text.RetiredGlyphList.tail, third);
  EXPECT_EQ(CurrentJob().text.RetiredGlyphList.head->link->link, third);
}

// A glyph that cannot be cached has one owner, the band list that shows it:
// no error is raised, so the text code neither retries nor draws it twice.
TEST_F(Glyphs, UncacheableGlyphBelongsToItsBand) {
  GlyphRecord* g = NewGlyph(65, 1);
  {
    rmtest::HeapFaults faults;
    faults.FailAlways();
    EXPECT_EQ(GlyphCacheInsert(font, g), 0);
  }
  EXPECT_EQ(CurrentJob().error.code, 0);
  EXPECT_TRUE(g->stampFlags & kGlyphUncached);
  NoteGlyphBand(g, 5);
  EXPECT_EQ(CurrentJob().text.UncachedGlyphLists[5], g);
  FreeBandGlyphs(5);
  EXPECT_EQ(CurrentJob().text.UncachedGlyphLists[5], nullptr);
}

}  // namespace
}  // namespace rm
