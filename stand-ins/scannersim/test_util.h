// Helpers of the simulator's own tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control.h"
#include "device.h"
#include "hex.h"
#include "param_block.h"

namespace scansim::testing {

using Bytes = std::vector<uint8_t>;

// Bytes 4 to 7 hold tail in little-endian order: a tail of 8 gives 08 00 00 00.
inline Bytes Cmd(uint8_t letter, uint8_t b2 = 0, uint8_t b3 = 0, uint32_t tail = 0) {
  Bytes b = {kCommandTag, letter, b2, b3, 0, 0, 0, 0};
  PutLe32(b.data() + 4, tail);
  return b;
}

inline std::string Hex(const Bytes& b) { return HexText(b.data(), b.size()); }

// A small page the device accepts: 300 dpi, 64 device pixels, 8 lines, grey.
inline ScanParams SmallPage(int bitsPerPixel = 8, int source = 0) {
  ScanParams p;
  p.source = source;
  p.year = 2024;
  p.month = 5;
  p.day = 17;
  p.hour = 9;
  p.minute = 30;
  p.utcOffsetMinutes = 120;
  p.bitsPerPixel = bitsPerPixel;
  // Colour pages (24 bits) use another sample code and three bytes a pixel, hence 192 bytes a line
  // instead of 64.
  p.sampleCode = bitsPerPixel >= 24 ? 4 : 2;
  p.resolutionX = p.resolutionY = 300;
  p.startX = 0;
  p.startY = 0;
  p.pixels = 64;
  p.lines = 8;
  p.outputPixels = 64;
  p.outputLineBytes = bitsPerPixel >= 24 ? 192 : 64;
  p.outputLines = 8;
  return p;
}

inline Bytes ParamsCommand(const ScanParams& p) {
  Bytes b = Cmd(kCmdParams);
  // Growing the buffer keeps the command in front; the encoded block then fills the space behind
  // it.
  b.resize(kCommandSize + kParamBlockSize);
  EncodeParams(p, b.data() + kCommandSize);
  return b;
}

// A device driven directly: bytes in, everything that can go out now back.
struct Bench {
  Device device;
  // Declared after device because it is built from it; members are initialised in declaration
  // order.
  Control control{device};
  // The clock handed to the device. Nothing here advances it, so a test that needs time to pass
  // changes it itself.
  uint64_t now = 0;

  bool Run(const std::string& line) { return control.Execute(line).rfind("ok", 0) == 0; }
  size_t Send(LinkId link, const Bytes& b) { return device.Receive(link, b.data(), b.size(), now); }
  // A small chunk makes the device hand its output over in pieces; the joined bytes are returned
  // once Take gives 0.
  Bytes TakeAll(LinkId link, size_t chunk = 1 << 20) {
    Bytes all, buffer(chunk);
    for (;;) {
      size_t n = device.Take(link, buffer.data(), chunk, now);
      if (n == 0) return all;
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  Bytes Exchange(LinkId link, const Bytes& b) {
    Send(link, b);
    return TakeAll(link);
  }
};

}  // namespace scansim::testing
