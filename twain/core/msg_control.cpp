// The control triplets' handlers: the router admits the message, the
// assistor does the work and checks the state.
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/msg_handlers.h"

// The list names the messages admitted for this DAT code; HandleMessage relies on it and checks
// nothing again.
CMsgIdentity::CMsgIdentity() : CMsgLib(DAT_IDENTITY, {{MSG_GET, MSG_OPENDS, MSG_CLOSEDS}}) {}

// The default branch serves MSG_GET, the one admitted message without a case. A message added to
// the constructor's list but not here would be answered as a get.
TW_UINT16 CMsgIdentity::HandleMessage(TwainTriplet* t) {
  switch (t->MSG) {
    case MSG_OPENDS: return g_pDsAssistor->OpenDS(t);
    case MSG_CLOSEDS: return g_pDsAssistor->CloseDS(t);
    default: return g_pDsAssistor->GetIdentity(t);
  }
}

// MSG_ENABLEDSUIONLY is not served.
CMsgInterface::CMsgInterface() : CMsgLib(DAT_USERINTERFACE, {{MSG_DISABLEDS, MSG_ENABLEDS}}) {}

TW_UINT16 CMsgInterface::HandleMessage(TwainTriplet* t) {
  auto* ui = static_cast<TW_USERINTERFACE*>(t->data);
  // Two messages are admitted, so whatever is not a disable is an enable.
  return t->MSG == MSG_DISABLEDS ? g_pDsAssistor->DisableDS(ui) : g_pDsAssistor->EnableDS(ui);
}

CMsgStatus::CMsgStatus() : CMsgLib(DAT_STATUS, {{MSG_GET}}) {}

TW_UINT16 CMsgStatus::HandleMessage(TwainTriplet* t) {
  return g_pDsAssistor->GetStatus(static_cast<TW_STATUS*>(t->data));
}

CMsgPendingXfer::CMsgPendingXfer() : CMsgLib(DAT_PENDINGXFERS, {{MSG_GET, MSG_ENDXFER, MSG_RESET}}) {}

// MSG_GET falls to the default here as well. The cast is sound only because the DAT code fixes the
// type behind `data`.
TW_UINT16 CMsgPendingXfer::HandleMessage(TwainTriplet* t) {
  auto* pending = static_cast<TW_PENDINGXFERS*>(t->data);
  switch (t->MSG) {
    case MSG_ENDXFER: return g_pDsAssistor->EndXfer(pending);
    case MSG_RESET: return g_pDsAssistor->ResetPendingXfers(pending);
    default: return g_pDsAssistor->GetPendingXfers(pending);
  }
}
