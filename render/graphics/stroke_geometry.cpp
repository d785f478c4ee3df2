// The stroker's tables, directions and dash phases.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/fixed_math.h"
#include "graphics/stroker_p.h"

namespace rm {
namespace stroke {

// Entry i holds atan((i + 1) / 128), so an angle of zero has no entry and callers supply it
// themselves.
const int32_t* ArcTangentTable() {
  static const auto table = [] {
    struct {
      int32_t v[128];
    } t{};
    for (int i = 0; i < 128; ++i) t.v[i] = FixedFromDouble(std::atan((i + 1) / 128.0));
    return t;
  }();
  return table.v;
}

const int32_t (*PenOffsetTable())[2] {
  static const auto table = [] {
    struct {
      int32_t v[129][2];
    } t{};
    for (int i = 0; i <= 128; ++i) {
      const double a = std::atan(i / 128.0);
      t.v[i][0] = static_cast<int32_t>(std::lround(kTableRadius * std::cos(a)));
      t.v[i][1] = static_cast<int32_t>(std::lround(kTableRadius * std::sin(a)));
    }
    return t;
  }();
  return table.v;
}

// Interpolates between table steps 512 units apart: r = 0x300 gives i = 1, so value is 511, diff
// is 1023 - 511 = 512, and half of that is added for 767.
Fixed16 TableArcTangent(Fixed16 r) {
  const int32_t* table = ArcTangentTable();
  r = std::clamp<Fixed16>(r, 0, 0x10000);
  const int i = r >> 9;
  const int32_t value = i == 0 ? 0 : table[i - 1];
  // At r = 0x10000 there is no next entry; table[128] would read past the end.
  if (i == 128) return value;
  const int32_t diff = static_cast<int16_t>(table[i] - value);
  return value + ((diff * (r & 0x1FF)) >> 9);
}

// Looks up the ratio of the shorter component to the longer, which never exceeds 1, then undoes
// the folding by swap and sign. A zero vector takes ratio 1 and comes out at a quarter of pi.
Direction SegmentDirection(Fixed16 dx, Fixed16 dy, Fixed16 factor) {
  const int64_t ax = std::min<int64_t>(std::llabs(static_cast<int64_t>(dx)), 0x7FFFFFFF);
  const int64_t ay = std::min<int64_t>(std::llabs(static_cast<int64_t>(dy)), 0x7FFFFFFF);
  const bool flat = ay < ax;
  Fixed16 r;
  if (flat)
    r = FixedDiv64(ay, ax);
  else
    r = ax == 0 && ay == 0 ? 0x10000 : FixedDiv64(ax, ay);
  r = std::clamp<Fixed16>(r, 0, 0x10000);
  Fixed16 angle = flat ? TableArcTangent(r) : kHalfPi - TableArcTangent(r);
  // Offsets take the nearest row, without the interpolation the angle gets.
  const int32_t* pair = PenOffsetTable()[(r + 0x100) >> 9];
  Fixed16 c = pair[0], s = pair[1];
  if (factor != 0x10000) c = FixedMul(c, factor), s = FixedMul(s, factor);
  if (!flat) std::swap(c, s);
  // c and s are now |cos| and |sin| of the angle, times the half width.
  if (dx < 0) {
    // Mirroring x before y keeps the angle above -kPi: a vector pointing straight left gives kPi
    // and is not negated.
    angle = kPi - angle;
    c = -c;
  }
  if (dy < 0) {
    angle = -angle;
    s = -s;
  }
  return {angle, -s, c};
}

namespace {
// Lengths are kept below 2^46 units so that sums of 256 never overflow.
constexpr int64_t kMaxLength = int64_t{1} << 46;
int64_t LengthUnits(double v) {
  const double f = v * 65536.0;
  if (!(f > 0)) return 0;
  return f >= static_cast<double>(kMaxLength) ? kMaxLength : static_cast<int64_t>(f);
}
}  // namespace

void SetupDashPattern(const float* elements, int count, float offset, float scale, DashPattern* out) {
  *out = DashPattern{};
  count = std::clamp(count, 0, 256);
  out->count = count;
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    // Negated so that NaN is refused along with negative elements.
    if (!(elements[i] >= 0)) {
      out->drawsNothing = true;
      return;
    }
    out->lengths[i] = LengthUnits(static_cast<double>(elements[i]) * scale);
    out->total += out->lengths[i];
  }
  // Tiny positive elements can truncate to length 0, and a zero total would leave no period to
  // divide by.
  if (out->total <= 0) {
    out->drawsNothing = true;
    return;
  }
  // An odd count alternates on and off from one period to the next.
  const int64_t period = count % 2 ? 2 * out->total : out->total;
  double o = std::fmod(static_cast<double>(offset) * scale * 65536.0, static_cast<double>(period));
  if (!(o == o)) o = 0;
  int64_t rest = static_cast<int64_t>(o);
  // fmod keeps the offset's sign: for {4, 2} at offset -1, rest becomes 5, which is one unit
  // before the gap's end.
  if (rest < 0) rest += period;
  DashPhase p;
  // At most two passes over the elements: the offset is below the period.
  while (p.index < count && out->lengths[p.index] < rest) {
    rest -= out->lengths[p.index];
    p.on = !p.on;
    if (++p.index == count) p.index = 0;
  }
  // An offset ending exactly on an element's end stays on that element with nothing left.
  p.left = out->lengths[p.index] - rest;
  out->start = p;
}

void AdvanceDash(const DashPattern& d, DashPhase* p, int64_t distance) {
  if (d.count == 0 || d.drawsNothing) return;
  distance %= d.count % 2 ? 2 * d.total : d.total;
  while (distance >= p->left) {
    distance -= p->left;
    p->on = !p->on;
    if (++p->index == d.count) p->index = 0;
    p->left = d.lengths[p->index];
    // Stops on entering an element, so one of zero length is not skipped.
    if (distance == 0) return;
  }
  p->left -= distance;
}

}  // namespace stroke
}  // namespace rm
