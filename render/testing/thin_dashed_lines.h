// Thin dashed lines and the count of the pieces a page shows, shared by the
// stroker's tests under a black pen and under a raster-pattern pen.
#pragma once
#include <cmath>
#include <utility>
#include <vector>

namespace rmtest {

// The 8-connected black pieces of the page's pixels in columns x0..x1 - 1
// and lines y0..y1 - 1: runs of each line, each joined to the runs of the
// line above that touch it or meet it at a corner.
template <class Page>
inline int ConnectedPieces(const Page& page, int x0, int y0, int x1, int y1) {
  struct Run {
    int a, b, root;
  };
  std::vector<int> parent;
  auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::vector<Run> above, here;
  for (int y = y0; y < y1; ++y) {
    here.clear();
    for (int x = x0; x < x1; ++x) {
      if (!page.Black(x, y)) continue;
      int b = x;
      while (b + 1 < x1 && page.Black(b + 1, y)) ++b;
      parent.push_back(static_cast<int>(parent.size()));
      here.push_back({x, b, static_cast<int>(parent.size()) - 1});
      x = b;
    }
    for (const Run& r : here)
      for (const Run& u : above)
        if (u.a <= r.b + 1 && u.b >= r.a - 1) parent[find(u.root)] = find(r.root);
    above.swap(here);
  }
  int pieces = 0;
  for (size_t i = 0; i < parent.size(); ++i) pieces += find(static_cast<int>(i)) == static_cast<int>(i);
  return pieces;
}

// The lines: 60 dashed lines (30 on, 20 off), 1490 dots long, a layout of
// steep lines (from half a degree off vertical to 45 degrees) or shallow
// ones (from 45 degrees to half a degree off horizontal), leaning right or
// left; each line holds 30 dashes, the last 10 dots of gap.
constexpr double kThinPi = 3.14159265358979323846;
constexpr int kThinLines = 60, kThinLength = 1490, kThinDashesPerLine = 30;
struct ThinLayout {
  const char* what;
  bool shallow;
  int leans;  // +1 right, -1 left
};
constexpr ThinLayout kThinLayouts[] = {{"steep, leaning right", false, 1},
                                       {"steep, leaning left", false, -1},
                                       {"shallow, leaning right", true, 1},
                                       {"shallow, leaning left", true, -1}};
// Line i of a layout from `from` to `to`, in tenths of a dot.
inline void ThinLine(const ThinLayout& layout, int i, std::pair<int, int>* from, std::pair<int, int>* to) {
  // Degrees off vertical (steep) or off horizontal (shallow).
  const double off = 0.5 + 44.5 * i / (kThinLines - 1);
  const double angle = (layout.shallow ? 90 - off : off) * kThinPi / 180;
  const double left = layout.leans > 0 ? 200 : 3000;
  const double x = layout.shallow ? left : left + layout.leans * 25 * i, y = layout.shallow ? 200 + 25 * i : 200;
  *from = {static_cast<int>(x * 10), static_cast<int>(y * 10)};
  *to = {static_cast<int>(std::lround((x + layout.leans * kThinLength * std::sin(angle)) * 10)),
         static_cast<int>(std::lround((y + kThinLength * std::cos(angle)) * 10))};
}

}  // namespace rmtest
