// The page acquisition of the image transfers: the lines read from the
// device into the assistor's images, the rotations through a temporary
// file, and the bitmap of the native and file transfers.
#include "core/acquisition.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/data_folder.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/scan_transfer.h"
#include "core/global_memory.h"
#include "core/host_flags.h"
#include "core/lld_operator.h"
#include "core/ui_factory.h"
#include "core/string_ids.h"

namespace {

// Above this resolution the page is read at 1200 dpi into m_deviceImage and enlarged in BuildDib.
// AcquireImage and BuildDib each make this comparison and must agree, or BuildDib looks in the
// wrong image.
constexpr int32_t kHighestDeviceDpi = 1200;
constexpr uint32_t kPumpEveryLines = 20;
constexpr uint32_t kEndOfPageWaitMs = 3000;
constexpr int kReadLineOperation = 6;
constexpr size_t kRotationBufferBytes = 65535;

// Stores the low `bytes` bytes of `v`, lowest first, and drops the rest: 40 in 4 bytes becomes 28
// 00 00 00.
void PutLe(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Output row `r` of the turned image.
void TurnedRow(const uint8_t* bits, int bpp, uint64_t pixels, uint64_t lines, int angle, uint64_t r, uint8_t* out,
               uint64_t outBytes) {
  const uint64_t sourceRow = PackedRowBytes(bpp, pixels);
  // The 1-bit branches only set bits, so the row must start at zero; the unused bits of its last
  // byte stay zero too.
  std::memset(out, 0, static_cast<size_t>(outBytes));
  if (angle == 90) {
    // A clockwise quarter turn: output row r is source column r read from the last line up, so the
    // bottom left pixel comes out top left.
    const uint64_t x = r;
    if (bpp == 1) {
      for (uint64_t y = 0; y < lines; ++y) {
        const uint8_t* line = bits + (lines - 1 - y) * sourceRow;
        // The leftmost pixel is the highest bit. Column 10 is byte 1 shifted down by 5, and output
        // pixel 10 is mask 0x20 in byte 1.
        if ((line[x / 8] >> (7 - x % 8)) & 1) out[y / 8] |= static_cast<uint8_t>(0x80 >> (y % 8));
      }
    } else {
      const uint64_t n = static_cast<uint64_t>(bpp) / 8;
      for (uint64_t y = 0; y < lines; ++y) std::memcpy(out + y * n, bits + (lines - 1 - y) * sourceRow + x * n, n);
    }
  } else {
    const uint8_t* line = bits + (lines - 1 - r) * sourceRow;
    // Reversing whole bytes works only when the last byte is full. At 12 pixels its 4 unused bits
    // would become the first 4 pixels, so other widths go bit by bit below.
    if (bpp == 1 && pixels % 8 == 0) {
      // Whole bytes: the row's bytes in reverse order, each one reversed.
      for (uint64_t c = 0; c < sourceRow; ++c) out[c] = ReverseByteBits(line[sourceRow - 1 - c]);
    } else if (bpp == 1) {
      for (uint64_t c = 0; c < pixels; ++c) {
        const uint64_t from = pixels - 1 - c;
        if ((line[from / 8] >> (7 - from % 8)) & 1) out[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
      }
    } else {
      const uint64_t n = static_cast<uint64_t>(bpp) / 8;
      for (uint64_t c = 0; c < pixels; ++c) std::memcpy(out + c * n, line + (pixels - 1 - c) * n, n);
    }
  }
}

// A device line enlarged across `out` by `scale`: bits by the device
// binding's walk, grey bytes and colour pixels each taken from
// trunc(j / scale).
void EnlargeLine(const uint8_t* device, uint64_t deviceBytes, int32_t imageType, float scale, uint8_t* out,
                 uint64_t outBytes, std::vector<uint8_t>* scratch) {
  std::memset(out, 0, static_cast<size_t>(outBytes));
  if (imageType == 2) {
    const uint64_t devicePixels = deviceBytes / 3;
    // Without a whole pixel there is nothing to copy, and devicePixels - 1 below would wrap
    // around.
    if (!devicePixels) return;
    for (uint64_t j = 0; j < outBytes / 3; ++j) {
      // At scale 2 the output pixels 0 to 5 take device pixels 0, 0, 1, 1, 2, 2. The minimum
      // repeats the last device pixel when the output is wider than the enlarged line.
      const uint64_t from = std::min<uint64_t>(static_cast<uint64_t>(static_cast<float>(j) / scale), devicePixels - 1);
      std::memcpy(out + 3 * j, device + 3 * from, 3);
    }
    return;
  }
  const uint64_t n = std::min(deviceBytes, outBytes);
  // StretchDeviceLine works within one buffer, so the buffer has the full output length from the
  // start. BuildDib has already given it that size, so this assignment reuses the memory and
  // cannot run short halfway through a page.
  scratch->assign(static_cast<size_t>(outBytes), 0);
  std::memcpy(scratch->data(), device, static_cast<size_t>(n));
  StretchDeviceLine(scratch->data(), static_cast<int32_t>(n), static_cast<int32_t>(outBytes), imageType, scale);
  std::memcpy(out, scratch->data(), static_cast<size_t>(outBytes));
}

void (*g_dibLineBufferCheck)(size_t bytes) = nullptr;

// A zeroed line buffer of a bitmap build (std::bad_alloc when the heap is
// short).
std::vector<uint8_t> DibLineBuffer(uint64_t bytes) {
  if (g_dibLineBufferCheck) g_dibLineBufferCheck(static_cast<size_t>(bytes));
  return std::vector<uint8_t>(static_cast<size_t>(bytes), 0);
}

// The bitmap's block while it is built: unlocked and freed on every way
// out but the one that hands it over.
class CBuildingBlock {
 public:
  // Takes over `block`, which may be null after a failed allocation; Held tells the two cases
  // apart.
  CBuildingBlock(CGlobalMemory& memory, TW_HANDLE block) noexcept : m_memory(memory), m_block(block) {}
  ~CBuildingBlock() {
    if (!m_block) return;
    if (m_locked) m_memory.Unlock(m_block);
    m_memory.Free(m_block);
  }
  // A copy would free the same block a second time.
  CBuildingBlock(const CBuildingBlock&) = delete;
  CBuildingBlock& operator=(const CBuildingBlock&) = delete;
  bool Held() const noexcept { return m_block != nullptr; }
  uint8_t* Lock() noexcept {
    uint8_t* bytes = m_block ? static_cast<uint8_t*>(m_memory.Lock(m_block)) : nullptr;
    // Remembers whether the lock succeeded, so that neither Unlock nor the destructor unlocks a
    // block that was never locked.
    m_locked = bytes != nullptr;
    return bytes;
  }
  void Unlock() noexcept {
    if (m_locked) m_memory.Unlock(m_block);
    m_locked = false;
  }
  // The unlocked block, now the caller's.
  TW_HANDLE Release() noexcept {
    // Clearing m_block after the unlock leaves the destructor nothing to free. Pointers obtained
    // from Lock are finished with at this point.
    Unlock();
    TW_HANDLE block = m_block;
    m_block = nullptr;
    return block;
  }

 private:
  CGlobalMemory& m_memory;
  TW_HANDLE m_block;
  bool m_locked = false;
};

}  // namespace

void SetDibLineBufferCheckForTesting(void (*check)(size_t bytes)) noexcept { g_dibLineBufferCheck = check; }

bool CFileImage::Write(const std::filesystem::path& path, const uint8_t* block, const DibLayout& layout) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file.is_open()) return false;
  // The bytes not named here stay zero, which is what the format's two reserved fields need.
  uint8_t header[DibLayout::kFileHeaderBytes] = {'B', 'M'};
  PutLe(header + 2, layout.blockBytes + DibLayout::kFileHeaderBytes, 4);
  // With the 14-byte file header counted in, the pixels start at 62 for 1 bit, 1078 for 8 bits and
  // 54 for 24 bits.
  PutLe(header + 10, layout.PixelOffsetInFile(), 4);
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  file.write(reinterpret_cast<const char*>(block), static_cast<std::streamsize>(layout.blockBytes));
  // Closing flushes what the stream still buffers, so the state is tested afterwards; a disk that
  // fills up at the last moment then counts as a failure.
  file.close();
  return !file.fail();
}

// The result is a snapshot. A quarter turn in AcquireImage swaps the transfer's output size, so a
// geometry taken before it still holds the unturned width and height.
PageGeometry PageGeometryOf(CMainDialogLink& dialog) {
  const CScanTransfer& transfer = CurrentTransfer();
  PageGeometry g;
  g.outputPixels = transfer.OutputPixels();
  g.outputLines = transfer.OutputLines();
  g.devicePixels = transfer.DevicePixels();
  g.deviceLines = transfer.DeviceLines();
  g.imageType = dialog.GetImageType();
  g.dpi = dialog.GetResolutionDpi();
  return g;
}

// Bit `bit` moves to position 7 - bit: 0x13 (00010011) becomes 0xC8 (11001000).
uint8_t ReverseByteBits(uint8_t byte) noexcept {
  uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) reversed = static_cast<uint8_t>(reversed | ((byte >> bit) & 1) << (7 - bit));
  return reversed;
}

// Example: 5 colour pixels by 10 lines make a 15-byte line, a stride of 16, no colour table, 160
// pixel bytes and a block of 200 bytes.
DibLayout DibLayoutFor(int32_t imageType, uint32_t pixels, uint32_t lines) noexcept {
  DibLayout d;
  d.bitsPerPixel = BitsPerPixelForType(imageType);
  d.lineBytes = LineBytesForType(imageType, pixels);
  d.stride = BitmapRowStride(d.lineBytes);
  d.paletteBytes = d.bitsPerPixel == 1 ? 8 : d.bitsPerPixel == 8 ? 1024 : 0;
  d.pixelBytes = d.stride * lines;
  d.blockBytes = DibLayout::kHeaderBytes + d.paletteBytes + d.pixelBytes;
  return d;
}

// Counts packed lines without the bitmap's row padding: 5 colour pixels by 10 lines are 150 bytes
// here but 160 in a DibLayout.
uint64_t ScanImageBytes(int32_t imageType, uint32_t pixels, uint32_t lines) noexcept {
  return LineBytesForType(imageType, pixels) * lines;
}

// ReorderImage and BuildDib share this one name, so within a process one must have finished with
// the file before the other opens it.
std::filesystem::path TransferTempFile(const std::filesystem::path& folder) {
  return folder / ("temp." + std::to_string(ProcessTag()) + ".bin");
}

// ---------------------------------------------------------------------------
// CDsAssistor
// ---------------------------------------------------------------------------

void CDsAssistor::ReportNoRoom(bool closeRequest) {
  ReleaseDeviceOnce();
  // The flag lets this function send one close request per page; AcquireImage clears it when the
  // next page starts. Callers passing false only release the device and show the warning.
  if (closeRequest && !m_noRoomCloseSent) {
    m_noRoomCloseSent = true;
    SendCloseDSRequest();
  }
  DsPlatform().ShowMessage(IDS_NO_MEMORY_OR_DISK, kMbIconWarning);
}

int CDsAssistor::CheckDiskSpace(int bitsPerPixel, uint32_t pixels, uint32_t lines) {
  // An estimate from the unturned page with padded rows: 100 pixels by 10 lines at 1 bit need 10 x
  // 16 = 160 bytes. Widening `lines` first keeps the product in 64 bits.
  const uint64_t need = uint64_t{lines} * BitmapRowStride(PackedRowBytes(bitsPerPixel, pixels));
  CDsPlatform& platform = DsPlatform();
  // The folder the temporary file goes to, not the Windows drive.
  const std::optional<DiskSpace> space = platform.FolderSpace(platform.TransferFolder());
  // When the free space cannot be found out, the answer is "enough", and a later failed write is
  // left to stop the work.
  if (!space) return 1;
  return space->totalFree < need ? 0 : 1;
}

// Returns 1 only when `bits` now holds the turned pixels. Nothing to do, an unsupported argument
// and a failure all give 0, so callers that treat 0 as an error must not ask for angle 0.
int CDsAssistor::ReorderImage(uint8_t* bits, int bpp, uint32_t pixels, uint32_t lines, int angle, int mirror, int) {
  if (angle == 0 && !mirror) return 0;
  if (!bits || (angle != 90 && angle != 180) || (bpp != 1 && bpp != 8 && bpp != 24) || !pixels || !lines) return 0;
  if (!CheckDiskSpace(bpp, pixels, lines)) {
    ReportNoRoom(true);
    return 0;
  }
  const std::filesystem::path folder = DsPlatform().TransferFolder();
  if (folder.empty()) return 0;
  const std::unique_ptr<CTransferTempFile> file = DsPlatform().OpenTransferTempFile(TransferTempFile(folder));
  if (!file) return 0;

  // A quarter turn gives one row per source column, each as long as the source is high: 100 pixels
  // by 10 lines at 1 bit become 100 rows of 2 bytes.
  const uint64_t rows = angle == 90 ? pixels : lines;
  const uint64_t rowBytes = angle == 90 ? PackedRowBytes(bpp, lines) : PackedRowBytes(bpp, pixels);
  // Rows longer than the usual buffer get a buffer of their own length.
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(std::max<size_t>(kRotationBufferBytes, static_cast<size_t>(rowBytes)), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  uint64_t used = 0, written = 0;
  for (uint64_t r = 0; r < rows; ++r) {
    // Writes the buffer out when the next row would not fit. With 1000-byte rows, 65 rows are
    // collected and the 66th causes a write of 65000 bytes; the buffer holds at least one row, so
    // the row fits afterwards.
    if (used + rowBytes > buffer.size()) {
      if (!file->Write(buffer.data(), used)) return 0;
      written += used;
      used = 0;
    }
    TurnedRow(bits, bpp, pixels, lines, angle, r, buffer.data() + used, rowBytes);
    used += rowBytes;
  }
  if (used && !file->Write(buffer.data(), used)) return 0;
  written += used;
  // The source is overwritten only here, because each turned row is drawn from the untouched
  // original. A failure before the read leaves the image as it was.
  if (!file->Rewind() || !file->Read(bits, written)) return 0;
  return 1;
}

// Reads one page and turns it in place, returning 0 on success, -1 on failure and -2 when the
// progress display answers 1. On success the page waits in m_outputImage, or in m_deviceImage
// above 1200 dpi, for BuildDib or for line-by-line reading.
int CDsAssistor::AcquireImage(AcquireRequest q) {
  m_noRoomCloseSent = false;
  // Both images go before a new one is created, so the previous page's pixels do not take up
  // memory beside the new page's.
  m_outputImage.Free();
  m_deviceImage.Free();
  CMainDialogLink* dialog = q.dialog;
  if (!dialog) return -1;
  const uint16_t samples = q.page.imageType == 2 ? 3 : 1;
  const uint16_t bitsPerSample = q.page.imageType == 0 ? 1 : 8;
  const bool enlarged = q.page.dpi > kHighestDeviceDpi;
  CImage& image = enlarged ? m_deviceImage : m_outputImage;
  const int created = enlarged ? image.Create(samples, bitsPerSample, q.page.devicePixels, q.page.deviceLines,
                                              kHighestDeviceDpi, kHighestDeviceDpi)
                               : image.Create(samples, bitsPerSample, q.page.outputPixels, q.page.outputLines,
                                              static_cast<uint32_t>(q.page.dpi), static_cast<uint32_t>(q.page.dpi));
  const uint64_t lineBytes = image.LineBytes();
  // ReadScanData takes the line length as int32_t, so a longer line is refused before the cast
  // could turn it negative.
  if (!created || lineBytes == 0 || lineBytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    image.Free();
    ReportNoRoom(true);
    return -1;
  }

  CDsPlatform& platform = DsPlatform();
  CScanDevice& device = DeviceBinding();
  const PumpFilter filter = !(g_bOfficeHost && g_bNoUI) ? PumpFilter::kAll
                            : enlarged                  ? PumpFilter::kMouseOnly
                                                        : PumpFilter::kInputOnly;
  const uint32_t lines = image.GetHeight();
  CScanTransfer& transfer = CurrentTransfer();
  transfer.SetAcquired(0, lines);
  int32_t side = static_cast<int32_t>(lines);
  for (uint32_t i = 0; i < lines; ++i) {
    if ((i + 1) % kPumpEveryLines == 0) platform.PumpMessages(filter);
    uint8_t* line = image.GetBits() + uint64_t{i} * lineBytes;
    int32_t delivered = 0;
    const int status = device.ReadScanData(line, static_cast<int32_t>(lineBytes), &delivered, &side);
    if (status != 0) {
      // Taken before ShowDeviceError, which can change the flag; comparing before and after shows
      // whether this error closed the device.
      const bool wasOpen = !g_bDeviceClosed;
      dialog->ShowDeviceError(kReadLineOperation, status);
      // The error message has stopped the device for this scan, so the
      // transfer's failure path finds it closed and has nothing to release:
      // the application is asked to close the source here, once.
      if (wasOpen && g_bDeviceClosed) SendCloseDSRequest();
      return -1;
    }
    if (q.eraseEdges) dialog->EraseLineEdges(line, static_cast<uint32_t>(lineBytes), i);
    transfer.SetAcquired(i + 1, lines);
    // Leaves at once with the lines read so far still in the image, and nothing here closes the
    // device.
    if (dialog->ShowTransferProgress() == 1) return -2;
  }

  // For the glass and for enlarged pages the device is finished with now; in other cases it stays
  // open. Both commands need an open device, so Close comes last, and the flag then tells later
  // code that there is nothing left to release.
  if (!g_bDeviceClosed && (enlarged || dialog->GetScanSource() == kScanSourceGlass)) {
    platform.SleepMs(kEndOfPageWaitMs);
    device.WriteCommand(kCommandEndScan);
    device.WriteCommand(kCommandRelease);
    device.Close();
    g_bDeviceClosed = 1;
  }

  const int bpp = static_cast<int>(image.Depth());
  auto turn = [&](int angle) {
    return ReorderImage(image.GetBits(), bpp, image.GetWidth(), image.GetHeight(), angle, 0, 0) == 1;
  };
  // The pixels already lie turned, so only the sizes are exchanged. Width and height are copied
  // first because SetWidth would overwrite the value SetHeight needs. The device size follows only
  // when the turned image is the device image.
  auto afterQuarterTurn = [&] {
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    image.SetWidth(h);
    image.SetHeight(w);
    transfer.SetOutputSize(transfer.OutputLines(), transfer.OutputPixels());
    if (enlarged) transfer.SetDeviceSize(image.GetWidth(), image.GetHeight());
  };
  // Codes 1, 2 and 3 are turns of 90, 270 and 180 degrees clockwise; other codes leave the page
  // alone.
  switch (dialog->GetRotation()) {
    case 1:
      if (!turn(90)) return -1;
      afterQuarterTurn();
      break;
    case 2:
      // 270 degrees is made of a half turn and a quarter turn. The half turn keeps width and
      // height, so the sizes are exchanged once, after both passes through the temporary file.
      if (!turn(180) || !turn(90)) return -1;
      afterQuarterTurn();
      break;
    case 3:
      if (!turn(180)) return -1;
      break;
    default:
      break;
  }

  m_outputImage.ResetRead(nullptr);
  // Runs after the rotation, so the output size handed over is that of the turned page.
  if (m_transferKind == 1) {
    const ImageOutputSize output{transfer.OutputPixels(), transfer.OutputLines()};
    m_deviceImage.ResetRead(&output);
  } else {
    m_deviceImage.ResetRead(nullptr);
  }
  return 0;
}

// Turns the acquired image into a packed bitmap and frees the image on every way out. Without a
// file name the caller gets the block. With one the result is null on success as well as on
// failure, so only the condition code, which may be null if not wanted, tells them apart.
TW_HANDLE CDsAssistor::BuildDib(DibRequest q, TW_UINT16* conditionCode) {
  const bool enlarged = q.page.dpi > kHighestDeviceDpi;
  CImage& image = enlarged ? m_deviceImage : m_outputImage;
  // A failed page keeps nothing of its image either.
  auto fail = [&](TW_UINT16 code) -> TW_HANDLE {
    image.Free();
    if (conditionCode) *conditionCode = code;
    return nullptr;
  };
  if (conditionCode) *conditionCode = TWCC_SUCCESS;
  const uint32_t width = q.page.outputPixels, height = q.page.outputLines;
  const DibLayout layout = DibLayoutFor(q.page.imageType, width, height);
  // The depth must match the page's type, since the rows below are copied by a layout computed
  // from the type, not from the image.
  if (!image.GetBits() || BitsPerPixelForType(q.page.imageType) != image.Depth() || width == 0 || height == 0 ||
      layout.blockBytes > kLargestImageBytes)
    return fail(TWCC_LOWMEMORY);

  // Copied out now because the image may be freed below while its lines are still to be read from
  // the parked file.
  const uint64_t sourceLineBytes = image.LineBytes();
  const uint32_t sourceLines = image.GetHeight();
  CGlobalMemory& memory = GlobalMemory();
  CDsPlatform& platform = DsPlatform();

  // Whatever fails from here on (a block, a line buffer, the temporary
  // file) gives back what was taken: the block, the parked file, the
  // device (stopped by the report), so that the source is left usable.
  std::unique_ptr<CTransferTempFile> parked;
  // Declared outside the try so that the handler can free the block before it reports. It is
  // optional because a second allocation may replace the first, failed one.
  std::optional<CBuildingBlock> building;
  try {
    // The line buffers first: small beside the block, and a shortage of
    // them then leaves nothing else to give back.
    std::vector<uint8_t> source = DibLineBuffer(sourceLineBytes), built = DibLineBuffer(layout.lineBytes), scratch;
    // Colour lines are enlarged without this buffer. For the other types it is sized here, while a
    // shortage still costs nothing.
    if (enlarged && q.page.imageType != 2) scratch = DibLineBuffer(layout.lineBytes);

    // When the block cannot be had beside the image, the image's pixels
    // wait in the temporary file while the block is made.
    building.emplace(memory, memory.Alloc(static_cast<size_t>(layout.blockBytes)));
    if (!building->Held()) {
      const std::filesystem::path folder = platform.TransferFolder();
      if (folder.empty()) {
        ReportNoRoom(true);
        return fail(TWCC_LOWMEMORY);
      }
      parked = platform.OpenTransferTempFile(TransferTempFile(folder));
      // Rewound right after writing, because takeSourceLine then reads the lines in order from the
      // first.
      if (!parked || !parked->Write(image.GetBits(), sourceLineBytes * sourceLines) || !parked->Rewind()) {
        parked.reset();
        ReportNoRoom(false);
        return fail(TWCC_LOWMEMORY);
      }
      // Giving up the image is what makes room for the second attempt. From here on its pixels
      // exist only in the parked file.
      image.Free();
      building.emplace(memory, memory.Alloc(static_cast<size_t>(layout.blockBytes)));
    }
    uint8_t* out = building->Lock();
    // Catches a failed second allocation as well as a failed lock, since Lock returns null without
    // a block.
    if (!out) {
      building.reset();
      parked.reset();
      ReportNoRoom(false);
      return fail(TWCC_LOWMEMORY);
    }

    // Later steps rely on the zeros: header fields not set below, the fourth byte of each colour
    // entry, the row padding and rows that no source line reaches.
    std::memset(out, 0, static_cast<size_t>(layout.blockBytes));
    // An enlarged image was created at 1200 dpi, so its own resolution would give the bitmap the
    // wrong physical size; the requested one is used instead.
    const uint32_t resolution = enlarged ? static_cast<uint32_t>(q.page.dpi) : image.GetXResolution();
    const uint32_t yResolution = enlarged ? static_cast<uint32_t>(q.page.dpi) : image.GetYResolution();
    PutLe(out, DibLayout::kHeaderBytes, 4);
    PutLe(out + 4, width, 4);
    PutLe(out + 8, height, 4);
    PutLe(out + 12, 1, 2);
    PutLe(out + 14, layout.bitsPerPixel, 2);
    PutLe(out + 20, layout.pixelBytes, 4);
    // Dots per inch become pixels per metre, cut to a whole number: 300 dpi gives 11811.
    PutLe(out + 24, static_cast<uint32_t>(resolution * 1000.0 / 25.4), 4);
    PutLe(out + 28, static_cast<uint32_t>(yResolution * 1000.0 / 25.4), 4);
    PutLe(out + 32, layout.bitsPerPixel == 1 ? 2 : layout.bitsPerPixel == 8 ? 256 : 0, 4);
    uint8_t* palette = out + DibLayout::kHeaderBytes;
    if (layout.bitsPerPixel == 1) {
      // Entry 0 stays black from the clearing and entry 1 becomes white, so a set bit is a white
      // pixel.
      std::memset(palette + 4, 255, 3);
    } else if (layout.bitsPerPixel == 8) {
      for (int i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    }
    uint8_t* pixels = palette + layout.paletteBytes;

    uint32_t nextSource = 0;
    // The next source line from the image or the parked file; false past the end.
    auto takeSourceLine = [&]() {
      if (nextSource >= sourceLines) return false;
      if (parked) {
        if (!parked->Read(source.data(), sourceLineBytes)) return false;
      } else {
        std::memcpy(source.data(), image.GetBits() + uint64_t{nextSource} * sourceLineBytes,
                    static_cast<size_t>(sourceLineBytes));
      }
      ++nextSource;
      return true;
    };
    auto putRow = [&](uint32_t i) {
      // The bitmap is stored bottom-up: page row 0 goes to the last row of the block.
      uint8_t* row = pixels + uint64_t{height - 1 - i} * layout.stride;
      std::memcpy(row, built.data(), static_cast<size_t>(layout.lineBytes));
      // Bitmaps store blue first, so the outer bytes of each pixel change places. This is done in
      // the block and not in `built`, because an enlarged line is put several times and would be
      // swapped back every second time.
      if (layout.bitsPerPixel == 24)
        for (uint64_t x = 0; x + 2 < layout.lineBytes; x += 3) std::swap(row[x], row[x + 2]);
    };

    if (!enlarged) {
      for (uint32_t i = 0; i < height && takeSourceLine(); ++i) {
        // The shorter length wins, so neither buffer is overrun; when the source line is shorter,
        // the rest of `built` keeps its zeros.
        std::memcpy(built.data(), source.data(), static_cast<size_t>(std::min(sourceLineBytes, layout.lineBytes)));
        putRow(i);
      }
    } else {
      const float scale = static_cast<float>(q.page.dpi) / kHighestDeviceDpi;
      float k = 0.0f, mark = 0.0f;
      bool haveLine = takeSourceLine();
      for (uint32_t i = 0; i < height; ++i, k += 1.0f) {
        if (k >= mark) {
          if (haveLine)
            EnlargeLine(source.data(), sourceLineBytes, q.page.imageType, scale, built.data(), layout.lineBytes,
                        &scratch);
          mark += scale;
          // Once the source has run out, haveLine stays true and `source` still holds the last
          // line, which is then repeated down to the end of the page.
          if (i + 1 < height) haveLine = takeSourceLine() || haveLine;
        }
        putRow(i);
      }
    }
    image.Free();
    parked.reset();

    // The caller now owns the unlocked block and must free it.
    if (q.fileName.IsEmpty()) return building->Release();

    // The file transfer: the file header, then the block.
    const bool written = m_fileImage.Write(std::filesystem::path(std::wstring(q.fileName.GetString())), out, layout);
    // The block can go only after the write, because `out` points into it.
    building.reset();
    return written ? nullptr : fail(TWCC_FILEWRITEERROR);
  } catch (const std::bad_alloc&) {
    // Block and temporary file are given back before the report, so the message is shown with that
    // memory free again.
    building.reset();
    parked.reset();
    ReportNoRoom(false);
    return fail(TWCC_LOWMEMORY);
  }
}
