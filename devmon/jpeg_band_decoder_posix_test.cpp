// The band decoder against libjpeg on images made by libjpeg's compressor,
// fed whole and in random pieces, and the frames it must refuse.
//
// Tolerance: the decoder's transform and colour constants differ from
// libjpeg's slow integer path in their rounding only, so every sample lies
// within 3 of libjpeg's (no interpolation on either side) and the mean
// difference stays below 0.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "devmon/jpeg_band_decoder.h"
#include "jpeg_reference.h"

namespace {

using dm::JpegBandDecoder;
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
  std::vector<int32_t> results;   // every result but 6
  std::vector<int32_t> produced;  // per band
  int32_t final = -1;             // the result that ended the decoding
};

constexpr uint32_t kCapacity = 1 << 22;

// Feeds data in the pieces that end at the given offsets (the last piece
// ends at the data's end), as a worker would: every call from the first
// byte not yet consumed, more bytes after a 6.
Decoded Feed(const Bytes& jpeg, const JpegFrameLimits& limits, std::vector<size_t> ends = {}) {
  ends.push_back(jpeg.size());
  std::sort(ends.begin(), ends.end());
  JpegBandDecoder decoder(1);
  EXPECT_TRUE(decoder.Reset(limits));
  Decoded d;
  Bytes band(kCapacity);
  size_t pos = 0, piece = 0;
  for (int calls = 0; calls < 100000; ++calls) {
    int32_t consumed = 0, produced = 0;
    const size_t received = ends[piece];
    const int32_t r = decoder.Decode(jpeg.data() + pos, static_cast<int32_t>(received - pos), &consumed, band.data(),
                                     kCapacity, 99999, &produced);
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
    d.results.push_back(r);
    pos += static_cast<size_t>(consumed);
    if (produced > 0) {
      d.produced.push_back(produced);
      d.image.insert(d.image.end(), band.begin(), band.begin() + produced);
    }
    const bool committed = consumed > 0 || produced > 0 || r == dm::kJpegOk;
    if ((r != dm::kJpegOk && r != dm::kJpegSyntax) || !committed) {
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
      const Decoded split = Feed(jpeg, limits, ends);
      EXPECT_EQ(split.final, dm::kJpegLastBand) << c.name << " round " << round;
      EXPECT_TRUE(split.image == whole.image) << c.name << " round " << round;
    }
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
    JpegBandDecoder decoder(1);
    ASSERT_TRUE(decoder.Reset({64 * 3, 8}));
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(decoder.Decode(jpeg.data(), static_cast<int32_t>(c.available), &consumed, band.data(),
                             static_cast<uint32_t>(band.size()), 99999, &produced),
              c.result)
        << c.available;
    EXPECT_EQ(consumed, c.consumed) << c.available;
    EXPECT_EQ(decoder.InBandStep(), c.result == 0) << c.available;
  }
  EXPECT_TRUE(Traced("njDecodeDHT"));
  EXPECT_TRUE(Traced(" nj.rgb(nj.width * nj.height * nj.ncomp)=(64 x 16 x 3 ),offset="));
}

TEST_F(JpegDecoderTest, LastBandWaitsForTheEndMarker) {
  const JpegMake m{40, 16, 1, 1, 1, 90, 0, 0};
  const Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  for (size_t cut : {size_t{1}, size_t{2}, size_t{5}}) {
    const Bytes shortened(jpeg.begin(), jpeg.end() - static_cast<long>(cut));
    const Decoded d = Feed(shortened, {40, 8});
    EXPECT_EQ(d.final, dm::kJpegNeedData) << cut;
    EXPECT_EQ(d.produced.size(), 1u) << "only the first band stands, cut " << cut;
  }
  Bytes trailing = jpeg;
  trailing.insert(trailing.end() - 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});  // bytes that are no end marker after the last band
  EXPECT_EQ(Feed(trailing, {40, 8}).final, dm::kJpegSyntax);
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
  JpegBandDecoder decoder(2);
  ASSERT_TRUE(decoder.Reset({32, 8}));
  Bytes band(32 * 8);
  int32_t consumed = 0, produced = 0;
  ASSERT_EQ(decoder.Decode(jpeg.data(), int32_t(jpeg.size()), &consumed, band.data(), 256, 99999, &produced), 0);
  const size_t start = static_cast<size_t>(consumed);
  for (int i = 0; i < 3; ++i) {
    consumed = produced = 0;
    EXPECT_EQ(decoder.Decode(jpeg.data() + start, int32_t(jpeg.size() - start), &consumed, band.data(), 256, 99999,
                             &produced),
              dm::kJpegSyntax);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(decoder.bandsDone(), 0);
  }
  EXPECT_TRUE(Traced("ErrorInfo1 at Band0:"));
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
      {"sampling factor 4", [&](Bytes& j) { j[sof + 11] = 0x41; }, {0, 8}, 2, nullptr},
      {"sampling factor 3", [&](Bytes& j) { j[sof + 11] = 0x31; }, {0, 8}, 2, nullptr},
      {"sampling factor 0", [&](Bytes& j) { j[sof + 11] = 0x01; }, fits, 5, nullptr},
      {"MCU height 16 in bands of 8", [&](Bytes& j) { j[sof + 11] = 0x22; }, fits, 2, nullptr},
      {"line other than expected", [](Bytes&) {}, {48, 8}, 2, nullptr},
      {"scan before frame", [&](Bytes& j) { j[sof + 1] = 0xFE; }, fits, 5, nullptr},
      {"scan of other components", [&](Bytes& j) { j[sos + 4] = 1; }, fits, 2, nullptr},
      {"spectral selection", [&](Bytes& j) { j[sos + 5 + 2 * 3 + 1] = 5; }, fits, 2, nullptr},
  };
  for (const Case& c : cases) {
    Bytes jpeg = good;
    c.change(jpeg);
    trace.clear();
    JpegBandDecoder decoder(1);
    ASSERT_TRUE(decoder.Reset(c.limits));
    Bytes band(48 * 3 * 16);
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(decoder.Decode(jpeg.data(), int32_t(jpeg.size()), &consumed, band.data(), uint32_t(band.size()), 99999,
                             &produced),
              c.result)
        << c.name;
    EXPECT_EQ(consumed, 0) << c.name;
    EXPECT_FALSE(decoder.InBandStep()) << c.name;
    if (c.traced) {
      EXPECT_TRUE(Traced(c.traced)) << c.name;
    }
  }
}

TEST_F(JpegDecoderTest, BandBufferSmallerThanABandIsRefused) {
  const JpegMake m{64, 16, 3, 1, 1, 90, 0, 0};
  const Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  JpegBandDecoder decoder(1);
  ASSERT_TRUE(decoder.Reset({0, 8}));
  Bytes band(64 * 3 * 8);
  int32_t consumed = 0, produced = 0;
  ASSERT_EQ(decoder.Decode(jpeg.data(), int32_t(jpeg.size()), &consumed, band.data(), 100, 99999, &produced), 0);
  const size_t start = static_cast<size_t>(consumed);
  consumed = 0;
  EXPECT_EQ(decoder.Decode(jpeg.data() + start, int32_t(jpeg.size() - start), &consumed, band.data(),
                           uint32_t(band.size() - 1), 99999, &produced),
            dm::kJpegUnsupported);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(decoder.Decode(jpeg.data() + start, int32_t(jpeg.size() - start), &consumed, band.data(),
                           uint32_t(band.size()), 99999, &produced),
            dm::kJpegOk);
  EXPECT_EQ(produced, 64 * 3 * 8);
}

TEST_F(JpegDecoderTest, CorruptBlockEndsTheImage) {
  const JpegMake m{64, 24, 1, 1, 1, 90, 0, 0};
  Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const size_t data = SegmentEnd(jpeg, MarkerAt(jpeg, 0xDA));
  jpeg[data + 3] = 0xFF;  // 0xFF followed by a byte that is no stuffing: a syntax error inside a block
  jpeg[data + 4] = 0x47;
  const Decoded d = Feed(jpeg, {64, 8});
  ASSERT_FALSE(d.results.empty());
  EXPECT_EQ(d.results[1], dm::kJpegSyntax);  // the first band, as far as it decoded
  EXPECT_EQ(d.produced.size(), 1u);
  EXPECT_EQ(d.final, dm::kJpegSyntax);  // and nothing after it
}

TEST_F(JpegDecoderTest, WorkIsBoundByTheBytesReceived) {
  // A short stream that declares a huge frame: no band is decoded from
  // bytes that never came, so the steps end at once with "not enough data"
  // or the first bad code.
  const JpegMake m{64, 24, 1, 1, 1, 90, 0, 0};
  Bytes jpeg = dmtest::CompressJpeg(m, dmtest::TestImage(m));
  const size_t sof = MarkerAt(jpeg, 0xC0);
  jpeg[sof + 5] = 0xFA;  // 64015 lines
  jpeg[sof + 6] = 0x0F;
  jpeg[sof + 7] = 0xFE;  // 65043 columns
  jpeg[sof + 8] = 0x13;
  const size_t data = SegmentEnd(jpeg, MarkerAt(jpeg, 0xDA));
  jpeg.resize(std::min(jpeg.size(), data + 200));
  JpegBandDecoder decoder(1);
  ASSERT_TRUE(decoder.Reset({0, 8}));
  std::vector<uint8_t> band(65043u * 8);
  int32_t consumed = 0, produced = 0;
  ASSERT_EQ(decoder.Decode(jpeg.data(), int32_t(jpeg.size()), &consumed, band.data(), uint32_t(band.size()), 99999,
                           &produced),
            dm::kJpegOk);
  const size_t at = size_t(consumed);
  int32_t r = dm::kJpegOk;
  int steps = 0;
  for (; steps < 10 && (r == dm::kJpegOk); ++steps) {
    consumed = produced = 0;
    r = decoder.Decode(jpeg.data() + at, int32_t(jpeg.size() - at), &consumed, band.data(), uint32_t(band.size()),
                       99999, &produced);
  }
  EXPECT_TRUE(r == dm::kJpegNeedData || r == dm::kJpegSyntax) << r;
  EXPECT_EQ(steps, 1);
}

}  // namespace
