// The JPEG decoder: rows equal the reference decoder's for streams the
// reference encoder makes (sizes, samplings, restarts, table kinds), and
// every stream the decoder refuses gets its error.
#include "jpeg/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "graphics/color_state.h"
#include "jpeg/jpeg_lifecycle.h"
#include "jpeg_reference.h"

namespace rm {
namespace {

using rmtest::JpegOptions;
using rmtest::MemoryInput;

class JpegTest : public ::testing::Test {
 protected:
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    CurrentJob().colorState.colorSpace = kGraySpace;
    JpegResetTables();
  }
  // Decodes a whole stream; the rows, or empty with the error state set.
  static std::vector<uint8_t> Decode(const std::vector<uint8_t>& jpeg, int width, int height) {
    MemoryInput in(jpeg);
    JpegDecoder d;
    JpegOutput out{};
    std::vector<uint8_t> rows;
    if (JpegDecoderOpen(1, static_cast<uint32_t>(jpeg.size()), static_cast<uint16_t>(width),
                        static_cast<uint16_t>(height), &d, &out, 1) &&
        JpegDecodeAll(&d))
      rows.assign(out.rows, out.rows + static_cast<size_t>(width) * height);
    JpegDecoderClose(1, &d);
    return rows;
  }
};

// --- hand-made streams ---

struct Stream {
  std::vector<uint8_t> b{0xFF, 0xD8};
  Stream& Segment(uint8_t marker, const std::vector<uint8_t>& body) {
    const size_t n = body.size() + 2;
    b.insert(b.end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    b.insert(b.end(), body.begin(), body.end());
    return *this;
  }
  Stream& Raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
};

std::vector<uint8_t> Ones() {
  std::vector<uint8_t> q{0x00};
  q.insert(q.end(), 64, 1);
  return q;
}
// A DHT body of one table holding one code of length 1 for `symbol`.
std::vector<uint8_t> OneCode(uint8_t tableByte, uint8_t symbol) {
  std::vector<uint8_t> t{tableByte, 1};
  t.insert(t.end(), 15, 0);
  t.push_back(symbol);
  return t;
}
const std::vector<uint8_t> kSof8x8{8, 0, 8, 0, 8, 1, 1, 0x11, 0};
const std::vector<uint8_t> kSos{1, 1, 0x00, 0, 63, 0};

// 8 x 8 gray with DC symbol `dc` and AC symbol `ac`, scan bits `data`.
std::vector<uint8_t> TinyJpeg(uint8_t dc, uint8_t ac, const std::vector<uint8_t>& data) {
  Stream s;
  s.Segment(0xDB, Ones()).Segment(0xC0, kSof8x8).Segment(0xC4, OneCode(0x00, dc)).Segment(0xC4, OneCode(0x10, ac));
  s.Segment(0xDA, kSos).Raw(data).Raw({0xFF, 0xD9});
  return s.b;
}

TEST_F(JpegTest, HandMadeBlockDecodes) {
  // DC size 0, then an end of block: all samples 128.
  const auto rows = Decode(TinyJpeg(0x00, 0x00, {0x3F}), 8, 8);
  ASSERT_EQ(rows.size(), 64u) << XlErrorName(CurrentJob().error.code);
  for (uint8_t v : rows) EXPECT_EQ(v, 128);
}

struct Refusal {
  const char* what;
  std::vector<uint8_t> stream;
  int width, height;
  uint16_t code;
  uint8_t subsystem, detail;
};

std::vector<Refusal> Refusals() {
  std::vector<Refusal> r;
  auto with = [](std::vector<uint8_t> s, size_t at, uint8_t v) {
    s[at] = v;
    return s;
  };
  const auto good = TinyJpeg(0x00, 0x00, {0x3F});
  // Offsets in `good`: SOI 0, DQT 2 (69 bytes), SOF 71: its sampling byte at 71 + 4 + 7.
  const size_t sofSampling = 2 + 69 + 4 + 7;
  r.push_back({"no SOI", with(good, 1, 0xD9), 8, 8, MissingData, JPEG, 0});
  r.push_back({"width one off", good, 7, 8, MissingData, JPEG, 0});
  r.push_back({"sampling factor 0", with(good, sofSampling, 0x01), 8, 8, InternalError, JPEG, 200});
  r.push_back({"sampling factor 5", with(good, sofSampling, 0x51), 8, 8, InternalError, JPEG, 200});
  {
    auto s = good;
    s.insert(s.end() - 2, {0, 0});  // padding inside the block after the scan
    s.erase(s.end() - 4, s.end() - 2);
    s.insert(s.end(), {0, 0});
    r.push_back({"padding after EOI", s, 8, 8, MissingData, JPEG, 0});
  }
  {
    Stream s;
    s.Raw({0xFF, 0xDB, 0x00, 0x01});
    r.push_back({"segment length below 2", s.b, 8, 8, InternalError, JPEG, 26});
  }
  {
    Stream s;
    s.Segment(0xDB, Ones()).Segment(0xC0, {8, 0, 8, 0, 8, 2, 1, 0x11, 0, 2, 0x11, 0});
    r.push_back({"two components", s.b, 8, 8, InternalError, JPEG, 200});
  }
  {
    Stream s;
    s.Segment(0xDB, Ones()).Segment(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11});  // count before the slots
    r.push_back({"component slots missing", s.b, 8, 8, InternalError, JPEG, 26});
  }
  for (uint8_t marker : {0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF}) {
    Stream s;
    s.Segment(0xDB, Ones()).Segment(marker, kSof8x8);
    r.push_back({"progressive, lossless, hierarchical or arithmetic frame", s.b, 8, 8, UnsupportedCompressedFormat,
                 JPEG, 0});
  }
  {
    Stream s;
    std::vector<uint8_t> t{0x00, 3};  // three codes of length 1
    t.insert(t.end(), 15, 0);
    t.insert(t.end(), {0, 1, 2});
    s.Segment(0xDB, Ones()).Segment(0xC0, kSof8x8).Segment(0xC4, t);
    r.push_back({"over-full code lengths", s.b, 8, 8, InternalError, JPEG, 200});
  }
  {
    Stream s;
    std::vector<uint8_t> t{0x00};
    t.insert(t.end(), 16, 0);
    t[16] = 255;
    t[15] = 2;  // 257 symbols
    t.insert(t.end(), 257, 0);
    s.Segment(0xDB, Ones()).Segment(0xC0, kSof8x8).Segment(0xC4, t);
    r.push_back({"more than 256 symbols", s.b, 8, 8, InternalError, JPEG, 200});
  }
  {
    Stream s;  // the AC table is never defined in this session
    s.Segment(0xDB, Ones()).Segment(0xC0, kSof8x8).Segment(0xC4, OneCode(0x00, 0)).Segment(0xDA, kSos);
    s.Raw({0x3F, 0xFF, 0xD9});
    r.push_back({"table used before it is defined", s.b, 8, 8, InternalError, JPEG, 26});
  }
  {
    Stream s;
    s.Segment(0xDB, Ones()).Segment(0xC4, OneCode(0x00, 0)).Segment(0xC4, OneCode(0x10, 0)).Segment(0xDA, kSos);
    r.push_back({"scan without a frame", s.b, 8, 8, InternalError, JPEG, 26});
  }
  // Scan data: DC '0' then AC (run 15, size 1) '0' + value bit, four times:
  // the fourth passes coefficient 63.
  r.push_back({"zigzag past coefficient 63", TinyJpeg(0x00, 0xF1, {0x2A, 0xBF}), 8, 8, InternalError, JPEG, 200});
  r.push_back({"DC size 12", TinyJpeg(12, 0x00, {0x00, 0x0F}), 8, 8, InternalError, JPEG, 200});
  r.push_back({"AC size 11", TinyJpeg(0x00, 0x0B, {0x00, 0x0F}), 8, 8, InternalError, JPEG, 200});
  r.push_back({"no EOI", [] {
                 auto s = TinyJpeg(0x00, 0x00, {0x3F});
                 s[s.size() - 1] = 0xD0;
                 return s;
               }(),
               8, 8, InternalError, JPEG, 26});
  {
    // A code the table lacks: the only DC code is '0', the data starts '1'.
    r.push_back({"bad Huffman code", TinyJpeg(0x00, 0x00, {0xFF, 0x00}), 8, 8, InternalError, JPEG, 200});
  }
  return r;
}

TEST_F(JpegTest, RefusedStreams) {
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    JpegResetTables();
    EXPECT_TRUE(Decode(c.stream, c.width, c.height).empty());
    EXPECT_EQ(CurrentJob().error.code, c.code) << XlErrorName(CurrentJob().error.code);
    EXPECT_EQ(CurrentJob().error.subsystem, c.subsystem);
    if (c.detail) {
      EXPECT_EQ(CurrentJob().error.detailCode, c.detail);
    }
  }
}

TEST_F(JpegTest, TablesOutliveTheBlockWithinTheSession) {
  Decode(TinyJpeg(0x00, 0x00, {0x3F}), 8, 8);
  // The second block defines no AC table: the first block's serves.
  Stream s;
  s.Segment(0xDB, Ones()).Segment(0xC0, kSof8x8).Segment(0xC4, OneCode(0x00, 0)).Segment(0xDA, kSos);
  s.Raw({0x3F, 0xFF, 0xD9});
  EXPECT_EQ(Decode(s.b, 8, 8).size(), 64u) << XlErrorName(CurrentJob().error.code);
  JpegResetTables();  // a new session
  EXPECT_TRUE(Decode(s.b, 8, 8).empty());
}

TEST_F(JpegTest, QuantiserScalesCoefficients) {
  // DC size 2 value 3 ('11') with quantiser 50 against 1: the DC sample
  // level moves by (150 - 3) / 8 after the transform.
  auto dqt = [](uint8_t q) {
    std::vector<uint8_t> v{0x00};
    v.insert(v.end(), 64, q);
    return v;
  };
  std::vector<uint8_t> rows[2];
  for (int i = 0; i < 2; ++i) {
    Stream s;
    s.Segment(0xDB, dqt(i ? 50 : 1)).Segment(0xC0, kSof8x8).Segment(0xC4, OneCode(0x00, 2)).Segment(0xC4, OneCode(0x10, 0));
    s.Segment(0xDA, kSos).Raw({0x6F, 0xFF, 0xD9});  // DC code, the value 3, end of block, ones
    rows[i] = Decode(s.b, 8, 8);
    ASSERT_EQ(rows[i].size(), 64u);
  }
  EXPECT_EQ(rows[0][0], 128);           // 3 / 8 rounds to 0
  EXPECT_EQ(rows[1][0], 128 + 19);      // 150 / 8 = 18.75
}

// Two DC codes of length 1 ('0': size 0, '1': size 3) and one AC code
// ('0': end of block).
void LevelTables(Stream& s) {
  std::vector<uint8_t> dc{0x00, 2};
  dc.insert(dc.end(), 15, 0);
  dc.insert(dc.end(), {0, 3});
  std::vector<uint8_t> q{0x00};
  q.insert(q.end(), 64, 16);
  s.Segment(0xDB, q).Segment(0xC4, dc).Segment(0xC4, OneCode(0x10, 0));
}

// Heap blocks that arrive filled with one byte value.
uint8_t g_heapFill;
void* FilledAlloc(size_t n) {
  void* p = std::malloc(n);
  if (p) std::memset(p, g_heapFill, n);
  return p;
}

TEST_F(JpegTest, SamplingThatDoesNotDivideTheLargestTakesTheSampleUnderEachPixel) {
  // One MCU: the first component's two blocks have DC levels 136 and 144
  // (diff +4 then +4 at quantiser 16), the others decode to flat blocks.
  // The first component covers 2/3 of the MCU across (or down): each
  // output pixel takes the sample it falls on, never a byte no block wrote.
  struct Case {
    const char* what;
    int width, height;
    uint8_t first, second;  // sampling bytes of components 1 and 2
    int chromaBlocks;
  } cases[] = {
      {"Y 2x1, Cb 3x1", 24, 8, 0x21, 0x31, 3},
      {"Y 1x2, Cb 1x3", 8, 24, 0x12, 0x13, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    LevelTables(s);
    s.Segment(0xC0, {8, 0, static_cast<uint8_t>(c.height), 0, static_cast<uint8_t>(c.width), 3, 1, c.first, 0, 2,
                     c.second, 0, 3, 0x11, 0});
    s.Segment(0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
    // Y: '1' '100' '0' twice; chroma: '0' '0' per block; then 1-bits.
    std::string bits = "11000110000";
    bits += std::string(2 * (c.chromaBlocks + 1), '0');
    while (bits.size() % 8) bits += '1';
    for (size_t i = 0; i < bits.size(); i += 8) s.b.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    s.Raw({0xFF, 0xD9});
    CurrentJob().colorState.colorSpace = kRgbSpace;
    std::vector<uint8_t> rows[2];
    for (int fill = 0; fill < 2; ++fill) {
      g_heapFill = fill ? 0xFF : 0x00;
      g_heap.alloc = FilledAlloc;
      JpegResetTables();
      rows[fill] = Decode(s.b, c.width, c.height);
      ResetHeapOps();
      ASSERT_EQ(rows[fill].size(), static_cast<size_t>(c.width * c.height)) << XlErrorName(CurrentJob().error.code);
    }
    EXPECT_TRUE(rows[0] == rows[1]);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int along = c.width > 8 ? x : y;  // the subsampled direction
        EXPECT_EQ(rows[0][static_cast<size_t>(y * c.width + x)], along < 12 ? 136 : 144) << x << "," << y;
      }
  }
}

// The MCU's blocks come in the order the scan lists the components, which
// need not be the frame's: here Cb, Y, Cr. Y's block has the DC level 136,
// the chroma blocks are flat (decoded in the frame's order, Cb's bits would
// be taken for Y's and the page would get 128).
TEST_F(JpegTest, BlocksComeInTheScansComponentOrder) {
  Stream s;
  LevelTables(s);
  s.Segment(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
  s.Segment(0xDA, {3, 2, 0x00, 1, 0x00, 3, 0x00, 0, 63, 0});
  std::string bits = "00" "11000" "00";  // Cb: DC 0, end; Y: DC +4, end; Cr: DC 0, end
  while (bits.size() % 8) bits += '1';
  for (size_t i = 0; i < bits.size(); i += 8) s.b.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  s.Raw({0xFF, 0xD9});
  CurrentJob().colorState.colorSpace = kRgbSpace;
  JpegResetTables();
  const auto rows = Decode(s.b, 8, 8);
  ASSERT_EQ(rows.size(), 64u) << XlErrorName(CurrentJob().error.code);
  for (uint8_t v : rows) EXPECT_EQ(v, 136);
}

TEST_F(JpegTest, DataEndingBeforeTheFrameStopsThere) {
  // One byte of data (four blocks of zero bits) under frames far larger:
  // the zeros past the data are never decoded as the rest of the frame.
  struct Case {
    const char* what;
    uint16_t width, height;
    bool withEoi;
  } cases[] = {
      {"4096 x 4096 with EOI", 4096, 4096, true},
      {"8 x 16383 without EOI", 8, 16383, false},
      {"16383 x 8 with EOI", 16383, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    JpegResetTables();
    Stream s;
    s.Segment(0xDB, Ones())
        .Segment(0xC0, {8, static_cast<uint8_t>(c.height >> 8), static_cast<uint8_t>(c.height),
                        static_cast<uint8_t>(c.width >> 8), static_cast<uint8_t>(c.width), 1, 1, 0x11, 0})
        .Segment(0xC4, OneCode(0x00, 0))
        .Segment(0xC4, OneCode(0x10, 0))
        .Segment(0xDA, kSos)
        .Raw({0x00});
    if (c.withEoi) s.Raw({0xFF, 0xD9});
    MemoryInput in(s.b);
    JpegDecoder d;
    JpegOutput out{};
    ASSERT_TRUE(JpegDecoderOpen(0, static_cast<uint32_t>(s.b.size()), c.width, c.height, &d, &out, 1));
    int rowCalls = 0;
    while (!d.ended && JpegDecodeRows(0, &d)) ++rowCalls;
    JpegDecoderClose(1, &d);
    EXPECT_EQ(CurrentJob().error.code, MissingData) << XlErrorName(CurrentJob().error.code);
    EXPECT_EQ(CurrentJob().error.subsystem, JPEG);
    EXPECT_LE(rowCalls, 4);
  }
}

#if defined(VX_HAVE_LIBJPEG)
struct Case {
  int width, height;
  JpegOptions options;
};

TEST_F(JpegTest, RowsEqualTheReferenceDecoder) {
  std::vector<Case> cases;
  for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {8, 8}, {17, 17}, {33, 9}, {1001, 37}, {5000, 24}})
    for (int comps : {1, 3}) cases.push_back({w, h, {comps}});
  for (auto [hh, vv] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 1}, {1, 4}, {4, 2}, {3, 1}})
    cases.push_back({61, 45, {3, hh, vv}});
  for (int restart : {1, 3, 50}) {
    cases.push_back({70, 41, {1, 1, 1, restart}});
    cases.push_back({70, 41, {3, 2, 2, restart}});
  }
  cases.push_back({200, 100, {1, 1, 1, 0, 95, true}});
  cases.push_back({200, 100, {3, 2, 1, 5, 30, true}});
  cases.push_back({300, 200, {1, 1, 1, 0, 100}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " comps " << c.options.components << " "
                                    << c.options.h << "x" << c.options.v << " restart " << c.options.restartMcus);
    ClearXlError();
    CurrentJob().colorState.colorSpace = c.options.components == 1 ? kGraySpace : kRgbSpace;
    const auto picture = rmtest::TestPicture(c.width, c.height, c.options.components, 7);
    const auto jpeg = rmtest::ReferenceEncode(picture, c.width, c.height, c.options);
    ASSERT_FALSE(jpeg.empty());
    const auto want = rmtest::ReferenceDecodeGray(jpeg);
    const auto got = Decode(jpeg, c.width, c.height);
    ASSERT_EQ(got.size(), want.size()) << XlErrorName(CurrentJob().error.code) << " detail " << int(CurrentJob().error.detailCode);
    EXPECT_TRUE(got == want);
  }
}

TEST_F(JpegTest, ReferenceProgressiveAndArithmeticStreamsAreRefused) {
  const auto picture = rmtest::TestPicture(16, 16, 1, 3);
  for (bool progressive : {true, false}) {
    JpegOptions o;
    o.progressive = progressive;
    o.arithmetic = !progressive;
    const auto jpeg = rmtest::ReferenceEncode(picture, 16, 16, o);
    ASSERT_FALSE(jpeg.empty());
    ClearXlError();
    EXPECT_TRUE(Decode(jpeg, 16, 16).empty());
    EXPECT_EQ(CurrentJob().error.code, UnsupportedCompressedFormat);
  }
}
#endif

}  // namespace
}  // namespace rm
