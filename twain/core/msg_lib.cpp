#include "core/msg_lib.h"

#include "core/ds_assistor.h"
#include "core/ds_globals.h"

CMsgLib::CMsgLib(TW_UINT16 dat) : m_dat(dat) { RegisterMsgHandler(this, dat); }

CMsgLib::~CMsgLib() {
  CMsgLib* registered = nullptr;
  if (g_msgMap.Lookup(m_dat, registered) && registered == this) g_msgMap.RemoveKey(m_dat);
}

int RegisterMsgHandler(CMsgLib* handler, TW_UINT16 dat) {
  g_msgMap.SetAt(dat, handler);
  return 1;
}

TW_UINT16 FailTriplet(TW_UINT16 conditionCode) {
  if (g_pDsAssistor) g_pDsAssistor->SetConditionCode(conditionCode);
  return TWRC_FAILURE;
}
