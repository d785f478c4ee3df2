// The data source's answer to one TWAIN call, as DS_Entry gives it.
#pragma once
#include "core/ds_types.h"

class CDS;

// Admits the caller, answers MSG_PROCESSEVENT and routes everything else.
// No exception escapes: one answers TWRC_FAILURE with TWCC_LOWMEMORY.
//  - A null origin: TWRC_FAILURE, TWCC_BADVALUE.
//  - While an application holds the source, a call from any other origin:
//    TWRC_FAILURE, nothing changes.
//  - While an image transfer runs (g_transfersRunning), anything but
//    MSG_PROCESSEVENT and DAT_STATUS: TWRC_FAILURE, TWCC_SEQERROR.
//  - MSG_PROCESSEVENT (any DG and DAT): TWRC_DSEVENT with TWMessage MSG_NULL
//    when the user interface takes the event, else TWRC_NOTDSEVENT.
TW_UINT16 AnswerTriplet(CDS* ds, TwainTriplet* triplet) noexcept;
