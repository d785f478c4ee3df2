// The handler map and the fourteen handlers. They are defined together, the
// map first, so that the map exists before any handler registers.
#include "core/msg_handlers.h"

CMsgMap g_msgMap(10);

namespace {
CMsgCapability s_capability;
CMsgIdentity s_identity;
CMsgPendingXfer s_pendingXfer;
CMsgSetupMemXfer s_setupMemXfer;
CMsgSetupFileXfer s_setupFileXfer;
CMsgStatus s_status;
CMsgInterface s_interface;
CMsgXferGroup s_xferGroup;
CMsgImageInfo s_imageInfo;
CMsgImageLayout s_imageLayout;
CMsgImageMemXfer s_imageMemXfer;
CMsgImageNativeXfer s_imageNativeXfer;
CMsgImageFileXfer s_imageFileXfer;
CMsgPallette8 s_palette8;
}  // namespace
