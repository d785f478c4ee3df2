// Stream pieces for raster patterns and scan lines, shared by the tests and
// by the hand-written comparison pages (render/testing/pages/*.job.pxl).
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "xl_stream.h"

namespace rmtest {

// A pattern as rows of characters: '#' black, anything else white.
struct PatternPicture {
  std::vector<std::string> rows;
  uint16_t width() const { return static_cast<uint16_t>(rows.empty() ? 0 : rows[0].size()); }
  uint16_t height() const { return static_cast<uint16_t>(rows.size()); }
  bool black(size_t x, size_t y) const { return rows[y][x] == '#'; }
};

// A checker-like picture of w x h with a marked corner, so that phase and
// orientation errors show: (x, y) is black when (x / 2 + y) % 3 == 0 or x == 0.
inline PatternPicture MarkedPicture(int w, int h) {
  PatternPicture p;
  for (int y = 0; y < h; ++y) {
    std::string r;
    for (int x = 0; x < w; ++x) r += ((x / 2 + y) % 3 == 0 || x == 0) && !(x == w - 1 && y == h - 1) ? '#' : '.';
    p.rows.push_back(r);
  }
  return p;
}

// Direct 1-bit rows (bit 1 white), padded to 4 bytes.
inline std::vector<uint8_t> OneBitRows(const PatternPicture& p) {
  const size_t rowBytes = ((p.width() + 7) / 8 + 3) / 4 * 4;
  std::vector<uint8_t> out(rowBytes * p.height(), 0);
  for (size_t y = 0; y < p.height(); ++y)
    for (size_t x = 0; x < p.width(); ++x)
      if (!p.black(x, y)) out[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return out;
}

inline XlStream& GraySpace(XlStream& s) { return s.ubyte(1).attr(3).op(0x6A); }
inline XlStream& NullPen(XlStream& s) { return s.ubyte(0).attr(5).op(0x79); }
inline XlStream& GrayBrush(XlStream& s, uint8_t gray) { return s.ubyte(gray).attr(9).op(0x63); }
inline XlStream& Rop(XlStream& s, uint8_t rop) { return s.ubyte(rop).attr(44).op(0x7B); }

// BeginRastPattern, one uncompressed ReadRastPattern of every row, EndRastPattern.
inline XlStream& DefinePattern(XlStream& s, int16_t id, const PatternPicture& p, uint8_t persistence, uint16_t destW = 0,
                               uint16_t destH = 0) {
  s.ubyte(0).attr(100).ubyte(0).attr(98).uint16(p.width()).attr(108).uint16(p.height()).attr(107);
  s.uint16_xy(destW ? destW : p.width(), destH ? destH : p.height()).attr(103);
  s.sint16(id).attr(105).ubyte(persistence).attr(104).op(0xB3);
  s.uint16(0).attr(109).uint16(p.height()).attr(99).ubyte(0).attr(101).op(0xB4).data(OneBitRows(p));
  return s.op(0xB5);
}

inline XlStream& PatternBrush(XlStream& s, int16_t id, bool origin = false, int16_t ox = 0, int16_t oy = 0) {
  s.sint16(id).attr(8);
  if (origin) s.sint16_xy(ox, oy).attr(12);
  return s.op(0x63);
}

inline XlStream& Rectangle(XlStream& s, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  return s.sint16_box(x0, y0, x1, y1).attr(66).op(0xA0);
}

// One scan line: start point and x-pairs (offset, length) of 16-bit values.
struct ScanLine {
  int16_t x, y;
  std::vector<std::pair<int16_t, int16_t>> pairs;
  bool bytePairs = false;  // pairs of unsigned bytes
};

// The ScanLineRel data (format byte 3, little-endian values).
inline std::vector<uint8_t> ScanLineData(const std::vector<ScanLine>& lines) {
  std::vector<uint8_t> d{3};
  auto u16 = [&d](int v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (const ScanLine& l : lines) {
    u16(l.x);
    u16(l.y);
    u16(static_cast<int>(l.pairs.size()));
    d.push_back(l.bytePairs ? 0 : 2);
    for (const auto& p : l.pairs) {
      if (l.bytePairs) {
        d.push_back(static_cast<uint8_t>(p.first));
        d.push_back(static_cast<uint8_t>(p.second));
      } else {
        u16(p.first);
        u16(p.second);
      }
    }
  }
  return d;
}

inline XlStream& ScanLines(XlStream& s, const std::vector<ScanLine>& lines) {
  s.op(0xB6);  // BeginScan
  s.uint16(static_cast<uint16_t>(lines.size())).attr(115).op(0xB9).data(ScanLineData(lines));
  return s.op(0xB8);  // EndScan
}

// One page: scan lines painted with black or with a raster pattern (id 3,
// 14 x 10 dots of MarkedPicture(7, 5), kept for the page), with or without
// the clip rectangle 100..300 x 0..100, then a black rectangle 120..180 x
// 60..90 inside that clip; the page origin at (1000, 1000).
inline XlStream& ScanLinesUnderClipPage(XlStream& s, bool pattern, const std::vector<ScanLine>& lines, bool clipped) {
  s.beginPage();
  GraySpace(s);
  NullPen(s);
  s.sint16_xy(1000, 1000).attr(42).op(0x75);  // SetPageOrigin
  if (pattern) {
    DefinePattern(s, 3, MarkedPicture(7, 5), 1, 14, 10);
    PatternBrush(s, 3);
  } else {
    GrayBrush(s, 0);
  }
  if (clipped) s.ubyte(0).attr(83).sint16_box(100, 0, 300, 100).attr(66).op(0x68);  // SetClipRectangle
  ScanLines(s, lines);
  GrayBrush(s, 0);
  Rectangle(s, 120, 60, 180, 90);
  return s.endPage();
}
// The same page as a job of its own.
inline XlStream ScanLinesUnderClipJob(bool pattern, const std::vector<ScanLine>& lines, bool clipped) {
  XlStream s;
  s.beginSession().openDataSource();
  ScanLinesUnderClipPage(s, pattern, lines, clipped);
  s.closeDataSource().endSession();
  return s;
}

// Scan lines for ScanLinesUnderClipJob: inside its clip, outside it, and
// off the page, in user units.
struct PlacedScanLine {
  const char* what;
  ScanLine line;
  bool inClip;  // shows under the clip as without it
  bool onPage;  // shows without the clip
};
inline std::vector<PlacedScanLine> ScanLinesInAndOutOfTheClip() {
  return {
      {"inside the clip", {150, 20, {{0, 60}}}, true, true},
      {"outside the clip, right of it", {600, 20, {{0, 60}}}, false, true},
      {"outside the clip, below it", {150, 400, {{0, 60}}}, false, true},
      {"off the page, right", {8000, 20, {{0, 60}}}, false, false},
      {"off the page, above", {150, -1500, {{0, 60}}}, false, false},
      {"left of the page", {-1300, 20, {{0, 60}}}, false, false},
      {"far past the device range", {30000, 20, {{0, 2000}, {2000, 2000}}}, false, false},
      // Runs 65536 dots and more to the right: their Fixed16 corners must
      // not wrap round onto the page.
      {"65536 dots right", {0, 20, {{32767, 1}, {32767, 1}, {300, 60}}}, false, false},
      // A negative length runs back from the start, a pair of no length
      // marks its start's pixel.
      {"inside the clip, back from its start and of no length", {250, 20, {{0, -60}, {20, 0}}}, true, true},
      {"off the page left, back from its start", {-1250, 20, {{0, -60}, {10, 0}}}, false, false},
  };
}

// A page whose translation the page operators put far beyond the device:
// SetPageScale by Measure 0 and UnitsPerMeasure (1e-30, 1e-30) makes a user
// unit 6e32 dots (the session's 600 units an inch), with `nearFloatLimit` two
// PageScale steps make it some 2e38, SetPageOrigin (ox, oy) then moves the
// origin that many dots per unit (about 5e35 dots for 1000, past what a
// float holds near the limit), and PageScale brings the scale back to about
// one dot a unit. Pattern 3 (14 x 5 dots of MarkedPicture(7, 5)) is then
// selected as the brush, with the pattern origin (2, -1) when `patternOrigin`
// is set, and fills a rectangle under that transformation (off the device)
// and, after SetPageDefaultCTM, the rectangle 100..900 x 100..1400 on the
// page, the pattern placed as it was selected.
inline XlStream& PatternFromAFarTranslationPage(XlStream& s, int16_t ox, int16_t oy, bool nearFloatLimit,
                                                bool patternOrigin) {
  s.beginPage();
  GraySpace(s);
  NullPen(s);
  DefinePattern(s, 3, MarkedPicture(7, 5), 1, 14, 5);
  s.ubyte(0).attr(134).real32_xy(1e-30f, 1e-30f).attr(137).op(0x77);  // SetPageScale by units
  float scale = 6e32f;
  if (nearFloatLimit) {
    s.real32_xy(32767, 32767).attr(43).op(0x77);
    s.real32_xy(10, 10).attr(43).op(0x77);
    scale *= 327670.0f;
  }
  s.sint16_xy(ox, oy).attr(42).op(0x75);                      // SetPageOrigin
  s.real32_xy(1 / scale, 1 / scale).attr(43).op(0x77);        // and the scale back by PageScale
  PatternBrush(s, 3, patternOrigin, 2, -1);
  Rectangle(s, 100, 100, 400, 300);
  s.op(0x74);  // SetPageDefaultCTM
  Rectangle(s, 100, 100, 900, 1400);
  return s.endPage();
}

// PostScript in device pixels (y down) that fills x0..x1 x y0..y1 with the
// picture repeated every destW x destH from (ox, oy), pixel for pixel.
inline void PatternFillPostScript(std::ostream& ps, const PatternPicture& p, int destW, int destH, int ox, int oy,
                                  int x0, int y0, int x1, int y1) {
  ps << "/bits <";
  const size_t rowBytes = (p.width() + 7) / 8;
  for (size_t y = 0; y < p.height(); ++y)
    for (size_t b = 0; b < rowBytes; ++b) {
      unsigned v = 0;
      for (size_t k = 0; k < 8; ++k)
        if (b * 8 + k < p.width() && p.black(b * 8 + k, y)) v |= 0x80u >> k;
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", v);
      ps << hex;
    }
  auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const int firstX = ox + floorDiv(x0 - ox, destW) * destW, firstY = oy + floorDiv(y0 - oy, destH) * destH;
  ps << "> def\ngsave " << x0 << " " << y0 << " " << x1 - x0 << " " << y1 - y0 << " rectclip\n"
     << firstY << " " << destH << " " << y1 << " { /ty exch def " << firstX << " " << destW << " " << x1
     << " { gsave ty translate " << destW << " " << destH << " scale " << p.width() << " " << p.height()
     << " true [" << p.width() << " 0 0 " << p.height() << " 0 0] bits imagemask grestore } for } for grestore\n";
}

// The runs of scan lines in device pixels, inset by half a pixel:
// Ghostscript fills every pixel a shape touches.
inline void ScanLinePostScript(std::ostream& ps, const std::vector<ScanLine>& lines) {
  for (const ScanLine& l : lines) {
    int at = l.x;
    for (const auto& pr : l.pairs) {
      at += pr.first;
      ps << at << ".5 " << l.y << ".25 " << pr.second - 1 << " 0.5 rectfill\n";
    }
  }
}

}  // namespace rmtest
