// Fuzzes the glyphs of downloaded TrueType fonts: a GT segment and
// characters as a job would leave them in a font, drawn by the engine as
// bitmaps, in strips and as outlines.
//
// Layout: a 16-bit little-endian GT segment length and its bytes, the same
// for a VT segment (length 0: none), then records of a 16-bit character code, a 16-bit glyph id, a class byte, a
// 16-bit length and that many bytes of glyph data, to the end.
//
// Seeds reach: rm::BuildDownloadedGlyphFont rm::ScalerRender rm::ScalerRenderStrips rm::WriteOutline
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_reader.h"
#include "text/big_endian.h"
#include "text/font_store.h"
#include "text/scaler.h"
#include "text/text_lifecycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rm;
  rmtest::FuzzReader in{data, size};
  // The joined header: 8 bytes, the GT segment, a VT segment when the input
  // has one, the null segment.
  std::vector<uint8_t> joined(sizeof(FontHeaderBlock) + 8);
  for (const char* id : {"GT", "VT"}) {
    uint16_t length = 0;
    if (!in.U16(&length)) return 0;
    const std::vector<uint8_t> data = in.Bytes(length);
    if (data.empty() && id[0] == 'V') continue;
    uint8_t head[6] = {static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1])};
    PutBe32(head + 2, static_cast<uint32_t>(data.size()));
    joined.insert(joined.end(), head, head + 6);
    joined.insert(joined.end(), data.begin(), data.end());
  }
  joined.insert(joined.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  auto* header = reinterpret_cast<FontHeaderBlock*>(joined.data());
  header->size = static_cast<uint32_t>(joined.size() - sizeof(FontHeaderBlock) + 12);
  uint8_t* h = joined.data() + sizeof(FontHeaderBlock);
  h[4] = 1;
  h[6] = 1;
  ScalableCharRecord* byCode[kCharCodeTableSize] = {};
  ScalableCharRecord* byId[kGlyphIdTableSize] = {};
  header->glyphIdTable = byId;
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint16_t> codes;
  for (int i = 0; i < 64; ++i) {
    uint16_t code = 0, id = 0, length = 0;
    uint8_t charClass = 0;
    if (!in.U16(&code) || !in.U16(&id) || !in.U8(&charClass) || !in.U16(&length)) break;
    const std::vector<uint8_t> glyph = in.Bytes(length);
    std::vector<uint8_t> r(sizeof(ScalableCharRecord) + kScalableCharHeader + 2 + glyph.size());
    auto* rec = reinterpret_cast<ScalableCharRecord*>(r.data());
    rec->code = code;
    uint8_t* d = ScalableCharData(rec);
    d[0] = 2;
    d[1] = charClass % 3;
    const auto bytes = static_cast<uint16_t>(2 + glyph.size());
    std::memcpy(d + 2, &bytes, 2);
    PutBe16(d + 4, static_cast<uint16_t>(id * 7));
    PutBe16(d + 6, 1000);
    PutBe16(d + kScalableCharHeader, id);
    if (!glyph.empty()) std::memcpy(d + kScalableCharHeader + 2, glyph.data(), glyph.size());
    if (code != 0xFFFF) {
      rec->next = byCode[code & 0xFF];
      byCode[code & 0xFF] = rec;
      codes.push_back(code);
    }
    rec->nextById = byId[id & 0x3F];
    byId[id & 0x3F] = rec;
    records.push_back(std::move(r));
  }

  for (size_t i = 0; i < codes.size() && i < 8; ++i) {
    for (int kind = 0; kind < 3; ++kind) {
      GlyphRequest r;
      InitGlyphRequest(&r);
      r.fontHeader = header;
      r.charTable = byCode;
      r.mappingCode = 0x8000;
      r.requestFlags = static_cast<uint16_t>((kind == 2 ? kRequestOutline : 0) | kRequestDownloaded | 0x8050);
      r.modeWord = static_cast<uint16_t>(12 | ((i & 1) ? kModeSubstitution : 0));
      r.outlineFormat = kOutlineFormatTrueType;
      r.glyphCode = codes[i];
      const float k = 8.0f * static_cast<float>(10 + 40 * i);
      r.key[0] = r.key[3] = ScalerKey(k);
      r.key[1] = ScalerKey(k * static_cast<float>(i % 3) / 4);
      uint32_t need = 0, work = 0;
      if (!ScalerSizes(r, &need, &work) || need > (1u << 22)) continue;
      std::vector<uint8_t> buffer(need + 16);
      if (kind != 1) {
        ScalerRender(r, buffer.data(), need);
        continue;
      }
      uint16_t rows = 0, stride = 0;
      if (!ScalerBitmapShape(r, &rows, &stride) || rows < 2) continue;
      const uint16_t split[2] = {static_cast<uint16_t>(rows / 2), static_cast<uint16_t>(rows - rows / 2)};
      std::vector<uint8_t> a(44 + split[0] * stride), b(44 + split[1] * stride);
      uint8_t* strips[2] = {a.data(), b.data()};
      ScalerRenderStrips(r, strips, split, 2);
    }
  }
  ResetScalerState();
  ReleaseScalerMemory();
  return 0;
}
