// The page acquisition over the fakes: bitmap layouts, the turns of the
// acquired image, the enlargement above 1200 dpi, the temporary file and the
// free-space check.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/acquisition.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "testing/ds_fakes.h"
#include "core/string_ids.h"
#include "core/data_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Acquisition, BitmapLayouts) {
  struct Case {
    int type;
    uint32_t pixels, lines;
    uint64_t lineBytes, stride, block, pixelOffset;
  } cases[] = {
      {2, 3, 2, 9, 12, 64, 54},            // 40 + 24
      {0, 10, 1, 2, 4, 52, 62},            // 40 + 8 + 4
      {1, 5, 3, 5, 8, 40 + 1024 + 24, 1078},
      {1, 850, 1, 850, 852, 40 + 1024 + 852, 1078},
  };
  for (const Case& c : cases) {
    const DibLayout d = DibLayoutFor(c.type, c.pixels, c.lines);
    EXPECT_EQ(d.lineBytes, c.lineBytes) << c.type;
    EXPECT_EQ(d.stride, c.stride) << c.type;
    EXPECT_EQ(d.blockBytes, c.block) << c.type;
    EXPECT_EQ(d.PixelOffsetInFile(), c.pixelOffset) << c.type;
  }
}

TEST(Acquisition, ScanSizeLimitIsTwoGibibytesCountedIn64Bits) {
  EXPECT_FALSE(ScanImageTooLarge(0x80000000ull));
  EXPECT_TRUE(ScanImageTooLarge(0x80000001ull));
  EXPECT_TRUE(ScanImageTooLarge(3ull << 30));  // which whole-GiB division let through
  EXPECT_EQ(ScanImageBytes(2, 65536, 65536), 3ull * 65536 * 65536);
  EXPECT_EQ(ScanImageBytes(0, 9, 10), 20u);
}

// Pixel (x, y) of a packed image.
uint32_t Pixel(const Bytes& image, int bpp, uint32_t pixels, uint32_t x, uint32_t y) {
  const uint64_t row = bpp == 1 ? (pixels + 7) / 8 : uint64_t{pixels} * bpp / 8;
  const uint8_t* line = image.data() + y * row;
  if (bpp == 1) return (line[x / 8] >> (7 - x % 8)) & 1;
  uint32_t v = 0;
  for (int i = 0; i < bpp / 8; ++i) v = v << 8 | line[uint64_t{x} * (bpp / 8) + i];
  return v;
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

TEST(Acquisition, TurnsMatchThePixelRule) {
  struct Case {
    int bpp;
    uint32_t pixels, lines;
  } cases[] = {{1, 10, 3}, {1, 17, 9}, {1, 16, 3}, {8, 5, 3}, {24, 4, 2}, {24, 7, 5}};
  for (const Case& c : cases) {
    for (int angle : {90, 180}) {
      SCOPED_TRACE(std::to_string(c.bpp) + " bits " + std::to_string(c.pixels) + "x" + std::to_string(c.lines) +
                   " by " + std::to_string(angle));
      DsBench bench;
      const uint64_t row = c.bpp == 1 ? (c.pixels + 7) / 8 : uint64_t{c.pixels} * c.bpp / 8;
      const Bytes source = Pattern(row * c.lines);
      // Room for the turned layout, as the image buffers keep.
      Bytes image = source;
      image.resize(std::max<size_t>(source.size(), (c.lines + 7) / 8 * c.pixels + c.lines * c.pixels * 3));
      ASSERT_EQ(bench.assistor().ReorderImage(image.data(), c.bpp, c.pixels, c.lines, angle, 0, 0), 1);
      const uint32_t w = angle == 90 ? c.lines : c.pixels, h = angle == 90 ? c.pixels : c.lines;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          // 90 clockwise: output (x, y) is source (y, lines - 1 - x); 180: the mirrored corner.
          const uint32_t expected = angle == 90 ? Pixel(source, c.bpp, c.pixels, y, c.lines - 1 - x)
                                                : Pixel(source, c.bpp, c.pixels, c.pixels - 1 - x, c.lines - 1 - y);
          ASSERT_EQ(Pixel(image, c.bpp, w, x, y), expected) << x << "," << y;
        }
      // The temporary file is gone, and it was never the shared fixed name.
      EXPECT_TRUE(std::filesystem::is_empty(bench.platform.transferFolder));
    }
  }
  EXPECT_NE(TransferTempFile("d").filename(), "temp.bin");
  EXPECT_NE(TransferTempFile("d").filename().string().find(std::to_string(ProcessTag())), std::string::npos);
}

TEST(Acquisition, ReverseByteBits) {
  const struct {
    uint8_t in, out;
  } cases[] = {{0x00, 0x00}, {0x01, 0x80}, {0x80, 0x01}, {0xF0, 0x0F}, {0xA5, 0xA5}, {0x12, 0x48}, {0xFF, 0xFF}};
  for (const auto& c : cases) EXPECT_EQ(ReverseByteBits(c.in), c.out) << int(c.in);
}

TEST(Acquisition, TurnOfRowsLongerThanTheStreamingBuffer) {
  // A quarter turn of 2 x 70000 grey pixels makes rows of 70000 bytes.
  DsBench bench;
  const uint32_t pixels = 2, lines = 70000;
  const Bytes source = Pattern(pixels * lines);
  Bytes image = source;
  ASSERT_EQ(bench.assistor().ReorderImage(image.data(), 8, pixels, lines, 90, 0, 0), 1);
  for (uint32_t x = 0; x < pixels; ++x)
    for (uint32_t y = 0; y < lines; y += 999) ASSERT_EQ(image[x * lines + y], source[(lines - 1 - y) * pixels + x]);
}

struct AcquireBench : DsBench {
  AcquireBench(int type, uint32_t pixels, uint32_t lines, int rotation = 0, int dpi = 300) {
    PutPageReady(type, pixels, lines, dpi, rotation);
  }
  int Acquire() {
    AcquireRequest q;
    q.dialog = assistor().MainDialog();
    q.page = PageGeometryOf(*q.dialog);
    q.eraseEdges = 1;
    return assistor().AcquireImage(q);
  }
};

TEST(Acquisition, RotationSettingTurnsThePageAndExchangesTheDialogSize) {
  // Setting 2 is a half turn and then a quarter turn: a quarter turn anticlockwise.
  for (int rotation : {1, 2, 3}) {
    SCOPED_TRACE(rotation);
    AcquireBench bench(1, 4, 2, rotation);
    ASSERT_EQ(bench.Acquire(), 0);
    const CImage& image = bench.assistor().OutputImage();
    const bool quarter = rotation != 3;
    EXPECT_EQ(CurrentTransfer().OutputPixels(), quarter ? 2u : 4u);
    EXPECT_EQ(CurrentTransfer().OutputLines(), quarter ? 4u : 2u);
    ASSERT_EQ(image.GetWidth(), quarter ? 2u : 4u);
    const Bytes got(image.GetBits(), image.GetBits() + 8);
    auto page = [](uint32_t x, uint32_t y) { return CFakeDevice::PageByte(y, x); };
    for (uint32_t y = 0; y < image.GetHeight(); ++y)
      for (uint32_t x = 0; x < image.GetWidth(); ++x) {
        const uint8_t expected = rotation == 1   ? page(y, 1 - x)
                                 : rotation == 2 ? page(3 - y, x)
                                                 : page(3 - x, 1 - y);
        EXPECT_EQ(got[y * image.GetWidth() + x], expected) << x << "," << y;
      }
  }
}

TEST(Acquisition, PageAbove1200DpiIsReadAt1200AndEnlarged) {
  // 2400 dpi grey: 6 x 3 device pixels become 12 x 6; every line twice, every pixel twice.
  AcquireBench bench(1, 12, 6, 0, 2400);
  CurrentTransfer().SetDeviceSize(6, 3);
  ASSERT_EQ(bench.Acquire(), 0);
  EXPECT_EQ(bench.device.linesRead, 3u);
  EXPECT_EQ(bench.assistor().DeviceImage().GetWidth(), 6u);
  DibRequest q;
  q.page = {12, 6, 6, 3, 1, 2400};
  TW_HANDLE dib = bench.assistor().BuildDib(q);
  ASSERT_NE(dib, nullptr);
  const uint8_t* block = static_cast<uint8_t*>(bench.memory.Lock(dib));
  const uint8_t* rows = block + 40 + 1024;
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 12; ++x)
      ASSERT_EQ(rows[(5 - y) * 12 + x], CFakeDevice::PageByte(y / 2, x / 2)) << x << "," << y;
  EXPECT_EQ(block[24] | block[25] << 8, 94488 & 0xFFFF);  // 2400 dpi in pixels per metre
  bench.memory.Unlock(dib);
  // Above 1200 dpi the device is released after the page whatever the source.
  EXPECT_EQ(g_bDeviceClosed, 1);
  EXPECT_EQ(bench.platform.sleeps, std::vector<uint32_t>{3000});
}

TEST(Acquisition, BitmapBuiltThroughTheTemporaryFileWhenMemoryIsShort) {
  AcquireBench bench(2, 30, 20);
  ASSERT_EQ(bench.Acquire(), 0);
  const Bytes direct(bench.assistor().OutputImage().GetBits(), bench.assistor().OutputImage().GetBits() + 30 * 3 * 20);
  DibRequest q;
  q.page = {30, 20, 30, 20, 2, 300};
  bench.memory.failAllocsOver = 1000;
  bench.memory.failNextBigAllocs = 1;  // the first try for the block
  TW_HANDLE dib = bench.assistor().BuildDib(q);
  ASSERT_NE(dib, nullptr);
  const uint8_t* rows = static_cast<uint8_t*>(bench.memory.Lock(dib)) + 40;
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 30; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(rows[(19 - y) * 92 + 3 * x + (2 - c)], direct[y * 90 + 3 * x + c]);
  EXPECT_TRUE(std::filesystem::is_empty(bench.platform.transferFolder));
  EXPECT_EQ(bench.assistor().OutputImage().GetBits(), nullptr);  // the image is freed
  bench.memory.Unlock(dib);

  // Neither way: message 1009 after the device is stopped, no bitmap.
  AcquireBench worse(2, 30, 20);
  ASSERT_EQ(worse.Acquire(), 0);
  worse.memory.failAllocsOver = 1000;
  worse.memory.failNextBigAllocs = 2;
  TW_UINT16 code = 0;
  EXPECT_EQ(worse.assistor().BuildDib(q, &code), nullptr);
  EXPECT_EQ(code, TWCC_LOWMEMORY);
  ASSERT_EQ(worse.platform.messages.size(), 1u);
  EXPECT_EQ(worse.platform.messages[0].first, UINT{IDS_NO_MEMORY_OR_DISK});
  EXPECT_EQ(g_bDeviceClosed, 1);
  EXPECT_TRUE(std::filesystem::is_empty(worse.platform.transferFolder));
}

TEST(Acquisition, TemporaryFileKeptInMemoryServesTurnsAndParkedPages) {
  // The same page turned and then built while memory is short, once through
  // the disk and once with the fake's files in memory: the same bitmap, and
  // the memory run never makes its (absent) folder.
  const std::filesystem::path absent =
      std::filesystem::temp_directory_path() / ("vx-never-made-" + std::to_string(ProcessTag()));
  Bytes bitmaps[2];
  for (int inMemory = 0; inMemory < 2; ++inMemory) {
    SCOPED_TRACE(inMemory);
    AcquireBench bench(2, 30, 20, 2);
    if (inMemory) {
      bench.platform.filesInMemory = true;
      bench.platform.transferFolder = absent;
    }
    ASSERT_EQ(bench.Acquire(), 0);
    DibRequest q;
    q.page = {20, 30, 20, 30, 2, 300};
    bench.memory.failAllocsOver = 1000;
    bench.memory.failNextBigAllocs = 1;
    TW_HANDLE dib = bench.assistor().BuildDib(q);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(bench.assistor().OutputImage().GetBits(), nullptr);  // it was parked
    const uint8_t* block = static_cast<uint8_t*>(bench.memory.Lock(dib));
    bitmaps[inMemory].assign(block, block + DibLayoutFor(2, 20, 30).blockBytes);
    bench.memory.Unlock(dib);
    // Two turns and the parked page.
    EXPECT_EQ(bench.platform.tempFilesInMemory, inMemory ? 3 : 0);
  }
  EXPECT_EQ(bitmaps[0], bitmaps[1]);
  EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST(Acquisition, FreeSpaceIsThatOfTheFolderTheTemporaryFileGoesTo) {
  // 1 bit, 100 x 80: rows of 13 bytes padded to 16, 1280 bytes needed.
  struct Case {
    std::optional<DiskSpace> space;
    int answer;
  } cases[] = {{DiskSpace{0, 1279}, 0}, {DiskSpace{0, 1280}, 1}, {std::nullopt, 1}};
  for (const Case& c : cases) {
    DsBench bench;
    bench.platform.space = {0, 0};  // the Windows drive is full: it does not matter
    bench.platform.folderSpace = c.space;
    EXPECT_EQ(bench.assistor().CheckDiskSpace(1, 100, 80), c.answer);
    ASSERT_EQ(bench.platform.spaceAsked.size(), 1u);
    EXPECT_EQ(bench.platform.spaceAsked[0], bench.platform.transferFolder);
  }
  // A black-and-white quarter turn on a nearly full disk is refused.
  AcquireBench bench(0, 100, 80, 1);
  bench.platform.folderSpace = DiskSpace{0, 1000};
  EXPECT_EQ(bench.Acquire(), -1);
  ASSERT_EQ(bench.platform.messages.size(), 1u);
  EXPECT_EQ(bench.platform.messages[0].first, UINT{IDS_NO_MEMORY_OR_DISK});
  EXPECT_EQ(bench.platform.notifications.back(), MSG_CLOSEDSREQ);
}

TEST(Acquisition, MessagesArePumpedEveryTwentyLines) {
  struct Case {
    int officeHost, noUI, dpi;
    PumpFilter filter;
  } cases[] = {{0, 0, 300, PumpFilter::kAll},
               {1, 0, 300, PumpFilter::kAll},
               {1, 1, 300, PumpFilter::kInputOnly},
               {1, 1, 2400, PumpFilter::kMouseOnly}};
  for (const Case& c : cases) {
    AcquireBench bench(1, 8, 61, 0, c.dpi);
    if (c.dpi > 1200) CurrentTransfer().SetDeviceSize(4, 61);
    g_bOfficeHost = c.officeHost;
    g_bNoUI = c.noUI;
    ASSERT_EQ(bench.Acquire(), 0);
    EXPECT_EQ(bench.platform.pumps, std::vector<PumpFilter>(3, c.filter)) << c.officeHost << c.noUI << c.dpi;
    EXPECT_EQ(bench.dialog()->erasedLines, 61u);
    EXPECT_EQ(bench.dialog()->lastProgress, 100);
  }
}

}  // namespace
