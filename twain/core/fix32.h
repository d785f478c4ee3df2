// TW_FIX32, the standard's fixed-point number (Whole + Frac / 65536), and
// the floats the source keeps its values in.
#pragma once
#include "core/twain.h"

// Rounds to the nearest 1/65536, halves away from zero, so that a negative
// value comes out as exactly as a positive one (-0.5 is Whole -1, Frac
// 0x8000). Values beyond the type's range saturate at -32768 and
// 32767 + 65535/65536; NaN becomes 0.
TW_FIX32 FloatToFix32(float value) noexcept;
float Fix32ToFloat(TW_FIX32 value) noexcept;
