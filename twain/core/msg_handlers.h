// The fourteen triplet handlers, one per DAT code the source serves. No
// handler exists for DAT_EVENT (MSG_PROCESSEVENT is answered by the entry)
// or DAT_PARENT.
#pragma once
#include <cstdint>

#include "core/msg_lib.h"
#include "core/ui_factory.h"

#define VX_DECLARE_MSG_HANDLER(name)                       \
  class name : public CMsgLib {                            \
   public:                                                 \
    name();                                                \
    TW_UINT16 HandleMessage(TwainTriplet* triplet) override; \
  };

// Control triplets (msg_control.cpp).
VX_DECLARE_MSG_HANDLER(CMsgIdentity)     // DAT_IDENTITY
VX_DECLARE_MSG_HANDLER(CMsgPendingXfer)  // DAT_PENDINGXFERS
VX_DECLARE_MSG_HANDLER(CMsgStatus)       // DAT_STATUS
VX_DECLARE_MSG_HANDLER(CMsgInterface)    // DAT_USERINTERFACE

// Capability negotiation (capability_negotiation.cpp).
VX_DECLARE_MSG_HANDLER(CMsgCapability)  // DAT_CAPABILITY

// Image set-up (msg_image_setup.cpp).
VX_DECLARE_MSG_HANDLER(CMsgSetupMemXfer)   // DAT_SETUPMEMXFER
VX_DECLARE_MSG_HANDLER(CMsgSetupFileXfer)  // DAT_SETUPFILEXFER
VX_DECLARE_MSG_HANDLER(CMsgXferGroup)      // DAT_XFERGROUP
VX_DECLARE_MSG_HANDLER(CMsgImageInfo)      // DAT_IMAGEINFO
VX_DECLARE_MSG_HANDLER(CMsgImageLayout)    // DAT_IMAGELAYOUT
VX_DECLARE_MSG_HANDLER(CMsgPallette8)      // DAT_PALETTE8

// Image transfer (msg_image_xfer.cpp).
VX_DECLARE_MSG_HANDLER(CMsgImageNativeXfer)  // DAT_IMAGENATIVEXFER
VX_DECLARE_MSG_HANDLER(CMsgImageFileXfer)    // DAT_IMAGEFILEXFER

#undef VX_DECLARE_MSG_HANDLER

// DAT_IMAGEMEMXFER: strips into the application's buffers; a buffer shorter
// than one row gets the row in pieces from the handler's line buffer.
class CMsgImageMemXfer : public CMsgLib {
 public:
  CMsgImageMemXfer();
  ~CMsgImageMemXfer() override;
  TW_UINT16 HandleMessage(TwainTriplet* triplet) override;

 private:
  TW_UINT16 Deliver(TW_IMAGEMEMXFER* xfer, uint8_t* memory, CMainDialogLink* dialog);
  uint8_t* m_lineBuffer = nullptr;
  uint32_t m_lineBufferSize = 0;
  uint32_t m_lineOffset = 0;  // bytes of the current line already delivered
};
