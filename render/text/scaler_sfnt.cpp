// Building a one-glyph font file from a downloaded TrueType font.
#include "text/scaler_sfnt.h"

#include <cstring>

#include <algorithm>
#include <iterator>

#include "base/allocator.h"
#include "text/big_endian.h"
#include "text/font_store.h"

namespace rm {
namespace {

constexpr int kMaxGlyphs = 64;      // the glyph and its components
// Depth counts from 0 at the requested glyph; a composite reached at depth 8 is still added, but
// its own components are not followed.
constexpr int kMaxComponentDepth = 8;
constexpr int kMaxTables = 40;

// Packs four characters big-endian, the way an sfnt directory stores them, so tags compare
// directly with Be32 reads and sort as integers in byte order.
constexpr uint32_t Tag(const char (&t)[5]) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(t[i]);
  return v;
}

// A borrowed view that owns nothing; the bytes belong to the font, so a span is only good while
// the font's block stays in place.
struct Span {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// A segment's data in the joined header, or an empty span.
Span HeaderSegment(const FontHeaderBlock* block, uint16_t wanted) {
  // The size has to be checked before 12 is subtracted from it below, or a short block would wrap
  // to a huge total.
  if (!block || block->size < 12 + 8) return {};
  const auto* h = reinterpret_cast<const uint8_t*>(block + 1);
  const uint64_t total = block->size - 12;
  // Segments start 8 bytes in, each a 2-byte id, a 4-byte size and then the data. One at 8 with
  // size 10 has its data at 14 and the next segment at 24. The 64-bit position keeps a large size
  // from wrapping the bounds test, and an empty segment still advances by 6.
  for (uint64_t pos = 8; pos + 6 <= total;) {
    const uint16_t id = Be16(h + pos);
    const uint32_t size = Be32(h + pos + 2);
    if (id == 0xFFFF || pos + 6 + size > total) break;
    if (id == wanted) return {h + pos + 6, size};
    pos += 6 + static_cast<uint64_t>(size);
  }
  return {};
}

struct Table {
  uint32_t tag;
  Span data;
};

// The segment's tables that lie wholly inside it.
int ReadTables(Span gt, Table* tables) {
  if (gt.size < 12) return 0;
  const uint32_t count = Be16(gt.data + 4);
  int n = 0;
  // A directory cut short ends the loop, while an entry whose data runs past the segment is merely
  // skipped, so later tables can still be found. The cap keeps n within the caller's array.
  for (uint32_t i = 0; i < count && n < kMaxTables; ++i) {
    const uint64_t entry = 12 + 16ull * i;
    if (entry + 16 > gt.size) break;
    const uint8_t* e = gt.data + entry;
    const uint64_t offset = Be32(e + 8), length = Be32(e + 12);
    if (offset + length > gt.size) continue;
    tables[n++] = {Be32(e), {gt.data + offset, static_cast<uint32_t>(length)}};
  }
  return n;
}

const Table* FindTable(const Table* tables, int n, uint32_t tag) {
  for (int i = 0; i < n; ++i)
    if (tables[i].tag == tag) return &tables[i];
  return nullptr;
}

// Chains hang off the low six bits of the glyph id, unlike the character code chains in
// FindScalableChar. The block must not be null.
const ScalableCharRecord* CharById(const FontHeaderBlock* block, uint16_t id) {
  if (!block->glyphIdTable) return nullptr;
  for (const ScalableCharRecord* r = block->glyphIdTable[id & 0x3F]; r; r = r->nextById)
    if (Be16(ScalableCharData(r) + kScalableCharHeader) == id) return r;
  return nullptr;
}

// The glyph data of a character (after its glyph id).
Span GlyphData(const ScalableCharRecord* r) {
  const uint8_t* d = ScalableCharData(r);
  uint16_t bytes;
  std::memcpy(&bytes, d + 2, 2);
  // The count includes the 2-byte glyph id, so 12 means 10 bytes of outline; a count below 2 would
  // wrap in the subtraction.
  if (bytes < 2) return {};
  return {d + kScalableCharHeader + 2, static_cast<uint32_t>(bytes - 2)};
}

// The record is null and the data empty for a glyph that was referenced but not downloaded.
struct Glyph {
  uint16_t id;
  const ScalableCharRecord* record;
  Span data;
};

bool Listed(const Glyph* glyphs, int n, uint16_t id) {
  for (int i = 0; i < n; ++i)
    if (glyphs[i].id == id) return true;
  return false;
}

// Adds the glyph and, for a composite, its components; glyphs that were not
// downloaded stay empty.
void Collect(const FontHeaderBlock* block, uint16_t id, int depth, Glyph* glyphs, int* n) {
  // The Listed test keeps ids unique, which the loca loop relies on, and also ends the recursion
  // when composites refer to each other in a circle.
  if (*n >= kMaxGlyphs || Listed(glyphs, *n, id)) return;
  const ScalableCharRecord* r = CharById(block, id);
  const Span data = r ? GlyphData(r) : Span{};
  glyphs[(*n)++] = {id, r, data};
  // A glyph starts with a 10-byte header whose first field is the contour count; only a negative
  // count marks a composite with component records behind it.
  if (data.size < 10 || static_cast<int16_t>(Be16(data.data)) >= 0 || depth >= kMaxComponentDepth) return;
  for (uint32_t at = 10; at + 4 <= data.size;) {
    const uint16_t flags = Be16(data.data + at);
    const uint16_t component = Be16(data.data + at + 2);
    // Steps over one component record: flags and index, then arguments as words or bytes, then an
    // optional scale. Flags 0x0029 give 4 + 4 + 2 = 10 bytes, with another record to follow.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    Collect(block, component, depth + 1, glyphs, n);
    if (!(flags & 0x0020)) break;
  }
}

uint32_t Padded(uint32_t n) { return (n + 3) & ~3u; }

}  // namespace

const ScalableCharRecord* FindScalableChar(const void* charTable, uint16_t code) {
  if (!charTable) return nullptr;
  const auto* heads = static_cast<const ScalableCharRecord* const*>(charTable);
  for (const ScalableCharRecord* r = heads[code & 0xFF]; r; r = r->next)
    if (r->code == code) return r;
  return nullptr;
}

DownloadedGlyphFont BuildDownloadedGlyphFont(const FontHeaderBlock* block, const void* charTable, uint16_t code,
                                             bool vertical) {
  DownloadedGlyphFont out{};
  const ScalableCharRecord* ch = FindScalableChar(charTable, code);
  if (!ch) return out;
  Table tables[kMaxTables];
  const int tableCount = ReadTables(HeaderSegment(block, 'G' << 8 | 'T'), tables);
  const Table* head = FindTable(tables, tableCount, Tag("head"));
  const Table* maxp = FindTable(tables, tableCount, Tag("maxp"));
  // The later code reads head up to its loca format at offset 50 and the glyph count at offset 4
  // of maxp, so both tables must be at least this long.
  if (!head || head->data.size < 54 || !maxp || maxp->data.size < 6) return out;

  uint16_t id = Be16(ScalableCharData(ch) + kScalableCharHeader);
  if (vertical) {
    // The VT segment pairs glyph ids with their vertical substitutes.
    const Span vt = HeaderSegment(block, 'V' << 8 | 'T');
    // The first pair that matches wins and the list ends at a pair of 0xFFFF; without a match the
    // glyph keeps its horizontal form.
    for (uint32_t at = 0; at + 4 <= vt.size; at += 4) {
      const uint16_t from = Be16(vt.data + at), to = Be16(vt.data + at + 2);
      if (from == 0xFFFF && to == 0xFFFF) break;
      if (from == id) {
        id = to;
        break;
      }
    }
  }
  Glyph glyphs[kMaxGlyphs];
  int glyphCount = 0;
  Collect(block, id, 0, glyphs, &glyphCount);
  // Id order is needed twice: the last entry gives the highest id just below, and loca and glyf
  // are written by walking this array in step.
  std::sort(glyphs, glyphs + glyphCount, [](const Glyph& a, const Glyph& b) { return a.id < b.id; });
  uint32_t numGlyphs = Be16(maxp->data.data + 4);
  // Glyphs keep their original ids, so component references inside composites stay valid. If maxp
  // says 300 and a component has id 500, the count becomes 501.
  if (glyphCount) numGlyphs = std::max<uint32_t>(numGlyphs, glyphs[glyphCount - 1].id + 1u);
  if (numGlyphs > 0xFFFF) return out;

  // Horizontal metrics: the segment's when they cover every glyph.
  const Table* hhea = FindTable(tables, tableCount, Tag("hhea"));
  const Table* hmtx = FindTable(tables, tableCount, Tag("hmtx"));
  bool ownMetrics = true;
  if (hhea && hhea->data.size >= 36 && hmtx) {
    const uint32_t longs = Be16(hhea->data.data + 34);
    // Checks the range of longs first so that the subtraction cannot wrap. With 3 long entries and
    // 10 glyphs, hmtx must hold 12 + 14 = 26 bytes. The count is the raised one, so a high id can
    // make the segment's metrics too short.
    ownMetrics = !(longs >= 1 && longs <= numGlyphs &&
                   static_cast<uint64_t>(hmtx->data.size) >= 4ull * longs + 2ull * (numGlyphs - longs));
  }

  // The tables of the new file: the segment's, less those replaced or
  // describing glyphs that are not there.
  static constexpr uint32_t kDropped[] = {Tag("glyf"), Tag("loca"), Tag("hdmx"), Tag("LTSH"), Tag("VDMX"),
                                          Tag("gdir"), Tag("vhea"), Tag("vmtx"), Tag("head"), Tag("maxp")};
  struct OutTable {
    uint32_t tag;
    const uint8_t* data;  // null: made here
    uint32_t size;
  };
  OutTable outTables[kMaxTables + 6];
  int outCount = 0;
  for (int i = 0; i < tableCount; ++i) {
    const uint32_t tag = tables[i].tag;
    if (std::find(std::begin(kDropped), std::end(kDropped), tag) != std::end(kDropped)) continue;
    // Both go together, since a made hhea and hmtx are added below and a copied one would then
    // appear twice.
    if (ownMetrics && (tag == Tag("hhea") || tag == Tag("hmtx"))) continue;
    bool duplicate = false;
    // The first table of a tag is kept, the same one FindTable returns.
    for (int k = 0; k < outCount; ++k) duplicate |= outTables[k].tag == tag;
    if (!duplicate) outTables[outCount++] = {tag, tables[i].data.data, tables[i].data.size};
  }
  uint32_t glyfSize = 0;
  for (int i = 0; i < glyphCount; ++i) glyfSize += Padded(glyphs[i].data.size);
  const uint32_t maxpSize = std::max<uint32_t>(maxp->data.size, 6);
  outTables[outCount++] = {Tag("head"), nullptr, head->data.size};
  outTables[outCount++] = {Tag("maxp"), nullptr, maxpSize};
  // One entry more than there are glyphs, because the end of the last glyph is read from the entry
  // after it.
  outTables[outCount++] = {Tag("loca"), nullptr, 4 * (numGlyphs + 1)};
  outTables[outCount++] = {Tag("glyf"), nullptr, glyfSize};
  if (ownMetrics) {
    outTables[outCount++] = {Tag("hhea"), nullptr, 36};
    outTables[outCount++] = {Tag("hmtx"), nullptr, 4 * numGlyphs};
  }
  // An sfnt directory is kept in ascending tag order, as readers may search it by bisection.
  std::sort(outTables, outTables + outCount, [](const OutTable& a, const OutTable& b) { return a.tag < b.tag; });

  uint64_t total = 12 + 16ull * outCount;
  for (int i = 0; i < outCount; ++i) total += Padded(outTables[i].size);
  if (total > kLargestModuleRequest) return out;
  auto* file = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(total)));
  if (!file) return out;
  // Clearing first makes the padding, the unwritten header fields and the metrics of glyphs not
  // collected all zero.
  std::memset(file, 0, static_cast<size_t>(total));
  PutBe32(file, 0x00010000);
  PutBe16(file + 4, static_cast<uint32_t>(outCount));
  // Data begins right after the directory; this offset is a multiple of 4, and the padded steps
  // below keep each table aligned.
  uint32_t at = 12 + 16 * static_cast<uint32_t>(outCount);
  const uint16_t unitsPerEm = Be16(head->data.data + 18);
  for (int i = 0; i < outCount; ++i) {
    const OutTable& t = outTables[i];
    uint8_t* e = file + 12 + 16 * i;
    PutBe32(e, t.tag);
    PutBe32(e + 8, at);
    PutBe32(e + 12, t.size);
    uint8_t* p = file + at;
    if (t.data) {
      std::memcpy(p, t.data, t.size);
    } else if (t.tag == Tag("head")) {
      std::memcpy(p, head->data.data, t.size);
      PutBe16(p + 50, 1);  // long loca offsets
    } else if (t.tag == Tag("maxp")) {
      std::memcpy(p, maxp->data.data, maxp->data.size);
      PutBe16(p + 4, numGlyphs);
    } else if (t.tag == Tag("loca")) {
      // Glyph g spans [loca[g], loca[g + 1]) of glyf; the glyphs are in id order.
      uint32_t offset = 0;
      int k = 0;
      // The offset is stored before it advances. With only glyph 5 present at 30 bytes, entries 0
      // to 5 are 0 and those from 6 on are 32; ids without data get equal neighbours, which means
      // an empty glyph.
      for (uint32_t g = 0; g <= numGlyphs; ++g) {
        PutBe32(p + 4 * g, offset);
        if (k < glyphCount && glyphs[k].id == g) offset += Padded(glyphs[k++].data.size);
      }
    } else if (t.tag == Tag("glyf")) {
      uint32_t offset = 0;
      // Must use the same order and padding as the loca loop, or the offsets stored there would
      // point into the wrong outlines.
      for (int k = 0; k < glyphCount; ++k) {
        if (glyphs[k].data.size) std::memcpy(p + offset, glyphs[k].data.data, glyphs[k].data.size);
        offset += Padded(glyphs[k].data.size);
      }
    } else if (t.tag == Tag("hhea")) {
      PutBe32(p, 0x00010000);
      std::memcpy(p + 4, head->data.data + 42, 2);  // ascender: yMax
      std::memcpy(p + 6, head->data.data + 38, 2);  // descender: yMin
      PutBe16(p + 10, unitsPerEm);
      PutBe16(p + 18, 1);  // caret slope rise
      // Declares a full 4-byte metric for each glyph, matching the 4 * numGlyphs size given to the
      // made hmtx.
      PutBe16(p + 34, numGlyphs);
    } else if (t.tag == Tag("hmtx")) {
      for (int k = 0; k < glyphCount; ++k) {
        const Glyph& g = glyphs[k];
        uint8_t* m = p + 4 * g.id;
        const uint8_t* d = g.record ? ScalableCharData(g.record) : nullptr;
        if (d && d[1] >= 1) {
          // Copied without swapping, so the values pass into the big-endian table in the byte
          // order the character data has.
          std::memcpy(m, d + 6, 2);      // advance width
          std::memcpy(m + 2, d + 4, 2);  // left side bearing
        } else {
          // With no metrics in the character, the advance falls back to half an em, for example
          // 1024 at 2048 units per em.
          PutBe16(m, unitsPerEm / 2u);
          if (g.data.size >= 10) std::memcpy(m + 2, g.data.data + 2, 2);  // xMin
        }
      }
    }
    at += Padded(t.size);
  }
  // Set only once the file is complete; each earlier return leaves data null with nothing
  // allocated. The block passes to the caller.
  out.data = file;
  out.size = static_cast<uint32_t>(total);
  out.glyphIndex = id;
  return out;
}

}  // namespace rm
