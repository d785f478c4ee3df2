// The entry's rules (admission, events, routing, no escaping exceptions) and
// the object graph's creation and teardown.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "core/ds_entry.h"
#include "core/ds_globals.h"
#include "core/facades.h"
#include "core/msg_lib.h"
#include "testing/ds_fakes.h"

namespace {

TEST(Admission, OnlyTheHolderWhileTheSourceIsHeld) {
  enum Origin { kNull, kHolder, kOther };
  struct Case {
    bool held;
    Origin origin;
    TW_UINT16 rc, cc;
  } cases[] = {
      {false, kOther, TWRC_SUCCESS, kMarker},        // before MSG_OPENDS any application passes
      {false, kHolder, TWRC_SUCCESS, kMarker},
      {false, kNull, TWRC_FAILURE, TWCC_BADVALUE},   // never a null origin
      {true, kHolder, TWRC_SUCCESS, kMarker},
      {true, kOther, TWRC_FAILURE, kMarker},         // refused; nothing changes
      {true, kNull, TWRC_FAILURE, TWCC_BADVALUE},
  };
  for (const Case& c : cases) {
    DsBench bench;
    if (c.held) bench.PutInState(400);
    bench.assistor().SetConditionCode(kMarker);
    TW_IDENTITY other = bench.app;
    other.Id = 8;
    TW_IDENTITY* origin = c.origin == kNull ? nullptr : c.origin == kHolder ? &bench.app : &other;
    TW_IDENTITY got = {};
    EXPECT_EQ(bench.CallFrom(origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), c.rc) << c.held << c.origin;
    EXPECT_EQ(bench.assistor().GetConditionCode(), c.cc) << c.held << c.origin;
  }
}

TEST(Admission, ForeignCallsCannotMoveTheState) {
  DsBench bench;
  bench.PutInState(500);
  TW_IDENTITY other = bench.app;
  other.Id = 8;
  TW_USERINTERFACE ui = {1, 0, nullptr};
  EXPECT_EQ(bench.CallFrom(&other, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
  TW_IDENTITY id = bench.assigned;
  EXPECT_EQ(bench.CallFrom(&other, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetState(), 500);
}

TEST(ProcessEvent, Cases) {
  int hostMessage = 0;
  struct Case {
    const char* name;
    bool enabled, dialogTakes, nullData, nullEvent;
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 rc, message;
  } cases[] = {
      {"null data", true, true, true, false, DG_CONTROL, DAT_EVENT, TWRC_NOTDSEVENT, 0xAAAA},
      {"null event", true, true, false, true, DG_CONTROL, DAT_EVENT, TWRC_NOTDSEVENT, 0xAAAA},
      {"no user interface", false, true, false, false, DG_CONTROL, DAT_EVENT, TWRC_NOTDSEVENT, 0xAAAA},
      {"dialog declines", true, false, false, false, DG_CONTROL, DAT_EVENT, TWRC_NOTDSEVENT, 0xAAAA},
      {"dialog takes", true, true, false, false, DG_CONTROL, DAT_EVENT, TWRC_DSEVENT, MSG_NULL},
      {"any DG and DAT", true, true, false, false, DG_IMAGE, DAT_CAPABILITY, TWRC_DSEVENT, MSG_NULL},
  };
  for (const Case& c : cases) {
    DsBench bench;
    bench.ui.script.takesEvents = c.dialogTakes;
    bench.PutInState(c.enabled ? 500 : 400);
    TW_EVENT event = {c.nullEvent ? nullptr : &hostMessage, 0xAAAA};
    EXPECT_EQ(bench.Call(c.dg, c.dat, MSG_PROCESSEVENT, c.nullData ? nullptr : &event), c.rc) << c.name;
    EXPECT_EQ(event.TWMessage, c.message) << c.name;
  }
}

TEST(Router, DatWithoutHandlerFailsAndKeepsTheCondition) {
  DsBench bench;
  bench.PutInState(400);
  for (TW_UINT16 dat : {TW_UINT16{DAT_EVENT}, TW_UINT16{DAT_PARENT}, TW_UINT16{DAT_NULL}, TW_UINT16{0x7777}}) {
    bench.assistor().SetConditionCode(kMarker);
    char scratch[64] = {};
    EXPECT_EQ(bench.Control(dat, MSG_GET, scratch), TWRC_FAILURE) << dat;
    EXPECT_EQ(bench.assistor().GetConditionCode(), kMarker) << dat;
  }
  // The DG is not examined.
  TW_STATUS status = {};
  EXPECT_EQ(bench.Call(DG_IMAGE, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
}

// A handler for a spare DAT code that throws what it is told to.
class CThrowingHandler : public CMsgLib {
 public:
  explicit CThrowingHandler(bool badAlloc) : CMsgLib(0x7F00), m_badAlloc(badAlloc) {}
  TW_UINT16 HandleMessage(TwainTriplet*) override {
    if (m_badAlloc) throw std::bad_alloc();
    throw 42;
  }

 private:
  bool m_badAlloc;
};

TEST(Router, NoExceptionLeavesTheEntry) {
  for (bool badAlloc : {true, false}) {
    DsBench bench;
    CThrowingHandler handler(badAlloc);
    EXPECT_EQ(bench.Control(0x7F00, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_LOWMEMORY);
  }
  // The handler's registration went with it.
  DsBench bench;
  bench.assistor().SetConditionCode(kMarker);
  EXPECT_EQ(bench.Control(0x7F00, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), kMarker);
}

// The router admits a triplet by its handler's record: the message first,
// then the state, then the data (with the messages that need none).
TEST(Router, AdmissionChecksMessageThenStateThenData) {
  struct Case {
    TW_UINT16 dat, msg, state;
    TW_UINT16 rc, cc;
  } cases[] = {
      {DAT_CAPABILITY, MSG_NULL, 400, TWRC_FAILURE, TWCC_BADVALUE},  // message 0 is no exemption
      {DAT_CAPABILITY, 0x7777, 400, TWRC_FAILURE, TWCC_BADVALUE},    // any message, but never without data
      {DAT_IMAGEINFO, MSG_SET, 400, TWRC_FAILURE, TWCC_BADPROTOCOL},
      {DAT_IMAGEINFO, MSG_GET, 400, TWRC_FAILURE, TWCC_SEQERROR},
      {DAT_SETUPMEMXFER, MSG_GET, 700, TWRC_FAILURE, TWCC_SEQERROR},
      {DAT_SETUPMEMXFER, MSG_GET, 600, TWRC_FAILURE, TWCC_BADVALUE},
      {DAT_IMAGELAYOUT, MSG_RESET, 700, TWRC_SUCCESS, kMarker},  // any state; a reset needs no data
      {DAT_IMAGELAYOUT, MSG_NULL, 400, TWRC_FAILURE, TWCC_BADPROTOCOL},
      {DAT_XFERGROUP, MSG_SET, 400, TWRC_SUCCESS, kMarker},
      {DAT_XFERGROUP, MSG_NULL, 400, TWRC_FAILURE, TWCC_BADPROTOCOL},
      {DAT_PALETTE8, MSG_SET, 400, TWRC_SUCCESS, kMarker},  // no data needed at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dat) + " " + std::to_string(c.msg) + " in " + std::to_string(c.state));
    DsBench bench;
    bench.PutInState(c.state);
    bench.assistor().SetConditionCode(kMarker);
    EXPECT_EQ(bench.Control(c.dat, c.msg, nullptr), c.rc);
    EXPECT_EQ(bench.assistor().GetConditionCode(), c.cc);
  }
}

TEST(Router, FourteenHandlersAreRegistered) {
  const TW_UINT16 dats[] = {DAT_CAPABILITY,  DAT_IDENTITY,       DAT_PENDINGXFERS,  DAT_SETUPMEMXFER, DAT_SETUPFILEXFER,
                            DAT_STATUS,      DAT_USERINTERFACE,  DAT_XFERGROUP,     DAT_IMAGEINFO,    DAT_IMAGELAYOUT,
                            DAT_IMAGEMEMXFER, DAT_IMAGENATIVEXFER, DAT_IMAGEFILEXFER, DAT_PALETTE8};
  EXPECT_EQ(g_msgMap.GetCount(), 14);
  for (TW_UINT16 dat : dats) {
    CMsgLib* handler = nullptr;
    EXPECT_TRUE(g_msgMap.Lookup(dat, handler) && handler) << dat;
  }
}

// Run-time classes whose objects cannot be made, or are of the wrong kind.
class CNoMemoryUI : public CFakeUI {
  DECLARE_DYNCREATE(CNoMemoryUI)

 public:
  CNoMemoryUI() { throw std::bad_alloc(); }
};
IMPLEMENT_DYNCREATE(CNoMemoryUI, CFakeUI)

TEST(ObjectGraph, FailedCreationLeavesNothingBehind) {
  ResetDsGlobals();
  const CRuntimeClass* scanner = RUNTIME_CLASS(CFakeScanner);
  const CRuntimeClass* ui = RUNTIME_CLASS(CFakeUI);
  const CRuntimeClass* assistor = RUNTIME_CLASS(CDsAssistor);
  struct Case {
    const CRuntimeClass *scanner, *ui, *assistor;
  } cases[] = {
      {scanner, ui, RUNTIME_CLASS(CFakeScanner)},  // the assistor's class makes no assistor
      {nullptr, ui, assistor},
      {scanner, RUNTIME_CLASS(CNoMemoryUI), assistor},
      {scanner, RUNTIME_CLASS(CUIImp), assistor},  // not creatable
  };
  for (const Case& c : cases) {
    CScannerTemplate t(c.scanner, c.ui, c.assistor);
    EXPECT_EQ(t.CreateDS(), nullptr);
    EXPECT_EQ(g_pDsAssistor, nullptr);  // a destroyed assistor is not left behind as the global one
  }
  CScannerTemplate good(scanner, ui, assistor);
  CDS* ds = good.CreateDS();
  ASSERT_NE(ds, nullptr);
  EXPECT_NE(g_pDsAssistor, nullptr);
  EXPECT_EQ(g_pDsAssistor->GetState(), 300);
  EXPECT_EQ(ds->GetAppId(), 0u);
  delete ds;
  EXPECT_EQ(g_pDsAssistor, nullptr);
}

TEST(ObjectGraph, ReleaseDestroysTheDialog) {
  DsBench bench;
  bench.PutInState(500);
  ASSERT_EQ(bench.ui.liveDialogs, 1);
  bench.ds->Release();
  EXPECT_EQ(bench.ui.liveDialogs, 0);
  EXPECT_EQ(g_pDsAssistor, nullptr);
  TW_IDENTITY got;
  EXPECT_EQ(bench.Control(DAT_IDENTITY, MSG_GET, &got), TWRC_FAILURE);  // a released graph answers nothing
}

// Whether the application still holds the source is its session, not its
// Id: a source manager may hand an application the Id 0, and that
// application is told of ready transfers and close requests like any other;
// once it has closed the source, nothing more is sent.
TEST(Proxy, NotificationsGoToAnApplicationOfIdZeroUntilItClosesTheSource) {
  DsBench bench;
  bench.app.Id = 0;
  bench.PutInState(500);
  CDsProxy& proxy = bench.assistor();
  proxy.RequestClose(0);
  ASSERT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
  EXPECT_EQ(bench.platform.notifiedIds.back().second, 0u);
  TW_USERINTERFACE shown = {1, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
  TW_IDENTITY id = bench.assigned;
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
  proxy.RequestClose(0);
  EXPECT_EQ(bench.platform.notifications.size(), 1u);
}

TEST(Proxy, CloseRequestNowOrAfterTheTransfer) {
  DsBench bench;
  bench.PutInState(500);
  CDsProxy& proxy = bench.assistor();
  proxy.RequestClose(0);
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
  proxy.RequestClose(1);
  EXPECT_EQ(bench.platform.notifications.size(), 1u);
  bench.assistor().SetState(700);
  TW_PENDINGXFERS pending = {};
  ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ, MSG_CLOSEDSREQ}));
  // No scanner implementation is attached: the scanner operations fail.
  EXPECT_EQ(proxy.NoOperation(1, 2, 3), 1);
  EXPECT_EQ(proxy.StartScan(1, 2, 3, 4), 0);
  EXPECT_EQ(proxy.EndScan(0), 1);
  EXPECT_EQ(proxy.ResetScanner(), 1);
}

}  // namespace
