// Realizing a raster pattern for the band lists: where its pixels fall on
// the device, its tile of device dots, and the playback of a pattern group.
//
// A realization is made each time a pattern becomes the brush or pen of a
// painting operation. Its dots repeat every period; a tile of whole words
// and a multiple of 16 rows, anchored at the device origin, holds them when
// it fits in kMaxTileBytes. Larger patterns are rendered over each group's
// box in its band when the band is played.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "patterns/raster_pattern.h"
#include "raster/band_renderer.h"
#include "raster/band_tables.h"
#include "raster/span.h"
#include "raster/recorder_inputs.h"

namespace rm {

namespace {

// A realization whose pen's or brush's halftone is the device halftone uses
// the built-in cells of the page at play time (own state 1). One made under
// a downloaded dither matrix (own state 0) carries a private colour state:
// a copy of the state current when it was made, in which that matrix, its
// descriptor and a private copy of its cell selection stand as matrix 0.
// The tile and the group renders swap it in while they read cells, so a
// later halftone method or page reset leaves its dots as they were made.
// Cells are carved from the page's cell pool, whose blocks go when it is
// taken away to be freed: the private selection's cells belong to the pool
// generation it recorded, and are built again from the private matrix in
// another one. A realization made under a downloaded matrix is found again
// only within the generation it was made in.
struct PrivateState {
  ColorState colorState;      // the copy, matrix 0 standing for the pen's or brush's matrix
  DitherSelection selection;  // its matrix-0 cells
};

struct Realization {
  RealizedPattern r;
  int32_t ownState;           // 1: the device halftone at play time; 0: the private colour state
  PrivateState* priv;         // own state 0
  uint32_t cellGeneration;    // the pool generation of the private selection's cells
  uint32_t madeGeneration;    // the pool generation it was made in
  const DitherCellEntry* builtIn;  // own state 1: the page's built-in table when it was made
  uint16_t phaseX, phaseY;    // the page's halftone phases the tile was made with
};

int64_t Mod(int64_t v, int64_t m) {
  const int64_t r = v % m;
  return r < 0 ? r + m : r;
}

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

int64_t RoundAway(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

// The integer part of a device coordinate, translation + offset, wrapped
// into -32768..32767 as a Fixed16 integer part is. The translation is the
// page transformation's, which the page operators can take far past any
// 64-bit integer (and to infinity); offset is whole device pixels, below
// 2^17 in size. From 2^24 on a float is a whole number, so it is reduced
// modulo 65536 first: the sum is then whole and exact however large the
// translation (from 2^40 on a float is a multiple of 65536 and reduces to
// 0). A translation that is not finite has no integer part: 0 stands for it.
int64_t WrappedOrigin(float translation, int64_t offset) {
  double t = std::isfinite(translation) ? translation : 0.0;
  if (std::fabs(t) >= 16777216.0) t = std::fmod(t, 65536.0);
  const auto whole = static_cast<int64_t>(std::trunc(t + static_cast<double>(offset)));
  return Mod(whole + 32768, 65536) - 32768;
}

// Cell record: kind, words per row, height, width, then the rows.
bool CellGeometry(uintptr_t cell, uint32_t* width, uint32_t* height) {
  if (!cell || cell == kBlackCell || cell == kWhiteCell) return false;
  const auto* rec = reinterpret_cast<const uint32_t*>(cell);
  if (rec[1] < 1 || rec[2] < 1) return false;
  *width = rec[0] == 1 ? 32 * rec[1] : rec[3];
  *height = rec[2];
  return *width >= 1 && *width <= 32 * rec[1];
}

// The area a pattern is rendered into: rows of `words` words from device
// column x0 (a multiple of 32) and line y0.
struct PatternArea {
  uint32_t* out;
  int64_t x0, y0;
  int32_t words, rows;
};

// The halftone cell of gray `g`: the page's built-in one, or with the private
// colour state swapped in, its matrix-0 selection's, built on first use.
uintptr_t GrayCell(const Realization& z, uint8_t g) {
  if (g == 0) return kBlackCell;
  if (g == 255) return kWhiteCell;
  if (z.ownState) return BuiltInHalftoneTable()[g].cell;
  DitherCellEntry& e = CurrentJob().colorState.selection->entries[g];  // the private selection
  if (!e.cell) BuildDitherCell(g, &e, 0);
  return e.cell;
}

// Swaps a realization's private colour state with the current one while
// its cells are read; its cells of an earlier pool generation are gone.
class PrivateColorState {
 public:
  explicit PrivateColorState(Realization& z) : z_(z) {
    if (z_.ownState) return;
    if (z_.cellGeneration != CurrentJob().halftone.cellGeneration) {
      std::memset(z_.priv->selection.entries, 0, sizeof z_.priv->selection.entries);
      z_.cellGeneration = CurrentJob().halftone.cellGeneration;
    }
    std::swap(CurrentJob().colorState, z_.priv->colorState);
  }
  ~PrivateColorState() {
    if (!z_.ownState) std::swap(CurrentJob().colorState, z_.priv->colorState);
  }
  PrivateColorState(const PrivateColorState&) = delete;
  PrivateColorState& operator=(const PrivateColorState&) = delete;

 private:
  Realization& z_;
};

// The cell row that line 0 shows: with the page's built-in cells the page's
// pattern phase, PatternPhaseY; with the private colour state the cells are
// tiled from the pattern's own dither origin (matrix 0's origin in that
// state, swapped in while the pattern renders), so that line y shows row
// y - origin y, as the bands' fills with that matrix show it.
int64_t CellRowPhase(const Realization& z) {
  if (z.ownState) return CurrentJob().page.PatternPhaseY;
  return -static_cast<int64_t>(CurrentJob().colorState.matrix.originY);
}

// Fills columns x0..x1 of lines y0..y1 (device, inclusive, inside the area)
// with gray `g`: black sets the dots, white clears them, any other gray
// copies its halftone cell, whose row for line y is (y + CellRowPhase)
// modulo its height and whose words are turned right by HalftonePhaseX.
void FillRectWithPattern(const PatternArea& area, const Realization& z, uint8_t g, int64_t x0, int64_t x1, int64_t y0,
                         int64_t y1) {
  const int32_t a = static_cast<int32_t>((x0 - area.x0) >> 5), b = static_cast<int32_t>((x1 - area.x0) >> 5);
  uint32_t left = LeftEdgeMask[x0 & 31], right = RightEdgeMask[x1 & 31];
  if (a == b) left = right = left & right;
  const uintptr_t cell = GrayCell(z, g);
  uint32_t cw = 0, ch = 0;
  const bool halftone = CellGeometry(cell, &cw, &ch);
  const uint32_t* rec = reinterpret_cast<const uint32_t*>(cell);
  const uint32_t solid = cell == kBlackCell ? 0xFFFFFFFFu : 0;
  const int64_t rowPhase = CellRowPhase(z);
  for (int64_t y = y0; y <= y1; ++y) {
    uint32_t* row = area.out + static_cast<size_t>(y - area.y0) * area.words;
    PatternRow p;
    if (halftone)
      p = PixelPatternRow(rec + 4 + Mod(y + rowPhase, ch) * rec[1], cw,
                          static_cast<uint32_t>(Mod(CurrentJob().page.HalftonePhaseX, cw)));
    for (int32_t w = a; w <= b; ++w) {
      const uint32_t m = w == a ? left : w == b ? right : 0xFFFFFFFFu;
      const uint32_t v = halftone ? PatternWordAt(p, (area.x0 >> 5) + w) : solid;
      row[w] = (row[w] & ~m) | (v & m);
    }
  }
}

// The device positions [lo, hi] within one period that the source offsets
// [first, last] (pixels along one axis of the pattern) cover, for a pattern
// scaled from `source` to `dest` pixels running in direction `dir` from
// `origin`. False when the scale leaves them out.
bool DeviceRange(uint64_t first, uint64_t last, uint32_t source, uint32_t dest, int32_t dir, int64_t origin,
                 int64_t* lo, int64_t* hi) {
  // Device offset t shows source pixel t x source / dest.
  const int64_t a = static_cast<int64_t>((first * dest + source - 1) / source);
  const int64_t b = static_cast<int64_t>(((last + 1) * dest + source - 1) / source) - 1;
  if (a > b) return false;
  if (dir > 0) {
    *lo = origin + a;
    *hi = origin + b;
  } else {
    *lo = origin - 1 - b;
    *hi = origin - 1 - a;
  }
  return true;
}

// The repeats k of [lo, hi] + k x period that meet [from, to].
void Repeats(int64_t lo, int64_t hi, int64_t period, int64_t from, int64_t to, int64_t* k0, int64_t* k1) {
  const auto floorDiv = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
  *k0 = -floorDiv(hi - from, period);  // the first k with hi + k period >= from
  *k1 = floorDiv(to - lo, period);
}

// Renders the pattern over columns from x0 (a multiple of 32), `words`
// words, lines y0 .. y0 + rows - 1, into rows of `words` words: every source
// row is cut into runs of equal gray, and each run's device rectangle is
// filled in every repeat of the pattern that reaches the area.
void Render(Realization& z, int64_t x0, int64_t y0, int32_t words, int32_t rows, uint32_t* out) {
  std::memset(out, 0, static_cast<size_t>(words) * rows * 4);
  if (words <= 0 || rows <= 0) return;
  const PrivateColorState swapped(z);
  const RealizedPattern& r = z.r;
  const PatternArea area{out, x0, y0, words, rows};
  const int64_t ax1 = x0 + 32 * static_cast<int64_t>(words) - 1, ay1 = y0 + rows - 1;
  // Along a source row and across the rows, as device axes.
  const bool upright = r.stepXx != 0;
  const int32_t alongDir = upright ? r.stepXx : r.stepXy, acrossDir = upright ? r.stepYy : r.stepYx;
  const int64_t alongOrigin = upright ? r.originX : r.originY, acrossOrigin = upright ? r.originY : r.originX;
  const int64_t alongPeriod = upright ? r.periodX : r.periodY, acrossPeriod = upright ? r.periodY : r.periodX;
  const int64_t alongFrom = upright ? x0 : y0, alongTo = upright ? ax1 : ay1;
  const int64_t acrossFrom = upright ? y0 : x0, acrossTo = upright ? ay1 : ax1;
  for (uint32_t sy = 0; sy < r.srcHeight; ++sy) {
    int64_t c0, c1;
    if (!DeviceRange(sy, sy, r.srcHeight, r.destHeight, acrossDir, acrossOrigin, &c0, &c1)) continue;
    int64_t ck0, ck1;
    Repeats(c0, c1, acrossPeriod, acrossFrom, acrossTo, &ck0, &ck1);
    if (ck0 > ck1) continue;
    const uint8_t* gray = r.gray + static_cast<size_t>(sy) * r.srcWidth;
    for (uint32_t sx = 0; sx < r.srcWidth;) {
      uint32_t end = sx + 1;
      while (end < r.srcWidth && gray[end] == gray[sx]) ++end;
      const uint8_t g = gray[sx];
      int64_t l0, l1;
      const bool shown = DeviceRange(sx, end - 1, r.srcWidth, r.destWidth, alongDir, alongOrigin, &l0, &l1);
      sx = end;
      if (!shown || g == 255) continue;  // the area starts white
      int64_t lk0, lk1;
      Repeats(l0, l1, alongPeriod, alongFrom, alongTo, &lk0, &lk1);
      for (int64_t ck = ck0; ck <= ck1; ++ck) {
        const int64_t a0 = std::max(c0 + ck * acrossPeriod, acrossFrom), a1 = std::min(c1 + ck * acrossPeriod, acrossTo);
        for (int64_t lk = lk0; lk <= lk1; ++lk) {
          const int64_t b0 = std::max(l0 + lk * alongPeriod, alongFrom), b1 = std::min(l1 + lk * alongPeriod, alongTo);
          if (upright)
            FillRectWithPattern(area, z, g, b0, b1, a0, a1);
          else
            FillRectWithPattern(area, z, g, a0, a1, b0, b1);
        }
      }
    }
  }
}

void Link(RealizedPattern* r) {
  PatternRecord& patterns = CurrentJob().patterns;
  RealizedPattern*& head = r->session ? patterns.sessionRealizations : patterns.pageRealizations;
  r->next = head;
  if (head) head->prev = r;
  head = r;
}

// An earlier realization of the same pattern data whose dots fall exactly as
// `want`'s would: same placement, sizes, grays and phases, and the same
// halftone: the same built-in table, or the same downloaded matrix `m`
// within the cell generation it was made in.
Realization* FindRealization(const Realization& want, const DitherMatrix& m, uint64_t pixels) {
  PatternRecord& patterns = CurrentJob().patterns;
  const RealizedPattern& k = want.r;
  for (RealizedPattern* p = k.session ? patterns.sessionRealizations : patterns.pageRealizations; p; p = p->next) {
    const auto& z = *reinterpret_cast<const Realization*>(p);
    if (!PlacedAlike(*p, k) || p->matrix != k.matrix || z.phaseX != want.phaseX || z.phaseY != want.phaseY) continue;
    if (z.ownState != want.ownState) continue;
    if (z.ownState) {
      if (z.builtIn != want.builtIn) continue;
    } else {
      // A cell address of another generation may name another cell.
      if (z.madeGeneration != want.madeGeneration) continue;
      const DitherMatrix& zm = z.priv->colorState.matrix;
      // Its cells' rows start at the matrix's dither origin.
      if (zm.width != m.width || zm.height != m.height || zm.originY != m.originY || (!zm.data) != (!m.data)) continue;
      if (zm.data && std::memcmp(zm.data, m.data, static_cast<size_t>(m.width) * m.height)) continue;
    }
    // Indexed patterns keep the grays of the palette they were realized with.
    if (p->gray != k.gray && std::memcmp(p->gray, k.gray, static_cast<size_t>(pixels))) continue;
    return const_cast<Realization*>(&z);
  }
  return nullptr;
}

// Gives a realization made under a downloaded matrix its private colour
// state: the current one, with the pen's or brush's matrix (a copy of its
// thresholds), descriptor and cell selection (a copy of its 256 entries) as
// matrix 0. The copy holds none of the live state's other shared blocks.
bool CopyColorState(Realization& z) {
  const int selector = z.r.matrix;
  auto* priv = static_cast<PrivateState*>(ModuleAlloc(sizeof(PrivateState)));
  if (!priv) return false;
  z.priv = priv;
  ColorState& cs = priv->colorState;
  cs = CurrentJob().colorState;
  const DitherMatrix& m = SelectorMatrix(selector);
  cs.matrix = m;
  cs.matrix.refCount = 0;
  cs.matrix.data = nullptr;
  if (m.data) {
    const uint64_t bytes = static_cast<uint64_t>(m.width) * m.height;  // rows packed, as the state keeps them
    cs.matrix.data = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
    if (!cs.matrix.data) return false;
    std::memcpy(cs.matrix.data, m.data, static_cast<size_t>(bytes));
  }
  cs.descriptor0 = SelectorDescriptor(selector);
  cs.deviceHalftone = 0;
  priv->selection = DitherSelection{};
  std::memcpy(priv->selection.entries, SelectorSelection(selector)->entries, sizeof priv->selection.entries);
  cs.selection = &priv->selection;
  cs.penSelection = cs.brushSelection = nullptr;
  cs.penMatrix.data = cs.brushMatrix.data = nullptr;
  cs.penDeviceHalftone = cs.brushDeviceHalftone = 1;
  cs.palette = nullptr;
  cs.paletteEntries = 0;
  z.cellGeneration = CurrentJob().halftone.cellGeneration;
  return true;
}

int RealizeFailed() {
  CurrentJob().page.PageOutOfMemory = 1;
  return SetXlError(InsufficientMemory, KERNEL);
}

}  // namespace

uint64_t PatternLcm(uint64_t a, uint64_t b) {
  if (!a || !b) return 0;
  const uint64_t q = a / Gcd(a, b);
  if (q > UINT64_MAX / b) return 0;
  return q * b;
}

uint32_t PatternDestWidth(const SelectedPattern& s, const PatternReference& ref) {
  return ref.given & kPatternSizeGiven ? ref.destWidth : s.destWidth;
}
uint32_t PatternDestHeight(const SelectedPattern& s, const PatternReference& ref) {
  return ref.given & kPatternSizeGiven ? ref.destHeight : s.destHeight;
}

void PlacePattern(const SelectedPattern& s, const PatternReference& ref, RealizedPattern* out) {
  RealizedPattern& r = *out;
  const uint32_t w = PatternDestWidth(s, ref), h = PatternDestHeight(s, ref);
  r.data = s.data;
  r.srcWidth = s.width;
  r.srcHeight = s.height;
  r.destWidth = w;
  r.destHeight = h;
  const int32_t a = static_cast<int32_t>(s.a), b = static_cast<int32_t>(s.b), c = static_cast<int32_t>(s.c),
                d = static_cast<int32_t>(s.d);
  // Origin: the given point through the transform, else the translation.
  int64_t offsetX = 0, offsetY = 0;
  if (ref.given & kPatternOriginGiven) {
    offsetX = int64_t{a} * ref.originX + int64_t{c} * ref.originY;
    offsetY = int64_t{b} * ref.originX + int64_t{d} * ref.originY;
  }
  int64_t px, py;
  if (a != 0) {
    px = RoundAway(static_cast<double>(w) * a);
    py = RoundAway(static_cast<double>(h) * d);
  } else {
    px = RoundAway(static_cast<double>(h) * c);
    py = RoundAway(static_cast<double>(w) * b);
  }
  px = px < 0 ? -px : px;
  py = py < 0 ? -py : py;
  if (!px) px = 1;
  if (!py) py = 1;
  r.periodX = static_cast<int32_t>(px);
  r.periodY = static_cast<int32_t>(py);
  r.originX = WrappedOrigin(s.tx, offsetX) % px;
  r.originY = WrappedOrigin(s.ty, offsetY) % py;
  if (w % 16 == 0 && h % 16 == 0 && (CurrentJob().page.PageOrientation == 2 || CurrentJob().page.PageOrientation == 3)) r.originY += 1;
  r.stepXx = a;
  r.stepXy = b;
  r.stepYx = c;
  r.stepYy = d;
  if (a == 0 && b == 0) r.stepXx = 1;  // a degenerate transform draws upright
  if (r.stepXx == 0 && r.stepXy == 0) r.stepXy = 1;
  if (r.stepXx != 0 && r.stepYy == 0) r.stepYy = 1;
  if (r.stepXx == 0 && r.stepYx == 0) r.stepYx = 1;
}

bool PlacedAlike(const RealizedPattern& p, const RealizedPattern& k) {
  return p.data == k.data && p.originX == k.originX && p.originY == k.originY && p.periodX == k.periodX &&
         p.periodY == k.periodY && p.stepXx == k.stepXx && p.stepXy == k.stepXy && p.stepYx == k.stepYx &&
         p.stepYy == k.stepYy && p.srcWidth == k.srcWidth && p.srcHeight == k.srcHeight &&
         p.destWidth == k.destWidth && p.destHeight == k.destHeight;
}

int RealizedGrayAt(const RealizedPattern& r, int64_t x, int64_t y) {
  int64_t along, across;  // device offsets within the period, along source columns and rows
  const auto offset = [](int64_t v, int64_t o, int32_t dir, int64_t period) {
    return dir > 0 ? Mod(v - o, period) : Mod(o - 1 - v, period);
  };
  if (r.stepXx != 0) {
    along = offset(x, r.originX, r.stepXx, r.periodX);
    across = offset(y, r.originY, r.stepYy, r.periodY);
  } else {
    along = offset(y, r.originY, r.stepXy, r.periodY);
    across = offset(x, r.originX, r.stepYx, r.periodX);
  }
  const uint64_t sx = static_cast<uint64_t>(along) * r.srcWidth / r.destWidth;
  const uint64_t sy = static_cast<uint64_t>(across) * r.srcHeight / r.destHeight;
  if (sx >= r.srcWidth || sy >= r.srcHeight) return 255;
  return r.gray[sy * r.srcWidth + sx];
}

void FreeRealization(RealizedPattern* r) {
  PatternRecord& patterns = CurrentJob().patterns;
  RealizedPattern*& head = r->session ? patterns.sessionRealizations : patterns.pageRealizations;
  if (r->prev) r->prev->next = r->next;
  else if (head == r) head = r->next;
  if (r->next) r->next->prev = r->prev;
  if (r->gray && (!r->data || r->gray != r->data->gray)) ModuleFree(r->gray);
  if (r->data && --r->data->refCount <= 0) {
    ModuleFree(r->data->gray);
    ModuleFree(r->data->indices);
    ModuleFree(r->data);
  }
  if (PrivateState* priv = reinterpret_cast<Realization*>(r)->priv) {
    ModuleFree(priv->colorState.matrix.data);
    ModuleFree(priv);
  }
  ModuleFree(r->tile);
  ModuleFree(r);
}

int RealizePattern(const void* patternReference, RealizedPattern** out) {
  PatternRecord& patterns = CurrentJob().patterns;
  const auto* ref = static_cast<const PatternReference*>(patternReference);
  const bool pen = ref == &CurrentJob().colorState.penPattern;
  SelectedPattern& s = pen ? patterns.pen : patterns.brush;
  if (!s.data || s.id != static_cast<int16_t>(ref->id)) {
    // The level that selected this pattern has been restored: find it again.
    if (SelectRasterPattern(static_cast<int16_t>(ref->id), pen) != 1) return SetXlError(RasterPatternUndefined, PATMGR);
  }
  if (!PatternDestWidth(s, *ref) || !PatternDestHeight(s, *ref) || !s.width || !s.height)
    return SetXlError(IllegalAttributeValue, PATMGR);

  // The realization is worked out in `want` first: a page of many fills with
  // one pattern placed alike shares one realization.
  Realization want;
  std::memset(&want, 0, sizeof want);
  RealizedPattern& r = want.r;
  r.use = PatternBandUse{0, 100, -1, 0};
  r.session = s.persistence == kSessionPattern;
  r.matrix = pen ? 1 : 2;
  r.conversion = s.conversion;
  want.phaseX = CurrentJob().page.HalftonePhaseX;
  want.phaseY = CurrentJob().page.PatternPhaseY;
  PlacePattern(s, *ref, &r);
  const int64_t px = r.periodX, py = r.periodY;
  r.gray = ConvertedPatternGrays(s.conversion, *s.data);
  const uint64_t pixels = static_cast<uint64_t>(s.width) * s.height;

  // Own state 0 when the pen's or brush's halftone is a downloaded matrix
  // (with cells kept for it), else the device halftone at play time.
  const int selector = r.matrix;
  want.ownState = SelectorIsDeviceHalftone(selector) || !SelectorSelection(selector) ? 1 : 0;
  want.builtIn = want.ownState ? BuiltInHalftoneTable() : nullptr;
  want.madeGeneration = CurrentJob().halftone.cellGeneration;
  const DitherMatrix& matrix = SelectorMatrix(selector);
  // The selection found none made for the same placement: no search.
  if (!s.realizeAgain)
    if (Realization* found = FindRealization(want, matrix, pixels)) {
      *out = &found->r;
      return 1;
    }

  auto* z = static_cast<Realization*>(ModuleAlloc(sizeof(Realization)));
  if (!z) return RealizeFailed();
  std::memcpy(z, &want, sizeof(Realization));
  RealizedPattern& made = z->r;
  ++s.data->refCount;
  Link(&made);
  if (!z->ownState && !CopyColorState(*z)) {
    FreeRealization(&made);
    return RealizeFailed();
  }
  if (s.data->indices) {
    // The palette may change before the page plays: keep this selection's grays.
    made.gray = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(pixels + 8)));
    if (!made.gray) {
      FreeRealization(&made);
      return RealizeFailed();
    }
    std::memcpy(made.gray, s.data->gray, static_cast<size_t>(pixels));
  }

  // The tile size. With the private state it holds whole repeats of the
  // matrix's cell. The tile also holds whole repeats of every cell it
  // copies, the device halftone's as well as a downloaded matrix's: a tile
  // only as high as the pattern's period rounded to 16 rows (32 x 16 for an
  // 8 x 8 pattern under the 32 x 32 device cell) would print the cell's
  // first rows over and over and never the rest, and cut the 96-wide cell
  // of resolution mode 2.
  uint64_t tw = static_cast<uint64_t>(px), th = static_cast<uint64_t>(py);
  if (!z->ownState) {
    const DitherDescriptor& d = z->priv->colorState.descriptor0;
    if (d.width && d.height) {
      tw = PatternLcm(tw, d.width);
      th = PatternLcm(th, d.height);
    }
  }
  tw = PatternLcm(tw, 32);
  th = PatternLcm(th, 16);
  {
    bool used[256] = {};
    for (uint64_t i = 0; i < pixels; ++i) used[made.gray[i]] = true;
    const PrivateColorState swapped(*z);
    for (int g = 1; g < 255; ++g) {
      uint32_t cw, ch;
      if (used[g] && CellGeometry(GrayCell(*z, static_cast<uint8_t>(g)), &cw, &ch)) {
        tw = PatternLcm(tw, cw);
        th = PatternLcm(th, ch);
      }
    }
  }
  // Sizes in 64 bits: a tile that overflows them, or the budget, is not made.
  if (tw && th && tw <= UINT32_MAX && th <= UINT32_MAX && tw / 32 * th * 4 <= kMaxTileBytes) {
    const uint32_t words = static_cast<uint32_t>(tw / 32), rows = static_cast<uint32_t>(th);
    made.tile = static_cast<uint32_t*>(ModuleAlloc(words * rows * 4));
    if (!made.tile) {
      FreeRealization(&made);
      return RealizeFailed();
    }
    Render(*z, 0, 0, static_cast<int32_t>(words), static_cast<int32_t>(rows), made.tile);
    made.tileWords = static_cast<int32_t>(words);
    made.tileHeight = static_cast<int32_t>(rows);
    made.use.tileFlag = 1;
  }
  s.realizeAgain = 0;  // later fills with this selection find this one
  *out = &made;
  return 1;
}

void RenderRealization(const RealizedPattern* pattern, int64_t x0, int64_t y0, int32_t words, int32_t rows,
                       uint32_t* out) {
  Render(*reinterpret_cast<Realization*>(const_cast<RealizedPattern*>(pattern)), x0, y0, words, rows, out);
}

PatternBandUse* RealizedBandUse(RealizedPattern* r) { return r ? &r->use : nullptr; }

int PlayStoredCommands(BandRenderer& renderer, RealizedPattern* r, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, uint32_t bodyWords) {
  if (!r) return renderer.PlayGroupBody(GroupTile{}, bodyWords);
  int result;
  if (r->use.tileFlag) {
    GroupTile tile;
    tile.rows = r->tile;
    tile.stride = r->tileWords;
    tile.height = r->tileHeight;
    tile.mode = 1;
    result = renderer.PlayGroupBody(tile, bodyWords);
  } else {
    // Render the pattern over the group's box in this band.
    if (left < renderer.leftLimit()) left = renderer.leftLimit();
    if (right > renderer.rightLimit() - 1) right = renderer.rightLimit() - 1;
    if (top < renderer.bandTop()) top = renderer.bandTop();
    if (bottom > renderer.bandBottom()) bottom = renderer.bandBottom();
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    const int32_t firstWord = left >> 5, words = (right >> 5) - firstWord + 1, rows = bottom - top + 1;
    auto* buffer = static_cast<uint32_t*>(ModuleAlloc(static_cast<uint32_t>(words) * rows * 4));
    if (!buffer) {
      CurrentJob().page.PageOutOfMemory = 1;
      SetXlError(InsufficientMemory, KERNEL);
      --r->use.bandsLeft;
      return 0;
    }
    Render(*reinterpret_cast<Realization*>(r), static_cast<int64_t>(firstWord) * 32, top, words, rows, buffer);
    GroupTile tile;
    tile.rows = buffer;
    tile.stride = words;
    tile.height = rows;
    tile.mode = 0;
    tile.boxTop = static_cast<int16_t>(top);
    tile.boxLeftWord = firstWord;
    result = renderer.PlayGroupBody(tile, bodyWords);
    ModuleFree(buffer);
  }
  --r->use.bandsLeft;
  return result;
}

}  // namespace rm
