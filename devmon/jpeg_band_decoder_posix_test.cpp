// The band decoder against libjpeg on images made by libjpeg's compressor,
// fed whole and in random pieces; its answers to data that end early or
// are damaged, and the frames it must refuse.
//
// Tolerance: the decoder's transform and colour constants differ from
// libjpeg's slow integer path in their rounding only, so every sample lies
// within 3 of libjpeg's (no interpolation on either side) and the mean
// difference stays below 0.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "devmon/jpeg_band_decoder.h"
#include "jpeg_reference.h"

namespace {

using dm::JpegFrameLimits;
using dmtest::JpegMake;
using Bytes = std::vector<uint8_t>;

constexpr int kTolerance = 3;

std::vector<std::string>* g_traceLines = nullptr;
void CaptureTrace(const char* line) {
  if (g_traceLines) g_traceLines->push_back(line);
}

class JpegDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_traceLines = &trace;
    dm::SetJpegTrace(CaptureTrace);
  }
  void TearDown() override {
    dm::SetJpegTrace(nullptr);
    g_traceLines = nullptr;
  }
  bool Traced(const std::string& part) const {
    return std::any_of(trace.begin(), trace.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::vector<std::string> trace;
};

struct Decoded {
  Bytes image;
  std::vector<int32_t> results;   // every result but 6 and 4
  std::vector<int32_t> produced;  // per band
  int32_t final = -1;             // the result that ended the decoding
};

constexpr uint32_t kCapacity = 1 << 22;

int32_t Step(int stream, const uint8_t* data, size_t available, int32_t* consumed, uint8_t* band, int32_t* produced) {
  *consumed = *produced = 0;
  return dm::JpegCurrentStep(stream)(data, static_cast<int32_t>(available), consumed, band, 99999, produced);
}

// Feeds data in the pieces that end at the given offsets (the last piece
// ends at the data's end), as a worker would: every call from the first
// byte not yet consumed, more bytes after a 6, and with the last piece the
// word that the data end there.
Decoded Feed(const Bytes& jpeg, const JpegFrameLimits& limits, std::vector<size_t> ends = {}) {
  ends.push_back(jpeg.size());
  std::sort(ends.begin(), ends.end());
  dm::ResetJpegStream(1, limits);
  Decoded d;
  Bytes band(kCapacity);
  size_t pos = 0, piece = 0;
  for (int calls = 0; calls < 100000; ++calls) {
    int32_t consumed = 0, produced = 0;
    const size_t received = ends[piece];
    dm::SetJpegDataEnd(1, received == jpeg.size());
    const int32_t r = Step(1, jpeg.data() + pos, received - pos, &consumed, band.data(), &produced);
    if (r == dm::kJpegNeedData) {
      EXPECT_EQ(consumed, 0);
      EXPECT_EQ(produced, 0);
      if (piece + 1 == ends.size()) {
        d.final = r;
        return d;
      }
      ++piece;
      continue;
    }
    if (r == dm::kJpegSkipped) {  // the header so far, up to or into a skipped segment
      EXPECT_GT(consumed, 0);
      EXPECT_EQ(produced, 0);
      pos += static_cast<size_t>(consumed);
      continue;
    }
    d.results.push_back(r);
    pos += static_cast<size_t>(consumed);
    if (produced > 0) {
      d.produced.push_back(produced);
      d.image.insert(d.image.end(), band.begin(), band.begin() + produced);
    }
    const bool committed = consumed > 0 || produced > 0 || r == dm::kJpegOk;
    if ((r != dm::kJpegOk && r != dm::kJpegSyntax) || !committed || (r == dm::kJpegSyntax && produced == 0)) {
      d.final = r;
      return d;
    }
  }
  ADD_FAILURE() << "the decoder never finished";
  return d;
}

void ExpectNear(const Bytes& got, const Bytes& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(int(got[i]) - int(want[i]));
    worst = std::max(worst, d);
    sum += d;
  }
  EXPECT_LE(worst, kTolerance) << what;
  EXPECT_LT(sum / static_cast<double>(got.size()), 0.5) << what;
}

struct CorpusCase {
  const char* name;
  JpegMake make;
  uint32_t maxBandLines;
};

// width, height, components, luma sampling H and V, quality, restart rows, restart MCUs
const CorpusCase kCorpus[] = {
    {"grey 100x20", {100, 20, 1, 1, 1, 90, 0, 0}, 8},
    {"grey odd 37x29", {37, 29, 1, 1, 1, 75, 0, 0}, 8},
    {"grey restarts per row", {77, 41, 1, 1, 1, 90, 1, 0}, 8},
    {"4:4:4 64x48", {64, 48, 3, 1, 1, 90, 0, 0}, 8},
    {"4:4:4 odd 33x19 q100", {33, 19, 3, 1, 1, 100, 0, 0}, 8},
    {"4:2:2 odd 99x17", {99, 17, 3, 2, 1, 85, 0, 0}, 8},
    {"4:2:2 restarts per row", {130, 40, 3, 2, 1, 90, 1, 0}, 8},
    {"4:2:0 70x35", {70, 35, 3, 2, 2, 90, 0, 0}, 16},
    {"4:2:0 restarts per row", {48, 50, 3, 2, 2, 60, 1, 0}, 16},
};

TEST_F(JpegDecoderTest, CorpusMatchesLibjpegWithinTolerance) {
  for (const CorpusCase& c : kCorpus) {
    const Bytes jpeg = dmtest::CompressJpeg(c.make, dmtest::TestImage(c.make));
    ASSERT_FALSE(jpeg.empty()) << c.name;
    const Decoded d = Feed(jpeg, {static_cast<uint32_t>(c.make.width * c.make.components), c.maxBandLines});
    EXPECT_EQ(d.final, dm::kJpegLastBand) << c.name;
    const int mcuHeight = 8 * (c.make.components == 3 ? c.make.vSampling : 1);
    const size_t bands = static_cast<size_t>((c.make.height + mcuHeight - 1) / mcuHeight);
    ASSERT_EQ(d.produced.size(), bands) << c.name;
    const int32_t line = c.make.width * c.make.components;
    for (size_t b = 0; b + 1 < bands; ++b) EXPECT_EQ(d.produced[b], line * mcuHeight) << c.name << " band " << b;
    const int lastLines = c.make.height % mcuHeight ? c.make.height % mcuHeight : mcuHeight;
    EXPECT_EQ(d.produced.back(), line * lastLines) << c.name;
    ExpectNear(d.image, dmtest::ReferenceDecode(jpeg), c.name);
  }
}

TEST_F(JpegDecoderTest, GreyBandsOfEightEightAndFour) {
  const JpegMake m{100, 20, 1, 1, 1, 90, 0, 0};
  const Decoded d = Feed(dmtest::CompressJpeg(m, dmtest::TestImage(m)), {100, 8});
  EXPECT_EQ(d.results, (std::vector<int32_t>{0, 0, 0, 7}));  // header, two bands, the last
  EXPECT_EQ(d.produced, (std::vector<int32_t>{800, 800, 400}));
}

TEST_F(JpegDecoderTest, RandomPiecesGiveTheSameBytes) {
  std::mt19937 random(12);
  for (const CorpusCase& c : kCorpus) {
    const Bytes jpeg = dmtest::CompressJpeg(c.make, dmtest::TestImage(c.make, 7));
    const JpegFrameLimits limits{static_cast<uint32_t>(c.make.width * c.make.components), c.maxBandLines};
    const Decoded whole = Feed(jpeg, limits);
    ASSERT_EQ(whole.final, dm::kJpegLastBand) << c.name;
    for (int round = 0; round < 8; ++round) {
      std::vector<size_t> ends;
      const int pieces = 1 + static_cast<int>(random() % 40);
      for (int i = 0; i < pieces; ++i) ends.push_back(random() % jpeg.size());
      if (round == 0 && jpeg.size() < 2000) {  // every byte on its own
        for (size_t i = 1; i < jpeg.size(); ++i) ends.push_back(i);
      }
      // The last band too waits for its whole data (its end marker).
      const Decoded split = Feed(jpeg, limits, ends);
      EXPECT_EQ(split.final, dm::kJpegLastBand) << c.name << " round " << round;
      ASSERT_EQ(split.produced, whole.produced) << c.name << " round " << round;
      EXPECT_TRUE(split.image == whole.image) << c.name << " round " << round;
    }
  }
}

TEST_F(JpegDecoderTest, RetriedBandIsDecodedFromTheBytesHandedAgain) {
  // A band asked for with part of its bytes answers 6; asked again, it must
  // be what the bytes of that call give, whether or not the first call's
  // bytes were the same (a decoder that goes on from where the first call
  // stopped must notice other bytes, and must not have taken the meaning
  // of a 0xFF that was the last byte given).
  const JpegMake m{320, 16, 3, 1, 1, 90, 0, 0};  // 40 MCU columns a band
  const Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m, 5));
  const JpegFrameLimits limits{320 * 3, 8};
  int32_t consumed = 0, produced = 0;
  Bytes band(320 * 3 * 8);
  dm::ResetJpegStream(1, limits);
  ASSERT_EQ(Step(1, jpeg.data(), jpeg.size(), &consumed, band.data(), &produced), dm::kJpegOk);
  const size_t start = static_cast<size_t>(consumed);
  ASSERT_EQ(Step(1, jpeg.data() + start, jpeg.size() - start, &consumed, band.data(), &produced), dm::kJpegOk);
  const size_t length = static_cast<size_t>(consumed);
  const Bytes want(band.begin(), band.begin() + produced);
  ASSERT_EQ(want.size(), band.size());

  // Another image of the same size and tables: the same headers, other
  // band data.
  const Bytes other = dmtest::CompressJpeg(m, dmtest::TestImage(m, 6));
  ASSERT_TRUE(std::equal(jpeg.begin(), jpeg.begin() + static_cast<long>(start), other.begin()));
  ASSERT_NE(Bytes(jpeg.begin() + static_cast<long>(start), jpeg.begin() + static_cast<long>(start + length)),
            Bytes(other.begin() + static_cast<long>(start), other.begin() + static_cast<long>(start + length)));
  // The 0xFF of a stuffed pair inside the band.
  size_t stuffed = start;
  while (stuffed + 1 < start + length && !(jpeg[stuffed] == 0xFF && jpeg[stuffed + 1] == 0x00)) ++stuffed;
  ASSERT_LT(stuffed + 1, start + length);
  struct Case {
    const char* what;
    const Bytes* first;
    size_t cut;  // bytes handed to the first call, from the band's start
    const Bytes* second;
  } cases[] = {
      {"same bytes, cut in the middle", &jpeg, length / 2, &jpeg},
      {"same bytes, cut after the 0xFF of a stuffed pair", &jpeg, stuffed + 1 - start, &jpeg},
      {"same bytes, cut before it", &jpeg, stuffed - start, &jpeg},
      {"same bytes, cut one byte before the band's end", &jpeg, length - 1, &jpeg},
      {"other bytes first", &other, length * 3 / 4, &jpeg},
      {"other bytes second", &jpeg, length / 2, &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the second call's bytes give when asked for at once.
    Bytes expected = want;
    int32_t expectedResult = dm::kJpegOk;
    if (c.second != &jpeg) {
      dm::ResetJpegStream(1, limits);
      ASSERT_EQ(Step(1, c.second->data(), c.second->size(), &consumed, band.data(), &produced), dm::kJpegOk);
      expectedResult = Step(1, c.second->data() + start, c.second->size() - start, &consumed, band.data(), &produced);
      expected.assign(band.begin(), band.begin() + produced);
    }
    dm::ResetJpegStream(1, limits);
    ASSERT_EQ(Step(1, jpeg.data(), jpeg.size(), &consumed, band.data(), &produced), dm::kJpegOk);
    // The first call's bytes in a buffer of their own: the second call's
    // data lie elsewhere.
    const Bytes piece(c.first->begin() + static_cast<long>(start), c.first->begin() + static_cast<long>(start + c.cut));
    EXPECT_EQ(Step(1, piece.data(), piece.size(), &consumed, band.data(), &produced), dm::kJpegNeedData);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(produced, 0);
    std::fill(band.begin(), band.end(), 0);
    EXPECT_EQ(Step(1, c.second->data() + start, c.second->size() - start, &consumed, band.data(), &produced),
              expectedResult);
    EXPECT_EQ(Bytes(band.begin(), band.begin() + produced), expected);
  }

  // Where the 0xFF of a stuffed pair is the last byte given, the reader may
  // still be at an MCU column's end before it takes a bit past the data:
  // every such pair of a larger image's bands, cut there.
  const JpegMake wide{1024, 48, 3, 1, 1, 95, 0, 0};
  const Bytes image = dmtest::CompressJpeg(wide, dmtest::TestImage(wide, 8));
  const JpegFrameLimits wideLimits{1024 * 3, 8};
  // Each band's start, length and lines as whole calls give them.
  std::vector<size_t> starts, lengths;
  std::vector<Bytes> bands;
  dm::ResetJpegStream(1, wideLimits);
  ASSERT_EQ(Step(1, image.data(), image.size(), &consumed, band.data(), &produced), dm::kJpegOk);
  Bytes lines(1024 * 3 * 8);
  for (size_t at = static_cast<size_t>(consumed);;) {
    const int32_t r = Step(1, image.data() + at, image.size() - at, &consumed, lines.data(), &produced);
    if (r != dm::kJpegOk) break;  // the last band (7) takes no 6
    starts.push_back(at);
    lengths.push_back(static_cast<size_t>(consumed));
    bands.emplace_back(lines.begin(), lines.begin() + produced);
    at += static_cast<size_t>(consumed);
  }
  ASSERT_EQ(bands.size(), 5u);
  int pairs = 0;
  for (size_t b = 0; b < bands.size(); ++b) {
    for (size_t i = starts[b]; i + 1 < starts[b] + lengths[b]; ++i) {
      if (image[i] != 0xFF || image[i + 1] != 0x00) continue;
      ++pairs;
      dm::ResetJpegStream(1, wideLimits);
      int32_t c = 0, p = 0;
      ASSERT_EQ(Step(1, image.data(), image.size(), &c, lines.data(), &p), dm::kJpegOk);
      for (size_t k = 0; k < b; ++k)
        ASSERT_EQ(Step(1, image.data() + starts[k], image.size() - starts[k], &c, lines.data(), &p), dm::kJpegOk);
      const uint8_t* from = image.data() + starts[b];
      ASSERT_EQ(Step(1, from, i + 1 - starts[b], &c, lines.data(), &p), dm::kJpegNeedData) << i;
      ASSERT_EQ(Step(1, from, image.size() - starts[b], &c, lines.data(), &p), dm::kJpegOk) << i;
      ASSERT_EQ(static_cast<size_t>(c), lengths[b]) << i;
      ASSERT_EQ(Bytes(lines.begin(), lines.begin() + p), bands[b]) << "band " << b << ", cut after " << i;
    }
  }
  EXPECT_GT(pairs, 20);
}

TEST(JpegColour, LinesFollowTheFixedPointFormulaAtEveryLevel) {
  // Every chroma pair at every place of a line (odd width: the pixels done
  // eight at a time and the ones after them), luma running through its
  // levels, chroma at full and at half width.
  const auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  constexpr int kWidth = 37;
  uint8_t y[kWidth], cb[kWidth], cr[kWidth], out[3 * kWidth];
  for (bool half : {false, true}) {
    int wrong = 0;
    for (int b0 = 0; b0 < 256; ++b0)
      for (int r0 = 0; r0 < 256; ++r0) {
        for (int x = 0; x < kWidth; ++x) {
          y[x] = static_cast<uint8_t>(b0 * 7 + r0 * 13 + x * 29);
          cb[x] = static_cast<uint8_t>(b0 + x * 11);
          cr[x] = static_cast<uint8_t>(r0 + x * 5);
        }
        dm::JpegColourLine(y, cb, cr, kWidth, half, out);
        for (int x = 0; x < kWidth; ++x) {
          const int Y = y[x] << 8, B = cb[half ? x / 2 : x] - 128, R = cr[half ? x / 2 : x] - 128;
          const int want[3] = {clamp((Y + 359 * R + 128) >> 8), clamp((Y - 88 * B - 183 * R + 128) >> 8),
                               clamp((Y + 454 * B + 128) >> 8)};
          for (int c = 0; c < 3; ++c) wrong += out[3 * x + c] != want[c];
        }
      }
    EXPECT_EQ(wrong, 0) << (half ? "half width" : "full width");
  }
}

// Offset of the first marker FF m after the start.
size_t MarkerAt(const Bytes& jpeg, uint8_t marker, size_t from = 2) {
  for (size_t i = from; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  return jpeg.size();
}
size_t SegmentEnd(const Bytes& jpeg, size_t marker) {
  return marker + 2 + (static_cast<size_t>(jpeg[marker + 2]) << 8 | jpeg[marker + 3]);
}

bool InBandStep(int stream) {
  return dm::JpegCurrentStep(stream) == (stream == 1 ? dm::DecodeJpegBand1 : dm::DecodeJpegBand2);
}

TEST_F(JpegDecoderTest, HeaderStepNeedsTheWholeHeaderAndTwoBytesMore) {
  const JpegMake m{64, 16, 3, 1, 1, 90, 0, 0};
  const Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const size_t scanEnd = SegmentEnd(jpeg, MarkerAt(jpeg, 0xDA));
  size_t lastDht = 0;
  for (size_t at = MarkerAt(jpeg, 0xC4); at < scanEnd; at = MarkerAt(jpeg, 0xC4, at + 1)) lastDht = at;
  const size_t afterDht = SegmentEnd(jpeg, lastDht);
  ASSERT_LT(afterDht, scanEnd);
  Bytes band(64 * 3 * 8);
  struct Case {
    size_t available;
    int32_t result;
    int32_t consumed;
  } cases[] = {
      {1, 6, 0},
      {afterDht, 6, 0},
      {scanEnd, 6, 0},      // the scan header is the last thing
      {scanEnd + 1, 6, 0},  // one byte after it is not enough
      {scanEnd + 2, 0, static_cast<int32_t>(scanEnd)},
      {jpeg.size(), 0, static_cast<int32_t>(scanEnd)},
  };
  for (const Case& c : cases) {
    dm::ResetJpegStream(1, {64 * 3, 8});
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(Step(1, jpeg.data(), c.available, &consumed, band.data(), &produced), c.result) << c.available;
    EXPECT_EQ(consumed, c.consumed) << c.available;
    EXPECT_EQ(InBandStep(1), c.result == 0) << c.available;
  }
  EXPECT_TRUE(Traced("njDecodeDHT"));
  EXPECT_TRUE(Traced(" nj.rgb(nj.width * nj.height * nj.ncomp)=(64 x 16 x 3 ),offset="));
}

using dmtest::AfterSoi;
using dmtest::MarkerSegments;

// The decoder handed at most window bytes from the first byte not consumed,
// as a ring of that size would hand them: the image, or an empty one when a
// call asked for more than the window.
Bytes FeedThroughWindow(const Bytes& jpeg, const JpegFrameLimits& limits, size_t window, int32_t* last) {
  dm::ResetJpegStream(1, limits);
  Bytes image, band(kCapacity);
  size_t pos = 0;
  for (int calls = 0; calls < 1000000; ++calls) {
    const size_t handed = std::min(window, jpeg.size() - pos);
    dm::SetJpegDataEnd(1, pos + handed == jpeg.size());
    int32_t consumed = 0, produced = 0;
    *last = Step(1, jpeg.data() + pos, handed, &consumed, band.data(), &produced);
    pos += static_cast<size_t>(consumed);
    image.insert(image.end(), band.begin(), band.begin() + produced);
    if (*last == dm::kJpegLastBand) return image;
    if (*last == dm::kJpegSkipped && consumed > 0) continue;
    if (*last == dm::kJpegOk || (*last == dm::kJpegSyntax && produced > 0)) continue;
    return {};  // 6 with the window full, or a failure
  }
  return {};
}

// Skipped segments (APPn, COM) are taken as their bytes arrive: a header
// with 6 MB of comments after its SOI decodes through a window far smaller
// than the header, to the image the same stream gives without them. (The
// header step alone would need the whole header at once.)
TEST_F(JpegDecoderTest, SkippedSegmentsAreTakenAsTheirBytesArrive) {
  struct Case {
    const char* name;
    JpegMake make;
    std::vector<size_t> comments;
    uint8_t marker;
  } cases[] = {
      {"grey, 6 MB of comments", {100, 20, 1, 1, 1, 90, 0, 0}, std::vector<size_t>(96, 65535), 0xFE},
      {"colour, APP2 segments of every small size", {64, 16, 3, 1, 1, 90, 0, 0}, {2, 3, 4, 5, 17, 4093, 4094, 4095}, 0xE2},
  };
  for (const Case& c : cases) {
    const Bytes plain = dmtest::CompressJpeg(c.make, dmtest::TestImage(c.make, 9));
    const Bytes jpeg = AfterSoi(plain, MarkerSegments(c.marker, c.comments));
    const JpegFrameLimits limits{static_cast<uint32_t>(c.make.width * c.make.components), 8};
    const Decoded want = Feed(plain, limits);
    ASSERT_EQ(want.final, dm::kJpegLastBand);
    for (size_t window : {size_t{4096}, size_t{65536}, size_t{65537}, size_t{1} << 20}) {
      int32_t last = 0;
      const Bytes image = FeedThroughWindow(jpeg, limits, window, &last);
      EXPECT_EQ(last, dm::kJpegLastBand) << c.name << ", window " << window;
      EXPECT_TRUE(image == want.image) << c.name << ", window " << window;
    }
  }
}

// Where the header step commits part of a header: inside a skipped segment
// that runs past the data, and at the start of the segment after a skipped
// one when that segment is not all there; nowhere else.
TEST_F(JpegDecoderTest, APartOfTheHeaderIsTakenOnlyAroundSkippedSegments) {
  const JpegMake m{64, 16, 1, 1, 1, 90, 0, 0};
  const Bytes plain = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  ASSERT_EQ(plain[2], 0xFF);
  ASSERT_EQ(plain[3], 0xE0) << "the image begins with its APP0 segment";
  const Bytes jpeg = AfterSoi(plain, MarkerSegments(0xFE, {1000}));
  const size_t app0 = 2 + 1002, app0End = SegmentEnd(jpeg, app0);
  const size_t scanEnd = SegmentEnd(jpeg, MarkerAt(jpeg, 0xDA, app0End));  // the comment holds 0xFF 0xDA too
  Bytes band(64 * 8);
  struct Piece {
    size_t available;  // from the first byte not consumed
    int32_t result;
    size_t consumed;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
  } cases[] = {
      {"no byte after the SOI", {{2, 6, 0}}},
      {"the comment's length cut", {{5, 6, 0}}},
      {"inside the comment", {{500, 4, 500}, {1, 4, 1}, {10, 4, 10}, {491, 4, 491}, {1, 4, 1}}},
      {"at the comment's end", {{1002 + 2, 4, 1004}}},
      {"one byte of APP0's marker", {{1004 + 1, 4, 1004}}},
      {"APP0 without its last byte", {{app0End - 1, 4, app0End - 1}, {1, 4, 1}}},
      {"after APP0, the next segment cut", {{app0End + 3, 4, app0End}, {3, 6, 0}}},
      {"the rest of the header in one piece", {{app0End, 4, app0End}, {scanEnd + 2 - app0End, 0, scanEnd - app0End}}},
  };
  for (const Case& c : cases) {
    dm::ResetJpegStream(1, {64, 8});
    size_t at = 0;
    for (const Piece& p : c.pieces) {
      int32_t consumed = 0, produced = 0;
      EXPECT_EQ(Step(1, jpeg.data() + at, p.available, &consumed, band.data(), &produced), p.result)
          << c.name << " at " << at;
      EXPECT_EQ(static_cast<size_t>(consumed), p.consumed) << c.name << " at " << at;
      EXPECT_EQ(produced, 0);
      at += static_cast<size_t>(consumed);
    }
  }
  // Data that end where the caller can hand no more at once although more
  // follow (a ring's end): the header goes on segment by segment, and a
  // scan header that the data end with is taken. Without that word the
  // whole header is needed, and two bytes after it.
  {
    size_t lastDht = 0;
    const size_t plainScanEnd = SegmentEnd(plain, MarkerAt(plain, 0xDA));
    for (size_t at = MarkerAt(plain, 0xC4); at < plainScanEnd; at = MarkerAt(plain, 0xC4, at + 1)) lastDht = at;
    const size_t afterDht = SegmentEnd(plain, lastDht);
    for (bool window : {false, true}) {
      dm::ResetJpegStream(1, {64, 8});
      dm::SetJpegWindowEnd(1, window);
      int32_t consumed = 0, produced = 0;
      EXPECT_EQ(Step(1, plain.data(), afterDht + 3, &consumed, band.data(), &produced),
                window ? dm::kJpegSkipped : dm::kJpegNeedData);
      EXPECT_EQ(static_cast<size_t>(consumed), window ? afterDht : 0);
      const size_t from = static_cast<size_t>(consumed);
      EXPECT_EQ(Step(1, plain.data() + from, plainScanEnd - from, &consumed, band.data(), &produced),
                window ? dm::kJpegOk : dm::kJpegNeedData);
      EXPECT_EQ(static_cast<size_t>(consumed), window ? plainScanEnd - from : 0);
    }
    // A segment found wrong right before such an end is not passed over.
    Bytes wrong = plain;
    wrong[lastDht + 4] = 0x20;  // no table class 2
    dm::ResetJpegStream(1, {64, 8});
    dm::SetJpegWindowEnd(1, true);
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(Step(1, wrong.data(), afterDht + 1, &consumed, band.data(), &produced), dm::kJpegSyntax);
    EXPECT_EQ(consumed, 0);
    dm::SetJpegWindowEnd(1, false);
  }
  // A frame header taken before a skipped segment stays the stream's: a
  // later call of the same header that fails frees only what it made, and
  // the reset frees the frame's band rows once (ASan: no double free, no
  // leak).
  const size_t sof = MarkerAt(plain, 0xC0);
  Bytes framed(plain.begin(), plain.begin() + static_cast<long>(SegmentEnd(plain, sof)));
  const Bytes comment = MarkerSegments(0xFE, {3000});
  framed.insert(framed.end(), comment.begin(), comment.end());
  const Bytes rest(plain.begin() + static_cast<long>(SegmentEnd(plain, sof)), plain.end());
  for (uint8_t next : {0xC2, 0xC0}) {  // a progressive frame, a second baseline frame
    dm::ResetJpegStream(1, {64, 8});
    int32_t consumed = 0, produced = 0;
    ASSERT_EQ(Step(1, framed.data(), framed.size() - 10, &consumed, band.data(), &produced), dm::kJpegSkipped);
    Bytes tail(framed.end() - 10, framed.end());
    tail.insert(tail.end(), {0xFF, next, 0, 11, 8, 0, 16, 0, 64, 1, 1, 0x11, 0});
    tail.insert(tail.end(), rest.begin(), rest.end());
    const int32_t r = Step(1, tail.data(), tail.size(), &consumed, band.data(), &produced);
    if (next == 0xC0) {
      EXPECT_EQ(r, dm::kJpegOk) << "the second frame replaces the first";
      continue;
    }
    EXPECT_EQ(r, dm::kJpegUnsupported);
    EXPECT_EQ(Step(1, tail.data(), tail.size(), &consumed, band.data(), &produced), r) << "again";
  }
  dm::ResetJpegStream(1, {64, 8});
}

// Hand-made grey streams 8 pixels wide: one block per band, quantiser 8,
// DC and AC tables of two codes of length 1 each.
struct Tiny {
  int height = 24;
  uint8_t dc[2] = {0x00, 0x00};  // symbols of the DC codes '0' and '1'
  uint8_t ac[2] = {0x00, 0x00};  // and of the AC codes
  int codes = 2;                   // 1: the tables have no code '1'

  Bytes Header() const {
    Bytes b{0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 8);
    const Bytes sof{0xFF, 0xC0, 0, 11, 8, 0, static_cast<uint8_t>(height), 0, 8, 1, 1, 0x11, 0};
    b.insert(b.end(), sof.begin(), sof.end());
    for (int cls = 0; cls < 2; ++cls) {
      Bytes dht{0xFF, 0xC4, 0, static_cast<uint8_t>(19 + codes), static_cast<uint8_t>(cls << 4),
                static_cast<uint8_t>(codes)};
      dht.insert(dht.end(), 15, 0);
      for (int i = 0; i < codes; ++i) dht.push_back(cls ? ac[i] : dc[i]);
      b.insert(b.end(), dht.begin(), dht.end());
    }
    b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    return b;
  }
};

struct Band {
  int32_t result, consumed, produced;
  bool operator==(const Band& o) const { return result == o.result && consumed == o.consumed && produced == o.produced; }
};
std::ostream& operator<<(std::ostream& o, const Band& b) {
  return o << "{" << b.result << ", " << b.consumed << ", " << b.produced << "}";
}

// The header step on the whole stream, then band steps from the first byte
// not consumed until a step commits nothing (or calls run out).
std::vector<Band> Bands(const Bytes& jpeg, int calls, Bytes* image = nullptr) {
  dm::ResetJpegStream(1, {8, 8});
  Bytes band(64);
  int32_t consumed = 0, produced = 0;
  EXPECT_EQ(Step(1, jpeg.data(), jpeg.size(), &consumed, band.data(), &produced), 0);
  size_t at = static_cast<size_t>(consumed);
  std::vector<Band> bands;
  for (int i = 0; i < calls; ++i) {
    const int32_t r = Step(1, jpeg.data() + at, jpeg.size() - at, &consumed, band.data(), &produced);
    bands.push_back({r, consumed, produced});
    if (image) image->insert(image->end(), band.begin(), band.begin() + produced);
    at += static_cast<size_t>(consumed);
    if ((consumed == 0 && produced == 0) || r == dm::kJpegLastBand) break;
  }
  return bands;
}

TEST_F(JpegDecoderTest, BandStepsOnDataThatEndOrAreDamaged) {
  // Every block takes two bits ('0' or '1' twice) with the default tables.
  struct Case {
    const char* what;
    Tiny tiny;
    Bytes data;  // after the scan header
    int calls;
    std::vector<Band> want;
  } cases[] = {
      // The first band's reads: 16 bits for its DC code, 17 for its AC code:
      // three bytes. Bytes left after them let it commit.
      {"band data end exactly at its last read", {}, {0x00, 0x00, 0x00}, 1, {{6, 0, 0}}},
      {"one byte more", {}, {0x00, 0x00, 0x00, 0x00}, 1, {{0, 3, 64}}},
      {"whole image", {}, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9}, 4, {{0, 3, 64}, {0, 0, 64}, {7, 0, 64}}},
      // The last band is decoded from the bytes given: the bits past them
      // are 1-bits, here its DC code '1' (size 1) and the value bit 1.
      {"short last band filled with 1-bits", {8, {0x00, 0x01}}, {0xFF, 0xD9}, 2, {{7, 2, 64}}},
      // A 0xFF followed by 0x47 in the first band: the band is committed
      // with the error, and the next one starts again.
      {"damaged band then a good one", {}, {0xFF, 0x47, 0x00, 0x00, 0x00, 0xFF, 0xD9}, 4,
       {{5, 4, 64}, {0, 0, 64}, {7, 0, 64}}},
      // A code the tables lack ('1' when they hold only '0'): no bits are
      // taken, so the next band meets it again, and the image ends there.
      {"two damaged bands in a row", {24, {0x00, 0x00}, {0x00, 0x00}, 1}, {0x80, 0x00, 0x00, 0x00, 0x00}, 4,
       {{5, 2, 64}, {5, 0, 64}, {5, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes jpeg = c.tiny.Header();
    jpeg.insert(jpeg.end(), c.data.begin(), c.data.end());
    Bytes image;
    EXPECT_EQ(Bands(jpeg, c.calls, &image), c.want);
    if (c.tiny.dc[1] == 0x01) {
      EXPECT_EQ(image, Bytes(64, 129));  // DC 1 x 8: 129 everywhere
    }
  }
}

TEST_F(JpegDecoderTest, ShortLastBandStillArrives) {
  const JpegMake m{40, 16, 1, 1, 1, 90, 0, 0};
  const Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const Decoded whole = Feed(jpeg, {40, 8});
  ASSERT_EQ(whole.final, dm::kJpegLastBand);
  for (size_t cut : {size_t{2}, size_t{5}, size_t{40}}) {
    const Bytes shortened(jpeg.begin(), jpeg.end() - static_cast<long>(cut));
    const Decoded d = Feed(shortened, {40, 8});
    EXPECT_EQ(d.final, dm::kJpegLastBand) << cut;
    ASSERT_EQ(d.produced, (std::vector<int32_t>{320, 320})) << cut;
    EXPECT_TRUE(std::equal(d.image.begin(), d.image.begin() + 320, whole.image.begin())) << cut;
  }
}

TEST_F(JpegDecoderTest, LastBandWaitsForItsWholeData) {
  // The last band (the only one of a one-band image) handed every prefix
  // of its bytes answers 6 and takes nothing; its whole data, up to the end
  // marker, give the band the whole stream gives. Without the end marker it
  // waits until the caller says that the data end there, and then comes out
  // the same (the bits past the data are 1-bits, as after the marker).
  const struct {
    const char* name;
    JpegMake make;
    uint32_t maxBandLines;
  } cases[] = {
      {"grey, three bands", {100, 20, 1, 1, 1, 90, 0, 0}, 8},
      {"grey, one band", {64, 8, 1, 1, 1, 90, 0, 0}, 8},
      {"4:4:4, one band", {48, 6, 3, 1, 1, 95, 0, 0}, 8},
      {"4:2:0, one band of 16", {32, 16, 3, 2, 2, 90, 0, 0}, 16},
      {"grey, restarts per row", {40, 24, 1, 1, 1, 90, 1, 0}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = dmtest::CompressJpeg(c.make, dmtest::TestImage(c.make, 3));
    const JpegFrameLimits limits{static_cast<uint32_t>(c.make.width * c.make.components), c.maxBandLines};
    const Decoded whole = Feed(jpeg, limits);
    ASSERT_EQ(whole.final, dm::kJpegLastBand);
    const Bytes lastBand(whole.image.end() - whole.produced.back(), whole.image.end());
    // The stream up to its last band, band by band from the whole data.
    const auto toLastBand = [&]() {
      dm::ResetJpegStream(1, limits);
      Bytes band(kCapacity);
      size_t at = 0;
      for (size_t steps = 0; steps < whole.produced.size(); ++steps) {
        int32_t consumed = 0, produced = 0;
        EXPECT_EQ(Step(1, jpeg.data() + at, jpeg.size() - at, &consumed, band.data(), &produced), dm::kJpegOk);
        at += static_cast<size_t>(consumed);
      }
      return at;
    };
    const size_t start = toLastBand();
    const size_t end = jpeg.size() - 2;  // the end marker's 0xFF 0xD9
    ASSERT_EQ(jpeg[end], 0xFF);
    Bytes band(kCapacity);
    int32_t consumed = 0, produced = 0;
    for (size_t cut = start; cut < jpeg.size(); ++cut) {
      ASSERT_EQ(Step(1, jpeg.data() + start, cut - start, &consumed, band.data(), &produced), dm::kJpegNeedData)
          << "cut at " << cut - start << " of " << jpeg.size() - start;
      ASSERT_EQ(consumed + produced, 0);
    }
    EXPECT_EQ(Step(1, jpeg.data() + start, jpeg.size() - start, &consumed, band.data(), &produced),
              dm::kJpegLastBand);
    EXPECT_EQ(Bytes(band.begin(), band.begin() + produced), lastBand);

    // Without the end marker.
    toLastBand();
    EXPECT_EQ(Step(1, jpeg.data() + start, end - start, &consumed, band.data(), &produced), dm::kJpegNeedData);
    dm::SetJpegDataEnd(1, true);
    EXPECT_EQ(Step(1, jpeg.data() + start, end - start, &consumed, band.data(), &produced), dm::kJpegLastBand);
    EXPECT_EQ(Bytes(band.begin(), band.begin() + produced), lastBand);
  }
}

TEST_F(JpegDecoderTest, RestartMarkersAreCheckedInTurn) {
  const JpegMake m{32, 80, 1, 1, 1, 90, 1, 0};  // RST0 .. RST7, RST0 after bands 1 to 9
  Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const Decoded good = Feed(jpeg, {32, 8});
  ASSERT_EQ(good.final, dm::kJpegLastBand);
  EXPECT_EQ(good.produced.size(), 10u);
  // The third marker (RST2) out of turn.
  size_t at = MarkerAt(jpeg, 0xD2, MarkerAt(jpeg, 0xDA));
  ASSERT_LT(at, jpeg.size());
  jpeg[at + 1] = 0xD5;
  const Decoded bad = Feed(jpeg, {32, 8});
  EXPECT_EQ(bad.final, dm::kJpegSyntax);
  EXPECT_EQ(bad.produced.size(), 2u);
  EXPECT_TRUE(Traced("ErrorInfo0 at Band2:65493("));
}

TEST_F(JpegDecoderTest, RepeatedWrongRestartNeverCommits) {
  const JpegMake m{32, 24, 1, 1, 1, 90, 1, 0};
  Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const size_t at = MarkerAt(jpeg, 0xD0, MarkerAt(jpeg, 0xDA));
  jpeg[at + 1] = 0xD3;
  dm::ResetJpegStream(2, {32, 8});
  Bytes band(32 * 8);
  int32_t consumed = 0, produced = 0;
  ASSERT_EQ(Step(2, jpeg.data(), jpeg.size(), &consumed, band.data(), &produced), 0);
  const size_t start = static_cast<size_t>(consumed);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Step(2, jpeg.data() + start, jpeg.size() - start, &consumed, band.data(), &produced), dm::kJpegSyntax);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(dm::JpegSavedState(2).bandsDone, 0);
  }
  EXPECT_TRUE(Traced("ErrorInfo1 at Band0:"));
}

TEST_F(JpegDecoderTest, StreamsShareTheWorkingStateButNotTheirOwn) {
  // Two pages of other sizes decoded band by band in turn.
  const JpegMake a{64, 40, 3, 2, 1, 90, 0, 0}, b{48, 24, 1, 1, 1, 80, 1, 0};
  const Bytes ja = dmtest::CompressJpeg(a, dmtest::TestImage(a, 1)), jb = dmtest::CompressJpeg(b, dmtest::TestImage(b, 2));
  const Decoded wa = Feed(ja, {64 * 3, 8}), wb = Feed(jb, {48, 8});
  dm::ResetJpegStream(1, {64 * 3, 8});
  dm::ResetJpegStream(2, {48, 8});
  const Bytes* data[2] = {&ja, &jb};
  Bytes band[2] = {Bytes(64 * 3 * 8), Bytes(48 * 8)}, image[2];
  size_t at[2] = {0, 0};
  int32_t last[2] = {0, 0};
  for (int i = 0; i < 40; ++i)
    for (int s = 0; s < 2; ++s) {
      if (last[s] == dm::kJpegLastBand) continue;
      int32_t consumed = 0, produced = 0;
      last[s] = Step(s + 1, data[s]->data() + at[s], data[s]->size() - at[s], &consumed, band[s].data(), &produced);
      at[s] += static_cast<size_t>(consumed);
      image[s].insert(image[s].end(), band[s].begin(), band[s].begin() + produced);
    }
  EXPECT_EQ(last[0], dm::kJpegLastBand);
  EXPECT_EQ(last[1], dm::kJpegLastBand);
  EXPECT_TRUE(image[0] == wa.image);
  EXPECT_TRUE(image[1] == wb.image);
}

// Frames the decoder must refuse, made by changing bytes of good ones.
TEST_F(JpegDecoderTest, RefusedFrames) {
  const JpegMake colour{48, 16, 3, 2, 1, 90, 0, 0};
  const Bytes good = dmtest::CompressJpeg(colour, dmtest::TestImage(colour));
  const size_t sof = MarkerAt(good, 0xC0), dqt = MarkerAt(good, 0xDB), sos = MarkerAt(good, 0xDA);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    JpegFrameLimits limits;
    int32_t result;
    const char* traced;
  };
  const JpegFrameLimits fits{48 * 3, 8};
  const Case cases[] = {
      {"no start of image", [](Bytes& j) { j[1] = 0xD9; }, fits, 1, nullptr},
      {"16-bit quantisation table", [&](Bytes& j) { j[dqt + 4] = 0x10; }, fits, 5, nullptr},
      {"precision 12", [&](Bytes& j) { j[sof + 4] = 12; }, fits, 2, nullptr},
      {"progressive", [&](Bytes& j) { j[sof + 1] = 0xC2; }, fits, 2, "Progressive JPEG - not supported"},
      {"extended sequential", [&](Bytes& j) { j[sof + 1] = 0xC1; }, fits, 2, nullptr},
      {"zero width", [&](Bytes& j) { j[sof + 7] = j[sof + 8] = 0; }, {0, 8}, 2, nullptr},
      {"zero height", [&](Bytes& j) { j[sof + 5] = j[sof + 6] = 0; }, fits, 2, nullptr},
      {"two components", [&](Bytes& j) { j[sof + 9] = 2; }, fits, 2, nullptr},
      {"sampling factor 4 against 1", [&](Bytes& j) { j[sof + 11] = 0x41; }, {0, 8}, 2, nullptr},
      {"sampling factor 3", [&](Bytes& j) { j[sof + 11] = 0x31; }, {0, 8}, 2, nullptr},
      {"sampling factor 0", [&](Bytes& j) { j[sof + 11] = 0x01; }, fits, 5, nullptr},
      {"quantisation table 4", [&](Bytes& j) { j[sof + 12] = 4; }, fits, 5, nullptr},
      {"MCU height 16 in bands of 8", [&](Bytes& j) { j[sof + 11] = 0x22; }, fits, 2, nullptr},
      {"line other than expected", [](Bytes&) {}, {48, 8}, 2, nullptr},
      {"band larger than the band buffer", [](Bytes&) {}, {0, 8, 48 * 3 * 8 - 1}, 2, nullptr},
      {"Huffman table id 2", [&](Bytes& j) { j[MarkerAt(j, 0xC4) + 4] = 0x02; }, fits, 2, nullptr},
      {"unknown marker", [&](Bytes& j) { j[dqt + 1] = 0xCC; }, fits, 2, nullptr},
      {"scan before frame", [&](Bytes& j) { j[sof + 1] = 0xFE; }, fits, 5, nullptr},
      {"scan of other components", [&](Bytes& j) { j[sos + 4] = 1; }, fits, 2, nullptr},
      {"spectral selection", [&](Bytes& j) { j[sos + 5 + 2 * 3 + 1] = 5; }, fits, 2, nullptr},
  };
  for (const Case& c : cases) {
    Bytes jpeg = good;
    c.change(jpeg);
    trace.clear();
    dm::ResetJpegStream(1, c.limits);
    Bytes band(48 * 3 * 16);
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(Step(1, jpeg.data(), jpeg.size(), &consumed, band.data(), &produced), c.result) << c.name;
    EXPECT_EQ(consumed, 0) << c.name;
    EXPECT_FALSE(InBandStep(1)) << c.name;
    if (c.traced) {
      EXPECT_TRUE(Traced(c.traced)) << c.name;
    }
  }
}

TEST_F(JpegDecoderTest, WorkIsBoundByTheBytesReceived) {
  // Short streams that declare a huge frame: a band that is not the last
  // waits for its bytes once its next code lies past them; a stream whose
  // bands keep meeting bad codes ends after two of them.
  const JpegMake m{64, 24, 1, 1, 1, 90, 0, 0};
  Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const size_t sof = MarkerAt(jpeg, 0xC0);
  jpeg[sof + 5] = 0xFA;  // 64015 lines
  jpeg[sof + 6] = 0x0F;
  jpeg[sof + 7] = 0xFE;  // 65043 columns
  jpeg[sof + 8] = 0x13;
  const size_t data = SegmentEnd(jpeg, MarkerAt(jpeg, 0xDA));
  jpeg.resize(std::min(jpeg.size(), data + 200));
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "short");
    Bytes stream = jpeg;
    // Bytes enough, but 1-bits (0xFF 0x00 pairs) where no code begins.
    if (damaged)
      for (int i = 0; i < 50000; ++i) stream.insert(stream.end(), {0xFF, 0x00});
    dm::ResetJpegStream(1, {0, 8, 65043u * 8});
    std::vector<uint8_t> band(65043u * 8);
    int32_t consumed = 0, produced = 0;
    ASSERT_EQ(Step(1, stream.data(), stream.size(), &consumed, band.data(), &produced), dm::kJpegOk);
    size_t at = size_t(consumed);
    int steps = 0;
    int32_t r = dm::kJpegOk;
    for (; steps < 10; ++steps) {
      r = Step(1, stream.data() + at, stream.size() - at, &consumed, band.data(), &produced);
      at += size_t(consumed);
      if (consumed == 0 && produced == 0) break;
    }
    EXPECT_EQ(r, damaged ? dm::kJpegSyntax : dm::kJpegNeedData);
    EXPECT_LE(steps, 2);
  }
}

}  // namespace
