// The graphics layer's operator handlers, which the job's operator table
// (job/operators.h) calls: the graphics state and its stack, colour and
// halftone, line style, paths, shapes, painting and clipping.
//
// Every handler takes no arguments, reads the job's attribute list and
// returns 1 on success or 0 after setting the error state.
#pragma once

namespace rm {

// By operator tag.
int Comment();  // 0x47
int SetCharAttributes();  // 0x56
int PopGS();  // 0x60
int PushGS();  // 0x61
int SetClipReplace();  // 0x62
int SetBrushSource();  // 0x63
int SetCharAngle();  // 0x64
int SetCharScale();  // 0x65
int SetCharShear();  // 0x66
int SetClipIntersect();  // 0x67
int SetClipRectangle();  // 0x68
int SetClipToPage();  // 0x69
int SetColorSpace();  // 0x6A
int SetCursor();  // 0x6B
int SetCursorRel();  // 0x6C
int SetHalftoneMethod();  // 0x6D
int SetFillMode();  // 0x6E
int SetLineDash();  // 0x70
int SetLineCap();  // 0x71
int SetLineJoin();  // 0x72
int SetMiterLimit();  // 0x73
int SetPaintTxMode();  // 0x78
int SetPenSource();  // 0x79
int SetPenWidth();  // 0x7A
int SetROP();  // 0x7B
int SetSourceTxMode();  // 0x7C
int SetCharBoldValue();  // 0x7D
int SetClipMode();  // 0x7F
int SetPathToClip();  // 0x80
int SetCharSubMode();  // 0x81
int CloseSubPath();  // 0x84
int NewPath();  // 0x85
int PaintPath();  // 0x86
int ArcPath();  // 0x91
int BezierPath();  // 0x93
int BezierRelPath();  // 0x95
int Chord();  // 0x96
int ChordPath();  // 0x97
int Ellipse();  // 0x98
int EllipsePath();  // 0x99
int LinePath();  // 0x9B
int LineRelPath();  // 0x9D
int Pie();  // 0x9E
int PiePath();  // 0x9F
int Rectangle();  // 0xA0
int RectanglePath();  // 0xA1
int RoundRectangle();  // 0xA2
int RoundRectanglePath();  // 0xA3

}  // namespace rm
