/*
 * Works out both rulers as plain numbers, without drawing. Layout first sets the clips and the
 * scrolled bodies, then derives an origin and a pixels-per-unit scale for each axis, and places
 * black ticks, white ticks and labels from those two values. Scroll and zoom move the bodies,
 * ticks and labels, while the clips, the unit text and the two bands depend on the stored size
 * alone.
 */
#include "ui/preview_ruler.h"

namespace {

int32_t Trunc(float v) noexcept { return TruncPixels(v); }

// Digits written one under another, 10 pixels apart, centred on y.
void Stacked(std::vector<RulerText>& out, int32_t x, int32_t y, const std::wstring& digits) {
  const int32_t n = static_cast<int32_t>(digits.size());
  // Three digits land at y - 10, y and y + 10.
  for (int32_t j = 0; j < n; ++j) out.push_back({x, y - 5 * (n - 1) + 10 * j, std::wstring(1, digits[j])});
}

}  // namespace

PixelRect CPreviewRuler::TopBand() const noexcept {
  return {1, 1, Trunc(2 + offset + width), Trunc(1 + offset)};
}

PixelRect CPreviewRuler::LeftBand() const noexcept {
  // The left band starts where the top band ends, so the corner belongs to the top band only.
  const int32_t a = Trunc(1 + offset);
  return {1, a, a, a + 2 + Trunc(height)};
}

RulerLayout CPreviewRuler::Layout(float zoom, int32_t scrollX, int32_t scrollY, bool feeder) const {
  RulerLayout r;
  // With the feeder, a width of 231 gives 192 (192.88 truncated).
  const float L = static_cast<float>(feeder ? Trunc(width * 85 / 101.8f) : Trunc(width));
  const bool mm = unit == kRulerMillimetres;
  // Scale lengths are in millimetres, or in tenths of an inch for both inches and pixels.
  const float Lh = mm ? 215.9f : 85.0f;
  const float Lv = mm ? (feeder ? 355.6f : 296.926f) : (feeder ? 140.0f : 116.9f);

  r.clip = {1, 1, Trunc(1 + width + offset + 3), Trunc(1 + offset + 1)};
  r.clipLeft = {1, Trunc(offset), Trunc(1 + offset + 1), Trunc(offset + height + 3)};
  r.top = {scrollX + 1, 1, Trunc(scrollX + 2 + offset + L * zoom), Trunc(1 + offset)};
  r.left = {1, scrollY + 1, Trunc(1 + offset), Trunc(scrollY + 2 + offset + height * zoom)};
  r.unitText = unit == kRulerInches ? RulerText{5, 3, L"in"} : mm ? RulerText{3, 3, L"mm"} : RulerText{5, 3, L"px"};
  // These clips start past the corner, so ticks and labels scrolled under it cannot overwrite the
  // unit text.
  r.tickClip = {Trunc(offset + 2), 1, Trunc(offset + 2 + width + 3), Trunc(1 + offset + 1)};
  r.tickClipLeft = {2, Trunc(offset + 2), Trunc(2 + offset + 1), Trunc(offset + 2 + height + 3)};

  const PixelRect& T = r.top;
  const PixelRect& V = r.left;
  r.highlights = {{T.left + 1, T.top + 1, T.right - 1, T.top + 1},
                  {V.right + 1, T.top + 1, V.right + 1, T.bottom - 1},
                  {V.left + 1, V.top + 1, V.left + 1, V.bottom - 1},
                  {T.left + 1, T.bottom + 1, V.right - 1, T.bottom + 1}};

  const float X0 = scrollX + offset + 2.5f, Y0 = scrollY + offset + 2.5f;
  // Pixels per scale unit: 231 / 85 is about 2.72 at zoom 1.
  const float s = L * zoom / Lh, t = height * zoom / Lv;
  const int32_t N = Trunc(Lh / 5), M = Trunc(Lv / 5);
  const int32_t base = Trunc(offset);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t x = Trunc(X0 + 5 * s * (i + 1));
    // Ticks stand 5 units apart; odd i, a multiple of 10 units, gets the long one.
    r.ticks.push_back({x, base, x, base - (i % 2 == 0 ? 2 : 5)});
  }
  for (int32_t i = 0; i < M; ++i) {
    const int32_t y = Trunc(Y0 + 5 * t * (i + 1));
    r.ticks.push_back({base, y, base - (i % 2 == 0 ? 2 : 5), y});
  }

  // u counts 5-unit steps between white ticks: 10 means 50 mm, and 4 means 2 inches or 20 mm.
  const int32_t u = unit == kRulerInches ? 4 : mm ? (zoom <= 1 ? 10 : 4) : (zoom <= 1 ? 4 : 2);
  for (int32_t k = 0; k < N / u; ++k) {
    const int32_t x = Trunc(X0 + 5 * u * s * (k + 1) + 1);
    r.whiteTicks.push_back({x, base, x, base - 5});
  }
  for (int32_t k = 0; k < M / u; ++k) {
    const int32_t y = Trunc(Y0 + 5 * u * t * (k + 1) + 1);
    r.whiteTicks.push_back({base, y, base - 5, y});
  }

  if (unit == kRulerInches) {
    for (int32_t k = 0; k < N / 2; ++k) {
      r.labels.push_back({Trunc(X0 + 10 * s * (k + 1) - 2), 3, std::to_wstring(k + 1)});
    }
    for (int32_t k = 0; k < M / 2; ++k) {
      const int32_t y = Trunc(Y0 + 10 * t * (k + 1) - 5);
      const int32_t n = k + 1;
      if (n < 10) {
        r.labels.push_back({6, y, std::to_wstring(n)});
      } else {
        // The fixed "1" holds because M is at most 28 here, so labels end at 14.
        r.labels.push_back({6, y - 5, L"1"});
        r.labels.push_back({6, y + 5, std::to_wstring(n % 10)});
      }
    }
  } else if (mm) {
    for (int32_t k = 0; k < N / u; ++k) {
      const std::wstring v = std::to_wstring((k + 1) * (u / 2) * 10);
      const int32_t x = Trunc(X0 + 5 * u * s * (k + 1) - 2);
      r.labels.push_back({v.size() == 1 ? x : v.size() == 2 ? x - 3 : x - 6, 3, v});
    }
    for (int32_t k = 0; k < M / u; ++k) {
      const std::wstring v = std::to_wstring((k + 1) * (u / 2) * 10);
      if (v.size() >= 4) continue;
      Stacked(r.labels, 6, Trunc(Y0 + 5 * u * t * (k + 1) - 3), v);
    }
  } else {
    // Halving matches the halved u: at zoom 2 a label step is one inch, 2 * (dpi / 2).
    const int32_t d = zoom <= 1 ? dpi : dpi / 2;
    for (int32_t k = 0; k < N / u; ++k) {
      const std::wstring v = std::to_wstring(static_cast<int64_t>(k + 1) * 2 * d);
      if (v.size() >= 6) continue;
      const int32_t x = Trunc(X0 + 5 * u * s * (k + 1) - 2);
      r.labels.push_back({x - 3 * static_cast<int32_t>(v.size() - 1), 3, v});
    }
    int32_t step = u, count = M / u, f = 2;
    // Stacked digits need height, so labels are spread out. At 4800 dpi and zoom 1, step becomes 8
    // (4 inches) and f 4, giving 19200.
    if (feeder || d > 600) {
      step *= 2;
      count /= 2;
      f = 4;
    }
    for (int32_t k = 0; k < count; ++k) {
      const std::wstring v = std::to_wstring(static_cast<int64_t>(k + 1) * d * f);
      if (v.size() >= 6) continue;
      Stacked(r.labels, 6, Trunc(Y0 + 5 * step * t * (k + 1) - 3), v);
    }
  }
  return r;
}
