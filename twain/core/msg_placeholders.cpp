// Handlers whose triplets the source does not serve yet (the image
// transfers). Each answers TWRC_FAILURE with TWCC_BADPROTOCOL.
#include "core/msg_handlers.h"

#define VX_NOT_YET_SERVED(name, dat, code)                                       \
  name::name() : CMsgLib(dat) {}                                                 \
  TW_UINT16 name::HandleMessage(TwainTriplet*) { return FailTriplet(code); }

VX_NOT_YET_SERVED(CMsgImageMemXfer, DAT_IMAGEMEMXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageNativeXfer, DAT_IMAGENATIVEXFER, TWCC_BADPROTOCOL)
VX_NOT_YET_SERVED(CMsgImageFileXfer, DAT_IMAGEFILEXFER, TWCC_BADPROTOCOL)

#undef VX_NOT_YET_SERVED
