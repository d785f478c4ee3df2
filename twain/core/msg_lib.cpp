/*
 * Admits triplets and keeps the handler registry: handlers enter the shared g_msgMap when
 * constructed and leave it when destroyed, and failures that carry a condition code go through
 * FailTriplet, which records it with the assistor.
 */
#include "core/msg_lib.h"

#include "core/ds_assistor.h"
#include "core/ds_globals.h"

bool TripletAdmission::Serves(TW_UINT16 msg) const {
  bool any = true;
  for (TW_UINT16 m : messages) {
    // MSG_NULL pads the unused slots; a list of padding alone leaves `any` true, so every message
    // is served.
    if (m == MSG_NULL) continue;
    if (m == msg) return true;
    any = false;
  }
  return any;
}

TW_UINT16 TripletAdmission::Check(const TwainTriplet& t) const {
  if (!g_pDsAssistor) return TWRC_FAILURE;
  if (!Serves(t.MSG)) return FailTriplet(TWCC_BADPROTOCOL);
  if (lowestState != 0 || highestState != 0) {
    TW_UINT16 state = g_pDsAssistor->GetState();
    if (state < lowestState || state > highestState) return FailTriplet(TWCC_SEQERROR);
  }
  const bool dataFree = dataFreeMessage != MSG_NULL && t.MSG == dataFreeMessage;
  if (dataRequired && !t.data && !dataFree) return FailTriplet(TWCC_BADVALUE);
  return TWRC_SUCCESS;
}

CMsgLib::CMsgLib(TW_UINT16 dat, const TripletAdmission& admission) : m_dat(dat), m_admission(admission) {
  RegisterMsgHandler(this, dat);
}

CMsgLib::~CMsgLib() {
  CMsgLib* registered = nullptr;
  // A later handler may have taken the same DAT code, and its entry must survive this one's
  // destruction.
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
