/*
 * Checks the page output of the simulated device from command to last byte. A Bench takes settings
 * as text commands, the lock and parameter commands start a page, and Parse splits what comes back
 * into streams, block sizes and the end block. Raw data is held against ExpectedLines, which draws
 * the same pattern; JPEG data first goes through libjpeg in Decode. Some tests take the output
 * piece by piece instead, to watch timing, transfer boundaries and an abort in mid-block.
 */
#include "page_stream.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "test_util.h"

namespace scansim {
namespace {

using testing::Bench;
using testing::Bytes;
using testing::Cmd;
using testing::Hex;

// The device's output after the parameter reply, taken apart.
struct Page {
  Bytes streams[2];
  // Payload length of each data block in order of arrival, over both streams.
  std::vector<uint32_t> sizes;
  std::vector<int> order;  // stream of each data block
  Bytes end;
  // Set only when an end block was found and nothing follows it.
  bool wellFormed = false;
};

// Walks the blocks starting at from; callers pass 8 to step over the parameter reply. A bad
// header, a payload that runs past the output or a missing end block returns what was collected so
// far, with wellFormed still false.
Page Parse(const Bytes& out, size_t from = 0) {
  Page p;
  size_t i = from;
  while (i + kBlockHeaderSize <= out.size()) {
    const uint8_t* h = out.data() + i;
    if (h[0] == kReplyTag) {
      p.end.assign(h, h + kBlockHeaderSize);
      p.wellFormed = i + kBlockHeaderSize == out.size();
      return p;
    }
    if (h[0] != kDataTag || h[1] > 1 || h[2] != 0 || h[3] != 0) return p;
    uint32_t n = GetLe32(h + 4);
    // Checked before the copy, so a wrong length field cannot make the insert read past the
    // output.
    if (i + kBlockHeaderSize + n > out.size()) return p;
    p.streams[h[1]].insert(p.streams[h[1]].end(), h + kBlockHeaderSize, h + kBlockHeaderSize + n);
    p.sizes.push_back(n);
    p.order.push_back(h[1]);
    i += kBlockHeaderSize + n;
  }
  return p;
}

// Locks and sends the parameters; returns everything the device sends then.
Bytes Scan(Bench& b, const ScanParams& p) {
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, Cmd(kCmdLock))), "7300000000000000");
  Bytes out = b.Exchange(kUsbLink, testing::ParamsCommand(p));
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
  // must return one. The size is therefore tested again before the first 8 bytes are used.
  EXPECT_GE(out.size(), 8u);
  if (out.size() >= 8) {
    EXPECT_EQ(Hex(Bytes(out.begin(), out.begin() + 8)), "7300000000000000") << b.device.ParamsResult();
  }
  return out;
}

Bytes ExpectedLines(const simlink::Pattern& pattern, const ScanParams& p, int stream, uint32_t lines) {
  int bytesPerPixel = p.bitsPerPixel / 8;
  int sides = p.source == 2 ? 2 : 1;
  size_t sideBytes = static_cast<size_t>(p.pixels) * bytesPerPixel;
  Bytes all(sideBytes * sides * lines);
  for (uint32_t y = 0; y < lines; ++y)
    for (int s = 0; s < sides; ++s)
      pattern.FillLine(stream + s, y, static_cast<uint32_t>(p.pixels), p.bitsPerPixel,
                       all.data() + (static_cast<size_t>(y) * sides + s) * sideBytes);
  return all;
}

struct RawCase {
  int bits;
  int source;
};

class RawPage : public ::testing::TestWithParam<RawCase> {};

// The limit of 1000 bytes is no multiple of the line sizes, so the rounding shows: 64-byte lines
// allow 960 bytes in a block and 384-byte lines allow 768. Each stream must still add up to the 8
// lines of the page.
TEST_P(RawPage, WholeLinesInBlocksThenTheEndBlock) {
  Bench b;
  ASSERT_TRUE(b.Run("data block-bytes 1000"));
  ASSERT_TRUE(b.Run("set adf-sheets 5"));
  ScanParams p = testing::SmallPage(GetParam().bits, GetParam().source);
  Page page = Parse(Scan(b, p), 8);
  ASSERT_TRUE(page.wellFormed);
  uint32_t lineBytes = static_cast<uint32_t>(p.pixels) * (p.bitsPerPixel / 8) * (p.source == 2 ? 2 : 1);
  for (uint32_t n : page.sizes) {
    EXPECT_LE(n, 1000u);
    EXPECT_EQ(n % lineBytes, 0u) << "blocks hold whole lines";
  }
  for (int s = 0; s < p.Streams(); ++s)
    EXPECT_EQ(page.streams[s], ExpectedLines(simlink::Pattern{}, p, s, 8)) << "stream " << s;
  if (p.Streams() == 2) {
    // Both streams hold the same number of bytes, so neither runs out first and the turns
    // alternate strictly to the end.
    for (size_t i = 0; i < page.order.size(); ++i) EXPECT_EQ(page.order[i], static_cast<int>(i % 2));
  } else {
    EXPECT_TRUE(page.streams[1].empty());
  }
  // More sheets wait in the feeder: the end block says so.
  EXPECT_EQ(Hex(page.end), p.source ? "7300010008000000" : "7300000008000000");
}

INSTANTIATE_TEST_SUITE_P(Page, RawPage,
                         ::testing::Values(RawCase{8, 0}, RawCase{16, 0}, RawCase{24, 0}, RawCase{48, 0},
                                           RawCase{8, 1}, RawCase{24, 2}, RawCase{24, 3}, RawCase{48, 3}),
                         [](const auto& info) {
                           // Gives names such as 24bit_source3; gtest needs them unique and made
                           // of letters, digits and underscores.
                           return std::to_string(info.param.bits) + "bit_source" + std::to_string(info.param.source);
                         });

// Three ways to end before the last line, each on a fresh Bench so that no fault or setting
// carries over.
TEST(Page, EndsEarlyOnAJamAStopOrAnAbort) {
  ScanParams p = testing::SmallPage();
  {
    Bench b;
    ASSERT_TRUE(b.Run("fault jam-after 3"));
    Page page = Parse(Scan(b, p), 8);
    ASSERT_TRUE(page.wellFormed);
    EXPECT_EQ(page.streams[0], ExpectedLines(simlink::Pattern{}, p, 0, 3));
    // The state stays ready and the feeder byte tells of the jam; the count is the 3 lines really
    // sent.
    EXPECT_EQ(Hex(page.end), "73000f0003000000");
    EXPECT_EQ(Hex(b.Exchange(kUsbLink, Cmd(kCmdFeeder))), "73000f0000000000") << "the jam stays";
  }
  {
    Bench b;
    ASSERT_TRUE(b.Run("fault stop-after 2"));
    ASSERT_TRUE(b.Run("data end-lines zero"));
    Page page = Parse(Scan(b, p), 8);
    EXPECT_EQ(page.streams[0].size(), 2u * 64);
    // Two lines were sent, but the end-lines setting replaces the count with 0. The stop shows in
    // the state byte, not in the feeder byte.
    EXPECT_EQ(Hex(page.end), "7309000000000000");
  }
  {
    // An abort lets the block on its way finish, then ends the page.
    Bench b;
    // One 64-byte line per block makes 72 bytes with the header, so the abort below falls inside
    // the first block.
    ASSERT_TRUE(b.Run("data block-bytes 64"));
    b.Exchange(kUsbLink, Cmd(kCmdLock));
    b.Send(kUsbLink, testing::ParamsCommand(p));
    uint8_t first[20];
    ASSERT_EQ(b.device.Take(kUsbLink, first, 8, b.now), 8u);
    // Takes the 8 header bytes and 12 bytes of data, leaving 52 of the block to come. This
    // overwrites the parameter reply in the buffer, which is why Parse starts at 0 further down.
    ASSERT_EQ(b.device.Take(kUsbLink, first, 20, b.now), 20u);
    Bytes rest = b.Exchange(kUsbLink, Cmd(kCmdAbort));
    Bytes all(first, first + 20);
    all.insert(all.end(), rest.begin(), rest.end());
    Page page = Parse(all);
    ASSERT_TRUE(page.wellFormed);
    EXPECT_EQ(page.streams[0], ExpectedLines(simlink::Pattern{}, p, 0, 1));
    // The line whose block was under way is counted, and no other line follows it.
    EXPECT_EQ(Hex(page.end), "7309000001000000");
    EXPECT_FALSE(b.device.PageRunning(kUsbLink));
  }
}

TEST(Page, ThrottleSpacesThePageTransfers) {
  // Each transfer of page data is followed by the throttle's pause; the
  // reply before the page is not held back, and the page arrives whole.
  Bench b;
  ASSERT_TRUE(b.Run("set throttle 10"));
  ASSERT_TRUE(b.Run("set max-transfer 100"));
  ScanParams p = testing::SmallPage();
  b.Exchange(kUsbLink, Cmd(kCmdLock));
  b.Send(kUsbLink, testing::ParamsCommand(p));
  uint8_t buf[4096];
  EXPECT_EQ(b.device.Take(kUsbLink, buf, sizeof buf, b.now), 8u) << "the parameter reply";
  Bytes all(buf, buf + 8);
  int transfers = 0;
  // Looks 10 ahead because the device is silent at the current time after a transfer; the clock
  // moves on by that much at the end of each round. The loop ends when even then nothing is
  // waiting.
  while (b.device.HasOutput(kUsbLink, b.now + 10)) {
    const size_t n = b.device.Take(kUsbLink, buf, sizeof buf, b.now);
    ASSERT_GT(n, 0u) << "transfer " << transfers;
    ASSERT_LE(n, 100u);
    all.insert(all.end(), buf, buf + n);
    ++transfers;
    // One tick before the pause is over there must be nothing to take, and trying to take it must
    // return 0 bytes.
    EXPECT_FALSE(b.device.HasOutput(kUsbLink, b.now + 9));
    EXPECT_EQ(b.device.Take(kUsbLink, buf, sizeof buf, b.now + 9), 0u);
    if (b.device.HasOutput(kUsbLink, b.now + 10)) {
      EXPECT_EQ(b.device.NextReadyTime(kUsbLink), b.now + 10);
    }
    b.now += 10;
    // Stops the test if the device never runs out of output.
    ASSERT_LT(transfers, 100000);
  }
  EXPECT_GE(transfers, 6);  // 512 bytes of lines, 100 at a time, and the end block
  Page page = Parse(all, 8);
  ASSERT_TRUE(page.wellFormed);
  EXPECT_EQ(page.streams[0], ExpectedLines(simlink::Pattern{}, p, 0, 8));
}

// Block sizes and split points are set so that they fall at different places, which shows that
// each cuts the transfers independently.
TEST(Page, BlockSizesSplitsFeederSheetsAndOpenLength) {
  Bench b;
  ASSERT_TRUE(b.Run("data block-sizes 10,100"));
  ASSERT_TRUE(b.Run("data splits 5,30"));
  ASSERT_TRUE(b.Run("data pattern noise 7"));
  ASSERT_TRUE(b.Run("data end-lines 1234"));
  ScanParams p = testing::SmallPage();
  b.Exchange(kUsbLink, Cmd(kCmdLock));
  b.Send(kUsbLink, testing::ParamsCommand(p));
  // Transfers end at the reply, at the split points (counted from the first
  // page byte) and at every block end.
  std::vector<size_t> takes;
  std::vector<bool> splits;
  Bytes all;
  uint8_t buf[4096];
  // Take returns 0 when nothing is left, which ends the loop. It also reports through split
  // whether the transfer stopped at a split point.
  for (bool split; size_t n = b.device.Take(kUsbLink, buf, sizeof buf, b.now, &split);) {
    takes.push_back(n);
    splits.push_back(split);
    all.insert(all.end(), buf, buf + n);
  }
  ASSERT_GE(takes.size(), 5u);
  // After the 8-byte reply, the first block is 18 bytes long and split at 5 into 5 and 13. The
  // second is 108 bytes and starts at 18, so the split at 30 cuts it into 12 and 96.
  EXPECT_EQ(std::vector<size_t>(takes.begin(), takes.begin() + 5), (std::vector<size_t>{8, 5, 13, 12, 96}));
  EXPECT_EQ(std::vector<bool>(splits.begin(), splits.begin() + 5), (std::vector<bool>{0, 1, 0, 1, 0}));
  Page page = Parse(all, 8);
  ASSERT_TRUE(page.wellFormed);
  ASSERT_GE(page.sizes.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(page.sizes.begin(), page.sizes.begin() + 3), (std::vector<uint32_t>{10, 100, 10}));
  simlink::Pattern noise{simlink::PatternKind::Noise, 7};
  EXPECT_EQ(page.streams[0], ExpectedLines(noise, p, 0, 8));
  // The fixed count 1234 is 0x04d2, sent lowest byte first, although the page has 8 lines.
  EXPECT_EQ(Hex(page.end), "73000000d2040000");

  // Open length: the document is as long as the page length says; the
  // feeder runs out after two sheets.
  Bench f;
  ASSERT_TRUE(f.Run("set adf-sheets 2"));
  ASSERT_TRUE(f.Run("set page-length 1200"));
  ScanParams open = testing::SmallPage(8, 1);
  open.lines = kOpenLength;
  Page first = Parse(Scan(f, open), 8);
  // The page length set above comes to 300 lines here, which the end block gives as 0x012c.
  EXPECT_EQ(first.streams[0].size(), 300u * 64);
  EXPECT_EQ(Hex(first.end), "730001002c010000");
  // No second lock is sent: the next page starts with the parameters alone. Its end block shows an
  // empty feeder, where the first still showed a sheet waiting.
  Page second = Parse(f.Exchange(kUsbLink, testing::ParamsCommand(open)), 8);
  EXPECT_EQ(Hex(second.end), "730000002c010000");
  // Without a sheet the answer is a refusal with no page behind it, so the number of pages started
  // stays at 2.
  EXPECT_EQ(Hex(f.Exchange(kUsbLink, testing::ParamsCommand(open))), "7309000000000000");
  EXPECT_EQ(f.device.PagesStarted(), 2);
}

// ---------------------------------------------------------------------------
// JPEG

struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int components = 0;
  // Sampling factors of the first component, the one whose factors the sampling setting is
  // compared with.
  int hSampling = 0, vSampling = 0;
  unsigned restartInterval = 0;
  Bytes pixels;
};

// mgr must stay the first member: the error handler gets a pointer to it and casts that to the
// whole struct to reach jump.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Decodes a whole image in memory and keeps the header values the tests compare. An error from
// libjpeg while reading gives ok false instead of ending the test program.
Decoded Decode(const Bytes& jpeg) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // The standard handler of libjpeg exits the process, and a replacement must not return, so this
  // one jumps back into Decode.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); };
  err.mgr.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&cinfo);
  // Errors in the calls below come back here with a nonzero value; the decoder is freed before
  // leaving.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    d.ok = false;
    return d;
  }
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  d.hSampling = cinfo.comp_info[0].h_samp_factor;
  d.vSampling = cinfo.comp_info[0].v_samp_factor;
  d.restartInterval = cinfo.restart_interval;
  jpeg_start_decompress(&cinfo);
  d.width = cinfo.output_width;
  d.height = cinfo.output_height;
  d.components = cinfo.output_components;
  size_t row = static_cast<size_t>(d.width) * d.components;
  d.pixels.resize(row * d.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // libjpeg moves output_scanline on with each row read, so the row pointer is worked out anew
    // each time.
    JSAMPROW r = d.pixels.data() + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

// Counts the bytes ff d0 to ff d7. In coded image data a plain ff is followed by 00, so such a
// pair there is a real marker.
int CountRestartMarkers(const Bytes& j) {
  int n = 0;
  for (size_t i = 0; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] >= 0xD0 && j[i + 1] <= 0xD7) ++n;
  return n;
}

struct JpegCase {
  const char* name;
  int bits;
  int source;
  // Written as horizontal x vertical; the test reads the digits at positions 0 and 2.
  const char* sampling;
  int restartRows;
};

class JpegPage : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegPage, DecodesWithLibjpegToThePattern) {
  const JpegCase& c = GetParam();
  Bench b;
  ASSERT_TRUE(b.Run("data jpeg-quality 95"));
  ASSERT_TRUE(b.Run(std::string("data jpeg-sampling ") + c.sampling));
  ASSERT_TRUE(b.Run("data jpeg-restart-rows " + std::to_string(c.restartRows)));
  ASSERT_TRUE(b.Run("data block-bytes 700"));
  ScanParams p = testing::SmallPage(c.bits, c.source);
  p.jpeg = true;
  p.lines = 40;
  Page page = Parse(Scan(b, p), 8);
  ASSERT_TRUE(page.wellFormed);
  for (uint32_t n : page.sizes) EXPECT_LE(n, 700u);
  // The count is 40 lines, 0x28, whatever the size of the compressed data.
  EXPECT_EQ(Hex(page.end), "7300000028000000");
  int components = c.bits >= 24 ? 3 : 1;
  for (int s = 0; s < p.Streams(); ++s) {
    Decoded d = Decode(page.streams[s]);
    ASSERT_TRUE(d.ok) << "stream " << s;
    uint32_t width = 64u * (c.source == 2 ? 2 : 1);
    EXPECT_EQ(d.width, width);
    EXPECT_EQ(d.height, 40u);
    EXPECT_EQ(d.components, components);
    if (components == 3) {
      EXPECT_EQ(d.hSampling, c.sampling[0] - '0');
      EXPECT_EQ(d.vSampling, c.sampling[2] - '0');
    }
    int mcuHeight = 8 * (components == 3 ? d.vSampling : 1);
    // With a single component the unit is one 8x8 block whatever the sampling; with three it grows
    // by the factors, so 2x2 gives 16x16.
    int mcuWidth = 8 * (components == 3 ? d.hSampling : 1);
    int mcuRows = (40 + mcuHeight - 1) / mcuHeight;
    if (c.restartRows) {
      // libjpeg gives the interval in units, not rows: 2 rows of a 64-pixel image at 16 pixels a
      // unit are 2 * 4 = 8.
      EXPECT_EQ(d.restartInterval, static_cast<unsigned>(c.restartRows * ((width + mcuWidth - 1) / mcuWidth)));
      // A marker stands between intervals but not after the last. At 2x2, 40 lines make 3 rows; 2
      // rows per interval give 3 / 2 - 1 + 1 = 1 marker.
      EXPECT_EQ(CountRestartMarkers(page.streams[s]), mcuRows / c.restartRows - 1 + (mcuRows % c.restartRows != 0));
    } else {
      EXPECT_EQ(CountRestartMarkers(page.streams[s]), 0);
    }
    // Compare with the 8-bit samples the device meant; the ramps wrap at
    // 255, where JPEG smears a little, so the tolerance is on the mean.
    ScanParams eight = p;
    // JPEG carries 8 bits per component, so the 16-bit grey case is compared with the pattern
    // drawn at 8 bits.
    eight.bitsPerPixel = components * 8;
    Bytes want = ExpectedLines(simlink::Pattern{}, eight, s, 40);
    ASSERT_EQ(d.pixels.size(), want.size());
    double sum = 0;
    for (size_t i = 0; i < want.size(); ++i) sum += std::abs(int(d.pixels[i]) - int(want[i]));
    EXPECT_LT(sum / static_cast<double>(want.size()), 6.0) << "stream " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Page, JpegPage,
                         ::testing::Values(JpegCase{"grey", 8, 0, "1x1", 0}, JpegCase{"grey_restarts", 8, 0, "1x1", 1},
                                           JpegCase{"grey_16bit_device", 16, 0, "1x1", 0},
                                           JpegCase{"colour_444", 24, 0, "1x1", 1},
                                           JpegCase{"colour_422", 24, 0, "2x1", 0},
                                           JpegCase{"colour_420_restart_2", 24, 0, "2x2", 2},
                                           JpegCase{"both_sides_one_stream", 24, 2, "1x1", 1},
                                           JpegCase{"both_sides_two_streams", 24, 3, "2x2", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Comment segments of the size asked for follow the APP0 segment, whole
// segments of 65537 bytes but the last; the image decodes as without them.
TEST(Page, JpegCommentsMakeAHeaderOfTheSizeAsked) {
  ScanParams p = testing::SmallPage(8, 0);
  p.jpeg = true;
  p.lines = 16;
  Bench plain;
  const Bytes without = Parse(Scan(plain, p), 8).streams[0];
  // 4 is the smallest segment, a marker and its length with no text, and 65537 the largest. 200003
  // makes three full segments and one of 3392 bytes.
  for (uint64_t bytes : {uint64_t{4}, uint64_t{65537}, uint64_t{200003}}) {
    Bench b;
    ASSERT_TRUE(b.Run("data jpeg-comments " + std::to_string(bytes)));
    Page page = Parse(Scan(b, p), 8);
    ASSERT_TRUE(page.wellFormed);
    const Bytes& j = page.streams[0];
    // A remainder below 4 bytes cannot form a segment, so the formula counts it as nothing.
    ASSERT_EQ(j.size(), without.size() + bytes / 65537 * 65537 + (bytes % 65537 >= 4 ? bytes % 65537 : 0)) << bytes;
    size_t at = 2 + 2 + (size_t{j[4]} << 8 | j[5]);  // past the SOI and APP0
    uint64_t seen = 0;
    while (j[at] == 0xFF && j[at + 1] == 0xFE) {
      // The length field covers itself but not the two marker bytes, hence the 2 added.
      const size_t n = 2 + (size_t{j[at + 2]} << 8 | j[at + 3]);
      seen += n;
      at += n;
    }
    EXPECT_EQ(seen, bytes / 65537 * 65537 + (bytes % 65537 >= 4 ? bytes % 65537 : 0)) << bytes;
    EXPECT_EQ(j[at + 1], 0xDB) << "the tables follow";
    const Decoded a = Decode(j), w = Decode(without);
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.pixels == w.pixels) << bytes;
  }
}

TEST(Page, JpegCutByAJamEndsWithoutTheEndMarker) {
  Bench b;
  ASSERT_TRUE(b.Run("fault jam-after 16"));
  ScanParams p = testing::SmallPage();
  p.jpeg = true;
  p.lines = 64;
  Page page = Parse(Scan(b, p), 8);
  ASSERT_TRUE(page.wellFormed);
  EXPECT_EQ(Hex(page.end), "73000f0010000000");
  const Bytes& j = page.streams[0];
  ASSERT_GE(j.size(), 4u);
  EXPECT_EQ(Hex(Bytes(j.begin(), j.begin() + 2)), "ffd8");
  // The encoder was set up for 64 lines and got 16, so the data stops without the closing marker.
  EXPECT_NE(Hex(Bytes(j.end() - 2, j.end())), "ffd9");
  // The same page without the jam ends with the marker.
  Bench whole;
  Page full = Parse(Scan(whole, p), 8);
  EXPECT_EQ(Hex(Bytes(full.streams[0].end() - 2, full.streams[0].end())), "ffd9");
  EXPECT_LT(j.size(), full.streams[0].size());
}

TEST(Page, JpegEncoderRefusalRefusesTheParameters) {
  Bench b;
  // Sampling 4x4 makes MCUs libjpeg cannot fit into a frame of 3 x 4 x 4
  // blocks: libjpeg refuses, and so does the device.
  ASSERT_TRUE(b.Run("data jpeg-sampling 4x4"));
  // Forces JPEG although the parameter block does not ask for it.
  ASSERT_TRUE(b.Run("data format jpeg"));
  b.Exchange(kUsbLink, Cmd(kCmdLock));
  ScanParams p = testing::SmallPage(24);
  Bytes r = b.Exchange(kUsbLink, testing::ParamsCommand(p));
  EXPECT_EQ(Hex(r), "7306000000000000");
  // Searching from the end with position 0 can match only at the start, so this tests for a
  // prefix.
  EXPECT_EQ(b.device.ParamsResult().rfind("rejected", 0), 0u);
}

}  // namespace
}  // namespace scansim
