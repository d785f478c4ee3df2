// Capability containers as the stand-in application reads and makes them:
// a one-line description of an answer, and ONEVALUE containers to send.
#pragma once
#include <windows.h>

#include <string>

#include "core/twain.h"

// "ONEVALUE BOOL 1", "ENUMERATION FIX32 [50 75 100] current 1 default 1",
// "ARRAY UINT16 [CAP_SUPPORTEDCAPS ICAP_XFERMECH]" (capability codes by
// name), "RANGE FIX32 -100..100 step 1 default 0 current 0",
// "ONEVALUE FRAME (0 0 8.5 11.69)" (left, top, right, bottom),
// "ENUMERATION STR32 ["ORDERED"] current 0 default 0". Numbers carry at
// most four decimals. A container that is cut short or cannot be locked
// says so.
std::string DescribeContainer(const TW_CAPABILITY& cap);

// Global memory ONEVALUEs as an application allocates them; null when the
// memory cannot be had.
HGLOBAL OneValue(TW_UINT16 itemType, TW_UINT32 item);
HGLOBAL OneValueFix32(double value);
HGLOBAL OneValueFrame(double left, double top, double right, double bottom);
HGLOBAL OneValueString(const char* text);

// A number with at most four decimals and no trailing zeros: "8.2677", "-37.6", "100".
std::string NumberText(double value);
