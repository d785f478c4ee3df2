#include "core/ds_entry.h"

#include "core/ds.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"

namespace {

void RecordCondition(TW_UINT16 code) noexcept {
  if (g_pDsAssistor) g_pDsAssistor->SetConditionCode(code);
}

}  // namespace

TW_UINT16 AnswerTriplet(CDS* ds, TwainTriplet* t) noexcept {
  try {
    if (!ds || !t) return TWRC_FAILURE;
    if (!t->origin) {
      RecordCondition(TWCC_BADVALUE);
      return TWRC_FAILURE;
    }
    TW_UINT32 holder = ds->GetAppId();
    if (holder != 0 && t->origin->Id != holder) return TWRC_FAILURE;

    // A transfer pumps the host's messages while it reads the page; what
    // the application asks from there may not close or change the source
    // under it.
    if (g_transfersRunning > 0 && t->MSG != MSG_PROCESSEVENT && t->DAT != DAT_STATUS) {
      RecordCondition(TWCC_SEQERROR);
      return TWRC_FAILURE;
    }
    if (t->MSG == MSG_PROCESSEVENT) {
      auto* event = static_cast<TW_EVENT*>(t->data);
      if (!event || !event->pEvent) return TWRC_NOTDSEVENT;
      if (ds->ProcessEvent(event->pEvent) != 0) return TWRC_NOTDSEVENT;
      event->TWMessage = MSG_NULL;
      return TWRC_DSEVENT;
    }
    return ds->Dispatch(t);
  } catch (...) {
    RecordCondition(TWCC_LOWMEMORY);
    return TWRC_FAILURE;
  }
}
