// Triplet handlers and their registry. Each handler is a static object that
// registers itself under its DAT code while the library's static objects are
// constructed; the router looks the DAT of every triplet up in g_msgMap.
#pragma once
#include "afxtempl.h"
#include "core/ds_types.h"

class CMsgLib {
 public:
  // Registers the handler under `dat`.
  explicit CMsgLib(TW_UINT16 dat);
  // Answers the triplet: the TWAIN return code; failures record their
  // condition code with the assistor.
  virtual TW_UINT16 HandleMessage(TwainTriplet* triplet) = 0;
  // Withdraws the registration if it is still this handler's.
  virtual ~CMsgLib();

  CMsgLib(const CMsgLib&) = delete;
  CMsgLib& operator=(const CMsgLib&) = delete;

 protected:
  TW_UINT16 m_dat;
};

using CMsgMap = CMap<unsigned short, unsigned short, CMsgLib*, CMsgLib*>;
extern CMsgMap g_msgMap;

// Stores the handler under the DAT code (a later registration of the same
// code replaces the earlier); 1.
int RegisterMsgHandler(CMsgLib* handler, TW_UINT16 dat);

// Records `conditionCode` with the assistor and answers TWRC_FAILURE.
TW_UINT16 FailTriplet(TW_UINT16 conditionCode);
