// The layout the raster-operation comparison pages share: boxes of 240 x 160
// dots, four a row, over a background of vertical stripes, each drawn under
// one operation with a pattern brush. The expected pixels follow from the
// operation's truth table with 1 meaning white; the PostScript draws them dot
// for dot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pattern_jobs.h"

namespace rmtest {

struct RopBox {
  uint8_t rop;
  int x0, y0;
};

constexpr int kRopBoxW = 240, kRopBoxH = 160, kRopLeft = 600, kRopTop = 600, kRopColumns = 4;
constexpr int kRopStripeW = 12;
// The area the stripes cover.
constexpr int kRopStripesRight = kRopLeft + kRopColumns * (kRopBoxW + 60);
constexpr int kRopStripesBottom = kRopTop + 4 * (kRopBoxH + 60);
constexpr int kRopPatternSize = 24;  // device pixels of one repetition

template <size_t N>
std::vector<RopBox> RopBoxes(const uint8_t (&rops)[N]) {
  std::vector<RopBox> boxes;
  for (size_t i = 0; i < N; ++i)
    boxes.push_back({rops[i], kRopLeft + static_cast<int>(i % kRopColumns) * (kRopBoxW + 60),
                     kRopTop + static_cast<int>(i / kRopColumns) * (kRopBoxH + 60)});
  return boxes;
}

inline const PatternPicture& RopPicture() {
  static const PatternPicture p = MarkedPicture(8, 8);
  return p;
}

inline bool RopStripeBlack(int x) { return (x / kRopStripeW) % 2 == 0; }

// The page's dot at (x, y) under `rop`, with the source black or white there.
inline bool RopBlack(uint8_t rop, bool sourceBlack, int x, int y) {
  const bool patternBlack = RopPicture().black((x % kRopPatternSize) * RopPicture().width() / kRopPatternSize,
                                               (y % kRopPatternSize) * RopPicture().height() / kRopPatternSize);
  const int t = patternBlack ? 0 : 1, s = sourceBlack ? 0 : 1, d = RopStripeBlack(x) ? 0 : 1;
  return ((rop >> (4 * t + 2 * s + d)) & 1) == 0;
}

// The stripes in black and pattern 1 defined from the picture.
inline void RopBackground(XlStream& s) {
  GraySpace(s);
  NullPen(s);
  GrayBrush(s, 0);
  for (int x = kRopLeft; x < kRopStripesRight; x += 2 * kRopStripeW)
    Rectangle(s, static_cast<int16_t>(x), kRopTop, static_cast<int16_t>(x + kRopStripeW), kRopStripesBottom);
  DefinePattern(s, 1, RopPicture(), 1, kRopPatternSize, kRopPatternSize);
}

// The PostScript page: the stripes, then each box's dots as `black` gives them.
inline std::string RopPostScript(const std::string& title, const std::vector<RopBox>& boxes,
                                 const std::function<bool(const RopBox&, int, int)>& black) {
  std::ostringstream ps;
  ps << "%!PS\n% " << title << ", drawn pixel for pixel.\n"
     << "72 600 div dup scale 0 6600 translate 1 -1 scale\n0 setgray\n";
  // Rectangles inset by a quarter pixel: Ghostscript fills every pixel a shape touches.
  for (int x = kRopLeft; x < kRopStripesRight; x += 2 * kRopStripeW)
    ps << x << ".25 " << kRopTop << ".25 " << kRopStripeW - 1 << ".5 " << kRopStripesBottom - kRopTop - 1
       << ".5 rectfill\n";
  for (const RopBox& b : boxes) {
    ps << "% rop " << static_cast<int>(b.rop) << "\n1 setgray " << b.x0 << ".25 " << b.y0 << ".25 " << kRopBoxW - 1
       << ".5 " << kRopBoxH - 1 << ".5 rectfill 0 setgray\n/bits <";
    for (int y = b.y0; y < b.y0 + kRopBoxH; ++y)
      for (int x = b.x0; x < b.x0 + kRopBoxW; x += 8) {
        unsigned v = 0;
        for (int k = 0; k < 8; ++k)
          if (black(b, x + k, y)) v |= 0x80u >> k;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", v);
        ps << hex;
      }
    ps << "> def\ngsave " << b.x0 << " " << b.y0 << " translate " << kRopBoxW << " " << kRopBoxH << " scale "
       << kRopBoxW << " " << kRopBoxH << " true [" << kRopBoxW << " 0 0 " << kRopBoxH << " 0 0] bits imagemask grestore\n";
  }
  ps << "showpage\n";
  return ps.str();
}

}  // namespace rmtest
