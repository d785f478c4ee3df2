// Text of every kind under clips that are not one rectangle: the jobs of the
// clipped-text tests, of the job fuzzer's seeds and of the bad-input sweep
// (render/testing/clipped_text.pxl), made by one builder.
//
// Every page draws its text in the first 1536 lines (the short page of the
// job fuzzer), across the band boundaries at 256, 512, 768 and 1024, in
// units of 1/600 inch, which are device pixels here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pattern_jobs.h"
#include "xl_stream.h"

namespace rmtest {

enum class TextClip { kNone, kEllipse, kExteriorEllipse, kExteriorRectangle, kTwoRectangles };
enum class TextKind {
  kResidentBitmap,    // "Line Printer": bitmap glyphs, cached
  kScalable,          // a resident scalable face at 60 units: cached
  kScalableLarge,     // at 900 units: buffers past 16 KB, made for one placement, cut at the bands
  kScalableBold,      // emboldened: made for one placement
  kScalableVertical,  // vertical writing, glyph codes past 255: made for one placement
  kDownloaded,        // a downloaded bitmap font, small characters and characters taller than a band (cached)
  // Downloaded TrueType characters (DownloadTrueTypeFont), which need no
  // resident font data: all three are made for one placement.
  kTrueTypeLarge,     // at 900 units: buffers past 16 KB, cut at the bands
  kTrueTypeBold,      // emboldened
  kTrueTypeVertical,  // vertical writing, character codes past 255
};

inline const char* NameOf(TextClip c) {
  switch (c) {
    case TextClip::kNone: return "no clip";
    case TextClip::kEllipse: return "ellipse";
    case TextClip::kExteriorEllipse: return "exterior ellipse";
    case TextClip::kExteriorRectangle: return "exterior rectangle";
    case TextClip::kTwoRectangles: return "two rectangles";
  }
  return "?";
}
inline const char* NameOf(TextKind k) {
  switch (k) {
    case TextKind::kResidentBitmap: return "resident bitmap";
    case TextKind::kScalable: return "scalable";
    case TextKind::kScalableLarge: return "scalable, large";
    case TextKind::kScalableBold: return "scalable, bold";
    case TextKind::kScalableVertical: return "scalable, vertical";
    case TextKind::kDownloaded: return "downloaded bitmap";
    case TextKind::kTrueTypeLarge: return "downloaded TrueType, large";
    case TextKind::kTrueTypeBold: return "downloaded TrueType, bold";
    case TextKind::kTrueTypeVertical: return "downloaded TrueType, vertical";
  }
  return "?";
}

// The clip for what follows.
inline XlStream& ClipForText(XlStream& s, TextClip c) {
  switch (c) {
    case TextClip::kNone: break;
    case TextClip::kEllipse:  // NewPath, EllipsePath, SetClipIntersect (interior)
      s.op(0x85).sint16_box(200, 150, 3000, 1400).attr(66).op(0x99).ubyte(0).attr(83).op(0x67);
      break;
    case TextClip::kExteriorEllipse:  // even-odd clip mode, SetClipReplace (exterior)
      s.ubyte(1).attr(84).op(0x7F);
      s.op(0x85).sint16_box(600, 300, 2400, 1200).attr(66).op(0x99).ubyte(1).attr(83).op(0x62);
      break;
    case TextClip::kExteriorRectangle:  // a clip-box list
      s.ubyte(1).attr(84).op(0x7F);
      s.op(0x85).sint16_box(800, 400, 2000, 900).attr(66).op(0xA1).ubyte(1).attr(83).op(0x62);
      break;
    case TextClip::kTwoRectangles:  // a clip region of two rectangles
      s.op(0x85).sint16_box(300, 200, 1200, 700).attr(66).op(0xA1).sint16_box(1500, 600, 3200, 1300).attr(66).op(0xA1);
      s.ubyte(0).attr(83).op(0x62);
      break;
  }
  return s;
}

// Text from (x, y), each character `advance` units after the one before.
inline XlStream& TextAt(XlStream& s, int16_t x, int16_t y, const std::string& text, int16_t advance) {
  s.sint16_xy(x, y).attr(76).op(0x6B);
  s.ubyte_array(text).attr(171).sint16_array(std::vector<int16_t>(text.size(), advance)).attr(175);
  return s.op(0xA8);
}
inline XlStream& ScalableFont(XlStream& s, float size, const char* name = "Univers       Md", uint16_t symbolSet = 277) {
  return s.real32(size).attr(166).ubyte_array(std::string(name)).attr(168).uint16(symbolSet).attr(170).op(0x6F);
}

// Vertical writing, then three columns of codes 300 to 315 from the top,
// 160 units a character.
inline XlStream& VerticalColumns(XlStream& s) {
  s.ubyte(1).attr(173).op(0x56);  // SetCharAttributes: vertical writing
  std::vector<uint16_t> codes;
  for (uint16_t c = 300; c < 316; ++c) codes.push_back(c);
  for (int16_t x : {400, 1400, 2600}) {
    s.sint16_xy(x, 150).attr(76).op(0x6B);
    s.uint16_array(codes).attr(171).sint16_array(std::vector<int16_t>(codes.size(), 160)).attr(176).op(0xA8);
  }
  return s;
}

// The glyph data (a simple TrueType glyph of 1024 units an em) of glyph i:
// a box from (60, -120) to (760, 880) with a rectangular hole whose size
// depends on i, so that no two glyphs are alike.
inline std::vector<uint8_t> BoxGlyphData(int i) {
  const int16_t l = static_cast<int16_t>(180 + 10 * i), r = static_cast<int16_t>(640 - 10 * i);
  const int16_t b = 200, t = static_cast<int16_t>(560 + 10 * i);
  // The outer contour clockwise, the hole counter-clockwise.
  const int16_t xs[] = {60, 60, 760, 760, l, r, r, l}, ys[] = {-120, 880, 880, -120, b, b, t, t};
  std::vector<uint8_t> g;
  PutBe16(g, 2);  // contours
  for (int16_t v : {60, -120, 760, 880}) PutBe16(g, static_cast<uint16_t>(v));
  PutBe16(g, 3);  // last point of each contour
  PutBe16(g, 7);
  PutBe16(g, 0);  // no instructions
  g.insert(g.end(), 8, 0x01);  // on the curve, 16-bit coordinate deltas
  for (const int16_t* c : {xs, ys})
    for (int k = 0; k < 8; ++k) PutBe16(g, static_cast<uint16_t>(c[k] - (k ? c[k - 1] : 0)));
  return g;
}

// The GT segment of a TrueType font download: an sfnt directory with head
// and maxp only (the module makes loca, glyf and the metrics of each glyph
// from the characters downloaded).
inline std::vector<uint8_t> BoxFontGlobalTables(uint16_t glyphs) {
  std::vector<uint8_t> head;
  for (uint32_t v : {0x00010000u, 0x00010000u, 0u, 0x5F0F3CF5u}) PutBe32(head, v);
  PutBe16(head, 0);     // flags
  PutBe16(head, 1024);  // units an em
  head.insert(head.end(), 16, 0);  // created, modified
  for (int16_t v : {60, -120, 760, 880}) PutBe16(head, static_cast<uint16_t>(v));
  for (uint16_t v : {0, 8, 2, 1, 0}) PutBe16(head, v);  // style, smallest size, direction, long loca, format
  std::vector<uint8_t> maxp;
  PutBe32(maxp, 0x00010000);
  for (uint16_t v : {glyphs, uint16_t{8}, uint16_t{2}, uint16_t{0}, uint16_t{0}, uint16_t{2}}) PutBe16(maxp, v);
  maxp.resize(32, 0);
  std::vector<uint8_t> gt;
  PutBe32(gt, 0x00010000);
  PutBe16(gt, 2);
  gt.insert(gt.end(), 6, 0);
  const std::vector<uint8_t>* tables[] = {&head, &maxp};
  const uint32_t tags[] = {0x68656164, 0x6D617870};  // "head", "maxp"
  uint32_t at = 12 + 2 * 16;
  for (int i = 0; i < 2; ++i) {
    PutBe32(gt, tags[i]);
    PutBe32(gt, 0);
    PutBe32(gt, at);
    PutBe32(gt, static_cast<uint32_t>(tables[i]->size()));
    at += static_cast<uint32_t>((tables[i]->size() + 3) & ~size_t{3});
  }
  for (const std::vector<uint8_t>* t : tables) {
    gt.insert(gt.end(), t->begin(), t->end());
    gt.resize((gt.size() + 3) & ~size_t{3}, 0);
  }
  return gt;
}

// Downloads TrueType font `name` (symbol set 590) with characters `first`
// to `first` + count - 1, code first + i drawn as BoxGlyphData(i), glyph id
// i + 1, class 0 (no metrics of their own).
inline XlStream& DownloadTrueTypeFont(XlStream& s, const std::string& name, uint16_t first, uint16_t count) {
  std::vector<uint8_t> header = {0, 0, 0x02, 0x4E, 1, 0};  // format, orientation, symbol set 590, TrueType
  PutBe16(header, count);
  const std::vector<uint8_t> gt = BoxFontGlobalTables(static_cast<uint16_t>(count + 1));
  header.push_back('G');
  header.push_back('T');
  PutBe32(header, static_cast<uint32_t>(gt.size()));
  header.insert(header.end(), gt.begin(), gt.end());
  header.insert(header.end(), {0xFF, 0xFF, 0, 0, 0, 0});
  s.ubyte_array(name).attr(168).ubyte(0).attr(169).op(0x4F);
  s.uint16(static_cast<uint16_t>(header.size())).attr(167).op(0x50).data(header).op(0x51);
  s.ubyte_array(name).attr(168).op(0x52);
  for (uint16_t i = 0; i < count; ++i) {
    const std::vector<uint8_t> glyph = BoxGlyphData(i);
    std::vector<uint8_t> c = {1, 0};
    PutBe16(c, static_cast<uint32_t>(4 + glyph.size()));
    PutBe16(c, i + 1u);
    c.insert(c.end(), glyph.begin(), glyph.end());
    s.uint16(static_cast<uint16_t>(first + i)).attr(162).uint16(static_cast<uint16_t>(c.size())).attr(163).op(0x53).data(c);
  }
  return s.op(0x54);
}

// The text of kind k; the names of the fonts it downloads end in `tag`.
inline XlStream& TextOfKind(XlStream& s, TextKind k, const std::string& tag) {
  const std::string line = "Quick brown fox jumps 0123456789 over the lazy dog";
  switch (k) {
    case TextKind::kResidentBitmap:
      s.uint16(66).attr(166).ubyte_array(std::string("Line Printer 10U")).attr(168).uint16(341).attr(170).op(0x6F);
      for (int16_t y : {270, 530, 790, 1040, 1300}) TextAt(s, 100, y, line + " " + line, 60);
      break;
    case TextKind::kScalable:
      ScalableFont(s, 60);
      for (int16_t y : {275, 535, 795, 1045, 1305}) TextAt(s, 100, y, line + " " + line, 36);
      break;
    case TextKind::kScalableLarge:
      ScalableFont(s, 900);
      TextAt(s, 100, 1000, "Wg8&", 620);
      break;
    case TextKind::kScalableBold:
      ScalableFont(s, 200, "CG Times      Bd");
      s.real32(0.1f).attr(177).op(0x7D);  // SetCharBoldValue
      for (int16_t y : {320, 600, 1100}) TextAt(s, 100, y, "Bold text Wg 0123", 140);
      break;
    case TextKind::kScalableVertical:
      // Symbol set 590 takes codes as the face's glyph codes: those past 255
      // lie outside the vertical range and are made for their placement.
      ScalableFont(s, 150, "Univers       Md", 590);
      VerticalColumns(s);
      break;
    case TextKind::kDownloaded:
      DownloadBitmapFont(s, ("small" + tag).c_str(), 0x41, 0x5B);
      s.real32(12).attr(166).ubyte_array("small" + tag).attr(168).uint16(0).attr(170).op(0x6F);
      for (int16_t y : {270, 525, 780, 1035}) TextAt(s, 100, y, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ"), 34);
      // 300 to 303 dots wide, 600 to 606 rows: over three bands.
      DownloadBitmapFont(s, ("tall" + tag).c_str(), 0x41, 0x45, 300);
      s.real32(12).attr(166).ubyte_array("tall" + tag).attr(168).uint16(0).attr(170).op(0x6F);
      TextAt(s, 100, 1200, "ABCDABCD", 320);
      break;
    case TextKind::kTrueTypeLarge:
      DownloadTrueTypeFont(s, "ttlarge" + tag, 'A', 16);
      ScalableFont(s, 900, ("ttlarge" + tag).c_str(), 590);
      TextAt(s, 100, 1000, "ABCD", 620);
      break;
    case TextKind::kTrueTypeBold:
      DownloadTrueTypeFont(s, "ttbold" + tag, 'A', 16);
      ScalableFont(s, 200, ("ttbold" + tag).c_str(), 590);
      s.real32(0.1f).attr(177).op(0x7D);  // SetCharBoldValue
      for (int16_t y : {320, 600, 1100}) TextAt(s, 100, y, "ABCDEFGHIJKLMNOP", 140);
      break;
    case TextKind::kTrueTypeVertical:
      // Without a vertical-exclude segment the range is 0..255: codes past
      // it are made for their placement.
      DownloadTrueTypeFont(s, "ttvert" + tag, 300, 16);
      ScalableFont(s, 150, ("ttvert" + tag).c_str(), 590);
      VerticalColumns(s);
      break;
  }
  return s;
}

// One page of text of kind `k` under clip `c` (with `fill`, a black
// rectangle over the page's first 1536 lines instead: what the clip lets
// through), then, after the text, a font downloaded late on the page; the
// names of the fonts downloaded end in `tag`. afterBeginPage and lateHeader
// of `offsets`: the stream offsets after BeginPage and at that font's
// EndFontHeader.
struct ClippedTextJob {
  XlStream stream;
  size_t afterBeginPage = 0;
  size_t lateHeader = 0;
};

inline XlStream& ClippedTextPage(XlStream& s, TextClip c, TextKind k, bool fill, const std::string& tag,
                                 ClippedTextJob* offsets = nullptr) {
  s.beginPage();
  if (offsets) offsets->afterBeginPage = s.size();
  GraySpace(s);
  GrayBrush(s, 0);
  NullPen(s);
  ClipForText(s, c);
  if (fill) Rectangle(s, 0, 0, 5200, 1536);
  else TextOfKind(s, k, tag);
  // A font downloaded after the text: its header block is the allocation
  // whose failure parks the page's cached glyphs and renders the page so far.
  const std::vector<uint8_t> header = BareBitmapFontHeader();
  s.ubyte_array("late" + tag).attr(168).ubyte(0).attr(169).op(0x4F);
  s.uint16(static_cast<uint16_t>(header.size())).attr(167).op(0x50).data(header);
  if (offsets) offsets->lateHeader = s.size();
  s.op(0x51);
  return s.endPage();
}

// The same page as a job of its own.
inline ClippedTextJob MakeClippedTextJob(TextClip c, TextKind k, bool fill = false) {
  ClippedTextJob job;
  job.stream.beginSession().openDataSource();
  ClippedTextPage(job.stream, c, k, fill, "", &job);
  job.stream.closeDataSource().endSession();
  return job;
}

}  // namespace rmtest
