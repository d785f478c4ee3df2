#include "codecs/packed_band.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace rm {
namespace {

std::vector<uint8_t> Data(const char* kind, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  const std::string k = kind;
  for (size_t i = 0; i < n; ++i) {
    if (k == "blank") v[i] = 0;
    else if (k == "random") v[i] = static_cast<uint8_t>(rng());
    else if (k == "gradient") v[i] = static_cast<uint8_t>(i / 3 + (i % 5 == 0 ? 1 : 0));
    else if (k == "runs") v[i] = static_cast<uint8_t>((i / (1 + seed % 70)) % 3 == 0 ? 0xFF : (i / 17) & 0xF0);
    else if (k == "text") v[i] = rng() % 40 == 0 ? static_cast<uint8_t>(rng()) : 0;
  }
  return v;
}

// Pack and unpack each kind at the lengths around the chunk size and the
// smallest packed input; the packed size never passes the bound, and output
// areas of exactly the bound (or of any smaller capacity) are never overrun.
TEST(PackedBandFormat, RoundTripsWithinTheBound) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 16; ++n) lengths.push_back(n);
  for (size_t n : {62, 63, 64, 251, 252, 253, 503, 504, 505, 4800, 150 * 4 * 256}) lengths.push_back(n);
  for (const char* kind : {"blank", "random", "gradient", "runs", "text"}) {
    for (size_t n : lengths) {
      SCOPED_TRACE(testing::Message() << kind << " " << n);
      const std::vector<uint8_t> in = Data(kind, n, static_cast<uint32_t>(n));
      std::vector<uint8_t> out(PackedBandBound(n));
      const size_t size = PackBandBitmap(out.data(), out.size(), in.data(), n, 1);
      if (n < 15) {
        EXPECT_EQ(size, n);  // left unpacked
        continue;
      }
      ASSERT_GE(size, kPackedBandHeader);
      ASSERT_LE(size, PackedBandBound(n));
      EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16 | static_cast<size_t>(out[3]) << 24, size);
      EXPECT_EQ(out[4] | out[5] << 8 | out[6] << 16 | static_cast<size_t>(out[7]) << 24, n);
      EXPECT_EQ(out[8], 1);
      EXPECT_EQ(out[9] | out[10] | out[11], 0);
      std::vector<uint8_t> back(n);
      ASSERT_EQ(UnpackBandBitmap(back.data(), back.size(), out.data(), size), n);
      EXPECT_EQ(back, in);
      // Too little room: the coder gives up and writes nothing past it.
      for (size_t capacity : {size - 1, size / 2, kPackedBandHeader}) {
        std::vector<uint8_t> tight(capacity);
        EXPECT_EQ(PackBandBitmap(tight.data(), tight.size(), in.data(), n, 1), 0u) << "capacity " << capacity;
      }
      // Output room short of the unpacked size is refused.
      std::vector<uint8_t> small(n - 1);
      EXPECT_EQ(UnpackBandBitmap(small.data(), small.size(), out.data(), size), 0u);
    }
  }
}

TEST(PackedBandFormat, CodesOfKnownInputs) {
  // A blank band: the header and repeat codes of 63 bytes (the last chunk's
  // remainder in shorter repeats).
  const size_t n = 150 * 4 * 256;
  std::vector<uint8_t> blank(n, 0), out(PackedBandBound(n));
  const size_t size = PackBandBitmap(out.data(), out.size(), blank.data(), n, 1);
  const size_t chunks = n / 252, rest = n % 252;
  EXPECT_EQ(size, 12 + chunks * 8 + (rest + 62) / 63 * 2);
  for (size_t i = 12; i < 12 + chunks * 8; i += 2) {
    ASSERT_EQ(out[i], 0x80 | 63) << i;
    ASSERT_EQ(out[i + 1], 0);
  }
  // 252 bytes are one chunk, 253 two: no code crosses the chunk boundary.
  EXPECT_EQ(PackBandBitmap(out.data(), out.size(), blank.data(), 252, 1), 12u + 8);
  EXPECT_EQ(PackBandBitmap(out.data(), out.size(), blank.data(), 253, 1), 12u + 8 + 2);
  // 15 bytes: a header and codes.
  EXPECT_EQ(PackBandBitmap(out.data(), out.size(), blank.data(), 15, 1), 12u + 2);
}

// Literal 2, delta run of 3 (5 bytes), a skip code, repeat 4, repeat 0.
TEST(PackedBandFormat, DecodesEveryCodeClass) {
  std::vector<uint8_t> p = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x02, 0xAA, 0xBB, 0x43, 10, 0x9A, 0x78, 0xC5, 0x84, 0x55, 0x80, 0x66};
  p[0] = static_cast<uint8_t>(p.size());
  p[4] = 2 + 5 + 4;
  std::vector<uint8_t> out(11);
  ASSERT_EQ(UnpackBandBitmap(out.data(), out.size(), p.data(), p.size()), 11u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0xBB, 10, 11, 13, 12, 12, 0x55, 0x55, 0x55, 0x55}));
  // A header that promises more than the codes give is refused.
  p[4] = 13;
  std::vector<uint8_t> more(13);
  EXPECT_EQ(UnpackBandBitmap(more.data(), more.size(), p.data(), p.size()), 0u);
}

TEST(PackedBandFormat, InconsistentDataDecodesToNothing) {
  const std::vector<uint8_t> in = Data("gradient", 1000, 1);
  std::vector<uint8_t> out(PackedBandBound(in.size()));
  const size_t size = PackBandBitmap(out.data(), out.size(), in.data(), in.size(), 1);
  out.resize(size);
  std::vector<uint8_t> back(in.size());
  for (size_t cut = 0; cut < size; cut += 7) EXPECT_EQ(UnpackBandBitmap(back.data(), back.size(), out.data(), cut), 0u) << cut;
  auto bad = out;
  bad[8] = 2;  // component count
  EXPECT_EQ(UnpackBandBitmap(back.data(), back.size(), bad.data(), bad.size()), 0u);
  bad = out;
  bad[4] ^= 1;  // unpacked size
  EXPECT_EQ(UnpackBandBitmap(back.data(), back.size(), bad.data(), bad.size()), 0u);
  bad = out;
  bad[12] = 0x3F;  // a literal longer than what is left of the output
  bad.push_back(0);
  EXPECT_EQ(UnpackBandBitmap(back.data(), 5, bad.data(), bad.size()), 0u);
}

TEST(PackedBandFormat, ComponentsArePlanarPerChunk) {
  for (uint32_t components : {3u, 4u}) {
    for (size_t n : {15u, 252u, 253u, 1001u}) {
      std::vector<uint8_t> in(n);
      for (size_t i = 0; i < n; ++i) in[i] = static_cast<uint8_t>(i % components == 0 ? 0xFF : i % components == 1 ? i : 0);
      std::vector<uint8_t> out(PackedBandBound(n)), back(n);
      const size_t size = PackBandBitmap(out.data(), out.size(), in.data(), n, components);
      ASSERT_GT(size, 0u);
      EXPECT_EQ(out[8], components);
      ASSERT_EQ(UnpackBandBitmap(back.data(), back.size(), out.data(), size), n);
      EXPECT_EQ(back, in) << components << " components, " << n << " bytes";
    }
  }
  std::vector<uint8_t> in(40), out(100);
  EXPECT_EQ(PackBandBitmap(out.data(), out.size(), in.data(), in.size(), 2), 0u);
}

}  // namespace
}  // namespace rm
