// Pen stamps: the bitmap of the pen's shape that round caps and joins put
// whole into the bands.
//
// A stamp is made once per transform and pen width: the pen's circle
// (PenCircle, radius 0.5) is mapped by the transform's linear part times the
// pen width, flattened into at most 128 outline points, and the pixels whose
// centres lie inside the outline are set in a bitmap of odd width and
// height whose centre pixel is the pen's centre. Stamps of 1024 bytes or more
// are kept in the small-bitmap code. Stamps stay cached across paints and
// pages, in a list with a current entry; the page being built marks the
// ones it uses, page close clears the marks, and the low-memory handler
// frees the unmarked ones.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/allocator.h"
#include "base/fixed_math.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "codecs/small_bitmap.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/paint_path.h"
#include "graphics/scan_convert.h"
#include "graphics/stroker.h"
#include "graphics/stroker_p.h"
#include "raster/recorder.h"

namespace rm {
namespace stroke {

namespace {

constexpr Fixed16 kK = 18088;   // the cubic arcs' control offset
constexpr Fixed16 kH = 0x8000;  // the radius
constexpr uint32_t kPackedFromBytes = 1024;


bool SameKey(const PenBitmap* s, const PenKey& k) {
  return s->a == k.a && s->b == k.b && s->c == k.c && s->d == k.d && s->penWidth == k.width;
}

// The stamp's data directly after its head, as band commands read it.
uint8_t* StampData(PenBitmap* s) { return reinterpret_cast<uint8_t*>(&s->stamp + 1); }
constexpr uint32_t kStampHead = static_cast<uint32_t>(offsetof(PenBitmap, stamp) + sizeof(StampBitmap));

uint32_t StampWords(int width, int height) { return StampRowWords(width) * static_cast<uint32_t>(height); }

// How far the outline reaches from the centre in x and in y (Fixed16), and
// the stamp's odd side for a reach: the centre pixel and the reach rounded
// to whole pixels on each side.
void Reach(const Pt* outline, int n, int64_t* hw, int64_t* hh) {
  *hw = *hh = 0;
  for (int i = 0; i < n; ++i) {
    *hw = std::max({*hw, outline[i].x, -outline[i].x});
    *hh = std::max({*hh, outline[i].y, -outline[i].y});
  }
}
int64_t StampSide(int64_t reach) { return 2 * ((reach + 0x8000) >> 16) + 1; }
bool SmallerThanAPixel(int64_t hw, int64_t hh) { return hw < 0x10000 && hh < 0x10000; }
bool TooLargeForAStamp(int64_t hw, int64_t hh) {
  return StampSide(hw) > kMaxPenStampSide || StampSide(hh) > kMaxPenStampSide;
}

void Use(PenBitmap* s) {
  s->inUse = 1;
  s->page = static_cast<uint32_t>(CurrentJob().recorder.pageCounter);
  CurrentJob().penStamps.stamps.current = s;
  CurrentJob().penStamps.stamps.stamping = true;
  if (StampWords(s->stamp.width, s->stamp.height) > kCostlyStampWords) CurrentJob().recorder.costElsewhere = 1;
}

void Append(PenBitmap* s) {
  s->next = nullptr;
  s->previous = CurrentJob().penStamps.stamps.last;
  if (CurrentJob().penStamps.stamps.last)
    CurrentJob().penStamps.stamps.last->next = s;
  else
    CurrentJob().penStamps.stamps.first = s;
  CurrentJob().penStamps.stamps.last = s;
}

void Unlink(PenBitmap* s) {
  (s->previous ? s->previous->next : CurrentJob().penStamps.stamps.first) = s->next;
  (s->next ? s->next->previous : CurrentJob().penStamps.stamps.last) = s->previous;
}

// The pen's outline about (0, 0) for `key`: the four arcs of PenCircle
// through the matrix times the width, flattened at one pixel.
int PenOutline(const PenKey& key, Pt* out) {
  // Pens reach at most 16384 pixels from their centre: such a pen covers
  // any page.
  constexpr int64_t kReach = int64_t{1} << 30;
  const double w = key.width > 0 ? static_cast<double>(key.width) : 0.0;  // also NaN
  auto scaled = [&](Fixed16 m) {
    return static_cast<int64_t>(std::clamp(m * w, -static_cast<double>(kReach), static_cast<double>(kReach)));
  };
  const int64_t ma = scaled(key.a), mb = scaled(key.b), mc = scaled(key.c), md = scaled(key.d);
  Fixed16 p[13][2];
  for (int i = 0; i < 13; ++i) {
    const int64_t x = PenCircle[i][0], y = PenCircle[i][1];
    p[i][0] = static_cast<Fixed16>(std::clamp<int64_t>((x * ma + y * mc) >> 16, -kReach, kReach));
    p[i][1] = static_cast<Fixed16>(std::clamp<int64_t>((x * mb + y * md) >> 16, -kReach, kReach));
  }
  // The flattener works on the segment registers and the flatness of the
  // walk in progress; both are put back afterwards.
  const SegmentRegisters saved = CurrentJob().scan.currentSegment;
  const float flatness = CurrentJob().scan.curveFlatness;
  const int fine = CurrentJob().scan.fineFlatness;
  const PaintPhase mode = CurrentJob().scan.paintPhase;
  CurrentJob().scan.paintPhase = PaintPhase::kFillWithStroke;  // the segment function moves the previous point
  CurrentJob().penStamps.collect = Collector{out, 0, 0, 1};
  out[CurrentJob().penStamps.collect.count++] = {p[0][0], p[0][1]};
  CurrentJob().scan.currentSegment.prevX = p[0][0], CurrentJob().scan.currentSegment.prevY = p[0][1];
  for (int arc = 0; arc < 4; ++arc) {
    for (int k = 0; k < 3; ++k) CurrentJob().scan.currentSegment.curve[2 * k] = p[3 * arc + 1 + k][0], CurrentJob().scan.currentSegment.curve[2 * k + 1] = p[3 * arc + 1 + k][1];
    FlattenCurve(CollectPenPoint);
  }
  // The last point closes the outline on its first.
  int n = CurrentJob().penStamps.collect.count;
  if (n > 1 && out[n - 1].x == out[0].x && out[n - 1].y == out[0].y) --n;
  CurrentJob().penStamps.collect = {};
  CurrentJob().scan.currentSegment = saved;
  CurrentJob().scan.curveFlatness = flatness;
  CurrentJob().scan.fineFlatness = fine;
  CurrentJob().scan.paintPhase = mode;
  return n;
}

}  // namespace

const Fixed16 PenCircle[13][2] = {{kH, 0},   {kH, -kK},  {kK, -kH}, {0, -kH}, {-kK, -kH}, {-kH, -kK}, {-kH, 0},
                                  {-kH, kK}, {-kK, kH},  {0, kH},   {kK, kH}, {kH, kK},   {kH, 0}};

int CollectPenPoint() {
  Collector& c = CurrentJob().penStamps.collect;
  const Pt p{CurrentJob().scan.currentSegment.curX, CurrentJob().scan.currentSegment.curY};
  if (c.points && (c.count == 0 || p.x != c.points[c.count - 1].x || p.y != c.points[c.count - 1].y) &&
      ++c.seen % c.stride == 0) {
    if (c.count == kPenOutlinePoints) {
      for (int i = 1; i < kPenOutlinePoints / 2; ++i) c.points[i] = c.points[2 * i];
      c.count = kPenOutlinePoints / 2;
      c.stride *= 2;
      c.seen = 0;
    }
    c.points[c.count++] = p;
  }
  CurrentJob().scan.currentSegment.prevX = CurrentJob().scan.currentSegment.curX;
  CurrentJob().scan.currentSegment.prevY = CurrentJob().scan.currentSegment.curY;
  return 1;
}

void FillPenPolygon(const Pt* outline, int n, int width, int height, uint32_t* rows) {
  const uint32_t words = StampRowWords(width);
  std::memset(rows, 0, sizeof(uint32_t) * words * static_cast<size_t>(height));
  if (n < 1) return;
  const int cx = width / 2, cy = height / 2;
  int top = 0;
  for (int i = 1; i < n; ++i)
    if (outline[i].y < outline[top].y) top = i;
  // Both chains from the top vertex, one each way round the outline; at
  // every row the two give the span between them.
  auto at = [&](int i) {
    const Pt& p = outline[((i % n) + n) % n];
    return std::pair<double, double>{p.x / 65536.0, p.y / 65536.0};
  };
  int a = top, b = top;  // each chain's upper vertex of the edge in use
  int aSteps = 0, bSteps = 0;
  for (int r = 0; r < height; ++r) {
    const double y = r - cy + 0.5;  // the row's centre, relative to the pen's
    if (y < at(top).second) continue;
    // Follow each chain down to the edge that spans y.
    while (aSteps < n && at(a + 1).second < y) ++a, ++aSteps;
    while (bSteps < n && at(b - 1).second < y) --b, ++bSteps;
    if (aSteps >= n || bSteps >= n || aSteps + bSteps > n) break;  // below the outline
    auto xOn = [&](int upper, int lower) {
      const auto [x0, y0] = at(upper);
      const auto [x1, y1] = at(lower);
      if (y1 <= y0) return std::max(x0, x1);
      const double slope = (x1 - x0) / (y1 - y0);
      return x0 + (y - y0) * slope;
    };
    double l = xOn(a, a + 1), rgt = xOn(b, b - 1);
    if (l > rgt) std::swap(l, rgt);
    // A horizontal edge at the row widens the span to its ends.
    if (at(a + 1).second == y) rgt = std::max(rgt, at(a + 1).first), l = std::min(l, at(a + 1).first);
    if (at(b - 1).second == y) rgt = std::max(rgt, at(b - 1).first), l = std::min(l, at(b - 1).first);
    // Columns whose centres (column - cx + 0.5) lie within [l, rgt].
    const int x0 = std::max(0, static_cast<int>(std::ceil(l - 0.5 - 1e-9)) + cx);
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(rgt - 0.5 + 1e-9)) + cx);
    uint32_t* row = rows + static_cast<size_t>(r) * words;
    for (int x = x0; x <= x1; ++x) row[x >> 5] |= 0x80000000u >> (x & 31);
  }
}

PenBitmap* MakePenBitmap(const Pt* outline, int n, const PenKey& key) {
  int64_t hw, hh;
  Reach(outline, n, &hw, &hh);
  if (SmallerThanAPixel(hw, hh) || TooLargeForAStamp(hw, hh)) return nullptr;
  const int width = static_cast<int>(StampSide(hw)), height = static_cast<int>(StampSide(hh));
  const uint32_t bytes = StampWords(width, height) * 4;
  if (StampWords(width, height) > kCostlyStampWords) CurrentJob().recorder.costElsewhere = 1;
  PenBitmap* s = nullptr;
  if (bytes < kPackedFromBytes) {
    s = static_cast<PenBitmap*>(ModuleAlloc(kStampHead + bytes));
    if (!s) return nullptr;
    FillPenPolygon(outline, n, width, height, reinterpret_cast<uint32_t*>(StampData(s)));
    s->stamp = StampBitmap{static_cast<int16_t>(width), static_cast<int16_t>(height), 0, 0, 0};
  } else {
    auto* rows = static_cast<uint32_t*>(ModuleAlloc(bytes));
    if (!rows) return nullptr;
    FillPenPolygon(outline, n, width, height, rows);
    size_t size = 0;
    PackSmallBitmap(width, height, rows, nullptr, 0, &size);
    if (size > 0 && size <= 0xFFFFFFFFu - kStampHead)
      s = static_cast<PenBitmap*>(ModuleAlloc(kStampHead + static_cast<uint32_t>(size)));
    if (s && !PackSmallBitmap(width, height, rows, StampData(s), size, &size)) {
      ModuleFree(s);
      s = nullptr;
    }
    ModuleFree(rows);
    if (!s) return nullptr;
    s->stamp = StampBitmap{static_cast<int16_t>(width), static_cast<int16_t>(height), 1, static_cast<uint32_t>(size), 0};
  }
  s->a = key.a, s->b = key.b, s->c = key.c, s->d = key.d;
  s->penWidth = key.width;
  s->inUse = 1;
  s->page = static_cast<uint32_t>(CurrentJob().recorder.pageCounter);
  Append(s);
  return s;
}

const PenBitmap* BuildPenStamp(const PenKey& key) {
  CurrentJob().penStamps.stamps.stamping = false;
  CurrentJob().penStamps.stamps.current = nullptr;
  CurrentJob().penStamps.stamps.outlineOnly = false;
  for (PenBitmap* s = CurrentJob().penStamps.stamps.first; s; s = s->next)
    if (SameKey(s, key)) {
      Use(s);
      return s;
    }
  Pt* outline = CurrentJob().penStamps.stamps.outline;
  const int n = PenOutline(key, outline);
  int64_t hw, hh;
  Reach(outline, n, &hw, &hh);
  if (SmallerThanAPixel(hw, hh)) return nullptr;  // no stamps
  if (TooLargeForAStamp(hw, hh)) {
    // Too large to keep as a bitmap: the outline itself is drawn.
    CurrentJob().penStamps.stamps.outlineOnly = true;
    CurrentJob().penStamps.stamps.outlineCount = n;
    return nullptr;
  }
  PenBitmap* s = MakePenBitmap(outline, n, key);
  if (!s) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  Use(s);
  return s;
}

const PenBitmap* CurrentPenStamp() { return CurrentJob().penStamps.stamps.stamping ? CurrentJob().penStamps.stamps.current : nullptr; }

int LargePenOutline(const Pt** outline) {
  if (!CurrentJob().penStamps.stamps.outlineOnly) return 0;
  *outline = CurrentJob().penStamps.stamps.outline;
  return CurrentJob().penStamps.stamps.outlineCount;
}

const PenBitmap* FirstPenStamp() { return CurrentJob().penStamps.stamps.first; }

void MarkPenForLookup() { CurrentJob().penStamps.stamps.lookup = true; }
bool PenLookupMarked() { return CurrentJob().penStamps.stamps.lookup; }
void PenLookedUp() { CurrentJob().penStamps.stamps.lookup = false; }

}  // namespace stroke

void ClearPenStampMarks() {
  for (stroke::PenBitmap* s = CurrentJob().penStamps.stamps.first; s; s = s->next) s->inUse = 0;
}

void FreeUnusedPenStamps() {
  for (stroke::PenBitmap* s = CurrentJob().penStamps.stamps.first; s;) {
    stroke::PenBitmap* next = s->next;
    if (!s->inUse) {
      stroke::Unlink(s);
      if (s == CurrentJob().penStamps.stamps.current) {
        CurrentJob().penStamps.stamps.current = nullptr;
        CurrentJob().penStamps.stamps.stamping = false;
        CurrentJob().penStamps.stamps.lookup = true;
      }
      ModuleFree(s);
    }
    s = next;
  }
}

void FreePenStamps() {
  for (stroke::PenBitmap* s = CurrentJob().penStamps.stamps.first; s;) {
    stroke::PenBitmap* next = s->next;
    ModuleFree(s);
    s = next;
  }
  CurrentJob().penStamps.stamps = stroke::StampCache{};
}

void ResetStrokerPageFlag() {
  CurrentJob().penStamps.stamps.stamping = false;
  CurrentJob().penStamps.stamps.outlineOnly = false;
  CurrentJob().penStamps.stamps.lookup = true;
}

}  // namespace rm
