// Names of TWAIN codes for the application stand-in's transcript.
#pragma once
#include "core/twain.h"

const char* DgName(TW_UINT32 dg);
const char* DatName(TW_UINT16 dat);
const char* MsgName(TW_UINT16 msg);
const char* RcName(TW_UINT16 rc);
const char* CcName(TW_UINT16 cc);
const char* CapName(TW_UINT16 cap);
const char* ItemTypeName(TW_UINT16 type);  // without the TWTY_ prefix
const char* ContainerName(TW_UINT16 conType);  // without the TWON_ prefix
