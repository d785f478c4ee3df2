// Handlers whose triplets the source does not serve yet. Each answers
// TWRC_FAILURE with a condition code that says so: TWCC_CAPUNSUPPORTED for
// capabilities, TWCC_BADPROTOCOL for the rest.
#include "core/msg_handlers.h"

#define VX_NOT_YET_SERVED(name, dat, code)                                       \
  name::name() : CMsgLib(dat) {}                                                 \
  TW_UINT16 name::HandleMessage(TwainTriplet*) { return FailTriplet(code); }

VX_NOT_YET_SERVED(CMsgCapability, DAT_CAPABILITY, TWCC_CAPUNSUPPORTED)
VX_NOT_YET_SERVED(CMsgSetupMemXfer, DAT_SETUPMEMXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgSetupFileXfer, DAT_SETUPFILEXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgXferGroup, DAT_XFERGROUP, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageInfo, DAT_IMAGEINFO, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageLayout, DAT_IMAGELAYOUT, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageMemXfer, DAT_IMAGEMEMXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageNativeXfer, DAT_IMAGENATIVEXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageFileXfer, DAT_IMAGEFILEXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgPallette8, DAT_PALETTE8, TWCC_BADPROTOCOL)

#undef VX_NOT_YET_SERVED
