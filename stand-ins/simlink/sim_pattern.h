// The image the simulated scanner sends: every sample is a function of the
// side (0 front, 1 back), the device line, the pixel and the channel, so a
// test can rebuild any line it should have received.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace simlink {

enum class PatternKind : uint8_t {
  Ramp,   // diagonal ramps, different per channel and side (the default)
  Solid,  // every sample = value
  Noise,  // a hash of the position and the seed in value: hard for JPEG, good for checks
  Image,  // the page on the glass from an image file (LoadPnm): device pixel (x, line) is image pixel (x, line),
          // white beyond it; both sides alike
};

// A PGM (P5) or PPM (P6) image of 8-bit samples.
struct PnmImage {
  uint32_t width = 0, height = 0;
  int channels = 1;
  std::vector<uint8_t> samples;  // width x height x channels
};

// Reads a binary PGM or PPM (maximum value 255); null with the reason when
// the file cannot be read or is not one.
std::shared_ptr<const PnmImage> LoadPnm(const std::string& path, std::string* error);

struct Pattern {
  PatternKind kind = PatternKind::Ramp;
  uint32_t value = 0;
  std::shared_ptr<const PnmImage> image;  // Image

  uint8_t Sample(int side, uint32_t line, uint32_t x, int channel) const {
    switch (kind) {
      case PatternKind::Image: {
        if (!image || x >= image->width || line >= image->height) return 255;
        const int c = image->channels == 3 ? channel : 0;
        return image->samples[(size_t(line) * image->width + x) * size_t(image->channels) + size_t(c)];
      }
      case PatternKind::Solid:
        return static_cast<uint8_t>(value);
      case PatternKind::Noise: {
        uint32_t h = value ^ 0x9E3779B9u;
        h = (h ^ line) * 0x85EBCA6Bu;
        h = (h ^ x) * 0xC2B2AE35u;
        h = (h ^ static_cast<uint32_t>(channel * 4 + side)) * 0x27D4EB2Fu;
        return static_cast<uint8_t>(h >> 24);
      }
      case PatternKind::Ramp:
        break;
    }
    return static_cast<uint8_t>(x + 2 * line + 85u * static_cast<uint32_t>(channel) + 128u * static_cast<uint32_t>(side));
  }

  // 16-bit samples: the 8-bit sample as high byte, a position-dependent low
  // byte (so byte order mistakes show).
  uint16_t Sample16(int side, uint32_t line, uint32_t x, int channel) const {
    uint8_t low = static_cast<uint8_t>(x * 7 + line + static_cast<uint32_t>(channel));
    return static_cast<uint16_t>(Sample(side, line, x, channel) << 8 | low);
  }

  // One device line of one side as the device sends it: 8 bits per pixel
  // (grey), 16 (grey, little-endian), 24 (R, G, B) or 48 (R, G, B, 16 bits each,
  // little-endian). out holds pixels x bitsPerPixel / 8 bytes.
  void FillLine(int side, uint32_t line, uint32_t pixels, int bitsPerPixel, uint8_t* out) const {
    int channels = bitsPerPixel == 24 || bitsPerPixel == 48 ? 3 : 1;
    bool wide = bitsPerPixel == 16 || bitsPerPixel == 48;
    for (uint32_t x = 0; x < pixels; ++x) {
      for (int c = 0; c < channels; ++c) {
        if (wide) {
          uint16_t v = Sample16(side, line, x, c);
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
        } else {
          *out++ = Sample(side, line, x, c);
        }
      }
    }
  }
};

}  // namespace simlink
