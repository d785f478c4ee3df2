// The control triplets in every state: one table of return code, condition
// code and new state, then the behaviours the table cannot show.
#include <gtest/gtest.h>

#include <cstring>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "testing/ds_fakes.h"

namespace {

// Drives the data source through DsBench: a test brings a bench to a state, sends triplets, and
// compares the return code, the condition code, the state and the logs of the fake user interface,
// device and platform. kMatrix lists the expected answers for the control triplets, one column per
// state, and the first test walks each cell of it. The later tests cover sequences of calls and
// side effects, such as dialogs made and destroyed or notifications sent. A -1 for the state can't
// collide with a real one, as those run from 300 to 700.
constexpr int kKeep = -1;            // the state does not change
// The table test plants kMarker as the condition code before the call. Finding it again afterwards
// proves that the call left the code alone, which a plain TWCC_SUCCESS could not show.
constexpr TW_UINT16 kUntouched = kMarker;

// What the call's data pointer refers to. Right is the zeroed buffer, holding the assigned
// identity for DAT_IDENTITY rows; the two Ui values differ only in ShowUI, which decides between
// state 500 and 600 on enabling; Null passes no buffer at all.
enum class Data { Right, UiShown, UiHidden, Null };

struct Answer {
  TW_UINT16 rc;
  TW_UINT16 cc;   // the condition code afterwards
  int state;      // the state afterwards, or kKeep
};

// One triplet with one kind of data, and its answers in the same order as kStates, because the
// test uses a single index for both.
struct Row {
  const char* name;
  TW_UINT16 dat, msg;
  Data data;
  Answer in[5];  // states 300, 400, 500, 600, 700
};

// Success leaves the earlier condition code in place, hence kUntouched and not TWCC_SUCCESS.
constexpr Answer Ok(int state = kKeep) { return {TWRC_SUCCESS, kUntouched, state}; }
constexpr Answer Seq() { return {TWRC_FAILURE, TWCC_SEQERROR, kKeep}; }
constexpr Answer Proto() { return {TWRC_FAILURE, TWCC_BADPROTOCOL, kKeep}; }
constexpr Answer Bad() { return {TWRC_FAILURE, TWCC_BADVALUE, kKeep}; }
// Reading the status is the exception to Ok: it hands the stored code to the caller and resets it,
// so TWCC_SUCCESS is left behind instead of the marker.
constexpr Answer StatusRead() { return {TWRC_SUCCESS, TWCC_SUCCESS, kKeep}; }

// The rows also fix the order of the checks. The state is checked before the data: OPENDS with
// null is a bad value in 300 but a sequence error from 400 on. An unsupported message is a
// protocol error in all five states, and DISABLEDS succeeds with null because it needs nothing
// from the data.
const Row kMatrix[] = {
    {"IDENTITY GET", DAT_IDENTITY, MSG_GET, Data::Right, {Ok(), Ok(), Ok(), Ok(), Ok()}},
    {"IDENTITY OPENDS", DAT_IDENTITY, MSG_OPENDS, Data::Right, {Ok(400), Seq(), Seq(), Seq(), Seq()}},
    {"IDENTITY CLOSEDS", DAT_IDENTITY, MSG_CLOSEDS, Data::Right, {Seq(), Ok(300), Ok(300), Ok(300), Ok(300)}},
    {"IDENTITY GETFIRST", DAT_IDENTITY, MSG_GETFIRST, Data::Right, {Proto(), Proto(), Proto(), Proto(), Proto()}},
    {"IDENTITY GET null", DAT_IDENTITY, MSG_GET, Data::Null, {Bad(), Bad(), Bad(), Bad(), Bad()}},
    {"IDENTITY OPENDS null", DAT_IDENTITY, MSG_OPENDS, Data::Null, {Bad(), Seq(), Seq(), Seq(), Seq()}},
    {"ENABLEDS shown", DAT_USERINTERFACE, MSG_ENABLEDS, Data::UiShown, {Seq(), Ok(500), Seq(), Seq(), Seq()}},
    {"ENABLEDS hidden", DAT_USERINTERFACE, MSG_ENABLEDS, Data::UiHidden, {Seq(), Ok(600), Seq(), Seq(), Seq()}},
    {"ENABLEDS null", DAT_USERINTERFACE, MSG_ENABLEDS, Data::Null, {Seq(), Bad(), Seq(), Seq(), Seq()}},
    {"ENABLEDSUIONLY", DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, Data::UiShown, {Proto(), Proto(), Proto(), Proto(), Proto()}},
    {"DISABLEDS", DAT_USERINTERFACE, MSG_DISABLEDS, Data::UiShown, {Seq(), Seq(), Ok(400), Ok(400), Ok(400)}},
    {"DISABLEDS null", DAT_USERINTERFACE, MSG_DISABLEDS, Data::Null, {Seq(), Seq(), Ok(400), Ok(400), Ok(400)}},
    {"STATUS GET", DAT_STATUS, MSG_GET, Data::Right, {StatusRead(), StatusRead(), StatusRead(), StatusRead(), StatusRead()}},
    {"STATUS GET null", DAT_STATUS, MSG_GET, Data::Null, {Bad(), Bad(), Bad(), Bad(), Bad()}},
    {"STATUS SET", DAT_STATUS, MSG_SET, Data::Right, {Proto(), Proto(), Proto(), Proto(), Proto()}},
    {"PENDINGXFERS GET", DAT_PENDINGXFERS, MSG_GET, Data::Right, {Seq(), Ok(), Ok(), Ok(), Ok()}},
    {"PENDINGXFERS RESET", DAT_PENDINGXFERS, MSG_RESET, Data::Right, {Seq(), Seq(), Seq(), Ok(500), Ok(500)}},
    // Accepted in every state (after a cancel the source is in 500 and the
    // application still ends the transfer). With no sheet left the source
    // rests in 500, where the application counts it, not in 600.
    {"PENDINGXFERS ENDXFER", DAT_PENDINGXFERS, MSG_ENDXFER, Data::Right, {Ok(), Ok(), Ok(), Ok(500), Ok(500)}},
    {"PENDINGXFERS ENDXFER null", DAT_PENDINGXFERS, MSG_ENDXFER, Data::Null, {Bad(), Bad(), Bad(), Bad(), Bad()}},
    {"PENDINGXFERS SET", DAT_PENDINGXFERS, MSG_SET, Data::Right, {Proto(), Proto(), Proto(), Proto(), Proto()}},
};

TEST(StateMachine, ControlTripletsInEveryState) {
  for (const Row& row : kMatrix) {
    for (int s = 0; s < 5; ++s) {
      // A new bench for each cell, so a state change such as OPENDS going from 300 to 400 can't
      // carry over into the next one.
      DsBench bench;
      bench.PutInState(kStates[s]);
      ASSERT_EQ(bench.assistor().GetState(), kStates[s]);
      // Planted once the state is reached, so nothing done on the way there can overwrite it.
      bench.assistor().SetConditionCode(kMarker);

      // One buffer large enough and aligned for each structure the rows use, so a single pointer
      // serves all of them.
      union {
        TW_IDENTITY identity;
        TW_USERINTERFACE ui;
        TW_STATUS status;
        TW_PENDINGXFERS pending;
      } data;
      std::memset(&data, 0, sizeof data);
      void* p = &data;
      if (row.dat == DAT_IDENTITY) data.identity = bench.assigned;
      if (row.data == Data::UiShown) data.ui.ShowUI = 1;
      if (row.data == Data::UiHidden) data.ui.ShowUI = 0;
      if (row.data == Data::Null) p = nullptr;

      TW_UINT16 rc = bench.Control(row.dat, row.msg, p);
      const Answer& want = row.in[s];
      SCOPED_TRACE(std::string(row.name) + " in state " + std::to_string(kStates[s]));
      EXPECT_EQ(rc, want.rc);
      EXPECT_EQ(bench.assistor().GetConditionCode(), want.cc);
      // kKeep is resolved to the starting state: ENDXFER begun in 600 expects 500, while begun in
      // 500 it expects kStates[2], which is 500 again.
      EXPECT_EQ(bench.assistor().GetState(), want.state == kKeep ? kStates[s] : want.state);
      if (row.dat == DAT_STATUS && rc == TWRC_SUCCESS) {
        // The other half of StatusRead: the code planted before the call has reached the caller.
        // The null row fails and is skipped here, as its buffer was never passed.
        EXPECT_EQ(data.status.ConditionCode, kMarker);
      }
    }
  }
}

TEST(StateMachine, PendingCountsByState) {
  // CAP_FEEDERENABLED is TRUE at load: 0 in states 400 and 500, yet a ready
  // transfer in 600 always counts.
  const TW_UINT16 withFeeder[] = {0, 0, 1, 0};
  // Both arrays start at state 400, so they are read with s - 1.
  const TW_UINT16 withoutFeeder[] = {1, 1, 1, 0};
  for (int feeder = 0; feeder < 2; ++feeder) {
    // Starts at 1 because the query is a sequence error in state 300.
    for (int s = 1; s < 5; ++s) {
      DsBench bench;
      bench.PutInState(kStates[s]);
      // Set after the bench has reached its state, so the call sees the loop's value and not the
      // TRUE that holds at load.
      SetCurrentFeederEnabled(static_cast<TW_UINT16>(feeder));
      // A Count that is no valid answer here, so a call that leaves the field alone can't pass as
      // 0 or 1.
      TW_PENDINGXFERS pending = {0xABCD, {0}};
      ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
      // For state 500, s is 2: with the feeder on, withFeeder[1] gives 0; with it off,
      // withoutFeeder[1] gives 1.
      EXPECT_EQ(pending.Count, feeder ? withFeeder[s - 1] : withoutFeeder[s - 1]) << kStates[s] << " feeder " << feeder;
    }
  }
}

// Opening stores the calling application's identity and the id the manager assigned to the source;
// closing releases the application, so another one can open it.
TEST(StateMachine, OpenTakesBothIdentities) {
  DsBench bench;
  // 33 characters and the terminator take up all 34 bytes of a TW_STR32.
  std::strcpy(bench.app.ProductName, "A Very Long Product Name Of 32 Ch");  // fills the field
  TW_IDENTITY assigned = bench.assigned;
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_OPENDS, &assigned), TWRC_SUCCESS);
  // The unary plus makes a copy. The structure is packed on 2 bytes, so its 32-bit Id may be
  // misaligned, and EXPECT_EQ would otherwise bind a reference to it.
  EXPECT_EQ(+bench.assistor().GetAppIdentity().Id, 7u);
  EXPECT_EQ(+bench.assistor().GetOwnIdentity().Id, 11u);
  EXPECT_EQ(bench.ds->GetAppId(), 7u);
  // The host name copy is filled to its last usable byte and still terminated inside its own
  // buffer.
  EXPECT_EQ(std::strlen(g_hostProductName), sizeof g_hostProductName - 1);

  TW_IDENTITY got = {};
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS);
  EXPECT_EQ(+got.Id, 11u);
  EXPECT_STREQ(got.ProductName, "ORVEX LX 300SC (TWAIN)");

  // Closed, any application may open it again.
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &got), TWRC_SUCCESS);
  EXPECT_EQ(bench.ds->GetAppId(), 0u);
  TW_IDENTITY other = bench.app;
  other.Id = 9;
  // Taken afresh, since the first open received this structure through a writable pointer.
  assigned = bench.assigned;
  // CallFrom names the calling application explicitly, since this open has to come from id 9 and
  // not from the bench's own application.
  EXPECT_EQ(bench.CallFrom(&other, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &assigned), TWRC_SUCCESS);
  EXPECT_EQ(bench.ds->GetAppId(), 9u);
}

TEST(StateMachine, IdentityBeforeOpen) {
  DsBench bench;
  TW_IDENTITY got;
  // Filled with a non-zero pattern, so the zero Id and the zero tail of ProductName below must
  // have been written by the call.
  std::memset(&got, 0x55, sizeof got);
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS);
  EXPECT_EQ(+got.Id, 0u);
  EXPECT_EQ(got.Version.MajorNum, 1);
  EXPECT_EQ(got.Version.MinorNum, 11);
  EXPECT_EQ(got.Version.Language, TWLG_USA);
  EXPECT_EQ(got.Version.Country, TWCY_USA);
  EXPECT_STREQ(got.Version.Info, " 1.011");
  EXPECT_EQ(got.ProtocolMajor, 1);
  EXPECT_EQ(got.ProtocolMinor, 8);
  // DG_CONTROL and DG_IMAGE, 1 | 2; the audio bit, 4, is not set.
  EXPECT_EQ(+got.SupportedGroups, 3u);
  EXPECT_STREQ(got.Manufacturer, "Orvex Co., Ltd.");
  EXPECT_STREQ(got.ProductFamily, "TWAIN");
  EXPECT_STREQ(got.ProductName, "ORVEX LX 300SC (TWAIN)");
  EXPECT_EQ(got.ProductName[33], '\0');  // zero-filled to the end
}

TEST(StateMachine, EnableTwiceAndTheDialogLifeCycle) {
  DsBench bench;
  bench.PutInState(400);
  TW_USERINTERFACE shown = {1, 0, reinterpret_cast<TW_HANDLE>(0x1234)};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
  EXPECT_EQ(bench.assistor().GetParentWindow(), reinterpret_cast<TW_HANDLE>(0x1234));
  EXPECT_EQ(g_bNoUI, 0);
  EXPECT_EQ(bench.ui.liveDialogs, 1);
  // A second enable is refused and changes nothing: still state 500, still one dialog.
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_SEQERROR);
  EXPECT_EQ(bench.assistor().GetState(), 500);
  EXPECT_EQ(bench.ui.liveDialogs, 1);
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
  EXPECT_EQ(bench.ui.liveDialogs, 0);
  // The whole log in order. The refused enable left no entry in it, and the progress window and
  // busy mark are cleared before the dialog is destroyed.
  EXPECT_EQ(bench.ui.log, (std::vector<std::string>{"created", "show 1", "close progress", "clear busy", "destroyed"}));
}

TEST(StateMachine, EnableWithoutUserInterface) {
  DsBench bench;
  bench.PutInState(400);
  TW_USERINTERFACE hidden = {0, 1, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_SUCCESS);
  // Without a dialog the scan runs inside the enable call, so the source skips 500 and is ready to
  // transfer at once.
  EXPECT_EQ(bench.assistor().GetState(), 600);
  EXPECT_EQ(g_bNoUI, 1);
  EXPECT_EQ(bench.ui.liveDialogs, 1);  // made, never shown
  EXPECT_EQ(bench.ui.log, (std::vector<std::string>{"created", "scan without ui"}));
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_XFERREADY}));
  // The notification goes from the source, id 11, to the application, id 7.
  EXPECT_EQ(bench.platform.notifiedIds.at(0), std::make_pair(TW_UINT32{11}, TW_UINT32{7}));
}

TEST(StateMachine, FailedScanWithoutUserInterfaceIsAFailure) {
  DsBench bench;
  // A non-zero result makes the scan fail, which undoes the enable: the dialog is destroyed and
  // the state stays at 400.
  bench.ui.script.scanWithoutUIResult = 1;
  bench.PutInState(400);
  TW_USERINTERFACE hidden = {0, 0, nullptr};
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BUMMER);
  EXPECT_EQ(bench.assistor().GetState(), 400);
  EXPECT_EQ(bench.ui.liveDialogs, 0);
  // Enabling again works.
  TW_USERINTERFACE shown = {1, 0, nullptr};
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
}

TEST(StateMachine, UserInterfaceThatCannotBeMade) {
  // Two places where creation can fail, the Imp object at 0 and the user interface at 1; both must
  // end in the same low-memory answer.
  for (int where = 0; where < 2; ++where) {
    DsBench bench;
    (where ? bench.ui.failCreateUI : bench.ui.failCreateImp) = true;
    bench.PutInState(400);
    TW_USERINTERFACE shown = {1, 0, nullptr};
    EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_FAILURE);
    EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_LOWMEMORY);
    EXPECT_EQ(bench.assistor().GetState(), 400);
  }
}

TEST(StateMachine, CloseFromEnabledStatesDisablesFirst) {
  for (TW_UINT16 state : {500, 600, 700}) {
    DsBench bench;
    bench.PutInState(state);
    TW_IDENTITY id = bench.assigned;
    ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
    EXPECT_EQ(bench.assistor().GetState(), 300);
    EXPECT_EQ(bench.ui.liveDialogs, 0) << state;
    // The device is stopped before it is closed, so the order of the calls matters as much as
    // their presence.
    EXPECT_EQ(bench.device.calls, (std::vector<std::string>{"abort", "cmd 21", "close"})) << state;
  }
  DsBench bench;
  bench.PutInState(400);
  TW_IDENTITY id = bench.assigned;
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
  EXPECT_TRUE(bench.device.calls.empty());  // nothing was enabled
}

TEST(StateMachine, StatusReportsOnceThenSuccess) {
  DsBench bench;
  bench.PutInState(400);
  TW_USERINTERFACE ui = {1, 0, nullptr};
  // Disabling a source that isn't enabled is an easy way to leave a sequence error for the reads
  // that follow.
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
  // Neither field starts with a value the call is expected to return, so both must be written.
  TW_STATUS status = {99, 99};
  ASSERT_EQ(bench.Control(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
  EXPECT_EQ(status.Reserved, 0);
  ASSERT_EQ(bench.Control(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(status.ConditionCode, TWCC_SUCCESS);
}

TEST(StateMachine, ImageTransfersBeforeATransferIsReadyAreSequenceErrors) {
  struct Case {
    TW_UINT32 dg;
    TW_UINT16 dat, cc;
  } cases[] = {{DG_IMAGE, DAT_IMAGEMEMXFER, TWCC_SEQERROR},
               {DG_IMAGE, DAT_IMAGENATIVEXFER, TWCC_SEQERROR},
               {DG_IMAGE, DAT_IMAGEFILEXFER, TWCC_SEQERROR}};
  // One bench serves all three transfers, because a refused one leaves the state at 400, which is
  // checked after each.
  DsBench bench;
  bench.PutInState(400);
  for (const Case& c : cases) {
    // A real buffer, so that the refusal comes from the state and not from missing data.
    char scratch[2048] = {};
    EXPECT_EQ(bench.Call(c.dg, c.dat, MSG_GET, scratch), TWRC_FAILURE) << c.dat;
    EXPECT_EQ(bench.assistor().GetConditionCode(), c.cc) << c.dat;
    EXPECT_EQ(bench.assistor().GetState(), 400);
  }
}

}  // namespace
