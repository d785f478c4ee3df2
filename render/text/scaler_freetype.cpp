// The scalable-font engine on FreeType 2. Faces are opened from the resident
// font files on first use and kept until ReleaseScalerMemory; every block
// FreeType asks for is a ModuleAlloc block, so the module's budget sees it
// and a refused allocation ends as a failed request, never a crash.
//
// Module-wide here: the engine (library, opened resident faces, the glyph in
// its slot). It is a cache that outlives jobs: nothing releases it at job
// end, only every tenth page, a font deletion and a low-memory flush do, so
// the next job finds its resident faces open. It counts what its blocks are
// charged, so that a job that finds them held is charged them too (its
// budget starts afresh): their release later in that job then brings the
// budget back to its start, not above it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MODULE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/allocator.h"
#include "base/byte_order.h"
#include "text/font_store.h"
#include "text/resident_data.h"
#include "text/scaler.h"
#include "text/scaler_sfnt.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

struct Face {
  FT_Face face;
  uint8_t* data;  // the font file, ModuleAlloc memory
  bool tried;     // opened or failed since the last release
};

struct Engine {
  FT_MemoryRec_ memory;
  FT_Library library;
  Face faces[kResidentScalableSelectors];
  // The one-glyph font of the last downloaded TrueType request.
  FT_Face downloadFace;
  uint8_t* downloadData;
  int32_t scaleX, scaleY;
  // The glyph in the slot: which request drew it.
  bool loaded;
  GlyphRequest last;
  FT_Face lastFace;
  // The charge of every block above and of FreeType's own.
  int64_t held;
};

Engine g_engine = {};

// A block the engine keeps, and its release.
void* EngineAlloc(uint32_t size) {
  void* p = ModuleAlloc(size);
  g_engine.held += ModuleBlockCharge(p);
  return p;
}
void Adopt(const void* block) { g_engine.held += ModuleBlockCharge(block); }
void EngineFree(void* block) {
  if (!block) return;
  g_engine.held -= ModuleBlockCharge(block);
  ModuleFree(block);
}

void* FtAlloc(FT_Memory, long size) {
  return size > 0 && static_cast<unsigned long>(size) <= kLargestModuleRequest
             ? EngineAlloc(static_cast<uint32_t>(size))
             : nullptr;
}
void FtFree(FT_Memory, void* block) { EngineFree(block); }
void* FtRealloc(FT_Memory memory, long current, long size, void* block) {
  void* p = FtAlloc(memory, size);
  if (!p) return nullptr;
  if (block) {
    std::memcpy(p, block, static_cast<size_t>(current < size ? current : size));
    EngineFree(block);
  }
  return p;
}

// The library with the modules the engine needs; null (and nothing kept)
// when memory runs short, so that a later request tries again.
FT_Library Library() {
  Engine& e = g_engine;
  if (e.library) return e.library;
  e.memory = {nullptr, FtAlloc, FtFree, FtRealloc};
  if (FT_New_Library(&e.memory, &e.library) != 0) {
    e.library = nullptr;
    return nullptr;
  }
  FT_Add_Default_Modules(e.library);
  // Adding a module fails silently when memory is short.
  for (const char* module : {"truetype", "cff", "sfnt", "psnames", "psaux", "pshinter", "raster1"}) {
    if (!FT_Get_Module(e.library, module)) {
      FT_Done_Library(e.library);
      e.library = nullptr;
      return nullptr;
    }
  }
  return e.library;
}

// The whole font file as one ModuleAlloc block; null when it cannot be read.
uint8_t* ReadFontFile(const std::string& path, long* size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  uint8_t* data = nullptr;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long n = std::ftell(f);
    if (n > 0 && n < (64L << 20) && std::fseek(f, 0, SEEK_SET) == 0) {
      data = static_cast<uint8_t*>(EngineAlloc(static_cast<uint32_t>(n)));
      if (data && std::fread(data, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
        EngineFree(data);
        data = nullptr;
      }
      *size = n;
    }
  }
  std::fclose(f);
  return data;
}

FT_Face FaceFor(const GlyphRequest& r) {
  if (r.fontSelector >= kResidentScalableSelectors) return nullptr;  // downloaded: not here
  Face& face = g_engine.faces[r.fontSelector];
  if (face.face || face.tried) return face.face;
  face.tried = true;
  std::string path;
  FT_Library lib = Library();
  if (!lib || !ResidentFaceFile(static_cast<uint16_t>(r.fontSelector), &path)) return nullptr;
  long size = 0;
  face.data = ReadFontFile(path, &size);
  if (!face.data) return nullptr;
  if (FT_New_Memory_Face(lib, face.data, size, 0, &face.face) != 0 || !FT_IS_SCALABLE(face.face)) {
    if (face.face) FT_Done_Face(face.face);
    face.face = nullptr;
    EngineFree(face.data);
    face.data = nullptr;
  }
  return face.face;
}

FT_UInt GlyphIndex(FT_Face face, uint16_t code) {
  if (code >= 0xF000 && code <= 0xF0FF) {
    // A code of the font's own encoding.
    for (FT_Encoding enc : {FT_ENCODING_MS_SYMBOL, FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD}) {
      if (FT_Select_Charmap(face, enc) != 0) continue;
      FT_UInt g = FT_Get_Char_Index(face, enc == FT_ENCODING_MS_SYMBOL ? code : code & 0xFF);
      if (g) return g;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return FT_Get_Char_Index(face, code & 0xFF);
    return 0;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return 0;
  return FT_Get_Char_Index(face, code);
}

void DropDownloadFace() {
  Engine& e = g_engine;
  if (e.downloadFace) FT_Done_Face(e.downloadFace);
  EngineFree(e.downloadData);
  e.downloadFace = nullptr;
  e.downloadData = nullptr;
}

// The face and glyph index of a downloaded TrueType request: a font file
// made of the font's global tables and the glyphs this character needs.
bool DownloadedFace(const GlyphRequest& r, FT_Face* face, FT_UInt* index) {
  Engine& e = g_engine;
  DropDownloadFace();
  FT_Library lib = Library();
  if (!lib) return false;
  const DownloadedGlyphFont font =
      BuildDownloadedGlyphFont(static_cast<const FontHeaderBlock*>(r.fontHeader), r.charTable, r.glyphCode,
                               (r.modeWord & kModeSubstitution) != 0);
  if (!font.data) return false;
  if (FT_New_Memory_Face(lib, font.data, static_cast<FT_Long>(font.size), 0, &e.downloadFace) != 0) {
    e.downloadFace = nullptr;
    ModuleFree(font.data);
    return false;
  }
  e.downloadData = font.data;
  Adopt(font.data);
  if (font.glyphIndex >= e.downloadFace->num_glyphs) {
    DropDownloadFace();
    return false;
  }
  *face = e.downloadFace;
  *index = font.glyphIndex;
  return true;
}

bool SameRequest(const GlyphRequest& a, const GlyphRequest& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Loads (and for bitmap requests renders) the request's glyph into the
// face's slot. False when the font or glyph cannot be had.
bool Load(const GlyphRequest& request) {
  Engine& e = g_engine;
  GlyphRequest r = request;
  if (e.loaded && SameRequest(r, e.last)) return true;
  e.loaded = false;
  FT_Face face = nullptr;
  FT_UInt index = 0;
  if (r.fontHeader) {
    if (!DownloadedFace(r, &face, &index)) return false;
  } else {
    face = FaceFor(r);
    if (!face || r.glyphCode == 0) return false;
    index = GlyphIndex(face, r.glyphCode);
    if (index == 0) return false;
  }
  // Pixels per em for one key unit.
  const double perKey = r.outlineFormat == kOutlineFormatSecond ? 8782.0 / 65536.0 : 1.0 / 8.0;
  double m[4];
  for (int i = 0; i < 4; ++i) m[i] = r.key[i] / 65536.0 * perKey;
  const double sx = (r.scaleX ? r.scaleX : 0x10000) / 65536.0, sy = (r.scaleY ? r.scaleY : 0x10000) / 65536.0;
  m[0] *= sx;
  m[2] *= sx;
  m[1] *= sy;
  m[3] *= sy;
  const double ppem = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  if (!(ppem >= 1.0 / 64) || ppem > 32000) return false;
  FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(ppem * 64));
  if (size < 1) size = 1;
  const double s = size / 64.0;
  auto fix = [s](double v) { return static_cast<FT_Fixed>(std::lround(v / s * 65536.0)); };
  FT_Matrix matrix = {fix(m[0]), fix(m[2]), fix(m[1]), fix(m[3])};
  if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return false;
  FT_Set_Transform(face, &matrix, nullptr);
  FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  FT_Set_Transform(face, nullptr, nullptr);
  if (err || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (r.emboldening) {
    // Bold value 1 widens every stroke by an eighth of the em.
    const double strength = r.emboldening / 32768.0 * s * 64.0 / 8.0;
    FT_Outline_EmboldenXY(&face->glyph->outline, static_cast<FT_Pos>(strength), static_cast<FT_Pos>(strength));
  }
  if (!IsOutlineRequest(r) && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  e.loaded = true;
  e.last = r;
  e.lastFace = face;
  return true;
}

// --- outline walking ---

struct OutlineSink {
  uint8_t* record;   // null while counting
  uint16_t contours;
  uint32_t bytes;    // bytes after the contour entries
  // The contour being written.
  uint16_t segments, points;
  uint8_t* types;
  uint8_t* pointsAt;
  FT_Vector current;
};

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

void AddPoint(OutlineSink& s, const FT_Vector& v) {
  if (s.record) {
    Put32(s.pointsAt + 8 * s.points, static_cast<int32_t>(v.x));
    Put32(s.pointsAt + 8 * s.points + 4, static_cast<int32_t>(v.y));
  }
  ++s.points;
  s.current = v;
}
void AddSegment(OutlineSink& s, uint8_t type) {
  if (s.record) s.types[s.segments] = type;
  ++s.segments;
}

// Counting pass: per contour the segment and point counts go to a scratch
// list in the sizes pass; the writing pass lays them out from those counts.
struct ContourCounts {
  uint16_t segments, points;
};

struct Walk {
  OutlineSink sink;
  ContourCounts* counts;  // writing pass: the counts of the counting pass
  int contour;
  uint8_t* entries;
  uint8_t* base;  // byte 44 of the record
  uint32_t at;    // next free byte after the entries, from base
};

void FinishContour(Walk& w) {
  if (w.contour < 0) return;
  OutlineSink& s = w.sink;
  if (s.record) {
    uint8_t* e = w.entries + 10 * w.contour;
    Put16(e, s.segments);
    Put16(e + 2, s.points);
    Put16(e + 4, 0);
  }
  s.bytes += ((s.segments + 3u) & ~3u) + 8u * s.points;
  if (!s.record && w.counts) w.counts[w.contour] = {s.segments, s.points};
}

int MoveTo(const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  FinishContour(w);
  ++w.contour;
  OutlineSink& s = w.sink;
  s.segments = s.points = 0;
  if (s.record) {
    const ContourCounts c = w.counts[w.contour];
    s.types = w.base + w.at;
    const uint32_t typeBytes = (c.segments + 3u) & ~3u;
    s.pointsAt = s.types + typeBytes;
    uint8_t* e = w.entries + 10 * w.contour;
    Put16(e + 6, static_cast<uint16_t>(w.at));
    Put16(e + 8, static_cast<uint16_t>(w.at + typeBytes));
    w.at += typeBytes + 8u * c.points;
  }
  AddPoint(s, *to);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  AddSegment(w.sink, 1);
  AddPoint(w.sink, *to);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  AddSegment(w.sink, 3);
  AddPoint(w.sink, *c1);
  AddPoint(w.sink, *c2);
  AddPoint(w.sink, *to);
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  const FT_Vector p0 = w.sink.current;
  // The cubic with the same curve: controls two thirds of the way to the
  // quadratic control point.
  const FT_Vector c1 = {p0.x + 2 * (control->x - p0.x) / 3, p0.y + 2 * (control->y - p0.y) / 3};
  const FT_Vector c2 = {to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
  return CubicTo(&c1, &c2, to, user);
}

const FT_Outline_Funcs kOutlineFuncs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};

// The outline record's size, or 0 when it does not fit the format's 16-bit
// offsets.
uint32_t OutlineSize(FT_Outline* outline) {
  Walk w = {};
  w.contour = -1;
  if (FT_Outline_Decompose(outline, &kOutlineFuncs, &w) != 0) return 0;
  FinishContour(w);
  const uint32_t contours = static_cast<uint32_t>(w.contour + 1);
  const uint32_t after = 10u * contours + w.sink.bytes;
  if (contours > 0xFFFF || after > 0xFFFF) return 0;
  return static_cast<uint32_t>(kOutlineContoursOffset) + after;
}

bool WriteOutline(FT_Outline* outline, uint8_t* record, uint32_t size) {
  // Counts per contour first, then the layout from them.
  const int contours = outline->n_contours;
  if (contours < 0) return false;
  ContourCounts* counts =
      contours ? static_cast<ContourCounts*>(ModuleAlloc(static_cast<uint32_t>(contours * sizeof(ContourCounts))))
               : nullptr;
  if (contours && !counts) return false;
  Walk count = {};
  count.contour = -1;
  count.counts = counts;
  bool ok = FT_Outline_Decompose(outline, &kOutlineFuncs, &count) == 0;
  if (ok) FinishContour(count);
  const int walked = count.contour + 1;
  ok = ok && walked <= contours && OutlineSize(outline) <= size;
  if (ok) {
    std::memset(record, 0, kOutlineContoursOffset);
    Put16(record + 24, static_cast<uint16_t>(-6));  // 26.6 pixels
    Put16(record + 42, static_cast<uint16_t>(walked));
    Walk w = {};
    w.contour = -1;
    w.counts = counts;
    w.sink.record = record;
    w.base = record + kOutlineContoursOffset;
    w.entries = w.base;
    w.at = 10u * static_cast<uint32_t>(walked);
    ok = FT_Outline_Decompose(outline, &kOutlineFuncs, &w) == 0;
    if (ok) FinishContour(w);
  }
  if (counts) ModuleFree(counts);
  return ok;
}

// --- bitmaps ---

uint32_t StrideOf(unsigned width) { return (width + 31) / 32 * 4; }

// Writes a bitmap record of rows [first, first + rows) of the slot's bitmap.
void WriteBitmap(const FT_GlyphSlot slot, uint8_t* record, unsigned first, unsigned rows) {
  const FT_Bitmap& bm = slot->bitmap;
  const uint32_t stride = StrideOf(bm.width);
  std::memset(record, 0, kBitmapRowsOffset);
  Put16(record, static_cast<uint16_t>(stride));
  Put16(record + 4, static_cast<uint16_t>(-slot->bitmap_left));
  Put16(record + 6, static_cast<uint16_t>(-(slot->bitmap_top - static_cast<int>(first))));
  Put16(record + 8, static_cast<uint16_t>(bm.width));
  Put16(record + 10, static_cast<uint16_t>(rows));
  // The record's rows are 32-bit words in the machine's order, their first
  // pixel in the top bit; the slot's rows are bytes, their first pixel in the
  // top bit of the first byte. Each row is copied as it stands, its last word
  // filled up with zero bytes, and then every word's bytes are turned round
  // at once.
  const unsigned rowBytes = (bm.width + 7) / 8;
  uint8_t* rowsAt = record + kBitmapRowsOffset;
  for (unsigned y = 0; y < rows; ++y) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(first + y) * bm.pitch;
    uint8_t* dst = rowsAt + static_cast<size_t>(y) * stride;
    std::memcpy(dst, src, rowBytes);
    std::memset(dst + rowBytes, 0, stride - rowBytes);
  }
  auto* words = reinterpret_cast<uint32_t*>(rowsAt);  // records and their rows lie on 4-byte boundaries
  SwapBandBytes(words, words, static_cast<size_t>(stride / 4) * rows);
}

bool BitmapFits(const FT_Bitmap& bm) {
  return bm.width <= 0xFFFF && bm.rows <= 0xFFFF && bm.pixel_mode == FT_PIXEL_MODE_MONO;
}

}  // namespace

int32_t ScalerKey(float k) {
  const double v = std::nearbyint(static_cast<double>(k) * 65536.0);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void InitGlyphRequest(GlyphRequest* request) {
  std::memset(request, 0, sizeof *request);
  request->scaleX = g_engine.scaleX ? g_engine.scaleX : 0x10000;
  request->scaleY = g_engine.scaleY ? g_engine.scaleY : 0x10000;
}

int ScalerSizes(const GlyphRequest& request, uint32_t* bufferSize, uint32_t* workSize) {
  *bufferSize = 0;
  *workSize = 0;
  if (!Load(request)) return 0;
  FT_GlyphSlot slot = g_engine.lastFace->glyph;
  if (IsOutlineRequest(request)) {
    *bufferSize = OutlineSize(&slot->outline);
    return *bufferSize != 0;
  }
  if (!BitmapFits(slot->bitmap)) return 0;
  *bufferSize = static_cast<uint32_t>(kBitmapRowsOffset) + StrideOf(slot->bitmap.width) * slot->bitmap.rows;
  return 1;
}

int ScalerRender(const GlyphRequest& request, uint8_t* buffer, uint32_t bufferSize) {
  uint32_t need = 0, work = 0;
  if (!buffer || !ScalerSizes(request, &need, &work) || bufferSize < need) return 0;
  FT_GlyphSlot slot = g_engine.lastFace->glyph;
  uint8_t* record = buffer + kScalerRecordOffset;
  std::memset(buffer, 0, kScalerRecordOffset);
  if (IsOutlineRequest(request)) return WriteOutline(&slot->outline, record, need) ? 1 : 0;
  WriteBitmap(slot, record, 0, slot->bitmap.rows);
  return 1;
}

int ScalerBitmapShape(const GlyphRequest& request, uint16_t* rows, uint16_t* stride) {
  uint32_t need = 0, work = 0;
  *rows = *stride = 0;
  if (IsOutlineRequest(request) || !ScalerSizes(request, &need, &work)) return 0;
  const FT_Bitmap& bm = g_engine.lastFace->glyph->bitmap;
  *rows = static_cast<uint16_t>(bm.rows);
  *stride = static_cast<uint16_t>(StrideOf(bm.width));
  return 1;
}

int ScalerRenderStrips(const GlyphRequest& request, uint8_t* const* strips, const uint16_t* rows, int count) {
  uint32_t need = 0, work = 0;
  if (IsOutlineRequest(request) || count <= 0 || !ScalerSizes(request, &need, &work)) return 0;
  FT_GlyphSlot slot = g_engine.lastFace->glyph;
  unsigned total = 0;
  for (int i = 0; i < count; ++i) total += rows[i];
  if (total != slot->bitmap.rows) return 0;
  unsigned first = 0;
  for (int i = 0; i < count; ++i) {
    if (!strips[i]) return 0;
    std::memset(strips[i], 0, kScalerRecordOffset);
    WriteBitmap(slot, strips[i] + kScalerRecordOffset, first, rows[i]);
    first += rows[i];
  }
  return 1;
}

void ResetScalerState() {
  g_engine.scaleX = g_engine.scaleY = 0x10000;
  g_engine.loaded = false;
}

int64_t ScalerMemoryHeld() { return g_engine.held; }

void ReleaseScalerMemory() {
  Engine& e = g_engine;
  DropDownloadFace();
  for (Face& f : e.faces) {
    if (f.face) FT_Done_Face(f.face);
    EngineFree(f.data);
    f = Face{};
  }
  if (e.library) FT_Done_Library(e.library);
  e.library = nullptr;
  e.loaded = false;
  e.lastFace = nullptr;
}

}  // namespace rm
