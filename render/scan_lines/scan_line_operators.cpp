// BeginScan, ScanLineRel and EndScan: horizontal runs of x-pairs painted
// with the current brush.
//
// Each run is one user unit high and as long as its x-pair says, either way
// from its start (a pair of no length or a negative one paints too); its
// device rectangle, from the current transformation (axis-aligned, quarter
// turns allowed), goes through the clip to the band lists. Run positions
// are summed as whole Fixed16 values in doubles and cut to the page, so no
// x-pair sum can wrap.
// One-column runs that line up leftwards with the same lines (quarter-turned
// scan lines) are merged into one rectangle. A start coordinate of -32768
// keeps the fractional device position of the run before.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/color_state.h"
#include "graphics/embedded_data.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "graphics/span_sink.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "scan_lines/scan_line_lifecycle.h"
#include "scan_lines/scan_line_operators.h"
#include "scan_lines/scan_lines.h"
#include "stream/attributes.h"

namespace rm {

namespace {

constexpr uint8_t kScanLineRelTag = 0xB9;
constexpr uint8_t kEndScanTag = 0xB8;

// Device pixel limits beyond which nothing is recorded: the pixels a
// Fixed16 holds, so that no corner of a run far off the page wraps round
// onto it (a limit of 2^20 let runs 65536 dots to the right print on the
// page).
int64_t PageLimit() { return 32767; }

int Record(int64_t l, int64_t t, int64_t r, int64_t b) {
  const int64_t lim = PageLimit();
  l = std::clamp<int64_t>(l, -lim, lim), r = std::clamp<int64_t>(r, -lim, lim);
  t = std::clamp<int64_t>(t, -lim, lim), b = std::clamp<int64_t>(b, -lim, lim);
  if (l >= r || t >= b) return 1;
  const Fixed16 x0 = static_cast<Fixed16>(l * kFixedOne), y0 = static_cast<Fixed16>(t * kFixedOne);
  const Fixed16 x1 = static_cast<Fixed16>(r * kFixedOne), y1 = static_cast<Fixed16>(b * kFixedOne);
  // Under a raster pattern the piece's bands open their groups first. A
  // piece outside the clip limits, which opens none, paints nothing: only a
  // refused block ends the operator.
  if (CurrentJob().scanLines.pattern && !OpenGroupInBands(x0, y0, x1, y1))
    return CurrentJob().page.PageOutOfMemory ? SetXlError(InsufficientMemory, KERNEL) : 1;
  BandSink band;
  ClipInForce clip(CurrentJob().recorder.clip, band);
  return clip.sink().RectangleCallback(x0, y0, x1, y1);
}

int FlushPending() {
  ScanLineState& scan = CurrentJob().scanLines;
  if (!scan.pending) return 1;
  scan.pending = 0;
  return Record(scan.left, scan.top, scan.right, scan.bottom);
}

// One run in device pixels [l, r) x [t, b).
int Piece(int64_t l, int64_t t, int64_t r, int64_t b) {
  ScanLineState& scan = CurrentJob().scanLines;
  if (scan.mode == 3 || !scan.draw || l >= r || t >= b) return 1;
  if (r - l == 1) {
    if (scan.pending && r == scan.left && t == scan.top && b == scan.bottom) {
      scan.left = l;
      return 1;
    }
    if (!FlushPending()) return 0;
    scan = ScanLineState{scan.inScan, scan.linesRead, scan.mode, scan.draw, scan.pattern, 1, l, t, r, b};
    return 1;
  }
  if (!FlushPending()) return 0;
  return Record(l, t, r, b);
}

// Device positions of a block are Fixed16 values, held in doubles so that
// no sum of x-pairs can wrap: a start point is the transformed point cut to
// 1/65536 of a pixel, each x-pair moves the run start by its offset times
// the scale, cut likewise, and a run covers the pixels from the integer part
// of its one end to that of the other. (Rounding to the nearest pixel
// instead would move every run whose position falls in the right half of a
// pixel one column right.)
double FixedUnits(double pixels) {
  const double v = std::trunc(pixels * 65536.0);
  constexpr double kFar = 0x1p52;  // far off the page, and still a whole number
  return v == v ? std::clamp(v, -kFar, kFar) : 0;
}

// The line's start and the run start that its x-pairs move. A start
// coordinate of -32768 keeps the fractions of the last run start of the
// same ScanLineRel: only the integer parts come from the transformation.
struct LineStart {
  double x, y;                  // the line's start
  double runX, runY;            // the current run start
  double lastX = 0, lastY = 0;  // the last run start computed
};

double Fraction(double v) { return v - std::floor(v / 65536.0) * 65536.0; }

void StartLine(LineStart* s, int16_t ux, int16_t uy) {
  const Transform& m = CurrentJob().graphicsState.CurrentTransform;
  s->x = FixedUnits(m.a * static_cast<double>(ux) + m.c * static_cast<double>(uy) + m.tx);
  s->y = FixedUnits(m.b * static_cast<double>(ux) + m.d * static_cast<double>(uy) + m.ty);
  if (ux == -32768 || uy == -32768) {
    s->x += Fraction(s->lastX) - Fraction(s->x);
    s->y += Fraction(s->lastY) - Fraction(s->y);
  }
  s->runX = s->x, s->runY = s->y;
}

// One x-pair: the run `offset` units after the start of the one before,
// `length` units long (either way), one line high. Lines run along device x,
// or along device y under a quarter turn (a = 0). A run of no length, or
// less than a pixel long or high, still marks one pixel.
int Pair(LineStart* s, int64_t offset, int64_t length) {
  const Transform& m = CurrentJob().graphicsState.CurrentTransform;
  const double o = static_cast<double>(offset), n = static_cast<double>(length);
  double x0, y0, x1, y1;
  if (m.a != 0) {
    s->runX += FixedUnits(o * m.a);
    x0 = s->runX, x1 = s->runX + FixedUnits(n * m.a);
    y0 = s->y, y1 = s->y + FixedUnits(m.d);
  } else {
    s->runY += FixedUnits(o * m.b);
    y0 = s->runY, y1 = s->runY + FixedUnits(n * m.b);
    x0 = s->x, x1 = s->x + FixedUnits(m.c);
  }
  s->lastX = s->runX, s->lastY = s->runY;
  const double lim = static_cast<double>(PageLimit()) * 65536.0;
  auto pixel = [lim](double v) { return static_cast<int64_t>(std::floor(std::clamp(v, -lim, lim) / 65536.0)); };
  int64_t l = pixel(std::min(x0, x1)), r = pixel(std::max(x0, x1));
  int64_t t = pixel(std::min(y0, y1)), b = pixel(std::max(y0, y1));
  if (r == l) ++r;
  if (b == t) ++b;
  return Piece(l, t, r, b);
}

class DataReader {
 public:
  explicit DataReader(uint32_t length) : left_(length) {}
  // 0 when the data are used up (MissingData) or the input ran dry.
  bool Bytes(uint8_t* out, uint32_t n) {
    if (n > left_) {
      over_ = true;
      return false;
    }
    if (!ReadEmbeddedBytes(out, n, KERNEL)) return false;
    left_ -= n;
    return true;
  }
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    *v = CurrentJob().session.DataOrg == 0 ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
    return true;
  }
  uint32_t left() const { return left_; }
  bool over() const { return over_; }

 private:
  uint32_t left_;
  bool over_ = false;
};

}  // namespace

int BeginScan() {
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  const Transform& m = CurrentJob().graphicsState.CurrentTransform;
  if ((std::fabs(m.a) > 1e-4f || std::fabs(m.d) > 1e-4f) && (std::fabs(m.b) > 1e-4f || std::fabs(m.c) > 1e-4f))
    return SetXlErrorDetail(InternalError, SCANLINE, 22, nullptr, 0, nullptr, 0);
  ScanLineState s{};
  s.mode = 1;
  BandClipSource clip{};
  // Nothing visible: a clip path without points, or an interior clip less
  // than a unit wide or high.
  if (!BandClipOfPath(&clip) || (!clip.exterior && (clip.x1 - clip.x0 < 1 || clip.y1 - clip.y0 < 1))) s.mode = 3;
  if (s.mode != 3 && !PrepareBandClip()) return SetXlError(InsufficientMemory, KERNEL);
  const ColorState& cs = CurrentJob().colorState;
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, CurrentJob().graphicsState.effectiveRop);
  s.draw = cs.brushKind != kNullColor;
  s.pattern = cs.brushKind == kPatternColor;
  if (s.draw && s.mode != 3 && !SetBandBrush(cs.brushKind, cs.brushGray, &cs.brushPattern, 2)) return 0;
  s.inScan = 1;
  CurrentJob().scanLines = s;
  CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = kScanLineRelTag;
  return 1;
}

int ScanLineRel() {
  ScanLineState& scan = CurrentJob().scanLines;
  if (!scan.inScan) return SetXlError(IllegalOperatorSequence, KERNEL);
  const AttributeEntry* f = nullptr;
  if (!CollectAttributes({{aNumberOfScanLines, {kUInt16}, SCANLINE}}, &f)) return 0;
  const uint32_t lines = f ? static_cast<uint32_t>(AttrInt(*f)) : 1;
  if (!CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, IMAGE);
  uint32_t length = 0;
  if (!ReadEmbeddedLength(KERNEL, KERNEL, &length)) return 0;
  if (length) {
    DataReader in(length);
    LineStart start;
    auto missing = [&in]() { return in.over() ? SetXlError(MissingData, KERNEL) : 0; };
    uint8_t format = 0;
    if (!in.Bytes(&format, 1)) return missing();
    if (format != 3) return SetXlError(IllegalDataValue, IMAGE);
    for (uint32_t n = 0; n < lines; ++n) {
      uint16_t x, y, count;
      uint8_t type;
      if (!in.U16(&x) || !in.U16(&y) || !in.U16(&count) || !in.Bytes(&type, 1)) return missing();
      if (type != 0 && type != 2) return SetXlError(IllegalDataValue, IMAGE);
      StartLine(&start, static_cast<int16_t>(x), static_cast<int16_t>(y));
      for (uint32_t k = 0; k < count; ++k) {
        int64_t offset, run;
        if (type == 0) {
          uint8_t b[2];
          if (!in.Bytes(b, 2)) return missing();
          offset = b[0], run = b[1];
        } else {
          uint16_t o, r;
          if (!in.U16(&o) || !in.U16(&r)) return missing();
          offset = static_cast<int16_t>(o), run = static_cast<int16_t>(r);
        }
        if (!Pair(&start, offset, run)) return 0;
      }
    }
    if (in.left()) {
      std::vector<uint8_t> rest(std::min<uint32_t>(in.left(), 4096));
      while (in.left())
        if (!in.Bytes(rest.data(), std::min<uint32_t>(in.left(), static_cast<uint32_t>(rest.size())))) return 0;
      return SetXlError(ExtraData, KERNEL);
    }
  }
  scan.linesRead = 1;
  CurrentJob().expectedOperators[0] = kScanLineRelTag;
  CurrentJob().expectedOperators[1] = kEndScanTag;
  return 1;
}

int EndScan() {
  ScanLineState& scan = CurrentJob().scanLines;
  if (!scan.inScan || !scan.linesRead) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  const int ok = FlushPending();
  CurrentJob().scanLines = ScanLineState{};
  CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = 0;
  const int saved = CurrentJob().attributes.AttributeCount;
  CurrentJob().attributes.AttributeCount = 0;
  NewPath();
  CurrentJob().attributes.AttributeCount = saved;
  return ok;
}

void ResetScanLineState() { CurrentJob().scanLines = ScanLineState{}; }
void FreeScanLineBuffer() {
  CurrentJob().scanLines = ScanLineState{};
  uint16_t* expected = CurrentJob().expectedOperators;
  if (expected[0] == kScanLineRelTag) expected[0] = expected[1] = 0;
}

}  // namespace rm
