// Scalable glyphs: resident scalable fonts and downloaded TrueType fonts
// through the font engine, as cached or one-placement glyph records, as
// strips when the whole glyph cannot be had, or as path points.
#include "text/glyph_scalable.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "base/allocator.h"
#include "base/error_state.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder.h"
#include "text/big_endian.h"
#include "text/font_store.h"
#include "text/glyph_cache.h"
#include "text/glyph_production.h"
#include "text/resident_data.h"
#include "text/scaler.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {


namespace {

constexpr uint32_t kLargeGlyphBuffer = 0x4000;
constexpr uint32_t kLargeGlyphSlack = 2048;
constexpr uint32_t kStripSlack = 2092;
constexpr int kMaxStrips = 99;
// A set no resident font serves (its mapping code is a marker): no table is
// looked for.
constexpr uint16_t kSymbolSetOwnCodes = 619;

template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The engine writes its record at byte 16 of the buffer it is given, with
// the rows 28 bytes further on. Handing it the buffer this far in puts the
// rows where a GlyphRecord keeps them, so the record becomes a glyph in
// place.
constexpr size_t kEngineShift = sizeof(GlyphRecord) - (kScalerRecordOffset + kBitmapRowsOffset);
static_assert(sizeof(GlyphRecord) >= kScalerRecordOffset + kBitmapRowsOffset, "glyph header longer than the record's");
static_assert(sizeof(GlyphRecord) % 4 == 0, "rows stay word-aligned");

bool IsDownloaded(const FontRecord& font) { return font.flags & kFontDownloaded; }
bool IsDownloadedTrueType(const FontRecord& font) {
  return IsDownloaded(font) && (font.flags & kFontTrueType) && !(font.flags & kFontSecondOutline);
}

// ModuleAlloc, then again after flushing the page's bands, then after the
// bands' memory has been reclaimed.
void* AllocFlushing(uint64_t bytes) {
  if (bytes > kLargestModuleRequest) return nullptr;
  const auto n = static_cast<uint32_t>(bytes);
  void* p = ModuleAlloc(n);
  if (!p) {
    FlushAllBands();
    p = ModuleAlloc(n);
  }
  if (!p) {
    ReclaimBandMemory();
    p = ModuleAlloc(n);
  }
  return p;
}

// Whether a block of this size can be had now (it is given back at once).
bool CanAllocate(uint64_t bytes, bool flushing) {
  void* p = flushing                            ? AllocFlushing(bytes)
            : bytes <= kLargestModuleRequest ? ModuleAlloc(static_cast<uint32_t>(bytes))
                                              : nullptr;
  if (!p) return false;
  ModuleFree(p);
  return true;
}

int OutOfMemory() {
  SetXlError(InsufficientMemory, TEXT);
  return 0;
}

// Turns the engine's bitmap record (written kEngineShift bytes into the
// buffer) into a glyph record at the buffer's start. Null for an empty
// bitmap (the buffer is freed then).
GlyphRecord* MakeScalerGlyph(uint8_t* buffer, uint16_t code, uint32_t flags) {
  const uint8_t* rec = buffer + kEngineShift + kScalerRecordOffset;
  const uint16_t stride = Read<uint16_t>(rec);
  const int16_t leftCorrection = Read<int16_t>(rec + 4), topCorrection = Read<int16_t>(rec + 6);
  const uint16_t width = Read<uint16_t>(rec + 8), height = Read<uint16_t>(rec + 10);
  const int32_t xOrigin = Read<int32_t>(rec + 12), yOrigin = Read<int32_t>(rec + 16);
  const uint32_t rowBytes = (static_cast<uint32_t>(width) + 31) / 32 * 4;
  if (width == 0 || stride < rowBytes) {
    ModuleFree(buffer);
    return nullptr;
  }
  auto* g = reinterpret_cast<GlyphRecord*>(buffer);
  uint8_t* rows = reinterpret_cast<uint8_t*>(g + 1);
  // Packing to the glyph's own stride only moves rows towards the start.
  if (stride != rowBytes)
    for (uint32_t y = 1; y < height; ++y) std::memmove(rows + y * rowBytes, rows + y * stride, rowBytes);
  std::memset(g, 0, sizeof *g);
  g->stampFlags = flags;
  g->charCode = code;
  g->left = static_cast<int16_t>(xOrigin / 16 - leftCorrection);
  g->top = static_cast<int16_t>(yOrigin / 16 - topCorrection);
  g->width = width;
  g->height = height;
  std::memcpy(g->key, CurrentJob().text.charMatrixKey, sizeof g->key);
  return g;
}

// The bitmap drawn by the engine into strips of at most `rows / n` rows,
// each placed as a glyph of its own. 255, or 0 with InsufficientMemory.
int DrawInStrips(uint16_t code, uint32_t subModeBit) {
  uint16_t rows = 0, stride = 0;
  if (!ScalerBitmapShape(CurrentJob().text.glyphRequest, &rows, &stride) || rows == 0) return 0;
  int n = 0;
  for (int k = 1; k <= kMaxStrips && k <= rows; ++k)
    if (CanAllocate(static_cast<uint64_t>(rows / k) * stride + kStripSlack, false)) {
      n = k;
      break;
    }
  if (n == 0) return OutOfMemory();
  uint8_t* strips[kMaxStrips + 1] = {};
  uint8_t* shifted[kMaxStrips + 1] = {};
  uint16_t stripRows[kMaxStrips + 1] = {};
  const uint16_t each = static_cast<uint16_t>(rows / n);
  int count = n;
  for (int i = 0; i < n; ++i) stripRows[i] = each;
  if (rows - each * n) stripRows[count++] = static_cast<uint16_t>(rows - each * n);
  uint32_t counted = 0;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const uint32_t bytes = static_cast<uint32_t>(stripRows[i]) * stride + kStripSlack;
    strips[i] = static_cast<uint8_t*>(ModuleAlloc(bytes));
    ok = strips[i] != nullptr;
    if (ok) {
      shifted[i] = strips[i] + kEngineShift;
      counted += bytes;
    }
  }
  ok = ok && ScalerRenderStrips(CurrentJob().text.glyphRequest, shifted, stripRows, count);
  if (!ok) {
    for (uint8_t* s : strips)
      if (s) ModuleFree(s);
    return OutOfMemory();
  }
  CurrentJob().text.largeGlyphBytes += counted;
  int result = 255;
  for (int i = 0; i < count; ++i) {
    GlyphRecord* g = MakeScalerGlyph(strips[i], code, kGlyphUncached | subModeBit);
    if (!g) continue;
    SetGlyphPlacement(g);  // at the same text position: each strip knows its own top
    if (!PlaceGlyph()) result = 0;
  }
  return result;
}

}  // namespace

void ClearPageGlyphBytes() { CurrentJob().text.largeGlyphBytes = 0; }
void ResetPageFontCounters() { CurrentJob().text.largeGlyphBytes = 0; }

void SelectSymbolSet(int requestKind) {
  TextRecord& text = CurrentJob().text;
  text.symbolSetMap = SymbolSetMap{};
  InitGlyphRequest(&text.glyphRequest);
  const FontRecord* font = CurrentJob().graphicsState.currentFont;
  if (!font) return;
  const uint16_t symbolSet = CurrentJob().graphicsState.currentSymbolSet;
  SymbolSetMap& map = text.symbolSetMap;
  map.mappingCode = SymbolSetMappingCode(symbolSet);
  const bool downloaded = IsDownloaded(*font);
  if (!downloaded && symbolSet != kUnicodeSymbolSet && symbolSet != kSymbolSetOwnCodes) {
    const uint8_t* root = ResidentScalableRoot(font->flags & (kFontTrueType | kFontSecondOutline));
    const size_t rootSize = ResidentScalableRootSize();
    if (root && rootSize >= 8) {
      const uint32_t count = Be16(root + 4), entrySize = Be16(root + 6);
      for (uint32_t i = 0; entrySize >= 16 && i < count; ++i) {
        const uint64_t at = 8 + static_cast<uint64_t>(i) * entrySize;
        if (at + 16 > rootSize) break;
        const uint8_t* e = root + at;
        if (e[0] != (map.mappingCode & 0xFF) || e[1] != (map.mappingCode >> 8)) continue;
        const uint64_t table = Be32(e + 12), codes = Be16(e + 10);
        if (codes == 0 || table + 2 * codes > rootSize) break;
        map.found = true;
        map.table = root + table;
        map.first = Be16(e + 8);
        map.last = static_cast<uint16_t>(std::min<uint64_t>(map.first + codes - 1, 0xFFFF));
        break;
      }
    }
  }
  GlyphRequest& r = text.glyphRequest;
  const bool outline = requestKind == 1;
  const bool trueType = IsDownloadedTrueType(*font);
  if (downloaded) {
    r.fontHeader = font->fontData;
    r.charTable = font->charTable;
    r.mappingCode = 0x8000;
  } else {
    r.fontSelector = font->dataSelector;
    r.mappingCode = map.mappingCode;
  }
  const float bold = CurrentJob().graphicsState.charBoldValue;
  r.emboldening = outline || !(bold > 0) ? 0 : static_cast<uint32_t>(std::min(bold, 65535.0f) * 32768.0f + 0.5f);
  r.requestFlags = static_cast<uint16_t>((outline ? kRequestOutline : 0) |
                                         (downloaded ? kRequestDownloaded : kRequestResident) |
                                         (trueType ? 0x8050 : 0x8040));
  r.modeWord = static_cast<uint16_t>(4 | (trueType ? (CurrentJob().graphicsState.charSubMode ? 0x208 : 8) : 0));
  for (int i = 0; i < 4; ++i) r.key[i] = ScalerKey(text.charMatrixKey[i]);
  r.outlineFormat = (font->flags & kFontSecondOutline) ? kOutlineFormatSecond : kOutlineFormatTrueType;
}

int GetScalableGlyph(int requestKind, uint16_t code) {
  TextRecord& text = CurrentJob().text;
  FontRecord* font = CurrentJob().graphicsState.currentFont;
  if (!font) return 0;
  const bool downloaded = IsDownloaded(*font);
  const SymbolSetMap& map = text.symbolSetMap;
  uint16_t g = 0;
  if (downloaded || CurrentJob().graphicsState.currentSymbolSet == kUnicodeSymbolSet) g = code;
  else if (map.found && code >= map.first && code <= map.last) g = Be16(map.table + 2 * (code - map.first));
  if (g == 0) return 0;
  GlyphRequest& r = text.glyphRequest;
  r.glyphCode = g;

  const bool vertical = CurrentJob().graphicsState.writingMode == 1;
  const uint16_t low = font->verticalExclude ? font->verticalExcludeFirst : 0;
  const uint16_t high = font->verticalExclude ? font->verticalExcludeLast : 255;
  const bool inRange = code >= low && code <= high;
  // The writing-mode bit only: the sub-mode bit in the same nibble stays.
  r.modeWord = static_cast<uint16_t>(r.modeWord & ~kModeVerticalWriting);
  if (vertical && IsDownloadedTrueType(*font)) r.modeWord |= kModeVerticalWriting;
  const bool bitmap = requestKind == 0;
  const bool bold = CurrentJob().graphicsState.charBoldValue != 0;
  const uint32_t subModeBit = CurrentJob().graphicsState.charSubMode ? kGlyphSubMode : 0;
  const uint16_t cacheCode = downloaded ? code : g;
  if (bitmap && !bold && (!vertical || inRange)) {
    if (GlyphRecord* hit = GlyphCacheFind(font, cacheCode, subModeBit, text.charMatrixKey)) {
      SetGlyphPlacement(hit);
      return 1;
    }
  }

  uint32_t size = 0, work = 0;
  if (!ScalerSizes(r, &size, &work)) return 0;
  const bool large = size > kLargeGlyphBuffer || bold || (vertical && !inRange);
  uint64_t counted = 0;
  if (large) {
    counted = static_cast<uint64_t>(size) + kLargeGlyphSlack;
    if (text.largeGlyphBytes + counted > kLargeGlyphPageBytes) FlushAllBands();  // which clears the total
    text.largeGlyphBytes += static_cast<uint32_t>(counted);
  }
  const uint64_t bufferBytes = kEngineShift + kScalerRecordOffset + static_cast<uint64_t>(size);
  auto* buffer = static_cast<uint8_t*>(AllocFlushing(bufferBytes));
  auto untally = [&] {
    text.largeGlyphBytes -= std::min<uint32_t>(text.largeGlyphBytes, static_cast<uint32_t>(counted));
  };
  if (!buffer) {
    if (!bitmap) return OutOfMemory();
    untally();
    return DrawInStrips(cacheCode, subModeBit);
  }
  // Emboldening draws into a second buffer of the same size, and the
  // engine's work memory must be there too.
  if ((bold && bitmap && !CanAllocate(kScalerRecordOffset + static_cast<uint64_t>(size), false)) ||
      (work && !CanAllocate(work, true))) {
    ModuleFree(buffer);
    untally();
    return OutOfMemory();
  }
  if (!ScalerRender(r, buffer + kEngineShift, size)) {
    ModuleFree(buffer);
    untally();
    return 0;
  }
  if (!bitmap) {
    // The outline record sits kEngineShift + 16 bytes in.
    return GlyphToPath(buffer, kEngineShift + kScalerRecordOffset);
  }
  GlyphRecord* glyph = MakeScalerGlyph(buffer, cacheCode, subModeBit | (large ? kGlyphUncached : 0));
  if (!glyph) {
    untally();
    return 0;
  }
  if (!large) GlyphCacheInsert(font, glyph);
  SetGlyphPlacement(glyph);
  return 1;
}

int GlyphToPath(uint8_t* buffer, size_t recordOffset) {
  TextRecord& text = CurrentJob().text;
  const uint8_t* rec = buffer + recordOffset;
  const int exponent = Read<int16_t>(rec + 24);
  const uint16_t contours = Read<uint16_t>(rec + 42);
  const uint8_t* base = rec + kOutlineContoursOffset;
  float scale = 1;
  for (int i = 0; i < std::min(std::abs(exponent), 60); ++i) scale = exponent < 0 ? scale / 2 : scale * 2;
  bool any = false;
  for (uint16_t c = 0; c < contours; ++c) any |= Read<uint16_t>(base + 10 * c + 2) != 0;
  if (!any) {
    ModuleFree(buffer);
    return 0;
  }
  const float tx = text.placement.fx, ty = text.placement.fy;
  PathRecord* path = &CurrentJob().pathState.currentPath;
  int ok = 1;
  for (uint16_t c = 0; c < contours && ok; ++c) {
    const uint8_t* e = base + 10 * c;
    const uint16_t segments = Read<uint16_t>(e), points = Read<uint16_t>(e + 2);
    if (points == 0) continue;
    const uint8_t* types = base + Read<uint16_t>(e + 6);
    const uint8_t* pts = base + Read<uint16_t>(e + 8);
    auto point = [&](int i) {
      return DevicePoint{tx + static_cast<float>(Read<int32_t>(pts + 8 * i)) * scale,
                         ty - static_cast<float>(Read<int32_t>(pts + 8 * i + 4)) * scale};
    };
    // Backwards: y grows downward on the page, so the figure keeps its
    // winding by being walked from its end.
    ok = AppendPathPoint(path, point(points - 1), PointMove);
    int at = points - 2;
    for (int s = segments - 1; s >= 0 && at >= 0 && ok; --s) {
      if (types[s] == 1) {
        ok = AppendPathPoint(path, point(at), PointLine);
        at -= 1;
      } else if (types[s] == 3 && at >= 2) {
        for (int k = 0; k < 3 && ok; ++k) ok = AppendPathPoint(path, point(at - k), PointCurve);
        at -= 3;
      } else {
        at -= 1;
      }
    }
    if (ok) ok = AppendPathPoint(path, point(0), PointClose);
  }
  ModuleFree(buffer);
  if (!ok) return OutOfMemory();
  return 1;
}

}  // namespace rm
