// Fuzzes downloaded fonts start to finish: the input is cut into a font
// header, sent in ReadFontHeader blocks, and characters sent with ReadChar,
// all on an open page; the font is then selected and every downloaded code
// drawn with it, and the font removed again after the page.
//
// Layout: byte 0 bits 0-2 the number of header blocks less one, bits 3-7 the
// character size (8 points up, in 4-point steps); then per block a 16-bit
// little-endian length and the header bytes; then records of a 16-bit code,
// a 16-bit length and that many bytes of character data, to the end.
//
// Seeds reach: rm::ReadFontHeader rm::EndFontHeader rm::ReadChar rm::StoreBitmapChar rm::StoreScalableChar rm::ScalerRender
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/page_state.h"
#include "text/text_lifecycle.h"
#include "fuzz_job.h"
#include "fuzz_reader.h"
#include "xl_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }
extern "C" const char* __asan_default_options() { return rmtest::kJobFuzzerAsanOptions; }

// The page is A6 (2480 dots wide), half a Letter sheet's width: the seeds'
// text fits it, and closing and printing the page handle half the words.
constexpr uint8_t kA6 = 3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  rmtest::FuzzReader in{data + 1, size - 1};
  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage(kA6);
  s.ubyte_array("fuzzed").attr(168).ubyte(0).attr(169).op(0x4F);
  const int blocks = 1 + (data[0] & 7);
  uint16_t symbolSet = 0;
  for (int b = 0; b < blocks; ++b) {
    uint16_t length = 0;
    if (!in.U16(&length)) break;
    const std::vector<uint8_t> bytes = in.Bytes(length);
    if (bytes.empty()) break;
    if (b == 0 && bytes.size() >= 4) symbolSet = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
    s.uint16(static_cast<uint16_t>(bytes.size())).attr(167).op(0x50).data(bytes);
  }
  s.op(0x51);
  s.ubyte_array("fuzzed").attr(168).op(0x52);
  std::vector<uint16_t> codes;
  for (;;) {
    uint16_t code = 0, length = 0;
    if (!in.U16(&code) || !in.U16(&length)) break;
    const std::vector<uint8_t> bytes = in.Bytes(length);
    if (bytes.empty()) break;
    s.uint16(code).attr(162).uint16(static_cast<uint16_t>(bytes.size())).attr(163).op(0x53).data(bytes);
    if (codes.size() < 64) codes.push_back(code);
  }
  s.op(0x54);
  if (!codes.empty()) {
    const float points = 8.0f + 4.0f * static_cast<float>(data[0] >> 3);
    s.real32(points * 600 / 72).attr(166).ubyte_array("fuzzed").attr(168).uint16(symbolSet).attr(170).op(0x6F);
    s.sint16_xy(300, 640).attr(76).op(0x6B);
    s.uint16_array(codes).attr(171).op(0xA8);
  }
  s.endPage();
  s.ubyte_array("fuzzed").attr(168).op(0x55);
  s.closeDataSource().endSession();
  rmtest::FuzzJobOutput out;
  // A page of three bands (768 lines) holds the text on line 640 at the
  // seeds' sizes; larger glyphs are cut at the page's top and end. Closing
  // and printing the page then handle half the bands of the other targets.
  rm::PageBandBudget = 3;
  out.RunHostJob(s.bytes(), rmtest::JobRecord(), 4096);
  // The scaler keeps the last downloaded glyph's face (and its library) open
  // for the next job. Closed here, each input frees what it made: libFuzzer
  // runs an input again, and then scans for leaks, whenever it leaves more
  // blocks than it found.
  rm::ReleaseScalerMemory();
  return 0;
}
