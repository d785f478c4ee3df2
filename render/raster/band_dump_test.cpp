// The diagnostic band dumps: file names and counters, bitmap files and their
// join, and JBIG files that decode (with jbgtopbm) to exactly the bands, and
// the printed-band dumps to exactly the printed page.
#include "raster/band_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/platform.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"

namespace rm {
namespace {

namespace fs = std::filesystem;

class BandDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx-band-dumps-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    saved_ = g_bandDumpSettings;
    g_bandDumpSettings.folder = dir_.string();
    g_bandDumps = BandDumpState{};
  }
  void TearDown() override {
    g_bandDumpSettings = saved_;
    g_bandDumps = BandDumpState{};
    fs::remove_all(dir_);
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  fs::path dir_;
  BandDumpSettings saved_;
};

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16) | static_cast<uint32_t>(v[at + 3]) << 24;
}

// A 1-bit picture that shows order, mirroring and shifts: pixel (x, y) is
// black when (x * 7 + y * 3) % 11 < 4, or on row 0 left of x = y + 5.
bool Pixel(uint32_t x, uint32_t y, uint32_t band) { return (x * 7 + (y + band * 5) * 3) % 11 < 4 || (y == 0 && x < band + 5); }

std::vector<uint8_t> BandBytes(uint32_t widthBytes, uint32_t rows, uint32_t band) {
  std::vector<uint8_t> b(static_cast<size_t>(widthBytes) * rows, 0);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < widthBytes * 8; ++x)
      if (Pixel(x, y, band)) b[y * widthBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return b;
}

TEST_F(BandDumps, BitmapsJoinIntoThePageFirstBandAtTheTop) {
  const uint32_t widthBytes = 6, rows = 5;  // 48 pixels: rows of 8 bytes in the file
  for (uint32_t band = 0; band < 3; ++band) {
    const std::vector<uint8_t> b = BandBytes(widthBytes, rows, band);
    ASSERT_EQ(DumpBandBmp(0, widthBytes, rows, b.data(), nullptr, nullptr, nullptr), 1);
  }
  // Numbered from 0.
  EXPECT_TRUE(Exists("band000.BMP"));
  EXPECT_TRUE(Exists("band002.BMP"));
  const std::vector<uint8_t> band0 = Read("band000.BMP");
  ASSERT_EQ(band0.size(), 62u + 8 * rows);
  EXPECT_EQ(Le32(band0, 2), band0.size());
  EXPECT_EQ(Le32(band0, 10), 62u);
  EXPECT_EQ(Le32(band0, 18), 48u);
  EXPECT_EQ(Le32(band0, 22), rows);

  ASSERT_EQ(JoinBandBmps(0, widthBytes, rows), 1);
  EXPECT_FALSE(Exists("band000.BMP"));  // not kept
  EXPECT_EQ(g_bandDumps.bandFiles, 0);
  const std::vector<uint8_t> page = Read("Velmora_000.BMP");
  ASSERT_EQ(Le32(page, 22), 3 * rows);  // every band
  ASSERT_EQ(page.size(), 62u + 8 * 3 * rows);
  // The bottom-up file's last row is the first band's first row.
  for (uint32_t line = 0; line < 3 * rows; ++line)
    for (uint32_t x = 0; x < 48; ++x) {
      const size_t row = 3 * rows - 1 - line;
      const bool black = (page[62 + row * 8 + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(black, Pixel(x, line % rows, line / rows)) << "line " << line << " x " << x;
    }

  // The next page file takes the next free name; kept band files stay.
  g_bandDumpSettings.keepBandFiles = true;
  const std::vector<uint8_t> b = BandBytes(widthBytes, rows, 0);
  ASSERT_EQ(DumpBandBmp(0, widthBytes, rows, b.data(), nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(JoinBandBmps(0, widthBytes, rows), 1);
  EXPECT_TRUE(Exists("Velmora_001.BMP"));
  EXPECT_TRUE(Exists("band000.BMP"));
  // A missing band file fails the join.
  g_bandDumps.bandFiles = 2;
  EXPECT_EQ(JoinBandBmps(0, widthBytes, rows), 0);
}

TEST_F(BandDumps, TheFolderDefaultsToTheTemporaryFolder) {
  g_bandDumpSettings.folder.clear();
  std::string temp;
  ASSERT_TRUE(g_platform.tempPath(&temp));
  ASSERT_FALSE(temp.empty());
  const std::string path = BandDumpPath("band000.JBG");
  EXPECT_EQ(path.substr(0, temp.size()), temp);
  EXPECT_EQ(path.substr(path.size() - 11), "band000.JBG");
  EXPECT_LE(path.size(), temp.size() + 12);  // at most one separator between
}

TEST_F(BandDumps, FourPlanesMakeAFourBitBitmap) {
  // One row of 8 pixels: pixel x has plane k set when bit k of x is set.
  uint8_t p[4] = {};
  for (int x = 0; x < 8; ++x)
    for (int k = 0; k < 3; ++k)
      if (x >> k & 1) p[3 - k] |= static_cast<uint8_t>(0x80 >> x);
  p[0] = 0x01;  // plane 1 only at the last pixel: value 8 | 7
  ASSERT_EQ(DumpBandBmp(1, 1, 1, &p[0], &p[1], &p[2], &p[3]), 1);
  const std::vector<uint8_t> f = Read("band000.BMP");
  ASSERT_EQ(f.size(), 118u + 4);
  EXPECT_EQ(Le32(f, 10), 118u);
  EXPECT_EQ(f[28], 4);  // bits per pixel
  // Palette entry 9 is (FF, FF, 80, 0).
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54 + 36, f.begin() + 54 + 40), (std::vector<uint8_t>{0xFF, 0xFF, 0x80, 0}));
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 118, f.end()), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x6F}));
}

#ifndef _WIN32
// Decodes a JBIG file with jbgtopbm into its rows (rowBytes bytes each).
bool Decode(const fs::path& jbg, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rows) {
  const fs::path pbm = jbg.string() + ".pbm";
  const std::string command = "jbgtopbm '" + jbg.string() + "' '" + pbm.string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  in >> magic >> *width >> *height;
  in.get();
  if (magic != "P4") return false;
  rows->assign(static_cast<size_t>((*width + 7) / 8) * *height, 0);
  in.read(reinterpret_cast<char*>(rows->data()), static_cast<std::streamsize>(rows->size()));
  return static_cast<size_t>(in.gcount()) == rows->size();
}
#endif

TEST_F(BandDumps, JbigFilesHoldTheBandAsItIs) {
  // 70 pixels of 3 words a row (96 pixels of stride), 9 rows, words with
  // the leftmost pixel in the top bit.
  const uint32_t width = 70, rows = 9;
  std::vector<uint32_t> words(3 * rows, 0);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < 96; ++x)
      if (x >= width || Pixel(x, y, 1)) words[y * 3 + x / 32] |= 0x80000000u >> (x % 32);  // junk past the width
  EXPECT_EQ(DumpBandJbig(1, width, rows, words.data()), 0);  // skipped
  EXPECT_FALSE(Exists("band000.JBG"));
  ASSERT_EQ(DumpBandJbig(0, width, rows, words.data()), 1);
  const std::vector<uint8_t> f = Read("band000.JBG");
  ASSERT_GE(f.size(), 20u);
  // The header: one plane, 70 x 9.
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ((f[4] << 24 | f[5] << 16 | f[6] << 8 | f[7]), 70);
  EXPECT_EQ((f[8] << 24 | f[9] << 16 | f[10] << 8 | f[11]), 9);
#ifdef _WIN32
  GTEST_SKIP() << "jbgtopbm runs in the native build";
#else
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(Decode(dir_ / "band000.JBG", &w, &h, &decoded));
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x)
      ASSERT_EQ((decoded[y * 9 + x / 8] >> (7 - x % 8)) & 1, Pixel(x, y, 1) ? 1 : 0) << x << "," << y;
#endif
}

TEST_F(BandDumps, PrintedBandsDecodeToThePrintedPage) {
  g_bandDumpSettings.printedBands = true;
  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  rmtest::GrayBrush(s, 0);
  rmtest::Rectangle(s, 300, 200, 2000, 700);        // across bands
  rmtest::GrayBrush(s, 128);
  rmtest::Rectangle(s, 1000, 3000, 4000, 6400);     // halftone down to the last band
  rmtest::DefinePattern(s, 1, rmtest::MarkedPicture(13, 7), 0, 26, 14);
  rmtest::PatternBrush(s, 1);
  rmtest::Rectangle(s, 2500, 300, 4700, 2600);
  s.endPage().closeDataSource().endSession();
  rmtest::FakeOutput out;
  ASSERT_EQ(out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20), kJobCompleted);
  ASSERT_EQ(out.pages.size(), 1u);
  const rmtest::FakePage& page = out.pages[0];
  const int32_t bands = g_bandDumps.bandFiles;
  ASSERT_GT(bands, 1);
  ASSERT_GT(page.BlackCount(), 1000000u);
#ifdef _WIN32
  GTEST_SKIP() << "jbgtopbm runs in the native build";
#else
  std::vector<uint8_t> joined;
  for (int32_t b = 0; b < bands; ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "band%03d.JBG", b);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rows;
    ASSERT_TRUE(Decode(dir_ / name, &w, &h, &rows)) << name;
    ASSERT_EQ(w, page.width) << name;
    joined.insert(joined.end(), rows.begin(), rows.end());
  }
  // The sheet is longer than the lines the module sends: the rest is white.
  ASSERT_LE(joined.size(), page.rows.size());
  ASSERT_GT(joined.size(), page.rows.size() * 9 / 10);
  EXPECT_TRUE(std::equal(joined.begin(), joined.end(), page.rows.begin()));
  EXPECT_TRUE(std::all_of(page.rows.begin() + static_cast<long>(joined.size()), page.rows.end(), [](uint8_t b) { return b == 0; }));
#endif
}

}  // namespace
}  // namespace rm
