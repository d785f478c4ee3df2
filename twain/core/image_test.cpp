// The image buffer against a per-pixel model: block sizes and their
// refusals, the stepped retry, the read cursor, the scaled line reader at
// every image type (odd widths, hosts that cut the width) and the display
// data Draw hands to the system at every depth, with clipping.
#include "core/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/global_memory.h"
#include "core/host_flags.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks exactly as large as asked for, so the sanitizer sees every stray byte.
class ImageBuffer : public ::testing::Test {
 protected:
  void SetUp() override { SetGlobalMemory(&memory_); }
  void TearDown() override {
    SetGlobalMemory(nullptr);
    g_bPhotoshopHost = 0;
  }
  CHeapGlobalMemory memory_;
};

// A memory that refuses every block and records what was asked.
class RefusingMemory : public CGlobalMemory {
 public:
  TW_HANDLE Alloc(size_t size) override {
    requests.push_back(size);
    return nullptr;
  }
  void* Lock(TW_HANDLE) override { return nullptr; }
  void Unlock(TW_HANDLE) override {}
  size_t Size(TW_HANDLE) override { return 0; }
  void Free(TW_HANDLE) override {}
  std::vector<size_t> requests;
};

// The model's value of sample c of pixel (x, y): 16-bit samples use all
// their bits, narrower ones are cut to the depth.
uint32_t Sample(uint32_t x, uint32_t y, int c) { return (x * 2654435761u + y * 40503u + static_cast<uint32_t>(c) * 977u) >> 7; }

uint32_t BitsPerSample(uint32_t depth) { return depth == 24 ? 8 : depth == 48 ? 16 : depth; }
int Samples(uint32_t depth) { return depth == 24 || depth == 48 ? 3 : 1; }

void Fill(CImage& image) {
  const uint32_t depth = image.Depth();
  const uint64_t lineBytes = image.LineBytes();
  for (uint32_t y = 0; y < image.GetHeight(); ++y) {
    uint8_t* line = image.GetBits() + y * lineBytes;
    for (uint32_t x = 0; x < image.GetWidth(); ++x)
      for (int c = 0; c < Samples(depth); ++c) {
        const uint32_t bps = BitsPerSample(depth);
        const uint32_t v = Sample(x, y, c) & ((1u << bps) - 1);
        const uint64_t index = uint64_t{x} * static_cast<uint64_t>(Samples(depth)) + static_cast<uint64_t>(c);
        if (bps == 1) {
          if (v) line[index / 8] |= static_cast<uint8_t>(0x80 >> (index % 8));
        } else if (bps == 4) {
          line[index / 2] |= static_cast<uint8_t>(index % 2 ? v : v << 4);
        } else if (bps == 8) {
          line[index] = static_cast<uint8_t>(v);
        } else {
          line[2 * index] = static_cast<uint8_t>(v);
          line[2 * index + 1] = static_cast<uint8_t>(v >> 8);
        }
      }
  }
}

TEST_F(ImageBuffer, BlockSizesStartValuesAndClones) {
  struct Case {
    uint16_t spp, bps;
    uint32_t w, h;
    uint64_t bytes;
  } cases[] = {
      {1, 1, 100, 10, 200},  // max(13 x 13, 2 x 100)
      {1, 1, 80, 2, 80},     // the turned image needs more
      {1, 4, 5, 3, 10},      // odd sizes: five turned lines of 2 bytes
      {1, 4, 4, 6, 12},      {1, 8, 10, 10, 121}, {1, 16, 3, 3, 18},
      {3, 8, 10, 10, 429},  {3, 16, 2, 2, 24},
  };
  for (const Case& c : cases) {
    for (uint32_t dpi : {75u, 300u}) {
      CImage image;
      ASSERT_EQ(image.Create(c.spp, c.bps, c.w, c.h, dpi, dpi), 1) << c.spp * c.bps;
      EXPECT_EQ(image.BlockBytes(), c.bytes) << c.spp * c.bps;
      const Bytes start(image.GetBits(), image.GetBits() + c.bytes);
      EXPECT_EQ(start, Bytes(c.bytes, dpi == 75 ? 255 : 0)) << "75 dpi starts white, others black";
      EXPECT_EQ(image.GetPalette() != nullptr, c.spp * c.bps <= 8);
      if (dpi != 300) continue;
      Fill(image);
      std::unique_ptr<CImage> copy(image.Clone());
      ASSERT_NE(copy, nullptr);
      const uint64_t lines = uint64_t{c.h} * image.LineBytes();
      EXPECT_EQ(Bytes(copy->GetBits(), copy->GetBits() + lines), Bytes(image.GetBits(), image.GetBits() + lines));
      EXPECT_EQ(copy->GetWidth(), c.w);
      EXPECT_EQ(copy->GetXResolution(), 300u);
    }
  }
  CImage odd;
  EXPECT_EQ(odd.Create(1, 2, 10, 10, 300, 300), 0) << "2 bits per pixel is no depth of ours";
  EXPECT_EQ(odd.Clone(), nullptr);
  CImage geometric(1, 8, 4, 4, 75, 75);
  ASSERT_NE(geometric.GetBits(), nullptr);
  EXPECT_EQ(geometric.GetBits()[0], 255);
  geometric.Free();
  EXPECT_EQ(geometric.GetBits(), nullptr);
  EXPECT_EQ(memory_.LiveBlocks(), 0u);
}

TEST_F(ImageBuffer, HugeImagesAreSizedIn64BitsAndRefused) {
  RefusingMemory refusing;
  SetGlobalMemory(&refusing);
  // A letter page at 4800 dpi in colour: more than 32 bits of bytes.
  EXPECT_EQ(CImage::BlockBytesFor(24, 40800, 52800), uint64_t{40803} * 52801 * 3);
  CImage colour;
  EXPECT_EQ(colour.Create(3, 8, 40800, 52800, 4800, 4800), 0);
  EXPECT_TRUE(refusing.requests.empty()) << "refused before asking";
  // The same page in black and white fits and is asked for whole.
  CImage bw;
  EXPECT_EQ(bw.Create(1, 1, 40800, 52800, 4800, 4800), 0);
  ASSERT_EQ(refusing.requests.size(), 1u);
  EXPECT_EQ(refusing.requests[0], size_t{6601} * 40800);

  // The Photoshop host's headroom, then steps of 10 MiB down to the size.
  refusing.requests.clear();
  g_bPhotoshopHost = 1;
  CImage large;
  EXPECT_EQ(large.Create(1, 8, 10240, 10240, 300, 300), 0);
  const size_t size = size_t{10241} * 10241;
  ASSERT_EQ(refusing.requests.size(), 26u);
  for (size_t i = 0; i < 26; ++i) EXPECT_EQ(refusing.requests[i], size + 262144000 - i * 10485760) << i;
  g_bPhotoshopHost = 0;
  refusing.requests.clear();
  EXPECT_EQ(large.Create(1, 8, 10240, 10240, 300, 300), 0);
  EXPECT_EQ(refusing.requests, std::vector<size_t>{size});
  SetGlobalMemory(&memory_);
}

TEST_F(ImageBuffer, ReadCursorStopsAtTheImageAndTheBlock) {
  CImage image;
  ASSERT_EQ(image.Create(1, 1, 10, 4, 300, 300), 1);  // lines of 2 bytes; block max(2 x 7, 1 x 10) = 14
  Fill(image);
  image.ResetRead(nullptr);
  EXPECT_EQ(image.ReadLimit(), 8u);
  struct Step {
    uint32_t wanted, got;
  } steps[] = {{5, 5}, {5, 3}, {5, 0}};
  uint32_t at = 0;
  for (const Step& s : steps) {
    Bytes out(s.wanted, 0xEE);
    uint32_t n = 99;
    EXPECT_EQ(image.ReadData(out.data(), s.wanted, &n, 0), 0);
    EXPECT_EQ(n, s.got);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Bytes(image.GetBits() + at, image.GetBits() + at + n));
    at += n;
  }
  // An output image larger than the block reads no further than the block.
  const ImageOutputSize wide{16, 100};
  image.ResetRead(&wide);
  EXPECT_EQ(image.ReadLimit(), 14u);
  ImageOutputSize grey{3, 2};
  CImage g;
  ASSERT_EQ(g.Create(1, 8, 5, 5, 300, 300), 1);
  g.ResetRead(&grey);
  EXPECT_EQ(g.ReadLimit(), 6u);
}

// Output pixel i of output line k of an image enlarged by an integer scale:
// source pixel floor(i / s) of source line floor(k / s); positions the
// scale does not reach stay 0 (black and white) or repeat the last pixel.
Bytes ModelScaledLine(const CImage& image, int type, uint32_t scale, uint32_t k, uint32_t pixels) {
  const uint8_t* src = image.GetBits() + (k / scale) * image.LineBytes();
  const uint32_t w = image.GetWidth();
  if (type == 0) {
    Bytes out((pixels + 7) / 8, 0);
    for (uint32_t i = 0; i < pixels && i < w * scale; ++i) {
      const uint32_t from = i / scale;
      if ((src[from / 8] >> (7 - from % 8)) & 1) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    return out;
  }
  const uint32_t bpp = type == 1 ? 1 : 3;
  Bytes out(size_t{pixels} * bpp);
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint32_t from = std::min(i / scale, w - 1);
    std::memcpy(&out[size_t{i} * bpp], src + size_t{from} * bpp, bpp);
  }
  return out;
}

TEST_F(ImageBuffer, ScaledLinesMatchTheModel) {
  struct Case {
    int type;
    uint32_t width, scale;
    uint32_t pixels;  // the output width asked for
  } cases[] = {
      {0, 13, 2, 26}, {0, 13, 2, 24},  // a host that cuts the width to a multiple of 4
      {0, 13, 4, 52}, {0, 13, 4, 49},  {0, 3, 2, 5},  {0, 16, 2, 32}, {0, 17, 4, 64},
      {1, 13, 2, 26}, {1, 13, 2, 24},  {1, 7, 4, 27}, {2, 13, 2, 26}, {2, 13, 2, 24}, {2, 5, 4, 19},
  };
  for (const Case& c : cases) {
    CImage image;
    ASSERT_EQ(image.Create(c.type == 2 ? 3 : 1, c.type == 0 ? 1 : 8, c.width, 5, 1200, 1200), 1);
    Fill(image);
    const ImageOutputSize output{c.pixels, 5 * c.scale};
    image.ResetRead(&output);
    for (uint32_t k = 0; k < output.lines; ++k) {
      const Bytes want = ModelScaledLine(image, c.type, c.scale, k, c.pixels);
      Bytes line(want.size());  // exactly the line's bytes
      uint32_t n = 0;
      EXPECT_EQ(image.ReadScaledLine(line.data(), 0, &n, 0, c.type, static_cast<float>(c.scale), output), 0);
      EXPECT_EQ(n, want.size());
      ASSERT_EQ(line, want) << "type " << c.type << " width " << c.width << " x" << c.scale << " to " << c.pixels
                            << " line " << k;
    }
  }
}

// A fractional scale repeats lines 2, 1, 2, 1 ...
TEST_F(ImageBuffer, ScaledLineRepetition) {
  CImage image;
  ASSERT_EQ(image.Create(1, 8, 1, 6, 1200, 1200), 1);
  for (uint32_t y = 0; y < 6; ++y) image.GetBits()[y] = static_cast<uint8_t>(10 + y);
  const ImageOutputSize output{1, 9};
  image.ResetRead(&output);
  std::vector<int> got;
  for (int k = 0; k < 9; ++k) {
    uint8_t v = 0;
    uint32_t n = 0;
    image.ReadScaledLine(&v, 0, &n, 0, 1, 1.5f, output);
    got.push_back(v - 10);
  }
  EXPECT_EQ(got, (std::vector<int>{0, 0, 1, 2, 2, 3, 4, 4, 5}));
}

// The display sample at (x, y) of the source as the bitmap shows it.
uint32_t ShownSample(uint32_t depth, uint32_t x, uint32_t y, int c) {
  const uint32_t bps = BitsPerSample(depth);
  const uint32_t v = Sample(x, y, c) & ((1u << bps) - 1);
  return bps == 16 ? v >> 8 : v;
}

TEST_F(ImageBuffer, DisplayDataAtEveryDepthIsClippedAndBottomUp) {
  struct Rect {
    ImageRect source, destination;
    ImageRect clipped, shown;
  } rects[] = {
      {{0, 0, 13, 5}, {0, 0, 13, 5}, {0, 0, 13, 5}, {0, 0, 13, 5}},
      {{3, 1, 11, 4}, {10, 10, 26, 16}, {3, 1, 11, 4}, {10, 10, 26, 16}},          // left edge inside a byte
      {{-4, -2, 17, 8}, {0, 0, 42, 20}, {0, 0, 13, 5}, {8, 4, 34, 14}},            // beyond every edge
      {{9, 3, 40, 30}, {0, 0, 31, 27}, {9, 3, 13, 5}, {0, 0, 4, 2}},
  };
  for (uint32_t depth : {1u, 4u, 8u, 16u, 24u, 48u}) {
    CImage image;
    ASSERT_EQ(image.Create(static_cast<uint16_t>(Samples(depth)), static_cast<uint16_t>(BitsPerSample(depth)), 13, 5,
                           300, 200),
              1);
    Fill(image);
    for (const Rect& r : rects) {
      ImageDisplay d;
      ASSERT_TRUE(image.PrepareDisplay(r.destination, r.source, &d)) << depth;
      EXPECT_EQ(std::memcmp(&d.source, &r.clipped, sizeof r.clipped), 0) << depth;
      EXPECT_EQ(std::memcmp(&d.destination, &r.shown, sizeof r.shown), 0)
          << depth << ": " << d.destination.left << "," << d.destination.top << "," << d.destination.right << ","
          << d.destination.bottom;
      const uint32_t sw = static_cast<uint32_t>(r.clipped.Width()), sh = static_cast<uint32_t>(r.clipped.Height());
      const uint32_t shown = depth == 16 ? 8 : depth == 48 ? 24 : depth;
      auto field = [&](int at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d.bitmapInfo[at + i];
        return v;
      };
      EXPECT_EQ(field(0, 4), 40u);
      EXPECT_EQ(field(4, 4), sw);
      EXPECT_EQ(field(8, 4), sh);
      EXPECT_EQ(field(14, 2), shown);
      EXPECT_EQ(field(20, 4), depth <= 4 ? 0 : d.stride * sh);
      EXPECT_EQ(field(24, 4), 300u);
      EXPECT_EQ(field(28, 4), 200u);
      EXPECT_EQ(d.stride % 4, 0u);
      if (depth == 1) {
        EXPECT_EQ(field(44, 4), 0x00FFFFFFu) << "entry 1 white";
      }
      if (depth == 16) {
        EXPECT_EQ(field(40 + 4 * 200, 4), 0x00C8C8C8u) << "grey ramp";
      }
      ASSERT_EQ(d.rows.size(), size_t{d.stride} * sh);
      for (uint32_t y = 0; y < sh; ++y) {
        const uint8_t* row = d.rows.data() + size_t{sh - 1 - y} * d.stride;
        for (uint32_t x = 0; x < sw; ++x) {
          const uint32_t sx = x + static_cast<uint32_t>(r.clipped.left), sy = y + static_cast<uint32_t>(r.clipped.top);
          if (shown == 24) {
            for (int c = 0; c < 3; ++c)  // blue, green, red
              ASSERT_EQ(row[3 * x + static_cast<uint32_t>(2 - c)], ShownSample(depth, sx, sy, c))
                  << depth << " " << x << "," << y;
            continue;
          }
          uint32_t v = row[x * shown / 8];
          if (shown == 1) v = (v >> (7 - x % 8)) & 1;
          if (shown == 4) v = x % 2 ? v & 15 : v >> 4;
          ASSERT_EQ(v, ShownSample(depth, sx, sy, 0)) << depth << " " << x << "," << y;
        }
      }
    }
    ImageDisplay d;
    EXPECT_FALSE(image.PrepareDisplay({0, 0, 10, 10}, {13, 0, 20, 5}, &d)) << "nothing of the image";
    EXPECT_EQ(image.Draw(nullptr, {0, 0, 10, 10}, {13, 0, 20, 5}, 0), 1);
  }
}

}  // namespace
