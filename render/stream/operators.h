// The operator handlers, the tag classes and the operator sequence check.
//
// Every handler takes no arguments, reads the job's attribute list and returns 1 on
// success or 0 after setting the error state. The OperatorTable has one slot
// per operator tag 0x00-0xBF.
#pragma once
#include <cstdint>

namespace rm {

using OperatorHandler = int (*)();

extern const int8_t TagClassTable[256];
extern const OperatorHandler OperatorTable[192];

// The sequence check: while CurrentJob().expectedOperators[0] is non-zero
// only those two tags (or a session/page bracket) may come next.

int CheckOperatorSequence(uint8_t tag);
int UnassignedOperator();

// Handlers, by operator tag.
int BeginSession();  // 0x41
int EndSession();  // 0x42
int BeginPage();  // 0x43
int EndPage();  // 0x44
int Comment();  // 0x47
int OpenDataSource();  // 0x48
int CloseDataSource();  // 0x49
int BeginFontHeader();  // 0x4F
int ReadFontHeader();  // 0x50
int EndFontHeader();  // 0x51
int BeginChar();  // 0x52
int ReadChar();  // 0x53
int EndChar();  // 0x54
int RemoveFont();  // 0x55
int SetCharAttributes();  // 0x56
int BeginStream();  // 0x5B
int ReadStream();  // 0x5C
int EndStream();  // 0x5D
int ExecStream();  // 0x5E
int RemoveStream();  // 0x5F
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
int SetFont();  // 0x6F
int SetLineDash();  // 0x70
int SetLineCap();  // 0x71
int SetLineJoin();  // 0x72
int SetMiterLimit();  // 0x73
int SetPageDefaultCTM();  // 0x74
int SetPageOrigin();  // 0x75
int SetPageRotation();  // 0x76
int SetPageScale();  // 0x77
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
int Text();  // 0xA8
int TextPath();  // 0xA9
int BeginImage();  // 0xB0
int ReadImage();  // 0xB1
int EndImage();  // 0xB2
int BeginRastPattern();  // 0xB3
int ReadRastPattern();  // 0xB4
int EndRastPattern();  // 0xB5
int BeginScan();  // 0xB6
int EndScan();  // 0xB8
int ScanLineRel();  // 0xB9

}  // namespace rm
