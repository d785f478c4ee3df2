#include "job/operators.h"

#include "base/job_context.h"
#include "base/page_state.h"

namespace rm {

// clang-format off
const int8_t TagClassTable[256] = {
   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0x00
   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0x10
   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0x20
   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0x30
   0,  3,  3,  3,  3,  0,  2,  2,  2,  2,  0,  0,  0,  0,  0,  1,  // 0x40
   1,  1,  1,  1,  1,  2,  1,  0,  0,  0,  0,  2,  2,  2,  1,  1,  // 0x50
   1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // 0x60
   1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  0,  1,  // 0x70
   1,  1,  0,  0,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0x80
   0,  1,  0,  1,  0,  1,  1,  1,  1,  1,  0,  1,  0,  1,  1,  1,  // 0x90
   1,  1,  1,  1,  0,  0,  0,  0,  1,  1,  1,  0,  0,  0,  0,  0,  // 0xA0
   1,  1,  1,  1,  1,  1,  1,  0,  1,  1,  0,  0,  0,  0,  0,  0,  // 0xB0
  -1, -2, -4, -2, -4, -4,  0,  0, -1, -2, -4, -2, -4, -4,  0,  0,  // 0xC0
  -1, -2, -4, -2, -4, -4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0xD0
  -1, -2, -4, -2, -4, -4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0xE0
   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0xF0
};
// clang-format on

const OperatorHandler OperatorTable[192] = {
    UnassignedOperator,  // 0x00
    UnassignedOperator,  // 0x01
    UnassignedOperator,  // 0x02
    UnassignedOperator,  // 0x03
    UnassignedOperator,  // 0x04
    UnassignedOperator,  // 0x05
    UnassignedOperator,  // 0x06
    UnassignedOperator,  // 0x07
    UnassignedOperator,  // 0x08
    UnassignedOperator,  // 0x09
    UnassignedOperator,  // 0x0A
    UnassignedOperator,  // 0x0B
    UnassignedOperator,  // 0x0C
    UnassignedOperator,  // 0x0D
    UnassignedOperator,  // 0x0E
    UnassignedOperator,  // 0x0F
    UnassignedOperator,  // 0x10
    UnassignedOperator,  // 0x11
    UnassignedOperator,  // 0x12
    UnassignedOperator,  // 0x13
    UnassignedOperator,  // 0x14
    UnassignedOperator,  // 0x15
    UnassignedOperator,  // 0x16
    UnassignedOperator,  // 0x17
    UnassignedOperator,  // 0x18
    UnassignedOperator,  // 0x19
    UnassignedOperator,  // 0x1A
    UnassignedOperator,  // 0x1B
    UnassignedOperator,  // 0x1C
    UnassignedOperator,  // 0x1D
    UnassignedOperator,  // 0x1E
    UnassignedOperator,  // 0x1F
    UnassignedOperator,  // 0x20
    UnassignedOperator,  // 0x21
    UnassignedOperator,  // 0x22
    UnassignedOperator,  // 0x23
    UnassignedOperator,  // 0x24
    UnassignedOperator,  // 0x25
    UnassignedOperator,  // 0x26
    UnassignedOperator,  // 0x27
    UnassignedOperator,  // 0x28
    UnassignedOperator,  // 0x29
    UnassignedOperator,  // 0x2A
    UnassignedOperator,  // 0x2B
    UnassignedOperator,  // 0x2C
    UnassignedOperator,  // 0x2D
    UnassignedOperator,  // 0x2E
    UnassignedOperator,  // 0x2F
    UnassignedOperator,  // 0x30
    UnassignedOperator,  // 0x31
    UnassignedOperator,  // 0x32
    UnassignedOperator,  // 0x33
    UnassignedOperator,  // 0x34
    UnassignedOperator,  // 0x35
    UnassignedOperator,  // 0x36
    UnassignedOperator,  // 0x37
    UnassignedOperator,  // 0x38
    UnassignedOperator,  // 0x39
    UnassignedOperator,  // 0x3A
    UnassignedOperator,  // 0x3B
    UnassignedOperator,  // 0x3C
    UnassignedOperator,  // 0x3D
    UnassignedOperator,  // 0x3E
    UnassignedOperator,  // 0x3F
    UnassignedOperator,  // 0x40
    BeginSession,  // 0x41
    EndSession,  // 0x42
    BeginPage,  // 0x43
    EndPage,  // 0x44
    UnassignedOperator,  // 0x45
    UnassignedOperator,  // 0x46
    Comment,  // 0x47
    OpenDataSource,  // 0x48
    CloseDataSource,  // 0x49
    UnassignedOperator,  // 0x4A
    UnassignedOperator,  // 0x4B
    UnassignedOperator,  // 0x4C
    UnassignedOperator,  // 0x4D
    UnassignedOperator,  // 0x4E
    BeginFontHeader,  // 0x4F
    ReadFontHeader,  // 0x50
    EndFontHeader,  // 0x51
    BeginChar,  // 0x52
    ReadChar,  // 0x53
    EndChar,  // 0x54
    RemoveFont,  // 0x55
    SetCharAttributes,  // 0x56
    UnassignedOperator,  // 0x57
    UnassignedOperator,  // 0x58
    UnassignedOperator,  // 0x59
    UnassignedOperator,  // 0x5A
    BeginStream,  // 0x5B
    ReadStream,  // 0x5C
    EndStream,  // 0x5D
    ExecStream,  // 0x5E
    RemoveStream,  // 0x5F
    PopGS,  // 0x60
    PushGS,  // 0x61
    SetClipReplace,  // 0x62
    SetBrushSource,  // 0x63
    SetCharAngle,  // 0x64
    SetCharScale,  // 0x65
    SetCharShear,  // 0x66
    SetClipIntersect,  // 0x67
    SetClipRectangle,  // 0x68
    SetClipToPage,  // 0x69
    SetColorSpace,  // 0x6A
    SetCursor,  // 0x6B
    SetCursorRel,  // 0x6C
    SetHalftoneMethod,  // 0x6D
    SetFillMode,  // 0x6E
    SetFont,  // 0x6F
    SetLineDash,  // 0x70
    SetLineCap,  // 0x71
    SetLineJoin,  // 0x72
    SetMiterLimit,  // 0x73
    SetPageDefaultCTM,  // 0x74
    SetPageOrigin,  // 0x75
    SetPageRotation,  // 0x76
    SetPageScale,  // 0x77
    SetPaintTxMode,  // 0x78
    SetPenSource,  // 0x79
    SetPenWidth,  // 0x7A
    SetROP,  // 0x7B
    SetSourceTxMode,  // 0x7C
    SetCharBoldValue,  // 0x7D
    UnassignedOperator,  // 0x7E
    SetClipMode,  // 0x7F
    SetPathToClip,  // 0x80
    SetCharSubMode,  // 0x81
    UnassignedOperator,  // 0x82
    UnassignedOperator,  // 0x83
    CloseSubPath,  // 0x84
    NewPath,  // 0x85
    PaintPath,  // 0x86
    UnassignedOperator,  // 0x87
    UnassignedOperator,  // 0x88
    UnassignedOperator,  // 0x89
    UnassignedOperator,  // 0x8A
    UnassignedOperator,  // 0x8B
    UnassignedOperator,  // 0x8C
    UnassignedOperator,  // 0x8D
    UnassignedOperator,  // 0x8E
    UnassignedOperator,  // 0x8F
    UnassignedOperator,  // 0x90
    ArcPath,  // 0x91
    UnassignedOperator,  // 0x92
    BezierPath,  // 0x93
    UnassignedOperator,  // 0x94
    BezierRelPath,  // 0x95
    Chord,  // 0x96
    ChordPath,  // 0x97
    Ellipse,  // 0x98
    EllipsePath,  // 0x99
    UnassignedOperator,  // 0x9A
    LinePath,  // 0x9B
    UnassignedOperator,  // 0x9C
    LineRelPath,  // 0x9D
    Pie,  // 0x9E
    PiePath,  // 0x9F
    Rectangle,  // 0xA0
    RectanglePath,  // 0xA1
    RoundRectangle,  // 0xA2
    RoundRectanglePath,  // 0xA3
    UnassignedOperator,  // 0xA4
    UnassignedOperator,  // 0xA5
    UnassignedOperator,  // 0xA6
    UnassignedOperator,  // 0xA7
    Text,  // 0xA8
    TextPath,  // 0xA9
    UnassignedOperator,  // 0xAA
    UnassignedOperator,  // 0xAB
    UnassignedOperator,  // 0xAC
    UnassignedOperator,  // 0xAD
    UnassignedOperator,  // 0xAE
    UnassignedOperator,  // 0xAF
    BeginImage,  // 0xB0
    ReadImage,  // 0xB1
    EndImage,  // 0xB2
    BeginRastPattern,  // 0xB3
    ReadRastPattern,  // 0xB4
    EndRastPattern,  // 0xB5
    BeginScan,  // 0xB6
    UnassignedOperator,  // 0xB7
    EndScan,  // 0xB8
    ScanLineRel,  // 0xB9
    UnassignedOperator,  // 0xBA
    UnassignedOperator,  // 0xBB
    UnassignedOperator,  // 0xBC
    UnassignedOperator,  // 0xBD
    UnassignedOperator,  // 0xBE
    UnassignedOperator,  // 0xBF
};

int UnassignedOperator() { return 1; }

}  // namespace rm
