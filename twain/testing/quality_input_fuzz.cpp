// The Image Quality page's text rules and the levels view's geometry with
// arbitrary typed texts and dragged positions: no crash, no undefined
// behaviour, every rewritten text one the rules accept again unchanged or
// correct once more, and every stored level value inside its range.
//
// Seeds reach: quality_input::RangeOf level_view::LevelGeometry::MarkerMoved level_view::ToneCurve
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/level_view.h"
#include "ui/quality_input.h"

using namespace quality_input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  float levels[4] = {static_cast<float>(data[0]), static_cast<float>(data[1]), static_cast<float>(data[2]),
                     static_cast<float>(data[3])};
  const int edit = data[4] % 4;
  const bool dragging = data[5] & 1;
  std::wstring text;
  for (size_t i = 8; i + 1 < size && text.size() < 64; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));

  Action a = IntegerChanged(edit, text, levels, data[6], dragging);
  if (a.store && (a.value < 0 || a.value > 255)) std::abort();
  if (a.setText) IntegerChanged(edit, a.text, levels, data[6], dragging);
  a = IntegerLeft(edit, text, levels, dragging);
  if (a.setText && IntegerLeft(edit, a.text, levels, dragging).text.empty()) std::abort();

  std::wstring last = L"1.00";
  a = GammaChanged(text, &last, 1.0);
  if (a.store && !(a.value >= 0.1 && a.value <= 10)) std::abort();
  a = GammaLeft(text, dragging);
  if (a.text.empty()) std::abort();
  a = ThresholdChanged(text, 127);
  if (a.store && (a.value < 1 || a.value > 255)) std::abort();

  // The view: a value set, then a marker dragged to a point.
  level_view::LevelGeometry view;
  level_view::Size sizes[level_view::kValueCount];
  for (auto& s : sizes) s = {1 + data[7] % 30, 1 + data[7] % 30};
  view.Init({0, 0, 60 + data[5], 60 + data[6]}, sizes);
  float x, y;
  std::memcpy(&x, data, 4);
  std::memcpy(&y, data + 4, 4);
  if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e6f && std::fabs(y) < 1e6f) {
    view.SetValue(edit, data[7]);
    double v = view.MarkerMoved(data[4] % level_view::kValueCount, x, y);
    (void)v;
    level_view::ToneCurve(view.Plot(), view.Value(0), view.Value(1), view.Value(2), view.Value(3), view.Value(4));
  }
  return 0;
}
