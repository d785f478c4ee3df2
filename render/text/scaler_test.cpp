/*
 * Checks the glyph scaler against FreeType used directly on the same font file. A test builds a
 * glyph request, sizes and renders it into a buffer, and decodes the resulting record into pixels
 * or contours. The reference class loads the same character with the same em and angle, and the
 * two results are compared. Other tests cover strips, refused requests, emboldening and failed
 * allocations. The fixture drops the engine's memory before and after each test, so the memory
 * budget must return to its starting figure.
 */
#include "text/scaler.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "heap_faults.h"
#include "text/font_store.h"
#include "text/resident_data.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint16_t kArial = 5, kArialBold = 7, kCourier = 11, kTimes = 32, kUnivers = 36, kSymbol = 27;

// A 12-point em at 600 dpi is 100 pixels; the glyph code's key for it.
float KeyFor(double emPixels, uint16_t format) {
  // The two formats scale the em differently: 100 pixels become a key of 800 in the ordinary case
  // and about 746.25 in the second format. A wrong factor here would show up as a wrong glyph size
  // in the tests that compare with FreeType.
  return static_cast<float>(format == kOutlineFormatSecond ? emPixels * 65536.0 / 8782.0 : 8.0 * emPixels);
}

// The angle is in radians and turns the glyph counterclockwise. Format and key belong together,
// because KeyFor picks the scale by format; changing outlineFormat afterwards would leave a key
// for another size.
GlyphRequest Request(uint16_t selector, uint16_t code, double emPixels, uint16_t format, bool outline = false,
                     double angle = 0) {
  GlyphRequest r;
  InitGlyphRequest(&r);
  r.fontSelector = selector;
  r.glyphCode = code;
  r.outlineFormat = format;
  r.requestFlags = static_cast<uint16_t>((outline ? kRequestOutline : 0) | kRequestResident | 0x8040);
  r.modeWord = 4;
  const float k = KeyFor(emPixels, format);
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  // The order is xx, yx, xy, yy, the transpose of the FT_Matrix that Load fills in. At angle 0
  // only the first and last are non-zero.
  const float m[4] = {k * c, k * s, -k * s, k * c};
  for (int i = 0; i < 4; ++i) r.key[i] = ScalerKey(m[i]);
  return r;
}

// Asks for the size first, then renders into a buffer 16 bytes longer than that size, while
// passing the engine the size without the extra. An empty vector means that one of the two calls
// refused the request, so callers check for it before they read.
std::vector<uint8_t> Render(const GlyphRequest& r) {
  uint32_t size = 0, work = 0;
  if (!ScalerSizes(r, &size, &work)) return {};
  std::vector<uint8_t> buffer(size + 16);
  if (!ScalerRender(r, buffer.data(), size)) return {};
  return buffer;
}

template <typename T>
T At(const std::vector<uint8_t>& b, size_t offset) {
  // Offsets count from the record, which starts 16 bytes into the buffer. The copy avoids
  // misaligned reads; nothing checks the range, so the buffer must not be empty.
  T v;
  std::memcpy(&v, b.data() + 16 + offset, sizeof v);
  return v;
}

struct Bitmap {
  int left = 0, top = 0;
  unsigned width = 0, height = 0;
  std::vector<std::vector<bool>> rows;
};

// Turns a bitmap record into the form Rendered returns, so that the two compare field by field.
// The positions at 12 and 16 are in sixteenths of a pixel and the offsets at 4 and 6 in whole
// pixels: 160 with an offset of 3 gives 10 - 3 = 7.
Bitmap FromRecord(const std::vector<uint8_t>& b) {
  Bitmap out;
  const uint16_t stride = At<uint16_t>(b, 0);
  out.left = At<int32_t>(b, 12) / 16 - At<int16_t>(b, 4);
  out.top = At<int32_t>(b, 16) / 16 - At<int16_t>(b, 6);
  out.width = At<uint16_t>(b, 8);
  out.height = At<uint16_t>(b, 10);
  for (unsigned y = 0; y < out.height; ++y) {
    std::vector<bool> row;
    for (unsigned x = 0; x < out.width; ++x) {
      // Pixels sit in 32-bit words with the leftmost in the top bit. For x = 35 that is the word 4
      // bytes into the row, shifted right by 28.
      const uint32_t word = At<uint32_t>(b, 28 + y * stride + x / 32 * 4);
      row.push_back((word >> (31 - x % 32)) & 1);
    }
    out.rows.push_back(row);
  }
  return out;
}

// FreeType on its own: the same file, the em and matrix the key stands for,
// no hinting, the monochrome renderer.
class DirectFreeType {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so a failure is
  // recorded and construction goes on. The destructor therefore tests face_ before closing it.
  explicit DirectFreeType(uint16_t selector) {
    std::string path;
    EXPECT_TRUE(ResidentFaceFile(selector, &path));
    EXPECT_EQ(FT_Init_FreeType(&lib_), 0);
    EXPECT_EQ(FT_New_Face(lib_, path.c_str(), 0, &face_), 0) << path;
  }
  ~DirectFreeType() {
    // The face is closed before the library, since closing the library also destroys the faces
    // still open in it.
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_GlyphSlot Load(uint16_t unicode, double emPixels, double angle, bool render) {
    // At 72 dpi a point is a pixel, so the size in 26.6 units is the em times 64: 83 pixels give
    // 5312. The width of 0 means the same as the height.
    FT_Set_Char_Size(face_, 0, std::lround(emPixels * 64), 72, 72);
    const FT_Fixed c = std::lround(std::cos(angle) * 65536), s = std::lround(std::sin(angle) * 65536);
    // FT_Matrix holds xx, xy, yx, yy in 16.16 fixed point, where 65536 is 1.0.
    FT_Matrix m = {c, -s, s, c};
    FT_Set_Transform(face_, &m, nullptr);
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    // Hinting would move points to the pixel grid, and an embedded bitmap would replace the
    // outline that the callers measure or render.
    EXPECT_EQ(FT_Load_Char(face_, unicode, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    if (render) {
      EXPECT_EQ(FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO), 0);
    }
    // The slot belongs to the face, and the next Load overwrites it.
    return face_->glyph;
  }
  // Copies the pixels out of the slot so that they outlive the next load. FreeType's monochrome
  // rows are bytes with the leftmost pixel in the top bit: x = 10 is byte 1, shifted right by 5.
  Bitmap Rendered(uint16_t unicode, double emPixels, double angle) {
    FT_GlyphSlot slot = Load(unicode, emPixels, angle, true);
    Bitmap out;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = slot->bitmap.width;
    out.height = slot->bitmap.rows;
    for (unsigned y = 0; y < out.height; ++y) {
      std::vector<bool> row;
      for (unsigned x = 0; x < out.width; ++x)
        row.push_back((slot->bitmap.buffer[y * slot->bitmap.pitch + x / 8] >> (7 - x % 8)) & 1);
      out.rows.push_back(row);
    }
    return out;
  }
  FT_Face face() { return face_; }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

class Scaler : public ::testing::Test {
 protected:
  // The budget is noted only after the release, so faces kept from an earlier test do not count in
  // the starting figure.
  void SetUp() override {
    ReleaseScalerMemory();
    ResetScalerState();
    budget_ = MemoryBudget;
  }
  void TearDown() override {
    ReleaseScalerMemory();
    EXPECT_EQ(MemoryBudget, budget_) << "engine memory left behind";
  }
  int64_t budget_ = 0;
};

// One character to draw: em is in pixels at 600 dpi, so 10 points are about 83, and angle is in
// radians.
struct GlyphCase {
  const char* what;
  uint16_t selector, format, code;
  double em, angle;
};
const GlyphCase kGlyphCases[] = {
    {"Arial A, 12 pt", kArial, kOutlineFormatTrueType, 'A', 100, 0},
    {"Arial Bold g, 10 pt", kArialBold, kOutlineFormatTrueType, 'g', 83, 0},
    {"Times e-acute, turned 90", kTimes, kOutlineFormatTrueType, 0xE9, 100, kPi / 2},
    {"Courier Q, second format, 30 degrees", kCourier, kOutlineFormatSecond, 'Q', 50, kPi / 6},
    {"Univers (CFF) R, 24 pt", kUnivers, kOutlineFormatSecond, 'R', 200, 0},
    {"Times W, 4 pt", kTimes, kOutlineFormatTrueType, 'W', 33, 0},
};

TEST_F(Scaler, BitmapsMatchFreeTypeDrawingTheSameGlyph) {
  for (const GlyphCase& c : kGlyphCases) {
    SCOPED_TRACE(c.what);
    const auto buffer = Render(Request(c.selector, c.code, c.em, c.format, false, c.angle));
    ASSERT_FALSE(buffer.empty());
    const Bitmap got = FromRecord(buffer);
    // Rows are padded to whole 32-bit words: a width of 70 needs 3 words, or 12 bytes.
    EXPECT_EQ(At<uint16_t>(buffer, 0), (got.width + 31) / 32 * 4);
    DirectFreeType direct(c.selector);
    const Bitmap want = direct.Rendered(c.code, c.em, c.angle);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.rows, want.rows);
  }
}

// Rows are copied a word at a time with the row's last 1 to 3 bytes on their
// own: glyphs of every row length in bytes, modulo 4, keep FreeType's pixels
// and leave the bits past the glyph's width zero.
TEST_F(Scaler, BitmapRowsOfEveryLengthKeepThePixelsAndClearThePadding) {
  std::set<unsigned> tails;
  DirectFreeType direct(kArial);
  for (double em = 20; em <= 140; em += 7) {
    SCOPED_TRACE(em);
    const auto buffer = Render(Request(kArial, 'W', em, kOutlineFormatTrueType));
    ASSERT_FALSE(buffer.empty());
    const Bitmap got = FromRecord(buffer);
    EXPECT_EQ(got.rows, direct.Rendered('W', em, 0).rows);
    const uint16_t stride = At<uint16_t>(buffer, 0);
    for (unsigned y = 0; y < got.height; ++y) {
      for (unsigned x = got.width; x < stride * 8u; ++x) {
        const uint32_t word = At<uint32_t>(buffer, 28 + y * stride + x / 32 * 4);
        ASSERT_EQ((word >> (31 - x % 32)) & 1, 0u) << "row " << y << " bit " << x;
      }
    }
    // Notes the bytes left over after whole words: a width of 41 takes 6 bytes, which leaves 2.
    // The check after the loop fails if the chosen sizes miss one of the four cases, so the sweep
    // cannot pass without covering them.
    tails.insert((got.width + 7) / 8 % 4);
  }
  EXPECT_EQ(tails, (std::set<unsigned>{0, 1, 2, 3}));
}

TEST_F(Scaler, OutlinesFollowFreeTypesContours) {
  for (const GlyphCase& c : kGlyphCases) {
    SCOPED_TRACE(c.what);
    const auto buffer = Render(Request(c.selector, c.code, c.em, c.format, true, c.angle));
    ASSERT_FALSE(buffer.empty());
    DirectFreeType direct(c.selector);
    FT_GlyphSlot slot = direct.Load(c.code, c.em, c.angle, false);
    FT_BBox exact, control;
    // The exact box touches the curve itself, while the control box also takes in the off-curve
    // points. They bound the engine's extremes from the inside and from the outside.
    FT_Outline_Get_BBox(&slot->outline, &exact);
    FT_Outline_Get_CBox(&slot->outline, &control);

    ASSERT_EQ(At<int16_t>(buffer, 24), -6);
    const uint16_t contours = At<uint16_t>(buffer, 42);
    EXPECT_EQ(contours, slot->outline.n_contours);
    long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
    for (unsigned i = 0; i < contours; ++i) {
      // Contour entries are 10 bytes each from offset 44, and the two offsets inside an entry
      // count from 44 as well. The third entry starts at 64.
      const size_t entry = 44 + 10 * i;
      const uint16_t segments = At<uint16_t>(buffer, entry), points = At<uint16_t>(buffer, entry + 2);
      const size_t types = 44 + At<uint16_t>(buffer, entry + 6), at = 44 + At<uint16_t>(buffer, entry + 8);
      // One start point, then one point per line and three per curve.
      size_t expected = 1;
      for (unsigned s = 0; s < segments; ++s) {
        // The type byte doubles as the number of points the segment adds: two lines and a curve
        // give 1 + 1 + 1 + 3 = 6 points with the start.
        const uint8_t t = buffer[16 + types + s];
        ASSERT_TRUE(t == 1 || t == 3);
        expected += t;
      }
      EXPECT_EQ(points, expected);
      for (unsigned p = 0; p < points; ++p) {
        const long x = At<int32_t>(buffer, at + 8 * p), y = At<int32_t>(buffer, at + 8 * p + 4);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
      // Closed: the last point is the first.
      EXPECT_EQ(At<int32_t>(buffer, at), At<int32_t>(buffer, at + 8 * (points - 1)));
      EXPECT_EQ(At<int32_t>(buffer, at + 4), At<int32_t>(buffer, at + 8 * (points - 1) + 4));
    }
    // Every on-curve extreme is reached, no point strays outside the
    // control box (cubic controls lie within the quadratic ones' hull).
    EXPECT_LE(minX, exact.xMin + 1);
    EXPECT_GE(maxX, exact.xMax - 1);
    EXPECT_LE(minY, exact.yMin + 1);
    EXPECT_GE(maxY, exact.yMax - 1);
    EXPECT_GE(minX, control.xMin - 1);
    EXPECT_LE(maxX, control.xMax + 1);
    EXPECT_GE(minY, control.yMin - 1);
    EXPECT_LE(maxY, control.yMax + 1);
  }
}

// The key's units: a 12-point character (100 pixels at 600 dpi) gets the
// face's own cap height at 100 pixels per em, in both outline formats.
TEST_F(Scaler, TwelvePointKeyGivesATwelvePointCapHeight) {
  for (uint16_t selector : {kArial, kTimes, kCourier, kUnivers}) {
    for (uint16_t format : {kOutlineFormatTrueType, kOutlineFormatSecond}) {
      SCOPED_TRACE(testing::Message() << "selector " << selector << " format " << format);
      const auto buffer = Render(Request(selector, 'H', 100, format));
      ASSERT_FALSE(buffer.empty());
      DirectFreeType direct(selector);
      FT_Face face = direct.face();
      FT_Select_Charmap(face, FT_ENCODING_UNICODE);
      // Without scaling the outline stays in font units, so the expected height depends on neither
      // the key nor a pixel size. A capital 1434 units high in an em of 2048 gives about 70
      // pixels.
      ASSERT_EQ(FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE), 0);
      FT_BBox box;
      FT_Outline_Get_BBox(&face->glyph->outline, &box);
      const double capPixels = (box.yMax - box.yMin) * 100.0 / face->units_per_EM;
      EXPECT_NEAR(At<uint16_t>(buffer, 10), capPixels, 1.0);
      // A 12-point face's capitals stand 6 to 9 points high.
      EXPECT_GT(capPixels, 50);
      // At 600 dpi 6 points are 50 pixels and 9 points are 75.
      EXPECT_LT(capPixels, 75);
    }
  }
}

TEST_F(Scaler, StripsAddUpToTheWholeBitmap) {
  const GlyphRequest r = Request(kTimes, 'M', 400, kOutlineFormatTrueType);
  const auto whole = Render(r);
  ASSERT_FALSE(whole.empty());
  const Bitmap all = FromRecord(whole);
  const uint16_t stride = At<uint16_t>(whole, 0);
  for (int n : {1, 2, 3, 7}) {
    SCOPED_TRACE(n);
    std::vector<uint16_t> rows(n, static_cast<uint16_t>(all.height / n));
    // The last strip takes the remainder: 265 rows in 7 strips make six of 37 and one of 43.
    rows.back() = static_cast<uint16_t>(all.height - (n - 1) * (all.height / n));
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint8_t*> pointers;
    for (uint16_t h : rows) strips.emplace_back(16 + 28 + h * stride + 2092);
    for (auto& s : strips) pointers.push_back(s.data());
    ASSERT_EQ(ScalerRenderStrips(r, pointers.data(), rows.data(), n), 1);
    std::vector<std::vector<bool>> joined;
    // Tops are measured upwards, so the next strip's top is lower by the height of the one before.
    int expectedTop = all.top;
    for (const auto& s : strips) {
      const Bitmap piece = FromRecord(s);
      EXPECT_EQ(piece.top, expectedTop);
      EXPECT_EQ(piece.left, all.left);
      expectedTop -= static_cast<int>(piece.height);
      joined.insert(joined.end(), piece.rows.begin(), piece.rows.end());
    }
    EXPECT_EQ(joined, all.rows);
  }
  // Rows that do not add up to the glyph are refused.
  uint16_t wrong = static_cast<uint16_t>(all.height + 1);
  // The buffer has room for the extra row, so the refusal must come from the row count and not
  // from lack of space.
  std::vector<uint8_t> big(16 + 28 + wrong * stride);
  uint8_t* p = big.data();
  EXPECT_EQ(ScalerRenderStrips(r, &p, &wrong, 1), 0);
}

TEST_F(Scaler, RequestsWithoutAGlyphAnswerNothing) {
  // The size starts at 1 so that the first case shows a refusal writing 0 to it.
  uint32_t size = 1, work = 1;
  struct Case {
    const char* what;
    GlyphRequest r;
  } cases[] = {
      {"code 0", Request(kArial, 0, 100, 3)},
      {"code the face lacks", Request(kArial, 0x4E00, 100, 3)},
      {"selector without a face", Request(44 + 2, 'A', 100, 3)},
      {"zero key", Request(kArial, 'A', 0, 3)},
      {"downloaded font", [] {
         GlyphRequest r = Request(0, 'A', 100, 3);
         r.fontHeader = &r;
         return r;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScalerSizes(c.r, &size, &work), 0);
    EXPECT_EQ(size, 0u);
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(ScalerRender(c.r, buffer.data(), 48), 0);
  }
  // Too small a buffer is refused, not overrun.
  const GlyphRequest r = Request(kArial, 'A', 100, 3);
  ASSERT_EQ(ScalerSizes(r, &size, &work), 1);
  // The buffer really is a byte short, matching the size passed below.
  std::vector<uint8_t> small(size + 15);
  EXPECT_EQ(ScalerRender(r, small.data(), size - 1), 0);
  // A symbol font's own encoding: 0xF000 + code.
  EXPECT_EQ(ScalerSizes(Request(kSymbol, 0xF061, 100, 3), &size, &work), 1);  // alpha
}

TEST_F(Scaler, EmboldeningWidensTheGlyph) {
  GlyphRequest plain = Request(kArial, 'l', 100, 3), bold = plain;
  // The strength is a fixed-point fraction with 32768 as 1.0, so a half becomes 16384.
  bold.emboldening = static_cast<uint32_t>(0.5 * 32768 + 0.5);
  const Bitmap a = FromRecord(Render(plain)), b = FromRecord(Render(bold));
  EXPECT_GT(b.width, a.width + 2);
}

// Every allocation FreeType makes is refused in turn: each request fails
// cleanly and nothing stays allocated once the engine lets go.
TEST_F(Scaler, OutOfMemoryLeaksNothing) {
  const GlyphRequest requests[] = {Request(kArial, 'A', 100, 3), Request(kUnivers, 'g', 100, 16, true)};
  for (const GlyphRequest& r : requests) {
    bool succeeded = false;
    int refusals = 0;
    // Each round refuses blocks from the k-th on. If a request needs 30 blocks, rounds 1 to 30
    // fail and round 31 meets no refusal, which ends the loop with 30 refusals.
    for (int k = 1; k <= 5000; ++k) {
      // Starting without cached faces makes the request repeat its allocations from the first; a
      // face kept from the last round would hide the early ones.
      ReleaseScalerMemory();
      std::vector<uint8_t> buffer;
      bool refused = false;
      {
        rmtest::HeapFaults faults;
        faults.FailFrom(k);  // the k-th block, retries and all
        uint32_t size = 0, work = 0;
        bool ok = false;
        if (ScalerSizes(r, &size, &work)) {
          buffer.resize(size + 16);
          ok = ScalerRender(r, buffer.data(), size) == 1;
        }
        refused = faults.refused() != 0;
        if (!refused) succeeded = ok;  // the whole request ran before block k
      }
      ReleaseScalerMemory();
      ASSERT_EQ(MemoryBudget, budget_) << "allocation " << k;
      if (!refused) break;
      ++refusals;
    }
    // Stays false if the rounds run out before a request gets through without a refusal.
    EXPECT_TRUE(succeeded);
    EXPECT_GT(refusals, 20) << "FreeType's allocations go through the module allocator";
  }
}

}  // namespace
}  // namespace rm
