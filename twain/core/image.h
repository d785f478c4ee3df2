// The data source's image buffer: the scanned image line by line in a block
// of movable global memory, a read cursor for the memory transfer, a
// stretching line reader for scans above 1200 dpi, and a display path that
// draws any rectangle of the image into a device context.
//
// Lines are packed without padding: (width + 7) / 8 bytes at 1 bit,
// (width + 1) / 2 at 4, width x depth / 8 otherwise; samples red, green,
// blue; 16-bit samples little-endian. The block leaves room for the image
// turned by 90 degrees. Sizes are 64-bit; an image whose block would not fit
// 32 bits of bytes (the read cursor's range) is refused like one the memory
// cannot hold, and the caller tells the user kStringInsufficientMemory.
//
// Used only on the host application's thread.
#pragma once
#include <cstdint>
#include <vector>

#include "afx.h"
#include "core/twain.h"

constexpr uint32_t kStringInsufficientMemory = 1009;
// The largest block an image may take.
constexpr uint64_t kLargestImageBytes = 0xFFFFFFFFull;

struct ImageRgb {
  uint8_t red, green, blue;
};

// left and top inside, right and bottom outside.
struct ImageRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const noexcept { return right - left; }
  int32_t Height() const noexcept { return bottom - top; }
};

// The size of the image the transfer hands out (the main dialog's output
// pixels and lines).
struct ImageOutputSize {
  uint32_t pixels = 0;
  uint32_t lines = 0;
};

// The header and bottom-up rows Draw hands to the system: a 40-byte
// device-independent bitmap header and up to 256 colour entries (blue,
// green, red, 0) in `bitmapInfo`, the rows in `rows`.
struct ImageDisplay {
  uint8_t bitmapInfo[1064];
  std::vector<uint8_t> rows;
  uint32_t stride = 0;
  ImageRect source;       // the source rectangle after clipping
  ImageRect destination;  // the destination, cut by the same proportion
};

class CImage : public CObject {
  DECLARE_DYNAMIC(CImage)

 public:
  CImage();
  CImage(uint16_t samplesPerPixel, uint16_t bitsPerSample, uint32_t width, uint32_t height, uint32_t xResolution,
         uint32_t yResolution);
  ~CImage() override;

  // Copies up to `wanted` bytes from the read position; 0.
  virtual int32_t ReadData(uint8_t* destination, uint32_t wanted, uint32_t* bytesOut, int32_t ignored);
  // The next line of this 1200-dpi image enlarged by `scale` (image type 0
  // black and white, 1 grey, 2 colour), sized for `output`; 0.
  virtual int32_t ReadScaledLine(uint8_t* destination, int32_t ignored, uint32_t* bytesOut, int32_t ignored2,
                                 int32_t imageType, float scale, const ImageOutputSize& output);
  virtual void ResetCounter();
  // Read position 0; the limit is the output image's size (and the scaled
  // reader starts again) or, without one, this image's own size; never
  // beyond the block.
  virtual void ResetRead(const ImageOutputSize* output);
  // Draws `source` (clipped to the image) stretched into `destination`
  // with the raster operation; 1. `dc` is the device context (HDC).
  virtual int Draw(void* dc, const ImageRect& destination, const ImageRect& source, uint32_t rasterOp);
  // Frees what the image holds, takes the geometry, makes the palette and
  // the bits; 0 when the bits cannot be had.
  virtual int Create(uint16_t samplesPerPixel, uint16_t bitsPerSample, uint32_t width, uint32_t height,
                     uint32_t xResolution, uint32_t yResolution);
  virtual uint8_t* GetBits() const;
  virtual ImageRgb* GetPalette() const;
  virtual uint16_t GetSamplesPerPixel() const;
  virtual uint16_t GetBitsPerSample() const;
  virtual uint32_t GetWidth() const;
  virtual uint32_t GetHeight() const;
  virtual void SetWidth(uint32_t width);    // the number only (after a rotation)
  virtual void SetHeight(uint32_t height);
  virtual uint32_t GetXResolution() const;
  virtual uint32_t GetYResolution() const;
  // A copy with the same geometry, palette and lines; null for an
  // unsupported depth or when memory is short.
  virtual CImage* Clone() const;
  virtual void Free();
  // The bits for the stored geometry (zero, or white at 75 dpi); 1, or 0.
  virtual int AllocateBits();

  // The pieces of the geometry.
  uint32_t Depth() const noexcept { return uint32_t{m_samplesPerPixel} * m_bitsPerSample; }
  uint64_t LineBytes() const noexcept { return LineBytesFor(Depth(), m_width); }
  // Line bytes at a depth; the block size for a geometry (0 for an
  // unsupported depth).
  static uint64_t LineBytesFor(uint32_t depth, uint32_t width) noexcept;
  static uint64_t BlockBytesFor(uint32_t depth, uint32_t width, uint32_t height) noexcept;
  uint64_t BlockBytes() const noexcept { return m_bitsSize; }
  uint32_t ReadPosition() const noexcept { return m_readPosition; }
  uint32_t ReadLimit() const noexcept { return m_readLimit; }

  // The header and rows Draw would hand to the system; false when the
  // clipped rectangle is empty or memory is short.
  bool PrepareDisplay(const ImageRect& destination, const ImageRect& source, ImageDisplay* display) const;

 private:
  void FreeBits() noexcept;

  std::vector<uint8_t> m_scaledLine;
  float m_scaledCounter = 0.0f;
  float m_scaledMark = 0.0f;
  uint8_t* m_bits = nullptr;
  TW_HANDLE m_bitsHandle = nullptr;
  uint64_t m_bitsSize = 0;
  std::vector<ImageRgb> m_palette;
  uint16_t m_samplesPerPixel = 0;
  uint16_t m_bitsPerSample = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_xResolution = 0;
  uint32_t m_yResolution = 0;
  uint32_t m_readPosition = 0;
  uint32_t m_readLimit = 0;
};

// Hands the prepared display to the system (Windows: StretchDIBits).
void DrawDisplay(void* dc, const ImageDisplay& display, uint32_t rasterOp);
