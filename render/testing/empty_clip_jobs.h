// Every kind of drawing under a clip path without points: the jobs of the
// empty-clip table test, of the job fuzzer's seeds and of the bad-input
// sweep (render/testing/empty_clip.pxl), made by one builder.
//
// Every page draws in its first 1536 lines (the short page of the job
// fuzzer), in units of 1/600 inch, which are device pixels here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "clipped_text_jobs.h"
#include "pattern_jobs.h"
#include "xl_stream.h"

namespace rmtest {

// How the clip path is left without points.
enum class EmptyClip {
  kNone,                    // the page's own clip: what the drawing prints
  kIntersectWithNoPath,     // SetClipIntersect (interior) with no current path
  kReplaceWithNoPath,       // SetClipReplace (interior) with no current path
  kDisjointIntersections,   // two interior intersections with rectangles that do not meet
};
enum class EmptyClipDrawing {
  kStroke,
  kImage,
  kPatternFill,
  kEllipse,
  kPie,
  kRectangle,
  kResidentText,    // "Line Printer": needs the resident font data
  kDownloadedBitmapText,
  kDownloadedScalableText,  // downloaded TrueType characters
  kScanLines,
};

inline const char* NameOf(EmptyClip c) {
  switch (c) {
    case EmptyClip::kNone: return "page clip";
    case EmptyClip::kIntersectWithNoPath: return "SetClipIntersect without a path";
    case EmptyClip::kReplaceWithNoPath: return "SetClipReplace without a path";
    case EmptyClip::kDisjointIntersections: return "disjoint intersections";
  }
  return "?";
}
inline const char* NameOf(EmptyClipDrawing d) {
  switch (d) {
    case EmptyClipDrawing::kStroke: return "stroke";
    case EmptyClipDrawing::kImage: return "image";
    case EmptyClipDrawing::kPatternFill: return "pattern fill";
    case EmptyClipDrawing::kEllipse: return "ellipse";
    case EmptyClipDrawing::kPie: return "pie";
    case EmptyClipDrawing::kRectangle: return "rectangle";
    case EmptyClipDrawing::kResidentText: return "resident text";
    case EmptyClipDrawing::kDownloadedBitmapText: return "downloaded bitmap text";
    case EmptyClipDrawing::kDownloadedScalableText: return "downloaded scalable text";
    case EmptyClipDrawing::kScanLines: return "scan lines";
  }
  return "?";
}

inline XlStream& MakeEmptyClip(XlStream& s, EmptyClip c) {
  switch (c) {
    case EmptyClip::kNone: break;
    case EmptyClip::kIntersectWithNoPath: s.op(0x85).ubyte(0).attr(83).op(0x67); break;
    case EmptyClip::kReplaceWithNoPath: s.op(0x85).ubyte(0).attr(83).op(0x62); break;
    case EmptyClip::kDisjointIntersections:
      // The second intersection leaves no area: an empty clip path.
      s.op(0x85).sint16_box(100, 100, 1000, 700).attr(66).op(0xA1).ubyte(0).attr(83).op(0x67);
      s.op(0x85).sint16_box(1500, 800, 2500, 1400).attr(66).op(0xA1).ubyte(0).attr(83).op(0x67);
      break;
  }
  return s;
}

// The drawing; the names of the fonts it downloads end in `tag`.
inline XlStream& DrawUnderEmptyClip(XlStream& s, EmptyClipDrawing d, const std::string& tag) {
  switch (d) {
    case EmptyClipDrawing::kStroke:  // a black pen 12 units wide, no brush
      s.ubyte(0).attr(4).op(0x63).ubyte(0).attr(9).op(0x79).ubyte(12).attr(75).op(0x7A);
      s.op(0x85).sint16_xy(300, 300).attr(76).op(0x6B).sint16_xy(2400, 1200).attr(69).op(0x9B);
      s.sint16_xy(300, 1200).attr(69).op(0x9B).op(0x86);
      break;
    case EmptyClipDrawing::kImage: {  // 64 x 64 black dots drawn 512 x 512
      s.sint16_xy(600, 300).attr(76).op(0x6B);
      s.ubyte(0).attr(98).ubyte(0).attr(100).uint16(64).attr(108).uint16(64).attr(107);
      s.uint16_xy(512, 512).attr(103).op(0xB0);
      s.uint16(0).attr(109).uint16(64).attr(99).ubyte(0).attr(101).op(0xB1).data(std::vector<uint8_t>(64 * 8, 0));
      s.op(0xB2);
      break;
    }
    case EmptyClipDrawing::kPatternFill:
      DefinePattern(s, 3, MarkedPicture(7, 5), 1, 14, 10);
      PatternBrush(s, 3);
      Rectangle(s, 200, 200, 2400, 1300);
      break;
    case EmptyClipDrawing::kEllipse: s.sint16_box(200, 150, 3000, 1400).attr(66).op(0x98); break;
    case EmptyClipDrawing::kPie:
      s.sint16_box(200, 150, 3000, 1400).attr(66).sint16_xy(3000, 700).attr(79).sint16_xy(1600, 150).attr(69).op(0x9E);
      break;
    case EmptyClipDrawing::kRectangle: Rectangle(s, 200, 200, 2400, 1300); break;
    case EmptyClipDrawing::kResidentText: TextOfKind(s, TextKind::kResidentBitmap, tag); break;
    case EmptyClipDrawing::kDownloadedBitmapText: TextOfKind(s, TextKind::kDownloaded, tag); break;
    case EmptyClipDrawing::kDownloadedScalableText: TextOfKind(s, TextKind::kTrueTypeLarge, tag); break;
    case EmptyClipDrawing::kScanLines: {
      std::vector<ScanLine> lines;
      for (int16_t y = 300; y < 360; ++y) lines.push_back({300, y, {{0, 400}, {600, 200}, {-300, 100}}});
      lines.push_back({300, 400, {{0, 50}, {100, 80}}, true});
      ScanLines(s, lines);
      break;
    }
  }
  return s;
}

// One page: black brush, no pen, the clip, the drawing.
inline XlStream& EmptyClipPage(XlStream& s, EmptyClip c, EmptyClipDrawing d, const std::string& tag) {
  s.beginPage();
  GraySpace(s);
  GrayBrush(s, 0);
  NullPen(s);
  MakeEmptyClip(s, c);
  DrawUnderEmptyClip(s, d, tag);
  return s.endPage();
}

// The same page as a job of its own.
inline XlStream EmptyClipJob(EmptyClip c, EmptyClipDrawing d) {
  XlStream s;
  s.beginSession().openDataSource();
  EmptyClipPage(s, c, d, "");
  s.closeDataSource().endSession();
  return s;
}

}  // namespace rmtest
