// The shape writers: rectangles, runs, parallelograms, triangles, bitmaps.
#include <algorithm>

#include "base/job_context.h"
#include "codecs/small_bitmap.h"
#include "raster/recorder_cost.h"
#include "raster/recorder_p.h"

namespace rm {

using namespace recorder;

namespace {

constexpr int64_t Min4(int64_t a, int64_t b, int64_t c, int64_t d) { return std::min(std::min(a, b), std::min(c, d)); }
constexpr int64_t Max4(int64_t a, int64_t b, int64_t c, int64_t d) { return std::max(std::max(a, b), std::max(c, d)); }

// Whether band `band` takes the command: while a pattern group is recorded,
// only bands with an open group do.
bool BandTakesCommand(int band) { return !CurrentJob().recorder.groupRecording || Band(band).groupHeader; }

// Steps 2-4 of a top-level or group command into one band.
int RecordInBand(int band, const uint32_t* words, uint32_t n) {
  if (!CurrentJob().recorder.groupRecording && !SyncRopAndMode(band)) return 0;
  return PutCommand(band, words, n);
}

bool GroupCostCounts() {
  if (!CurrentJob().recorder.groupRecording) return true;
  PatternBandUse* use = CurrentJob().recorder.pattern ? CurrentJob().recorderInputs.patternBandUse(CurrentJob().recorder.pattern) : nullptr;
  return use && use->tileFlag == 1;
}

// Command word, brush pointer and clip pointer of a command with a clip id;
// the number of words.
uint32_t ClippedHead(uint32_t opcode, uint32_t clipId, uint32_t* words) {
  uint32_t n = 0;
  words[n++] = CommandWord(opcode, CurrentJob().recorder.brushId << 12 | clipId);
  AppendBrushPointer(words, &n);
  AppendClipPointer(clipId, words, &n);
  return n;
}

// The device line of an object's top (or bottom) limited to the clip's.
int64_t ClippedLine(int64_t y, Fixed16 clip, bool top) { return (top ? std::max<int64_t>(y, clip) : std::min<int64_t>(y, clip)) >> 16; }

// Horizontal distance of point p from the edge a-b, at p's y (the edge's y
// extent must not be 0).
int64_t DistanceFromEdge(Fixed16 px, Fixed16 py, Fixed16 ax, Fixed16 ay, Fixed16 bx, Fixed16 by) {
  const Fixed16 slope = FixedDiv(Saturate32(static_cast<int64_t>(bx) - ax), Saturate32(static_cast<int64_t>(by) - ay));
  const Fixed16 edgeX = Saturate32(ax + static_cast<int64_t>(FixedMul(slope, Saturate32(static_cast<int64_t>(py) - ay))));
  return static_cast<int64_t>(px) - edgeX;
}

// Steps 1-6 of a command into the bands of lines firstLine..lastLine, then
// the memory rule. 0 on a refused block, `untouched` when the command lies
// in no band of the page, else 1.
template <class Cost>
int RecordInBands(int64_t firstLine, int64_t lastLine, const uint32_t* words, uint32_t n, int untouched, Cost cost) {
  int first, last;
  if (!BandRange(firstLine, lastLine, &first, &last)) return untouched;
  for (int b = first; b <= last; ++b) {
    if (!BandTakesCommand(b)) continue;
    if (!RecordInBand(b, words, n)) return 0;
    if (GroupCostCounts()) AddBandCost(b, cost(LinesInBand(b, firstLine, lastLine)));
  }
  AfterCommand();
  return 1;
}

int64_t PackedStampTerm(const void* record) {
  if (CurrentJob().recorder.paintKind != kPaintPenStamp || !record) return 0;
  const auto* stamp = static_cast<const StampBitmap*>(record);
  return stamp->packed ? PackedStampCost(stamp->width, stamp->height) : 0;
}

}  // namespace

int BandPutRect(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  int32_t left = FixedInt(x0), top = FixedInt(y0), right = FixedInt(x1), bottom = FixedInt(y1);
  if (left == right && FixedFrac(x0) >= kFixedHalf && FixedFrac(x1) < kFixedHalf) ++right;
  const bool fill = CurrentJob().recorder.imageFill != 0;
  if (!fill && (top > bottom || left > right)) return 1;

  uint32_t words[5];
  uint32_t n = 0;
  words[n++] = CommandWord(kOpRectangle, CurrentJob().recorder.brushId);
  AppendBrushPointer(words, &n);
  words[n++] = PointWord(left, top);
  words[n++] = PointWord(right, bottom);

  // Outside a fill the bottom is exclusive; a rectangle of no height still
  // covers its top line (as the renderers paint it).
  const int64_t lastLine = fill ? bottom : std::max<int64_t>(top, static_cast<int64_t>(bottom) - 1);
  int first, last;
  if (!BandRange(top, lastLine, &first, &last)) return 1;
  for (int b = first; b <= last; ++b) {
    if (fill) {
      if (!PutFillEntry(b, words, n)) return 0;
      if (Band(b).fillEntries > 2000 && !CurrentJob().recorder.groupRecording) {
        if (!FlushBands(b, b)) return 0;
        CurrentJob().recorder.imageFill = 1;
      }
    } else {
      if (!BandTakesCommand(b)) continue;
      if (!RecordInBand(b, words, n)) return 0;
    }
    const int64_t lines = LinesInBand(b, top, lastLine);
    if (!CurrentJob().recorder.groupRecording)
      AddBandCost(b, RectCost(left, right, lines, CurrentJob().recorder.brushId));
    else if (GroupCostCounts())
      AddBandCost(b, GroupRectCost(left, right, lines));
  }
  AfterCommand();
  return 1;
}

int BandPutRun(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  uint32_t words[5];
  uint32_t n = 0;
  words[n++] = CommandWord(kOpRun, CurrentJob().recorder.brushId);
  AppendBrushPointer(words, &n);
  words[n++] = PointWord(FixedInt(x0), FixedInt(y0));
  words[n++] = PointWord(FixedInt(x1), FixedInt(y1));

  const int64_t top = std::min(FixedInt(y0), FixedInt(y1)), bottom = std::max(FixedInt(y0), FixedInt(y1));
  const Fixed16 slope = FixedDiv(Saturate32(static_cast<int64_t>(x1) - x0), Saturate32(static_cast<int64_t>(y1) - y0));
  return RecordInBands(top, bottom, words, n, 1, [&](int64_t lines) { return RunCost(slope, lines); });
}

int BandPutParallelogram(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2) {
  if (dy2 == 0) return 0;
  const int64_t xs[4] = {x, static_cast<int64_t>(x) + dx1, static_cast<int64_t>(x) + dx2,
                         static_cast<int64_t>(x) + dx1 + dx2};
  const int64_t ys[4] = {y, static_cast<int64_t>(y) + dy1, static_cast<int64_t>(y) + dy2,
                         static_cast<int64_t>(y) + dy1 + dy2};
  const int64_t left = Min4(xs[0], xs[1], xs[2], xs[3]), right = Max4(xs[0], xs[1], xs[2], xs[3]);
  const int64_t top = Min4(ys[0], ys[1], ys[2], ys[3]), bottom = Max4(ys[0], ys[1], ys[2], ys[3]);
  uint32_t clipId;
  if (!ClipObject(left, top, right, bottom, &clipId)) return 0;

  uint32_t words[12];
  uint32_t n = ClippedHead(kOpParallelogram, clipId, words);
  for (Fixed16 v : {x, y, dx1, dy1, dx2, dy2}) words[n++] = static_cast<uint32_t>(v);

  const int64_t firstLine = ClippedLine(top, CurrentJob().recorder.clip.top, true), lastLine = ClippedLine(bottom, CurrentJob().recorder.clip.bottom, false);
  const int64_t area = Abs64(static_cast<int64_t>(FixedMul(dx2, dy1)) - FixedMul(dx1, dy2)) >> 16;
  const int64_t height = (static_cast<int64_t>(dy1) + dy2) >> 16;
  return RecordInBands(firstLine, lastLine, words, n, 0,
                       [&](int64_t lines) { return ParallelogramCost(area, height, lines); });
}

int BandPutTriangle(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) {
  // Order the lower vertices: the one right of the edge from the top vertex
  // to the other comes first.
  int64_t d;
  bool cIsRight;
  if (yb != ya) {
    d = DistanceFromEdge(xc, yc, xa, ya, xb, yb);
    cIsRight = d > 0;
  } else if (yc != ya) {
    d = DistanceFromEdge(xb, yb, xa, ya, xc, yc);
    cIsRight = d <= 0;
  } else {
    d = static_cast<int64_t>(xc) - xb;
    cIsRight = d > 0;
  }
  Fixed16 rx = cIsRight ? xc : xb, ry = cIsRight ? yc : yb;
  Fixed16 lx = cIsRight ? xb : xc, ly = cIsRight ? yb : yc;
  int32_t topY = FixedInt(ya), rightY = FixedInt(ry), leftY = FixedInt(ly);
  if (static_cast<int64_t>(ry) - ya < kFixedOne && static_cast<int64_t>(ly) - ya < kFixedOne) rightY = leftY = topY;

  const int64_t left = std::min({xa, xb, xc}), right = std::max({xa, xb, xc});
  const int64_t top = std::min({ya, yb, yc}), bottom = std::max({ya, yb, yc});
  uint32_t clipId;
  if (!ClipObject(left, top, right, bottom, &clipId)) return 1;

  uint32_t words[8];
  uint32_t n = ClippedHead(kOpTriangle, clipId, words);
  words[n++] = PointWord(FixedInt(xa), topY);
  words[n++] = PointWord(FixedInt(rx), rightY);
  words[n++] = PointWord(FixedInt(lx), leftY);

  const int64_t firstLine = ClippedLine(top, CurrentJob().recorder.clip.top, true), lastLine = ClippedLine(bottom, CurrentJob().recorder.clip.bottom, false);
  const int64_t heightLines = (bottom >> 16) - (top >> 16);
  return RecordInBands(firstLine, lastLine, words, n, 1,
                       [&](int64_t lines) { return TriangleCost(d, heightLines, lines); });
}

namespace {

// Closes every open piece group, so that no piece of a bitmap joins a group
// opened before it, nor a later command one of the bitmap's. Nothing to do
// (the usual case between two glyphs) when no group is open.
void CloseOpenPieceGroups(const BandRecorderState& r) {
  if (r.openPieceFirst <= r.openPieceLast) CloseBandPieceGroups(0, kMaxBands - 1);
}

}  // namespace

int OpenBandBitmapPieces(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record, BandBitmapPieces* out) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  BandRecorderState& r = CurrentJob().recorder;
  if (r.groupRecording && r.paintKind != kPaintPenStamp) {
    if (!OpenGroupInBands(x0, y0, x1, y1) && CurrentJob().page.PageOutOfMemory) return 0;
  }
  out->savedKind = r.paintKind;
  r.paintKind = out->savedKind == kPaintText ? kPaintText : kPaintPenStamp;
  r.bitmapX = x0;
  r.bitmapY = y0;
  r.bitmapRecord = record;
  r.bitmapPiecesOpen = 1;
  CloseOpenPieceGroups(r);
  // The rectangle covers the bitmap's pixels: columns bl..br and lines
  // bt..bb, as an area whose pixel-centre lines are exactly those lines.
  Trapezoid& tz = out->rectangle;
  tz = Trapezoid{};
  tz.leftTopX = tz.leftBottomX = tz.leftBound = Saturate32(static_cast<int64_t>(FixedInt(x0)) << 16);
  tz.rightTopX = tz.rightBottomX = tz.rightBound = Saturate32((static_cast<int64_t>(FixedInt(x1)) << 16) | 0xFFFF);
  out->top = Saturate32((static_cast<int64_t>(FixedInt(y0)) << 16) - kFixedHalf);
  out->bottom = Saturate32((static_cast<int64_t>(FixedInt(y1)) << 16) + kFixedHalf);
  return 1;
}

int CloseBandBitmapPieces(const BandBitmapPieces& pieces, int result) {
  BandRecorderState& r = CurrentJob().recorder;
  CloseOpenPieceGroups(r);
  r.paintKind = pieces.savedKind;
  r.bitmapPiecesOpen = 0;
  if (result) AfterCommand();
  return result && !CurrentJob().page.PageOutOfMemory;
}

namespace {

// A bitmap under a clip-box list goes in as the pieces of its rectangle in
// each box.
int PutBitmapInBoxes(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record) {
  BandBitmapPieces pieces;
  if (!OpenBandBitmapPieces(x0, y0, x1, y1, record, &pieces)) return 0;
  const int64_t l = pieces.rectangle.leftTopX, r = pieces.rectangle.rightTopX;
  const int64_t t = pieces.top, b = pieces.bottom;
  int result = 1;
  for (int i = 0; i < CurrentJob().recorder.clip.boxCount && result; ++i) {
    const Fixed16* box = CurrentJob().recorder.clip.boxes[i];
    const int64_t il = std::max<int64_t>(l, box[0]), ir = std::min<int64_t>(r, box[2]);
    const int64_t it = std::max<int64_t>(t, box[1]), ib = std::min<int64_t>(b, box[3]);
    if (il > ir || it >= ib) continue;
    Trapezoid tz{};
    tz.leftTopX = tz.leftBottomX = tz.leftBound = Saturate32(il);
    tz.rightTopX = tz.rightBottomX = tz.rightBound = Saturate32(ir);
    result = BandPutTrapezoid(&tz, Saturate32(it), Saturate32(ib));
  }
  return CloseBandBitmapPieces(pieces, result);
}

}  // namespace

int BandPutBitmap(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record) {
  if (CurrentJob().recorder.clip.kind == kBandClipBoxes) return PutBitmapInBoxes(x0, y0, x1, y1, record);
  if (CurrentJob().recorder.clip.kind != kBandClipRectangle) return 1;  // the clip code cuts it to the region
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (CurrentJob().recorder.groupRecording && CurrentJob().recorder.paintKind != kPaintPenStamp) {
    if (!OpenGroupInBands(x0, y0, x1, y1) && CurrentJob().page.PageOutOfMemory) return 0;
  }

  uint32_t clipId;
  if (!ClipObject(x0, y0, x1, y1, &clipId)) return 1;
  const bool text = CurrentJob().recorder.paintKind == kPaintText;
  uint32_t words[9];
  uint32_t n = ClippedHead(text ? kOpGlyph : kOpBitmap, clipId, words);
  words[n++] = PointWord(FixedInt(x0), FixedInt(y0));
  SplitPointer(record, words + n);
  n += 2;

  const int64_t left = FixedInt(x0), right = FixedInt(x1);
  const int64_t firstLine = ClippedLine(y0, CurrentJob().recorder.clip.top, true), lastLine = ClippedLine(y1, CurrentJob().recorder.clip.bottom, false);
  const bool patterned = CurrentJob().recorder.brushId != kBrushWhite && CurrentJob().recorder.brushId != kBrushBlack;
  const int64_t stampTerm = PackedStampTerm(record);
  auto cost = [&](int64_t lines) {
    return CurrentJob().recorder.costElsewhere ? 0 : BitmapCost(left, right, lines, patterned) + stampTerm;
  };
  return RecordInBands(firstLine, lastLine, words, n, 1, cost);
}

}  // namespace rm
