#include "codecs/small_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "heap_faults.h"

namespace rm {
namespace {

struct Bitmap {
  int width, height;
  std::vector<uint32_t> rows;
  Bitmap(int w, int h) : width(w), height(h), rows(static_cast<size_t>(StampRowWords(w)) * h) {}
  uint32_t words() const { return StampRowWords(width); }
  void Set(int x, int y) { rows[static_cast<size_t>(y) * words() + x / 32] |= 0x80000000u >> (x % 32); }
};

std::vector<uint8_t> Pack(const Bitmap& b) {
  size_t size = 0;
  EXPECT_EQ(PackSmallBitmap(b.width, b.height, b.rows.data(), nullptr, 0, &size), 0);
  // The code goes into a buffer of exactly its size, between guard bytes.
  std::vector<uint8_t> buffer(size + 32, 0xA5);
  size_t again = 0;
  EXPECT_EQ(PackSmallBitmap(b.width, b.height, b.rows.data(), buffer.data() + 16, size, &again), 1);
  EXPECT_EQ(again, size);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(buffer[i], 0xA5);
    EXPECT_EQ(buffer[16 + size + i], 0xA5);
  }
  return std::vector<uint8_t>(buffer.begin() + 16, buffer.begin() + 16 + static_cast<long>(size));
}

// Decodes into height + 1 rows between guard words; the spare row and the
// guards stay as they were.
Bitmap Unpack(const std::vector<uint8_t>& code, int width, int height) {
  Bitmap out(width, height);
  const uint32_t words = out.words();
  std::vector<uint32_t> buffer(words * (height + 1) + 8, 0);
  for (int i = 0; i < 4; ++i) buffer[i] = buffer[buffer.size() - 1 - i] = 0xDEADBEEF;
  EXPECT_EQ(DecodeSmallBitmap(code.data(), code.size(), width, buffer.data() + 4, height + 1), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(buffer[i], 0xDEADBEEFu);
    EXPECT_EQ(buffer[buffer.size() - 1 - i], 0xDEADBEEFu);
  }
  std::memcpy(out.rows.data(), buffer.data() + 4, out.rows.size() * 4);
  for (uint32_t i = 0; i < words; ++i) EXPECT_EQ(buffer[4 + words * height + i], 0u) << "spare row";
  return out;
}

void ExpectRoundTrip(const Bitmap& b, const char* what) {
  SCOPED_TRACE(testing::Message() << what << " " << b.width << "x" << b.height);
  const Bitmap back = Unpack(Pack(b), b.width, b.height);
  EXPECT_EQ(back.rows, b.rows);
}

TEST(SmallBitmap, RoundTripsDiscs) {
  for (int r = 0; r <= 40; r += 3) {
    const int side = 2 * r + 1;
    Bitmap b(side, side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if ((x - r) * (x - r) + (y - r) * (y - r) <= r * r) b.Set(x, y);
    ExpectRoundTrip(b, "disc");
  }
}

TEST(SmallBitmap, RoundTripsRectanglesAtEveryWordOffset) {
  for (int width : {1, 31, 32, 33, 64, 95, 300}) {
    for (int x0 = 0; x0 < width; x0 += (width > 40 ? 7 : 1)) {
      Bitmap b(width, 9);
      const int x1 = std::min(width - 1, x0 + 5 + x0 % 40);
      for (int y = 2; y < 7; ++y)
        for (int x = x0; x <= x1; ++x) b.Set(x, y);
      ExpectRoundTrip(b, "rectangle");
    }
  }
}

TEST(SmallBitmap, RoundTripsNoiseOfEveryDensity) {
  std::mt19937 rng(7);
  for (int density : {2, 10, 50, 90, 98}) {
    for (int width : {5, 40, 129, 700}) {
      Bitmap b(width, 23);
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < width; ++x)
          if (static_cast<int>(rng() % 100) < density) b.Set(x, y);
      // Some repeated rows.
      std::memcpy(&b.rows[5 * b.words()], &b.rows[4 * b.words()], b.words() * 4);
      ExpectRoundTrip(b, "noise");
    }
  }
}

TEST(SmallBitmap, RoundTripsRowsThatShiftBySmallAndLargeSteps) {
  for (int step : {1, 7, 8, 20}) {
    Bitmap b(200, 12);
    for (int y = 0; y < b.height; ++y)
      for (int x = 10 + y * step % 150; x < 30 + y * step % 150; ++x) b.Set(x, y);
    ExpectRoundTrip(b, "shifting");
  }
}

// A row repeated any number of times below itself, in the repeat code's
// short, byte and 16-bit forms, the repeated row one, two or several words
// wide, and a different row after the repeats.
TEST(SmallBitmap, RoundTripsRowsRepeatedAnyNumberOfTimes) {
  for (int width : {20, 64, 150}) {
    for (int repeats : {1, 2, 3, 5, 8, 14, 15, 100, 254, 255, 700}) {
      Bitmap b(width, repeats + 3);
      for (int y = 1; y <= repeats + 1; ++y)
        for (int x = 3; x < width; x += 5) b.Set(x, y), b.Set(x - 1, y);
      b.Set(0, repeats + 2);
      ExpectRoundTrip(b, "repeats");
    }
  }
}

std::vector<uint8_t> Code(const Bitmap& b) {
  size_t size = 0;
  std::vector<uint8_t> out(4096);
  EXPECT_EQ(PackSmallBitmap(b.width, b.height, b.rows.data(), out.data(), out.size(), &size), 1);
  out.resize(size);
  return out;
}

TEST(SmallBitmap, EncodingsOfTheFormat) {
  {  // all white: one repeat code for every row
    Bitmap b(40, 20);
    EXPECT_EQ(Code(b), (std::vector<uint8_t>{0xF0, 20}));
    Bitmap c(40, 3);
    EXPECT_EQ(Code(c), (std::vector<uint8_t>{0x30}));
  }
  {  // a row's runs pair up (white, black); 14 runs take one count byte, 16 runs
     // the long form 0x00 and the count
    Bitmap b14(64, 1), b16(64, 1);
    for (int i = 0; i < 7; ++i) b14.Set(1 + 2 * i, 0), b16.Set(1 + 2 * i, 0);
    b16.Set(63, 0);
    EXPECT_EQ(Code(b14)[0], 0x0E);
    const std::vector<uint8_t> c = Code(b16);
    EXPECT_EQ(c[0], 0x00);
    EXPECT_EQ(c[1], 16);
    // A 15-run literal (a trailing white run left in) decodes with its
    // count in one byte.
    std::vector<uint8_t> code = {0x0F};
    for (int i = 0; i < 15; ++i) code.push_back(1);
    uint32_t rows[2] = {};
    ASSERT_EQ(DecodeSmallBitmap(code.data(), code.size(), 64, rows, 1), 1);
    EXPECT_EQ(rows[0], 0x55540000u);
  }
  {  // a run of 255 pixels: 255 and the 16-bit length
    Bitmap b(300, 1);
    for (int x = 10; x < 265; ++x) b.Set(x, 0);
    EXPECT_EQ(Code(b), (std::vector<uint8_t>{0x02, 10, 255, 0xFF, 0x00}));
  }
  {  // boundaries moving by up to 7: delta bytes; by 8: a literal row
    Bitmap b(64, 3);
    for (int x = 10; x < 20; ++x) b.Set(x, 0);
    for (int x = 13; x < 16; ++x) b.Set(x, 1);  // left +3, right -4
    for (int x = 21; x < 24; ++x) b.Set(x, 2);  // left +8
    EXPECT_EQ(Code(b), (std::vector<uint8_t>{0x02, 10, 10, 0xB4, 0x02, 21, 3}));
  }
}

TEST(SmallBitmap, TooSmallCapacityReportsTheNeededSize) {
  Bitmap b(64, 3);
  for (int x = 10; x < 20; ++x) b.Set(x, 1);
  std::vector<uint8_t> out(8, 0xA5);
  size_t size = 0;
  EXPECT_EQ(PackSmallBitmap(b.width, b.height, b.rows.data(), out.data(), 3, &size), 0);
  EXPECT_EQ(size, 6u);  // 0x10, then 0x02 10 10, then the white row 0x01 64
  for (size_t i = 3; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5);
}

TEST(SmallBitmap, DecoderRefusesCodesThatDoNotFit) {
  uint32_t rows[4 * 2] = {};
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
  };
  const Case cases[] = {
      {"more rows than the capacity", {0x01, 40, 0x30}},
      {"a repeat beyond the capacity", {0xF0, 5}},
      {"runs past the row", {0x02, 10, 60}},
      {"a literal cut short", {0x03, 1, 2}},
      {"a long count cut short", {0x00}},
      {"a run length cut short", {0x01, 255, 1}},
      {"a delta row without a reference", {0x88}},
      {"a delta that makes a run negative", {0x02, 1, 3, 0x19}},
      {"a literal of no runs", {0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    std::memset(rows, 0, sizeof rows);
    EXPECT_EQ(DecodeSmallBitmap(c.code.data(), c.code.size(), 40, rows, 3), 0) << c.what;
  }
  // Exactly the capacity is fine.
  EXPECT_EQ(DecodeSmallBitmap(std::vector<uint8_t>{0x02, 3, 4, 0x20}.data(), 4, 40, rows, 3), 1);
  EXPECT_EQ(rows[0], 0x1E000000u);
  EXPECT_EQ(rows[4], 0x1E000000u);
}

// A packed stamp whose code would fill more than its height plus the spare
// row, or whose rows cannot be allocated, yields nothing and marks the page
// as failed (it lacks a stroke).
TEST(SmallBitmap, UnpackFailuresRaisePageOutOfMemory) {
  struct Stamp {
    StampBitmap head;
    uint8_t code[8];
  };
  Stamp ok{{40, 2, 1, 4, 0}, {0x02, 3, 4, 0x20}};  // 1 + 2 rows: height + 1 fits
  Stamp over{{40, 2, 1, 4, 0}, {0x02, 3, 4, 0x30}};
  JobContext job;
  JobScope scope(job);
  int fromScratch = 1;
  uint32_t* rows = UnpackSmallBitmap(&ok.head, &fromScratch);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(fromScratch, 0);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(rows[2 * r], 0x1E000000u) << "row " << r;
  ModuleFree(rows);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);

  EXPECT_EQ(UnpackSmallBitmap(&over.head, &fromScratch), nullptr);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);

  CurrentJob().page.PageOutOfMemory = 0;
  {
    rmtest::HeapFaults heap;
    heap.FailAlways();
    EXPECT_EQ(UnpackSmallBitmap(&ok.head, &fromScratch), nullptr);
  }
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
}

}  // namespace
}  // namespace rm
