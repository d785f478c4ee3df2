// Fuzzes the text operators: one page with a downloaded bitmap font (or the
// resident "Line Printer" font), a page rotation, a cursor anywhere, and
// strings whose codes and spacing arrays come from the input.
//
// Layout: byte 0 flags (bit 0 resident font, bit 1 16-bit codes, bit 2 x
// spacing, bit 3 y spacing, bit 4 a character angle, bits 5-6 the page
// rotation in quarter turns, bit 7 TextPath instead of Text), bytes 1-4 the
// cursor (two little-endian int16), then strings: a count byte, that many
// codes (1 or 2 bytes), and per array that many int16 spacings; to the end.
// The font is downloaded on the open page (font operators are page
// operators).
//
// Seeds reach: rm::Text rm::TextPath rm::DrawCharacter rm::GetCharGlyph rm::PlaceGlyph rm::GlyphCacheInsert
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_job.h"
#include "xl_stream.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool Take(size_t k, const uint8_t** out) {
    if (k > n) return false;
    *out = p;
    p += k;
    n -= k;
    return true;
  }
};

int16_t S16(const uint8_t* b) { return static_cast<int16_t>(b[0] | b[1] << 8); }


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  Reader in{data + 5, size - 5};
  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::DownloadBitmapFont(s, "f", 0x20, 0x30);
  s.sint16(static_cast<int16_t>(90 * ((flags >> 5) & 3))).attr(41).op(0x76);
  if (flags & 1)
    s.uint16(66).attr(166).ubyte_array("Line Printer  0N").attr(168).uint16(14).attr(170).op(0x6F);
  else
    s.real32(12).attr(166).ubyte_array("f").attr(168).uint16(0).attr(170).op(0x6F);
  if (flags & 16) s.sint16(static_cast<int16_t>(data[1] * 3)).attr(161).op(0x64);
  s.sint16_xy(S16(data + 1), S16(data + 3)).attr(76).op(0x6B);
  for (int strings = 0; strings < 16; ++strings) {
    const uint8_t* c;
    if (!in.Take(1, &c) || c[0] == 0) break;
    const size_t count = c[0];
    const uint8_t* codes;
    if (!in.Take(count * ((flags & 2) ? 2 : 1), &codes)) break;
    if (flags & 2) {
      std::vector<uint16_t> v;
      for (size_t i = 0; i < count; ++i) v.push_back(static_cast<uint16_t>(codes[2 * i] | codes[2 * i + 1] << 8));
      s.uint16_array(v).attr(171);
    } else {
      s.ubyte_array(std::vector<uint8_t>(codes, codes + count)).attr(171);
    }
    bool complete = true;
    for (int bit : {4, 8}) {
      if (!(flags & bit)) continue;
      const uint8_t* sp;
      if (!in.Take(2 * count, &sp)) {
        complete = false;
        break;
      }
      std::vector<int16_t> v;
      for (size_t i = 0; i < count; ++i) v.push_back(S16(sp + 2 * i));
      s.sint16_array(v).attr(bit == 4 ? 175 : 176);
    }
    if (!complete) break;
    s.op((flags & 128) ? 0xA9 : 0xA8);
  }
  s.endPage().closeDataSource().endSession();
  rmtest::FuzzJobOutput out;
  out.RunHostJob(s.bytes(), rmtest::JobRecord(), 4096);
  return 0;
}
