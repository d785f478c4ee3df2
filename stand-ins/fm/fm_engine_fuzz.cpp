// Any sequence of entry calls with any arguments: the library refuses what is
// out of order or out of bounds and never reads past the rows it is given.
//
// Seeds reach: fmstandin::Engine::StartPage fmstandin::Engine::OutputStrip fmstandin::Engine::EndPage fmstandin::Engine::EndDoc
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fm_engine.h"

namespace {

std::string g_written;

int32_t FM_CALL Collect(const void* data, uint32_t length, uint8_t) {
  g_written.append(static_cast<const char*>(data), length);
  return g_written.size() < (64u << 20) ? 1 : 0;
}

struct Input {
  const uint8_t* p;
  size_t n;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && n > 0; ++i, ++p, --n) v |= uint32_t(*p) << (8 * i);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fmstandin::Engine fm;
  g_written.clear();
  Input in{data, size};
  static const uint8_t kJobBytes[4] = {};
  std::vector<uint8_t> rows;
  while (in.n > 0) {
    switch (in.Take(1) % 10) {
      case 0: fm.StartJob(); break;
      case 1: fm.StartDocEx(in.Take(1) ? Collect : nullptr, nullptr, 0); break;
      case 2: fm.StartPage(in.Take(2), uint16_t(in.Take(2)), 0, 0, 0, 0, kJobBytes, 1, 0, 0); break;
      case 3: {
        uint16_t first = uint16_t(in.Take(2));
        uint32_t lines = in.Take(1);
        rows.assign(size_t(lines) * (65536 / 8), 0x5A);  // enough for the widest width taken above
        fm.OutputStrip(rows.data(), first, lines, 0);
        break;
      }
      case 4: fm.EndPage(); break;
      case 5: fm.EndDoc(); break;
      case 6: fm.EndJob(); break;
      case 7: fm.AbortJob(); break;
      case 8: fm.FailNext("ZStartPage", int32_t(in.Take(1) % 3)); break;
      case 9: fm.GetLastError(); break;
    }
  }
  return 0;
}
