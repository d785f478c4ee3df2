// The control triplets' handlers: they check the message and hand the work
// to the assistor, which checks the state.
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/msg_handlers.h"

CMsgIdentity::CMsgIdentity() : CMsgLib(DAT_IDENTITY) {}

TW_UINT16 CMsgIdentity::HandleMessage(TwainTriplet* t) {
  if (!g_pDsAssistor) return TWRC_FAILURE;
  switch (t->MSG) {
    case MSG_GET: return g_pDsAssistor->GetIdentity(t);
    case MSG_OPENDS: return g_pDsAssistor->OpenDS(t);
    case MSG_CLOSEDS: return g_pDsAssistor->CloseDS(t);
    default: return FailTriplet(TWCC_BADPROTOCOL);
  }
}

CMsgInterface::CMsgInterface() : CMsgLib(DAT_USERINTERFACE) {}

TW_UINT16 CMsgInterface::HandleMessage(TwainTriplet* t) {
  if (!g_pDsAssistor) return TWRC_FAILURE;
  auto* ui = static_cast<TW_USERINTERFACE*>(t->data);
  switch (t->MSG) {
    case MSG_DISABLEDS: return g_pDsAssistor->DisableDS(ui);
    case MSG_ENABLEDS: return g_pDsAssistor->EnableDS(ui);
    default: return FailTriplet(TWCC_BADPROTOCOL);  // MSG_ENABLEDSUIONLY included
  }
}

CMsgStatus::CMsgStatus() : CMsgLib(DAT_STATUS) {}

TW_UINT16 CMsgStatus::HandleMessage(TwainTriplet* t) {
  if (!g_pDsAssistor) return TWRC_FAILURE;
  if (t->MSG != MSG_GET) return FailTriplet(TWCC_BADPROTOCOL);
  return g_pDsAssistor->GetStatus(static_cast<TW_STATUS*>(t->data));
}

CMsgPendingXfer::CMsgPendingXfer() : CMsgLib(DAT_PENDINGXFERS) {}

TW_UINT16 CMsgPendingXfer::HandleMessage(TwainTriplet* t) {
  if (!g_pDsAssistor) return TWRC_FAILURE;
  auto* pending = static_cast<TW_PENDINGXFERS*>(t->data);
  switch (t->MSG) {
    case MSG_GET: return g_pDsAssistor->GetPendingXfers(pending);
    case MSG_ENDXFER: return g_pDsAssistor->EndXfer(pending);
    case MSG_RESET: return g_pDsAssistor->ResetPendingXfers(pending);
    default: return FailTriplet(TWCC_BADPROTOCOL);
  }
}
