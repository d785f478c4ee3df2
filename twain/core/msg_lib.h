// Triplet handlers and their registry. Each handler is a static object that
// registers itself under its DAT code while the library's static objects are
// constructed; the router looks the DAT of every triplet up in g_msgMap.
#pragma once
#include <array>

#include "afxtempl.h"
#include "core/ds_types.h"

// What a triplet must bring before its handler sees it. The router checks
// it once for every triplet, in this order, and answers the first failure:
//   the source (its assistor) is present    else TWRC_FAILURE, no condition code
//   the message is one of `messages`        else TWCC_BADPROTOCOL
//   the state lies in [lowest, highest]     else TWCC_SEQERROR
//   data is set when `dataRequired`         else TWCC_BADVALUE
// Checks a handler leaves to the assistor (the control triplets' states)
// stay there.
struct TripletAdmission {
  static constexpr size_t kMaxMessages = 6;
  std::array<TW_UINT16, kMaxMessages> messages{};  // the messages served; none listed: any
  TW_UINT16 lowestState = 0;                        // 0 and 0: any state
  TW_UINT16 highestState = 0;
  bool dataRequired = false;
  TW_UINT16 dataFreeMessage = MSG_NULL;  // a message that needs no data all the same

  bool Serves(TW_UINT16 msg) const;
  // TWRC_SUCCESS when the triplet is admitted, else the failure answered
  // (with its condition code recorded).
  TW_UINT16 Check(const TwainTriplet& triplet) const;
};

class CMsgLib {
 public:
  // Registers the handler under `dat`; the router admits its triplets by
  // `admission` (by default any message, state and data, with a source).
  explicit CMsgLib(TW_UINT16 dat, const TripletAdmission& admission = {});
  // Answers an admitted triplet: the TWAIN return code; failures record
  // their condition code with the assistor.
  virtual TW_UINT16 HandleMessage(TwainTriplet* triplet) = 0;
  const TripletAdmission& Admission() const { return m_admission; }
  // Withdraws the registration if it is still this handler's.
  virtual ~CMsgLib();

  CMsgLib(const CMsgLib&) = delete;
  CMsgLib& operator=(const CMsgLib&) = delete;

 protected:
  TW_UINT16 m_dat;
  TripletAdmission m_admission;
};

using CMsgMap = CMap<unsigned short, unsigned short, CMsgLib*, CMsgLib*>;
extern CMsgMap g_msgMap;

// Stores the handler under the DAT code (a later registration of the same
// code replaces the earlier); 1.
int RegisterMsgHandler(CMsgLib* handler, TW_UINT16 dat);

// Records `conditionCode` with the assistor and answers TWRC_FAILURE.
TW_UINT16 FailTriplet(TW_UINT16 conditionCode);
