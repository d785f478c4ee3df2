/*
 * Holds a scanned image in one locked block of global memory and serves it to the transfer and to
 * the screen. Create stores the geometry, builds the palette and has AllocateBits take the block,
 * which callers fill through GetBits. ResetRead must then set the limit before ReadData returns
 * any bytes, because a new block starts with a limit of 0. ReadScaledLine keeps its own counters
 * and enlarges the image line by line. Draw has PrepareDisplay build a clipped bottom-up bitmap
 * and passes it to DrawDisplay.
 */
#include "core/image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/global_memory.h"
#include "core/host_flags.h"
#include "core/pixel_counts.h"

IMPLEMENT_DYNAMIC(CImage, CObject)

namespace {

constexpr uint64_t kPhotoshopLargeImage = 104857600;  // 100 MiB
constexpr uint64_t kPhotoshopHeadroom = 262144000;    // 250 MiB
constexpr uint64_t kRetryStep = 10485760;             // 10 MiB

bool SupportedDepth(uint32_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 48;
}

// Depths above 8 have no palette. The result is 0 or at least 2, so the division by n - 1 in
// Create never divides by zero.
size_t PaletteEntries(uint32_t depth) { return depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0; }

// Writes the lowest byte first, so the bitmap header comes out the same whatever the byte order or
// alignment of the machine.
void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

CImage::CImage() = default;

// Builds no palette, unlike Create, and cannot report a failed allocation: GetBits is then null.
CImage::CImage(uint16_t samplesPerPixel, uint16_t bitsPerSample, uint32_t width, uint32_t height,
               uint32_t xResolution, uint32_t yResolution)
    : m_samplesPerPixel(samplesPerPixel),
      m_bitsPerSample(bitsPerSample),
      m_width(width),
      m_height(height),
      m_xResolution(xResolution),
      m_yResolution(yResolution) {
  AllocateBits();
}

// The qualified name makes plain that no override in a derived class runs here.
CImage::~CImage() { CImage::Free(); }

uint64_t CImage::LineBytesFor(uint32_t depth, uint32_t width) noexcept {
  return SupportedDepth(depth) ? PackedRowBytes(depth, width) : 0;
}

uint64_t CImage::BlockBytesFor(uint32_t depth, uint32_t width, uint32_t height) noexcept {
  const uint64_t w = width, h = height;
  switch (depth) {
    // The larger of the upright and the turned image, each with three spare lines or pixels. For
    // 100 x 50 that is 13 * 53 = 689 against 7 * 100 = 700, so 700 bytes.
    case 1: return std::max((w + 7) / 8 * (h + 3), (h + 10) / 8 * w);
    case 4:  // packed lines of odd widths need a half byte more each, either way round
      // For 3 x 5 the three terms are 8, 10 and 9, so the block takes 10 bytes.
      return std::max({(w * h + 1) / 2, (w + 1) / 2 * h, (h + 1) / 2 * w});
    case 8: return (w + 1) * (h + 1);
    case 16: return w * h * 2;
    case 24: return (w + 3) * (h + 1) * 3;
    case 48: return w * h * 6;
    default: return 0;
  }
}

// Can be called repeatedly. The read cursor is an offset into the block, so it goes back to 0
// together with it.
void CImage::FreeBits() noexcept {
  if (m_bitsHandle) {
    GlobalMemory().Unlock(m_bitsHandle);
    GlobalMemory().Free(m_bitsHandle);
  }
  m_bitsHandle = nullptr;
  m_bits = nullptr;
  m_bitsSize = 0;
  m_readPosition = m_readLimit = 0;
}

int CImage::AllocateBits() {
  FreeBits();
  const uint64_t size = BlockBytesFor(Depth(), m_width, m_height);
  if (size == 0 || size > kLargestImageBytes || size > std::numeric_limits<size_t>::max()) return 0;
  uint64_t request = size;
  // With the Photoshop flag set, a block above 100 MiB is first requested with 250 MiB on top. If
  // that fails, the loop gives the extra back in 10 MiB steps: a 120 MiB block is tried at 370,
  // 360 and so on down to 120. Other requests get a single attempt.
  if (g_bPhotoshopHost && size > kPhotoshopLargeImage &&
      size + kPhotoshopHeadroom <= std::numeric_limits<size_t>::max())
    request += kPhotoshopHeadroom;
  for (;;) {
    TW_HANDLE h = GlobalMemory().Alloc(static_cast<size_t>(request));
    void* p = h ? GlobalMemory().Lock(h) : nullptr;
    if (p) {
      m_bitsHandle = h;
      m_bits = static_cast<uint8_t*>(p);
      // The size the image needs, not the size requested, so readers never count the headroom as
      // image data.
      m_bitsSize = size;
      break;
    }
    // The allocation worked but the lock did not; the handle must go before the next attempt or it
    // would leak.
    if (h) GlobalMemory().Free(h);
    // Stops before a request could fall below the size the image needs.
    if (request < size + kRetryStep) return 0;
    request -= kRetryStep;
  }
  std::memset(m_bits, m_xResolution == 75 ? 255 : 0, static_cast<size_t>(size));
  return 1;
}

int CImage::Create(uint16_t samplesPerPixel, uint16_t bitsPerSample, uint32_t width, uint32_t height,
                   uint32_t xResolution, uint32_t yResolution) {
  // The old block goes before the new one is requested, so the two never have to fit in memory
  // together. When the allocation fails, the old image is therefore lost.
  m_palette.clear();
  FreeBits();
  m_scaledLine.clear();
  m_scaledCounter = m_scaledMark = 0.0f;
  m_samplesPerPixel = samplesPerPixel;
  m_bitsPerSample = bitsPerSample;
  m_width = width;
  m_height = height;
  m_xResolution = xResolution;
  m_yResolution = yResolution;
  // A grey ramp, so that the 1-bit value 1 and the top grey are white.
  const size_t n = PaletteEntries(Depth());
  m_palette.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // With 16 entries the step is 17: entry 1 is 17 and entry 15 is 255.
    const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
    m_palette[i] = {v, v, v};
  }
  return AllocateBits();
}

void CImage::Free() {
  m_palette.clear();
  FreeBits();
  m_scaledLine.clear();
}

// The return value is 0 in every case; the end of the data shows only as a byte count of 0. A null
// destination copies nothing and leaves the position where it is.
int32_t CImage::ReadData(uint8_t* destination, uint32_t wanted, uint32_t* bytesOut, int32_t) {
  const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(m_readLimit, m_bitsSize));
  const uint32_t left = m_readPosition < limit ? limit - m_readPosition : 0;
  const uint32_t n = m_bits && destination ? std::min(wanted, left) : 0;
  if (n) std::memcpy(destination, m_bits + m_readPosition, n);
  m_readPosition += n;
  if (bytesOut) *bytesOut = n;
  return 0;
}

void CImage::ResetCounter() {}

void CImage::ResetRead(const ImageOutputSize* output) {
  m_readPosition = 0;
  uint64_t bytes;
  if (output) {
    // One-bit lines are rounded up to whole bytes before multiplying: 100 pixels by 50 lines give
    // 13 * 50 = 650 bytes.
    bytes = m_bitsPerSample == 1 ? (uint64_t{output->pixels} + 7) / 8 * output->lines
                                 : uint64_t{output->pixels} * output->lines * Depth() / 8;
    m_scaledCounter = m_scaledMark = 0.0f;
  } else {
    bytes = m_bitsPerSample == 1 ? (uint64_t{m_width} + 7) / 8 * m_height : uint64_t{m_width} * m_height * Depth() / 8;
  }
  // The cast loses nothing, since AllocateBits refuses blocks above kLargestImageBytes.
  m_readLimit = static_cast<uint32_t>(std::min(bytes, m_bitsSize));
}

int32_t CImage::ReadScaledLine(uint8_t* destination, int32_t, uint32_t* bytesOut, int32_t, int32_t imageType,
                               float scale, const ImageOutputSize& output) {
  const uint64_t pixels = output.pixels;
  const uint64_t size64 = LineBytesForType(imageType, output.pixels);
  const size_t size = static_cast<size_t>(std::min<uint64_t>(size64, kLargestImageBytes));
  // Reallocated only when the line size changes, because repeated lines are served from this
  // buffer.
  if (m_scaledLine.size() != size) {
    try {
      m_scaledLine.assign(size, 0);
    } catch (const std::bad_alloc&) {
      if (bytesOut) *bytesOut = 0;
      return 0;
    }
  }
  const uint64_t sourceLineBytes = LineBytes();
  if (scale > 1.0f && m_scaledCounter < static_cast<float>(output.lines) && !(m_scaledCounter < m_scaledMark)) {
    const uint64_t sourceLine = static_cast<uint64_t>(m_scaledCounter / scale);
    // The whole source line must lie inside the block; otherwise the previous output line is
    // repeated.
    if (m_bits && sourceLine < m_height && (sourceLine + 1) * sourceLineBytes <= m_bitsSize) {
      const uint8_t* src = m_bits + sourceLine * sourceLineBytes;
      uint8_t* out = m_scaledLine.data();
      const float step = 1.0f / scale;
      if (imageType == 1 || imageType == 2) {
        const size_t bpp = imageType == 1 ? 1 : 3;
        const uint64_t sourcePixels = sourceLineBytes / bpp;
        float sum = 0.0f;
        for (size_t i = 0; i < size / bpp; ++i, sum += step) {
          uint64_t from = static_cast<uint64_t>(sum);
          // An output wider than the enlarged source, or rounding in the running sum, can step
          // past the end; the last pixel is then repeated.
          if (from >= sourcePixels) from = sourcePixels ? sourcePixels - 1 : 0;
          if (sourcePixels) std::memcpy(out + i * bpp, src + from * bpp, bpp);
        }
      } else {
        // The loop below only sets bits, so those of the previous line must be cleared first.
        std::fill(m_scaledLine.begin(), m_scaledLine.end(), uint8_t{0});
        // Every write bounded by the output line: hosts that cut the width
        // ask for fewer pixels than the scale would make.
        const uint64_t positions =
            std::min({static_cast<uint64_t>(scale * static_cast<float>(m_width)), pixels, uint64_t{size} * 8});
        const uint64_t sourceBits = sourceLineBytes * 8;
        uint64_t bit = 0;
        float mark = scale;
        for (uint64_t i = 0; i < positions && bit < sourceBits; ++i) {
          if ((src[bit / 8] >> (7 - bit % 8)) & 1) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
          // Moves to the next source bit once the output has passed its share. At scale 1.5 the
          // marks are 1.5, 3 and 4.5, so output pixels 0 to 4 take source bits 0, 0, 1, 2, 2.
          if (static_cast<float>(i + 1) >= mark) {
            ++bit;
            mark += scale;
          }
        }
      }
    }
    m_scaledMark += scale;
  }
  if (destination && size) std::memcpy(destination, m_scaledLine.data(), size);
  if (bytesOut) *bytesOut = static_cast<uint32_t>(size);
  m_scaledCounter += 1.0f;
  return 0;
}

bool CImage::PrepareDisplay(const ImageRect& destination, const ImageRect& source, ImageDisplay* d) const {
  const uint32_t depth = Depth();
  if (!m_bits || !SupportedDepth(depth) || !d) return false;
  // Clip the source to the image and cut the destination by the same share.
  ImageRect s = source;
  s.left = std::max(s.left, 0);
  s.top = std::max(s.top, 0);
  s.right = static_cast<int32_t>(std::min<int64_t>(s.right, m_width));
  s.bottom = static_cast<int32_t>(std::min<int64_t>(s.bottom, m_height));
  if (s.Width() <= 0 || s.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0) return false;
  ImageRect t = destination;
  // Multiplies in 64 bits before dividing. If a source 200 wide is clipped to 150, a destination
  // 100 wide shrinks to 100 * 150 / 200 = 75.
  auto cut = [](int32_t from, int64_t span, int64_t part, int64_t whole) {
    return static_cast<int32_t>(from + span * part / whole);
  };
  t.left = cut(destination.left, destination.Width(), s.left - source.left, source.Width());
  t.right = cut(destination.left, destination.Width(), s.right - source.left, source.Width());
  t.top = cut(destination.top, destination.Height(), s.top - source.top, source.Height());
  t.bottom = cut(destination.top, destination.Height(), s.bottom - source.top, source.Height());
  d->source = s;
  d->destination = t;

  const uint32_t sw = static_cast<uint32_t>(s.Width()), sh = static_cast<uint32_t>(s.Height());
  const uint32_t shownDepth = depth == 16 ? 8 : depth == 48 ? 24 : depth;
  const uint64_t rowBytes = PackedRowBytes(shownDepth, sw);
  const uint64_t stride = BitmapRowStride(rowBytes);
  if (stride * sh > kLargestImageBytes) return false;
  // The fields not written below stay 0, which means uncompressed rows and a full colour table; so
  // does the fourth byte of each colour entry.
  std::memset(d->bitmapInfo, 0, sizeof d->bitmapInfo);
  uint8_t* h = d->bitmapInfo;
  PutLe(h, 40, 4);
  PutLe(h + 4, sw, 4);
  PutLe(h + 8, sh, 4);  // positive: bottom-up
  PutLe(h + 12, 1, 2);
  PutLe(h + 14, shownDepth, 2);
  PutLe(h + 20, depth <= 4 ? 0 : static_cast<uint32_t>(stride * sh), 4);
  PutLe(h + 24, m_xResolution, 4);
  PutLe(h + 28, m_yResolution, 4);
  if (depth <= 8) {
    for (size_t i = 0; i < m_palette.size() && i < 256; ++i) {
      h[40 + 4 * i] = m_palette[i].blue;
      h[41 + 4 * i] = m_palette[i].green;
      h[42 + 4 * i] = m_palette[i].red;
    }
  } else if (depth == 16) {
    // 16-bit images have no palette of their own, so their 8-bit display rows need this grey ramp.
    for (uint32_t i = 0; i < 256; ++i) h[40 + 4 * i] = h[41 + 4 * i] = h[42 + 4 * i] = static_cast<uint8_t>(i);
  }
  try {
    // Must start at zero, because the 1-bit and 4-bit cases below only add bits.
    d->rows.assign(static_cast<size_t>(stride * sh), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  d->stride = static_cast<uint32_t>(stride);

  const uint64_t lineBytes = LineBytes();
  for (uint32_t y = 0; y < sh; ++y) {
    const uint8_t* line = m_bits + (uint64_t{static_cast<uint32_t>(s.top)} + y) * lineBytes;
    uint8_t* row = d->rows.data() + uint64_t{sh - 1 - y} * stride;  // bottom-up
    const uint32_t x0 = static_cast<uint32_t>(s.left);
    switch (depth) {
      case 1:
        for (uint32_t x = 0; x < sw; ++x)
          if ((line[(x0 + x) / 8] >> (7 - (x0 + x) % 8)) & 1) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        break;
      case 4:
        for (uint32_t x = 0; x < sw; ++x) {
          // Even pixels sit in the high half of the byte. The source column decides which half is
          // read and the output column which is written, so an odd left edge works.
          const uint8_t v = (line[(x0 + x) / 2] >> ((x0 + x) % 2 ? 0 : 4)) & 0x0F;
          row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
        }
        break;
      case 8:
      case 24:
        std::memcpy(row, line + uint64_t{x0} * depth / 8, static_cast<size_t>(rowBytes));
        break;
      default:  // 16 and 48: the high byte of each little-endian sample
        // For 16 bits and x0 = 5 the first byte read is 5 * 2 + 1 = 11, the high half of sample 5.
        for (uint64_t i = 0; i < rowBytes; ++i) row[i] = line[(uint64_t{x0} * depth / 16 + i) * 2 + 1];
        break;
    }
    // The image stores red first, while the bitmap wants blue first.
    if (shownDepth == 24)
      for (uint32_t x = 0; x < sw; ++x) std::swap(row[3 * x], row[3 * x + 2]);
  }
  return true;
}

// Returns 1 even when nothing could be prepared, so callers cannot tell whether anything was
// drawn.
int CImage::Draw(void* dc, const ImageRect& destination, const ImageRect& source, uint32_t rasterOp) {
  ImageDisplay display;
  if (!PrepareDisplay(destination, source, &display)) return 1;
  DrawDisplay(dc, display, rasterOp);
  return 1;
}

uint8_t* CImage::GetBits() const { return m_bits; }
// The pointer is writable although the method is const, and it is valid only until Create or Free
// changes the palette.
ImageRgb* CImage::GetPalette() const { return m_palette.empty() ? nullptr : const_cast<ImageRgb*>(m_palette.data()); }
uint16_t CImage::GetSamplesPerPixel() const { return m_samplesPerPixel; }
uint16_t CImage::GetBitsPerSample() const { return m_bitsPerSample; }
uint32_t CImage::GetWidth() const { return m_width; }
uint32_t CImage::GetHeight() const { return m_height; }
// Line size, read limit and clipping follow the new number at once, while the block stays as it
// was allocated.
void CImage::SetWidth(uint32_t width) { m_width = width; }
void CImage::SetHeight(uint32_t height) { m_height = height; }
uint32_t CImage::GetXResolution() const { return m_xResolution; }
uint32_t CImage::GetYResolution() const { return m_yResolution; }

CImage* CImage::Clone() const {
  if (!SupportedDepth(Depth())) return nullptr;
  CImage* copy = new (std::nothrow) CImage;
  if (!copy) return nullptr;
  // The caller owns the copy. Its read limit is still 0, so it needs its own ResetRead before
  // ReadData.
  if (!copy->Create(m_samplesPerPixel, m_bitsPerSample, m_width, m_height, m_xResolution, m_yResolution)) {
    delete copy;
    return nullptr;
  }
  copy->m_palette = m_palette;
  // The geometry may have been changed since this block was allocated, so the copy is bounded by
  // both blocks.
  const uint64_t bytes = std::min(uint64_t{m_height} * LineBytes(), std::min(m_bitsSize, copy->m_bitsSize));
  if (m_bits && bytes) std::memcpy(copy->m_bits, m_bits, static_cast<size_t>(bytes));
  return copy;
}
