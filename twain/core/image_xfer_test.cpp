// The three image transfers through the entry, over the fake device (whose
// page is CFakeDevice::PageByte) and the fake dialog: what the application
// receives against the page, the strips of the memory transfer, the end of
// the scan, and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core/acquisition.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "testing/capability_reader.h"
#include "testing/ds_fakes.h"
#include "core/string_ids.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

// Used for the trace labels only; a type other than 0 or 1 reads as colour.
const char* TypeName(int type) { return type == 0 ? "bw" : type == 1 ? "grey" : "colour"; }

// The page as the device delivers it, line after line.
Bytes DevicePage(int type, uint32_t pixels, uint32_t lines) {
  // Counted in 64 bits, so that the product with the line number below is 64-bit too.
  const uint64_t lineBytes = LineBytesForType(type, pixels);
  Bytes page(lineBytes * lines);
  for (uint32_t y = 0; y < lines; ++y)
    for (uint64_t i = 0; i < lineBytes; ++i) page[y * lineBytes + i] = CFakeDevice::PageByte(y, uint32_t(i));
  return page;
}

// Reads byte by byte, so the address need not be aligned: the file header's size field sits at
// offset 2. The top byte is widened to unsigned before its shift, because a value of 0x80 or more
// shifted by 24 would not fit a signed int. The bytes 4E 00 00 00 give 78.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

// A bench whose page is ready as soon as it is constructed. Tests that need the dialog's script,
// or that walk through the states themselves, take DsBench directly and call PutInState.
struct Bench : DsBench {
  // A ready transfer of a `pixels` x `lines` page of `type`.
  explicit Bench(int type = 1, uint32_t pixels = 37, uint32_t lines = 23, int dpi = 300, int rotation = 0) {
    PutPageReady(type, pixels, lines, dpi, rotation);
  }
  TW_UINT16 Image(TW_UINT16 dat, void* data) { return Call(DG_IMAGE, dat, MSG_GET, data); }
  TW_UINT16 Condition() { return assistor().GetConditionCode(); }
  // Counts the close requests among all notifications the platform still holds, so a test that
  // wants only those of one transfer clears the list first.
  int Closes() const {
    int n = 0;
    for (TW_UINT16 m : platform.notifications) n += m == MSG_CLOSEDSREQ;
    return n;
  }
  bool DialogLogHas(const std::string& entry) const {
    for (const auto& e : ui.log)
      if (e == entry) return true;
    return false;
  }
};

// A strip's fields out of the packed structure.
struct Strip {
  // The members of a TWAIN structure may lie unaligned, and the EXPECT macros take their arguments
  // by reference. Copies in ordinary integers can be compared without binding a reference to a
  // packed member.
  uint32_t compression, bytesPerRow, columns, rows, xOffset, yOffset, bytesWritten, flags, length;
  explicit Strip(const TW_IMAGEMEMXFER& x)
      : compression(x.Compression), bytesPerRow(x.BytesPerRow), columns(x.Columns), rows(x.Rows),
        xOffset(x.XOffset), yOffset(x.YOffset), bytesWritten(x.BytesWritten), flags(x.Memory.Flags),
        length(x.Memory.Length) {}
};

// One memory transfer to its end with buffers of `bufferSize`: the page put
// together from the strips, checking every strip's fields on the way.
struct MemResult {
  Bytes page;
  // Only calls that delivered data are counted; the call that failed or was cancelled is not.
  int strips = 0;
  // TWRC_XFERDONE when the page came to its end. Any other code but success is the one that
  // stopped the loop early, and `page` then holds just what had arrived.
  TW_UINT16 lastRc = 0;
  // Filled only when the caller asks for it with `keepFields`.
  std::vector<Strip> fields;
};

// With `firstBufferSize` the first strip goes into a buffer of that size.
MemResult RunMemoryTransfer(Bench& bench, uint32_t bufferSize, int type, uint32_t pixels, uint32_t lines,
                            bool keepFields = false, uint32_t firstBufferSize = 0) {
  // The bytes of a line that carry pixels. A strip may report more per row, because BytesPerRow
  // can include padding.
  const uint64_t lineBytes = LineBytesForType(type, pixels);
  MemResult result;
  // The filler makes a stretch that no strip covered stand out when the page is compared with the
  // device's.
  result.page.assign(lineBytes * lines, 0xEE);
  // One buffer serves every call, so it must have room for the larger of the two sizes;
  // Memory.Length tells the source how much of it to use.
  Bytes buffer(std::max(bufferSize, firstBufferSize));
  // The bound turns a transfer that keeps answering success without reaching the end into a test
  // failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    // The special size holds for the first call only; from the second on, the zero selects
    // `bufferSize` below.
    if (guard == 1) firstBufferSize = 0;
    // Cleared for each call, so a field the source does not fill reads as zero and not as the
    // value of the previous strip.
    TW_IMAGEMEMXFER raw = {};
    raw.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    raw.Memory.Length = firstBufferSize ? firstBufferSize : bufferSize;
    raw.Memory.TheMem = buffer.data();
    const TW_UINT16 rc = bench.Image(DAT_IMAGEMEMXFER, &raw);
    const Strip x(raw);
    result.lastRc = rc;
    // Any other code ends the transfer. The structure's fields are not checked then, and the
    // caller judges the code from `lastRc`.
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return result;
    ++result.strips;
    if (keepFields) result.fields.push_back(x);
    EXPECT_EQ(x.flags, uint32_t{TWMF_APPOWNS | TWMF_POINTER}) << "the application's flags stay";
    EXPECT_EQ(x.compression, TWCP_NONE);
    EXPECT_LE(x.bytesWritten, x.length);
    // The row length tells the two forms apart. A grey page 850 pixels wide reports 852 bytes a
    // row, at least its line, so these are whole rows. A colour row of 122,400 bytes cut into
    // 16,383-byte pieces reports 16,383, so that is a piece.
    if (x.bytesPerRow >= lineBytes) {  // whole rows
      EXPECT_EQ(x.columns, pixels);
      EXPECT_EQ(x.xOffset, 0u);
      EXPECT_EQ(x.bytesWritten, x.rows * x.bytesPerRow);
      // Source and destination have different strides: rows lie BytesPerRow apart in the buffer
      // and `lineBytes` apart in the page. Copying `lineBytes` of each leaves the padding behind.
      for (uint32_t r = 0; r < x.rows; ++r)
        std::memcpy(&result.page[(x.yOffset + r) * lineBytes], &buffer[r * x.bytesPerRow], lineBytes);
    } else {  // a piece of one row; Columns and XOffset in pixels
      EXPECT_EQ(x.rows, 1u);
      // In a piece the row length is the piece itself, with no padding. That is what lets the
      // pieces of a row add up to exactly one line.
      EXPECT_EQ(x.bytesPerRow, x.bytesWritten);
      // XOffset counts pixels, the page is indexed in bytes: eight pixels to a byte in black and
      // white, one in grey, three bytes to a pixel in colour. A colour piece at pixel 5461 goes to
      // byte 16383.
      const uint64_t at = type == 0 ? x.xOffset / 8 : type == 1 ? x.xOffset : uint64_t{x.xOffset} * 3;
      // The last byte of a black and white row may hold fewer than eight pixels, hence the limit
      // to what is left of the row: one byte with 3 pixels left counts as 3 columns, not 8.
      const uint64_t expectColumns = type == 0 ? std::min<uint64_t>(uint64_t{x.bytesWritten} * 8, pixels - x.xOffset)
                                     : type == 1 ? x.bytesWritten
                                                 : x.bytesWritten / 3;
      EXPECT_EQ(x.columns, expectColumns);
      // A colour piece must end on a pixel boundary, otherwise Columns and the next XOffset could
      // not be given in whole pixels.
      if (type == 2) {
        EXPECT_EQ(x.bytesWritten % 3, 0u);
      }
      // A black and white piece must begin on a byte boundary, otherwise the division by 8 above
      // would drop bits of the offset.
      if (type == 0) {
        EXPECT_EQ(x.xOffset % 8, 0u);
      }
      std::memcpy(&result.page[x.yOffset * lineBytes + at], buffer.data(), x.bytesWritten);
    }
    // The strip answered with TWRC_XFERDONE carries data as well, so the return comes only after
    // it was copied.
    if (rc == TWRC_XFERDONE) return result;
  }
  ADD_FAILURE() << "the memory transfer never ended";
  return result;
}

// ---------------------------------------------------------------------------
// What the application receives
// ---------------------------------------------------------------------------

TEST(ImageTransfer, NativeBitmapHoldsThePageInEachPixelType) {
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE(TypeName(type));
    Bench bench(type, 37, 23);
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(bench.Image(DAT_IMAGENATIVEXFER, &dib), TWRC_XFERDONE);
    // States are the TWAIN state numbers times 100. After TWRC_XFERDONE the source stays in 7
    // until the application acknowledges the image with MSG_ENDXFER.
    EXPECT_EQ(bench.assistor().GetState(), 700);
    ASSERT_NE(dib, nullptr);
    const DibLayout d = DibLayoutFor(type, 37, 23);
    // Fatal on purpose: the reads below go by the layout and would run past the end of a smaller
    // block.
    ASSERT_EQ(bench.memory.Size(dib), d.blockBytes);
    const uint8_t* block = static_cast<uint8_t*>(bench.memory.Lock(dib));
    // The offsets are those of BITMAPINFOHEADER: its own size at 0, width at 4, height at 8, bit
    // count at 14, image size at 20, horizontal resolution at 24.
    EXPECT_EQ(Le32(block), 40u);
    EXPECT_EQ(Le32(block + 4), 37u);
    EXPECT_EQ(Le32(block + 8), 23u);
    // The bit count is a 16-bit field, but its low byte is enough for 1, 8 and 24.
    EXPECT_EQ(block[14], d.bitsPerPixel);
    EXPECT_EQ(Le32(block + 20), d.pixelBytes);
    // 300 / 0.0254 = 11811.02, cut to a whole number.
    EXPECT_EQ(Le32(block + 24), 11811u);  // 300 dpi in pixels per metre
    // A positive height means that a DIB stores its rows from the bottom up, while DevicePage runs
    // from the top down; LinesOfDib has to return the lines in page order for the two to match.
    EXPECT_EQ(LinesOfDib(block, type, 37, 23), DevicePage(type, 37, 23));
    bench.memory.Unlock(dib);
  }
}

TEST(ImageTransfer, MemoryStripsOfEveryBufferSizeRebuildThePage) {
  // The width of 131 gives a black and white row that ends inside a byte and rows that are no
  // multiple of four bytes. Buffers of the minimum plus 1, 3 or 5 leave a remainder the source
  // must not fill with part of a pixel. The colour page of 130 x 300 needs under 120,000 bytes, so
  // it fits whole into its 1,000,000-byte buffer.
  struct Case {
    int type;
    uint32_t pixels, lines, buffer;
  } cases[] = {
      {0, 131, 40, kMinMemBufferSize},      {1, 131, 40, kMinMemBufferSize},  {2, 131, 40, kMinMemBufferSize},
      {1, 131, 40, kMinMemBufferSize + 1},  {2, 131, 40, kMinMemBufferSize + 5}, {2, 130, 300, 1000000},
      // Rows longer than the buffer go in pieces.
      {0, 200000, 3, kMinMemBufferSize},    {1, 20000, 3, kMinMemBufferSize + 3},
      {2, 6000, 3, kMinMemBufferSize},      {2, 6000, 3, kMinMemBufferSize + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TypeName(c.type)) + " " + std::to_string(c.pixels) + " px, buffer " +
                 std::to_string(c.buffer));
    Bench bench(c.type, c.pixels, c.lines);
    const MemResult r = RunMemoryTransfer(bench, c.buffer, c.type, c.pixels, c.lines);
    EXPECT_EQ(r.lastRc, TWRC_XFERDONE);
    EXPECT_EQ(r.page, DevicePage(c.type, c.pixels, c.lines));
    EXPECT_EQ(bench.assistor().GetState(), 700);
    // The last strip must clear the flag, or the next request would be taken as the continuation
    // of this page.
    EXPECT_EQ(g_bMemXferActive, 0);
  }
}

TEST(ImageTransfer, RowBegunInPiecesIsFinishedBeforeWholeRows) {
  // The application gives a small buffer first, then large ones: the rest of
  // the first row comes as its last piece, then the page goes on whole.
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE(TypeName(type));
    // Rows of 25,000, 20,000 and 18,000 bytes: each too long for the minimum buffer, yet small
    // against the 1 MB buffers that follow. So the first row takes exactly two pieces.
    const uint32_t pixels = type == 0 ? 200000 : type == 1 ? 20000 : 6000;
    Bench bench(type, pixels, 5);
    const MemResult r = RunMemoryTransfer(bench, 1 << 20, type, pixels, 5, true, kMinMemBufferSize);
    EXPECT_EQ(r.lastRc, TWRC_XFERDONE);
    EXPECT_EQ(r.page, DevicePage(type, pixels, 5));
    // Two pieces of the first row and at least one strip for the other four; fatal because the
    // checks below index up to 2.
    ASSERT_GE(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[1].yOffset, 0u);  // still the first row
    // Neither a gap nor an overlap between the two pieces, and no padding counted in either.
    EXPECT_EQ(uint64_t{r.fields[0].bytesWritten} + r.fields[1].bytesWritten, LineBytesForType(type, pixels));
    EXPECT_EQ(r.fields[2].yOffset, 1u);
    EXPECT_EQ(r.fields[2].xOffset, 0u);
  }
}

TEST(ImageTransfer, MemoryStripGeometry) {
  {
    SCOPED_TRACE("grey 850 pixels, 1 MB buffer");
    Bench bench(1, 850, 2500);
    const MemResult r = RunMemoryTransfer(bench, 1 << 20, 1, 850, 2500, true);
    ASSERT_EQ(r.strips, 3);
    // The 850 bytes of a grey row are rounded up to the next multiple of four.
    EXPECT_EQ(r.fields[0].bytesPerRow, 852u);
    // 1,048,576 / 852 = 1230.7, so 1230 whole rows fit. Two such strips cover 2460 of the 2500
    // lines and the third brings the remaining 40.
    EXPECT_EQ(r.fields[0].rows, 1230u);
    EXPECT_EQ(r.fields[1].yOffset, 1230u);
    EXPECT_EQ(r.fields[2].rows, 2500u - 2460u);
  }
  {
    // 4800 dpi: 1200-dpi lines enlarged four times. A 122,400-byte colour
    // row goes in pieces of 16,383 bytes (5,461 pixels).
    SCOPED_TRACE("colour 4800 dpi into 16384 bytes");
    Bench bench(2, 40800, 4, 4800);
    // Set after the bench has prepared its page and before the first strip is requested. The
    // device then delivers one line of 10,200 pixels, and the output of 40,800 x 4 is that line
    // enlarged four times in both directions.
    CurrentTransfer().SetDeviceSize(10200, 1);
    const MemResult r = RunMemoryTransfer(bench, 16384, 2, 40800, 4, true);
    EXPECT_EQ(r.lastRc, TWRC_XFERDONE);
    ASSERT_GE(r.fields.size(), 8u);
    // 16,384 is no multiple of 3: 5461 whole pixels take 16,383 bytes and the last byte of the
    // buffer stays unused.
    EXPECT_EQ(r.fields[0].bytesWritten, 16383u);
    EXPECT_EQ(r.fields[0].columns, 5461u);
    EXPECT_EQ(r.fields[1].xOffset, 5461u);
    EXPECT_EQ(r.fields[7].xOffset, 7 * 5461u);
    // 40,800 - 38,227 = 2573 pixels, so the eighth piece is shorter than the others; the rest of
    // its buffer is not filled from the next row.
    EXPECT_EQ(r.fields[7].columns, 40800u - 7 * 5461u);  // the rest of the row
    EXPECT_EQ(r.fields.size(), 32u);                  // 8 pieces x 4 rows
    // Every output pixel j of every row is device pixel j / 4 of the one line.
    const Bytes device = DevicePage(2, 10200, 1);
    // A sample is enough here. The step of 997 leaves 1 when divided by 4, so successive samples
    // fall on each of the four copies of a device pixel in turn. The division comes before the
    // factor 3: j = 997 is device pixel 249, at byte 747.
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t j = 0; j < 40800; j += 997)
        ASSERT_EQ(std::memcmp(&r.page[(uint64_t{y} * 40800 + j) * 3], &device[j / 4 * 3], 3), 0) << y << " " << j;
  }
}

TEST(ImageTransfer, MemoryBufferTheApplicationGaveAsAHandle) {
  Bench bench(1, 64, 10);
  TW_HANDLE handle = bench.memory.Alloc(kMinMemBufferSize);
  TW_IMAGEMEMXFER x = {};
  // With TWMF_HANDLE, TheMem is a memory handle and not an address, so the source has to lock it
  // before it writes.
  x.Memory.Flags = TWMF_APPOWNS | TWMF_HANDLE;
  x.Memory.Length = kMinMemBufferSize;
  x.Memory.TheMem = handle;
  // 64 x 10 grey pixels are 640 bytes, so the whole page comes in the first strip.
  ASSERT_EQ(bench.Image(DAT_IMAGEMEMXFER, &x), TWRC_XFERDONE);
  EXPECT_EQ(Strip(x).flags, uint32_t{TWMF_APPOWNS | TWMF_HANDLE});
  // A lock left behind would show here as a count above zero; the test takes its own lock only
  // afterwards.
  EXPECT_EQ(bench.memory.LockCount(handle), 0);  // unlocked again
  const uint8_t* bytes = static_cast<uint8_t*>(bench.memory.Lock(handle));
  const Bytes page = DevicePage(1, 64, 10);
  // 64 is a multiple of four, so the rows lie without padding and the stride is the width.
  for (uint32_t y = 0; y < 10; ++y) EXPECT_EQ(std::memcmp(bytes + y * 64, &page[y * 64], 64), 0) << y;
  bench.memory.Unlock(handle);
  bench.memory.Free(handle);
}

TEST(ImageTransfer, FileTransferWritesTheNativeBitmapAsAFile) {
  for (int rotation : {0, 1}) {
    SCOPED_TRACE(rotation);
    Bytes native;
    {
      // Each transfer uses up its page, so the native and the file transfer get a bench each, set
      // up alike. The bitmap is copied out because its memory belongs to the inner bench.
      Bench bench(2, 3, 2, 300, rotation);
      TW_HANDLE dib = nullptr;
      ASSERT_EQ(bench.Image(DAT_IMAGENATIVEXFER, &dib), TWRC_XFERDONE);
      const uint8_t* block = static_cast<uint8_t*>(bench.memory.Lock(dib));
      native.assign(block, block + bench.memory.Size(dib));
    }
    Bench bench(2, 3, 2, 300, rotation);
    const std::filesystem::path file = bench.platform.transferFolder / "page.bmp";
    bench.assistor().SetFileName(CStringW(file.wstring().c_str()));
    // The file transfer takes no data argument; the name must have been set beforehand.
    ASSERT_EQ(bench.Image(DAT_IMAGEFILEXFER, nullptr), TWRC_XFERDONE);
    EXPECT_EQ(bench.assistor().GetState(), 700);
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A row of 3 colour pixels is 9 bytes, padded to 12, and two rows make 24. Turned, it is 2
    // pixels or 6 bytes, padded to 8, and three rows make 24 again. With the 40-byte header the
    // block is 64 bytes either way, and the file header adds 14.
    ASSERT_EQ(bytes.size(), 78u);  // 3 x 2 at 24 bits: 64-byte block and the file header
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le32(&bytes[2]), 78u);
    // The pixels begin after the 14-byte file header and the 40-byte bitmap header, since a 24-bit
    // bitmap has no colour table.
    EXPECT_EQ(Le32(&bytes[10]), 54u);
    EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.end()), native);
    // Offset 18 is the width: 14 bytes of file header and 4 into the bitmap header.
    EXPECT_EQ(Le32(&bytes[18]), rotation ? 2u : 3u);  // a quarter turn exchanges width and height
  }
}

TEST(ImageTransfer, AnApplicationThatChoosesTheFileTransferGetsAFile) {
  // The whole path of an application, from the open source on: choose the mechanism, name the
  // file, enable the source, transfer. The dialog's script has to be filled in before the source
  // is enabled.
  DsBench bench;
  bench.ui.script.imageType = 1;
  bench.ui.script.outputPixels = 16;
  bench.ui.script.outputLines = 8;
  bench.PutInState(400);
  TW_CAPABILITY cap = {ICAP_XFERMECH, TWON_ONEVALUE, MakeOneValue(bench.memory, TWTY_UINT16, TWSX_FILE)};
  // The application owns the container it sends with MSG_SET. The handle is kept aside so that the
  // block freed afterwards is this one, whatever the call leaves in `cap`.
  TW_HANDLE sent = cap.hContainer;
  ASSERT_EQ(bench.Control(DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
  bench.memory.Free(sent);
  const std::filesystem::path file = bench.platform.transferFolder / "chosen.bmp";
  TW_SETUPFILEXFER setup = {};
  // The structure was cleared and the copy stops one short of the field, so the name is terminated
  // even when it is cut.
  std::strncpy(setup.FileName, file.string().c_str(), sizeof setup.FileName - 1);
  setup.Format = TWFF_BMP;
  ASSERT_EQ(bench.Control(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  TW_USERINTERFACE shown = {1, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
  bench.assistor().SendXferReady();  // the Scan button
  // The dialog is a fake, so the pending job that goes with the Scan button is set by hand.
  g_scanJobPending = 1;
  ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
  std::ifstream in(file, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const DibLayout d = DibLayoutFor(1, 16, 8);
  ASSERT_EQ(bytes.size(), d.blockBytes + 14);
  EXPECT_EQ(LinesOfDib(bytes.data() + 14, 1, 16, 8), DevicePage(1, 16, 8));
}

// ---------------------------------------------------------------------------
// The end of the scan
// ---------------------------------------------------------------------------

TEST(ImageTransfer, GlassPageEndsTheScanAndFeederKeepsTheDevice) {
  struct Case {
    TW_UINT16 dat;
    int source;
    // The complete call log, in order. For the glass it includes "cmd 21" and "close", which
    // release the device; for the feeder both are absent, because the device stays open for the
    // next sheet.
    Calls device;
  } cases[] = {
      {DAT_IMAGENATIVEXFER, kScanSourceGlass, {"start", "cmd 63", "cmd 21", "close"}},
      {DAT_IMAGENATIVEXFER, kScanSourceFeeder, {"start", "cmd 63"}},
      {DAT_IMAGEMEMXFER, kScanSourceGlass, {"start", "cmd 63", "cmd 21", "close", "cmd 63"}},
      {DAT_IMAGEMEMXFER, kScanSourceFeeder, {"start", "cmd 63"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dat) + (c.source ? " feeder" : " glass"));
    DsBench bench;
    bench.ui.script.imageType = 1;
    bench.ui.script.outputPixels = 40;
    bench.ui.script.outputLines = 30;
    bench.ui.script.scanSource = c.source;
    bench.PutInState(600);
    Bytes buffer(kMinMemBufferSize);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(bench.Call(DG_IMAGE, c.dat, MSG_GET, c.dat == DAT_IMAGEMEMXFER ? static_cast<void*>(&x) : &dib),
              TWRC_XFERDONE);
    bench.memory.Free(dib);
    EXPECT_EQ(bench.assistor().GetState(), 700);
    EXPECT_EQ(bench.device.calls, c.device);
    EXPECT_EQ(g_bDeviceClosed, c.source == kScanSourceGlass ? 1 : 0);
    const bool closeAsked = !bench.platform.notifications.empty() && bench.platform.notifications.back() == MSG_CLOSEDSREQ;
    EXPECT_EQ(closeAsked, c.source == kScanSourceGlass);
    // After a glass page the dialog's last entry must be that it was enabled again; with the
    // feeder something else comes last.
    EXPECT_EQ(bench.ui.log.back() == "enable", c.source == kScanSourceGlass);
    EXPECT_EQ(bench.device.linesRead, 30u);
  }
}

TEST(ImageTransfer, FileThatCannotBeWrittenFailsTheTransfer) {
  for (bool emptyName : {false, true}) {
    SCOPED_TRACE(emptyName ? "no file name" : "a folder that does not exist");
    Bench bench(1, 20, 10);
    // The folder "missing" is never created, so the file cannot be opened there.
    bench.assistor().SetFileName(
        emptyName ? CStringW() : CStringW((bench.platform.transferFolder / "missing" / "page.bmp").wstring().c_str()));
    EXPECT_EQ(bench.Image(DAT_IMAGEFILEXFER, nullptr), TWRC_FAILURE);
    EXPECT_EQ(bench.Condition(), TWCC_FILEWRITEERROR);
    // The state drops to 500 and not back to 600: the page is gone and cannot be requested a
    // second time.
    EXPECT_EQ(bench.assistor().GetState(), 500);
    EXPECT_EQ(bench.device.Count("cmd 21"), 1);  // the device is released all the same
    EXPECT_EQ(bench.device.Count("close"), 1);
    EXPECT_EQ(bench.Closes(), 1);
    EXPECT_EQ(bench.memory.LiveBlocks(), 0u);  // neither the image nor a bitmap is left
  }
}

// ---------------------------------------------------------------------------
// Refusals and failures
// ---------------------------------------------------------------------------

TEST(ImageTransfer, MemoryTransferRefusesBuffersBelowTheMinimum) {
  for (uint32_t size : {0u, 1u, 2u, 3u, kMinMemBufferSize - 1}) {
    SCOPED_TRACE(size);
    Bench bench(1, 20, 10);
    // One byte more than announced, so that data() is a real pointer for size 0 too and the
    // refusal is due to the length alone.
    Bytes buffer(size + 1);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, size, buffer.data()};
    EXPECT_EQ(bench.Image(DAT_IMAGEMEMXFER, &x), TWRC_FAILURE);
    EXPECT_EQ(bench.Condition(), TWCC_BADVALUE);
    // The refusal leaves the transfer ready, with no page lost.
    EXPECT_EQ(bench.assistor().GetState(), 600);
    EXPECT_TRUE(bench.device.calls.empty());  // nothing started
  }
}

TEST(ImageTransfer, MemoryTransferOutOfState) {
  // The TWAINCLIENTU host is answered success, with TWCC_SEQERROR recorded.
  for (int twainClient : {0, 1}) {
    Bench bench(1, 20, 10);
    bench.assistor().SetState(500);
    g_bTwainClientHost = twainClient;
    // Set beforehand so that the check below proves that the refusal clears it.
    g_bMemXferActive = 1;
    Bytes buffer(kMinMemBufferSize);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
    EXPECT_EQ(bench.Image(DAT_IMAGEMEMXFER, &x), twainClient ? TWRC_SUCCESS : TWRC_FAILURE) << twainClient;
    EXPECT_EQ(bench.Condition(), TWCC_SEQERROR);
    EXPECT_EQ(bench.assistor().GetState(), 500);
    EXPECT_TRUE(bench.device.calls.empty());
    EXPECT_EQ(g_bMemXferActive, 0);
    // An unsupported message is a failure for both hosts; the special answer covers the wrong
    // state only.
    EXPECT_EQ(bench.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_SET, &x), TWRC_FAILURE);
    EXPECT_EQ(bench.Condition(), TWCC_BADPROTOCOL);
  }
}

TEST(ImageTransfer, OnlyEventsAndStatusReachTheSourceDuringATransfer) {
  // A triplet with the answer expected for it while a transfer runs. Where `rc` is TWRC_FAILURE,
  // the condition code must be TWCC_SEQERROR as well.
  struct Probe {
    const char* name;
    TW_UINT32 dg;
    TW_UINT16 dat, msg;
    TW_UINT16 rc;
  } probes[] = {
      {"close", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_FAILURE},
      {"disable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_FAILURE},
      {"end transfer", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWRC_FAILURE},
      {"reset transfers", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, TWRC_FAILURE},
      {"capability", DG_CONTROL, DAT_CAPABILITY, MSG_GET, TWRC_FAILURE},
      {"native again", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE},
      {"memory again", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, TWRC_FAILURE},
      {"status", DG_CONTROL, DAT_STATUS, MSG_GET, TWRC_SUCCESS},
      {"event", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT},
  };
  for (TW_UINT16 dat : {DAT_IMAGENATIVEXFER, DAT_IMAGEMEMXFER, DAT_IMAGEFILEXFER}) {
    SCOPED_TRACE(dat);
    Bench bench(1, 30, 45);  // 45 lines: two pumps
    bench.assistor().SetFileName(CStringW((bench.platform.transferFolder / "p.bmp").wstring().c_str()));
    std::vector<std::string> wrong;
    int pumps = 0;
    // Runs inside the transfer call, at the point where the source pumps messages, so each probe
    // enters the source a second time while the first call is still on the stack.
    bench.platform.onPump = [&] {
      ++pumps;
      for (const Probe& p : probes) {
        // One zeroed, aligned block that serves as the data structure of whichever triplet is
        // probed.
        alignas(8) uint8_t data[2048] = {};
        // The event points to a zeroed message in the second half of the block, clear of the
        // TW_EVENT copied to its front.
        TW_EVENT event = {data + 1024, 0};
        if (p.msg == MSG_PROCESSEVENT) std::memcpy(data, &event, sizeof event);
        const TW_UINT16 rc = bench.Call(p.dg, p.dat, p.msg, data);
        // Names are collected and judged after the transfer has returned, so one wrong answer does
        // not hide the others.
        if (rc != p.rc) wrong.push_back(p.name);
        if (rc == TWRC_FAILURE && p.rc == TWRC_FAILURE && bench.Condition() != TWCC_SEQERROR) wrong.push_back(p.name);
      }
    };
    Bytes buffer(kMinMemBufferSize);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
    TW_HANDLE dib = nullptr;
    void* data = dat == DAT_IMAGEMEMXFER ? static_cast<void*>(&x) : dat == DAT_IMAGENATIVEXFER ? &dib : nullptr;
    EXPECT_EQ(bench.Call(DG_IMAGE, dat, MSG_GET, data), TWRC_XFERDONE);
    EXPECT_EQ(pumps, 2);
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_EQ(bench.assistor().GetState(), 700);
    ASSERT_NE(bench.dialog(), nullptr);  // the source was not closed under the transfer
    bench.memory.Free(dib);
    // Afterwards the source answers again.
    TW_PENDINGXFERS pending = {};
    // The same message was refused from within the pump.
    EXPECT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  }
}

TEST(ImageTransfer, DeviceFailingMidPageWithoutUserInterfaceAsksToCloseOnce) {
  for (TW_UINT16 dat : {DAT_IMAGENATIVEXFER, DAT_IMAGEMEMXFER, DAT_IMAGEFILEXFER}) {
    SCOPED_TRACE(dat);
    DsBench bench;
    bench.ui.script.imageType = 1;
    bench.ui.script.outputPixels = 50;
    bench.ui.script.outputLines = 100;
    bench.PutInState(400);
    g_scanJobPending = 1;
    // With ShowUI at 0 there is no Scan button: enabling alone brings the source to 600, which is
    // why the pending job is set beforehand.
    TW_USERINTERFACE hidden = {0, 0, nullptr};
    ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_SUCCESS);
    ASSERT_EQ(bench.assistor().GetState(), 600);
    // Drops what was posted while the source was being enabled; the list compared below then holds
    // the transfer's own notifications only.
    bench.platform.notifications.clear();
    bench.device.readFailsAt = 40;
    bench.device.readFailure = -12;  // USB I/O interrupted
    bench.assistor().SetFileName(CStringW((bench.platform.transferFolder / "p.bmp").wstring().c_str()));
    Bytes buffer(kMinMemBufferSize);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
    TW_HANDLE dib = nullptr;
    void* data = dat == DAT_IMAGEMEMXFER ? static_cast<void*>(&x) : dat == DAT_IMAGENATIVEXFER ? &dib : nullptr;
    // The file transfer reports the broken page as a failure, the other two as cancelled.
    EXPECT_EQ(bench.Call(DG_IMAGE, dat, MSG_GET, data), dat == DAT_IMAGEFILEXFER ? TWRC_FAILURE : TWRC_CANCEL);
    EXPECT_EQ(bench.assistor().GetState(), 500);
    // Compares the whole list, so a second close request or any other notification would fail
    // here.
    EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
    // Every device call of the error path reaches the device in force.
    EXPECT_EQ(bench.device.calls, (Calls{"start", "abort", "cmd 21", "close"}));
    EXPECT_EQ(g_bDeviceClosed, 1);
    EXPECT_EQ(g_bScanStopped, 1);
    EXPECT_NE(std::find(bench.ui.log.begin(), bench.ui.log.end(), "device error 6 -12"), bench.ui.log.end());
  }
}

TEST(ImageTransfer, MemoryTransferStoppedBetweenStripsLeavesNothingForTheNextPage) {
  struct Stop {
    // Each way stops the transfer after its first strip and leaves a source that can scan again.
    // MSG_DISABLEDS and MSG_CLOSEDS therefore enable it again themselves. An ASSERT in here leaves
    // only the lambda, not the test.
    const char* name;
    std::function<void(DsBench&)> run;
  } stops[] = {
      {"MSG_RESET",
       [](DsBench& b) {
         TW_PENDINGXFERS p = {};
         ASSERT_EQ(b.Control(DAT_PENDINGXFERS, MSG_RESET, &p), TWRC_SUCCESS);
       }},
      {"MSG_ENDXFER",
       [](DsBench& b) {
         TW_PENDINGXFERS p = {};
         ASSERT_EQ(b.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
       }},
      {"MSG_DISABLEDS",
       [](DsBench& b) {
         TW_USERINTERFACE ui = {1, 0, nullptr};
         ASSERT_EQ(b.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
         ASSERT_EQ(b.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
       }},
      {"MSG_CLOSEDS",
       [](DsBench& b) {
         TW_IDENTITY id = b.assigned;
         ASSERT_EQ(b.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
         // Taken afresh, so that the open does not depend on what the close did to the structure.
         id = b.assigned;
         ASSERT_EQ(b.Control(DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
         TW_USERINTERFACE ui = {1, 0, nullptr};
         ASSERT_EQ(b.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
       }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    Bench bench(1, 40, 1000);  // 409 rows a strip: three strips
    Bytes buffer(kMinMemBufferSize);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
    // Strips of 409, 409 and 182 rows make up the page, so success here means that two are still
    // outstanding.
    ASSERT_EQ(bench.Image(DAT_IMAGEMEMXFER, &x), TWRC_SUCCESS);  // the first strip only
    stop.run(bench);
    // The user scans again (the Scan button): a new page from the device.
    CurrentTransfer().StartPage();
    // The flags a new scan starts from, set by hand because the dialog is a fake. The line count
    // starts at zero too, so the 1000 checked below are the new page's alone.
    g_scanJobPending = 1;
    g_bDeviceClosed = 0;
    g_bScanStopped = 0;
    bench.device.linesRead = 0;
    bench.assistor().SendXferReady();
    const MemResult r = RunMemoryTransfer(bench, kMinMemBufferSize, 1, 40, 1000);
    EXPECT_EQ(r.lastRc, TWRC_XFERDONE);
    // A row position or image left over from the interrupted page would change the number of
    // strips or their content.
    EXPECT_EQ(r.strips, 3);
    EXPECT_EQ(r.page, DevicePage(1, 40, 1000));
    EXPECT_EQ(bench.device.Count("start"), 2);  // the new scan was started
    EXPECT_EQ(bench.device.linesRead, 1000u);
  }
}

TEST(ImageTransfer, FailuresReleaseTheDeviceOnceAndLeaveTheRightState) {
  // The defaults describe a device that starts and a page that is read to its end; -1 turns a
  // failure point off. Each case overrides only what goes wrong and what is expected. Members
  // without a default are zero through the braces of `Case{}`.
  struct Case {
    const char* name;
    TW_UINT16 dat;
    int startAnswer = 100;
    int64_t readFailsAt = -1;
    int cancelAt = -1;
    bool setupPending = false;
    int setupResult = 0;
    bool noImageMemory = false;
    TW_UINT16 rc;
    TW_UINT16 state;
    Calls device;
    int closeRequests;
  };
  const Calls startFails = {"start", "cmd 21", "close"};
  const Calls aborted = {"start", "abort", "cmd 21", "close"};
  std::vector<Case> cases;
  for (TW_UINT16 dat : {DAT_IMAGENATIVEXFER, DAT_IMAGEMEMXFER, DAT_IMAGEFILEXFER}) {
    Case c{};
    c.dat = dat;
    c.name = "device does not start";
    // The transfer never began, so the state stays at 600, but the device is released and the
    // application is asked to close all the same.
    c.startAnswer = -4, c.rc = TWRC_FAILURE, c.state = 600, c.device = startFails, c.closeRequests = 1;
    cases.push_back(c);
    c = Case{};
    c.dat = dat;
    c.name = "device cannot be programmed";
    // Programming comes before the start: when it fails the device log stays empty, and there is
    // no close request.
    c.setupPending = true, c.setupResult = -1, c.rc = TWRC_FAILURE, c.state = 600, c.device = {}, c.closeRequests = 0;
    cases.push_back(c);
    c = Case{};
    c.dat = dat;
    c.name = "cancel after 37 of 100 lines";
    // The script gives the cancel point in percent; with a page of 100 lines that is also the line
    // count checked below.
    c.cancelAt = 37, c.rc = TWRC_CANCEL, c.state = 500, c.closeRequests = 1;
    c.device = dat == DAT_IMAGEFILEXFER ? Calls{"start", "abort", "cmd 21", "close"} : aborted;
    cases.push_back(c);
    c = Case{};
    c.dat = dat;
    // The dialog's error message stops the device; the transfer then finds
    // it closed (no end of scan for the file), and the application hears once.
    c.name = "read error";
    c.readFailsAt = 50, c.state = 500, c.closeRequests = 1;
    c.rc = dat == DAT_IMAGEFILEXFER ? TWRC_FAILURE : TWRC_CANCEL;
    c.device = aborted;
    cases.push_back(c);
    c = Case{};
    c.dat = dat;
    c.name = "no memory for the image";
    c.noImageMemory = true, c.state = 500, c.closeRequests = 1;
    c.rc = dat == DAT_IMAGEFILEXFER ? TWRC_FAILURE : TWRC_CANCEL;
    c.device = aborted;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.dat));
    DsBench bench;
    bench.ui.script.imageType = 1;
    bench.ui.script.outputPixels = 50;
    bench.ui.script.outputLines = 100;
    bench.ui.script.cancelAtPercent = c.cancelAt;
    bench.ui.script.deviceSetupPending = c.setupPending;
    bench.ui.script.setupResult = c.setupResult;
    bench.PutInState(600);
    bench.platform.notifications.clear();
    bench.device.startAnswer = c.startAnswer;
    bench.device.readFailsAt = c.readFailsAt;
    // Set only now that the source has reached 600, so it is the transfer's own allocation that is
    // refused.
    if (c.noImageMemory) bench.memory.failAlloc = true;
    bench.assistor().SetFileName(CStringW((bench.platform.transferFolder / "p.bmp").wstring().c_str()));
    Bytes buffer(kMinMemBufferSize);
    TW_IMAGEMEMXFER x = {};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
    // Not null beforehand, so the null checked below must have been written by the transfer.
    TW_HANDLE dib = reinterpret_cast<TW_HANDLE>(1);
    void* data = c.dat == DAT_IMAGEMEMXFER ? static_cast<void*>(&x) : c.dat == DAT_IMAGENATIVEXFER ? &dib : nullptr;
    EXPECT_EQ(bench.Call(DG_IMAGE, c.dat, MSG_GET, data), c.rc);
    EXPECT_EQ(bench.assistor().GetState(), c.state);
    EXPECT_EQ(bench.device.calls, c.device);
    int closes = 0;
    for (TW_UINT16 m : bench.platform.notifications) closes += m == MSG_CLOSEDSREQ;
    EXPECT_EQ(closes, c.closeRequests);
    if (c.dat == DAT_IMAGENATIVEXFER) {
      EXPECT_EQ(dib, nullptr);
    }
    // The counters must be back at zero on the failure paths too, not only after a finished page.
    EXPECT_EQ(g_transfersRunning, 0);
    EXPECT_EQ(g_bMemXferActive, 0);
    if (c.cancelAt >= 0) {
      EXPECT_EQ(bench.device.linesRead, 37u);
    }
    if (c.readFailsAt >= 0) {
      // readFailure is not set in this test, so the entry ends in the fake's own code, -5, instead
      // of the -12 used above.
      EXPECT_EQ(bench.ui.log.end() != std::find(bench.ui.log.begin(), bench.ui.log.end(), "device error 6 -5"), true);
    }
    if (c.noImageMemory) {
      ASSERT_EQ(bench.platform.messages.size(), 1u);
      EXPECT_EQ(bench.platform.messages[0].first, UINT{IDS_NO_MEMORY_OR_DISK});
    }
  }
}

// A bitmap that cannot be built, however it fails (no block and no folder
// to park the page in; no block and no file; no block even after parking;
// a line buffer the heap refuses): the native and the file transfer give
// back every block they took, leave the source enabled (500) with the
// device released once, show message 1009 once, ask the application once
// to close the source, and the source answers the next triplet.
TEST(ImageTransfer, BitmapThatCannotBeBuiltGivesEverythingBackAndAsksToCloseOnce) {
  // The first three refuse the bitmap's block and differ in what becomes of the parked page; the
  // last grants the block and fails later, at the line buffer.
  enum class Shortage { kNoFolder, kNoFile, kNoBlockAfterParking, kLineBuffer };
  struct Case {
    const char* name;
    Shortage shortage;
  } cases[] = {{"no block, no folder", Shortage::kNoFolder},
               {"no block, no file", Shortage::kNoFile},
               {"no block after parking", Shortage::kNoBlockAfterParking},
               {"line buffer refused", Shortage::kLineBuffer}};
  for (TW_UINT16 dat : {DAT_IMAGENATIVEXFER, DAT_IMAGEFILEXFER}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dat == DAT_IMAGENATIVEXFER ? ", native" : ", file"));
      Bench bench(1, 32, 32);
      bench.platform.notifications.clear();
      bench.assistor().SetFileName(CStringW((bench.platform.transferFolder / "p.bmp").wstring().c_str()));
      // The grey page's image (1089 bytes, room for a turn included) is
      // had; the bitmap's block (2088 bytes with its colour table) is
      // refused, twice: also after the page was parked.
      bench.memory.failAllocsOver = 1500;
      // Without a missing folder or file, the two refusals alone make the "no block after parking"
      // case: parking succeeds and the second attempt still gets no block.
      bench.memory.failNextBigAllocs = c.shortage == Shortage::kLineBuffer ? 0 : 2;
      // Cleared after the file name was built from it, so the name still holds its full path.
      if (c.shortage == Shortage::kNoFolder) bench.platform.transferFolder.clear();
      if (c.shortage == Shortage::kNoFile) bench.platform.failFileCreation = true;
      if (c.shortage == Shortage::kLineBuffer)
        SetDibLineBufferCheckForTesting([](size_t) { throw std::bad_alloc(); });
      TW_HANDLE dib = reinterpret_cast<TW_HANDLE>(1);
      const TW_UINT16 rc = bench.Image(dat, dat == DAT_IMAGENATIVEXFER ? static_cast<void*>(&dib) : nullptr);
      // The hook is shared by the whole program. It is removed before the first check, because an
      // ASSERT that leaves the test early would otherwise leave it throwing in the tests that
      // follow.
      SetDibLineBufferCheckForTesting(nullptr);
      EXPECT_EQ(rc, TWRC_FAILURE);
      EXPECT_EQ(bench.Condition(), TWCC_LOWMEMORY);
      if (dat == DAT_IMAGENATIVEXFER) EXPECT_EQ(dib, nullptr);
      EXPECT_EQ(bench.memory.LiveBlocks(), 0u) << "a block was kept";
      EXPECT_EQ(bench.assistor().OutputImage().GetBits(), nullptr);
      EXPECT_EQ(bench.assistor().GetState(), 500);
      EXPECT_EQ(g_bDeviceClosed, 1);
      EXPECT_EQ(bench.device.Count("cmd 21"), 1);
      EXPECT_EQ(bench.device.Count("close"), 1);
      ASSERT_EQ(bench.platform.messages.size(), 1u);
      EXPECT_EQ(bench.platform.messages[0].first, UINT{IDS_NO_MEMORY_OR_DISK});
      EXPECT_EQ(bench.Closes(), 1);
      EXPECT_EQ(g_transfersRunning, 0);
      // In the case without a folder the path is empty, and is_empty would throw for it. The
      // target p.bmp lies in the same folder, so this also shows that no partial file stayed
      // behind.
      if (!bench.platform.transferFolder.empty()) {
        EXPECT_TRUE(std::filesystem::is_empty(bench.platform.transferFolder)) << "the parked page was left";
      }
      // The application goes on: it can disable the source.
      TW_USERINTERFACE ui = {0, 0, nullptr};
      EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
      EXPECT_EQ(bench.assistor().GetState(), 400);
    }
  }
}

}  // namespace
