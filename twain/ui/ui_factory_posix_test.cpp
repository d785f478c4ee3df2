// The data source's own user interface as it stands: the placeholder main
// dialog lets the source be enabled with its user interface, and makes a
// scan without user interface fail with a close request.
#include <gtest/gtest.h>

#include "core/ds_globals.h"
#include "core/facades.h"
#include "testing/ds_fakes.h"
#include "ui/pellawaine_ui.h"

namespace {

TEST(PlaceholderDialog, EnableShownThenDisable) {
  DsBench bench;
  CFakeUI::SetFactoryForTesting(nullptr);
  bench.PutInState(400);
  TW_USERINTERFACE shown = {1, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
  EXPECT_EQ(bench.assistor().GetState(), 500);
  ASSERT_NE(bench.assistor().MainDialog(), nullptr);
  int hostMessage = 0;
  TW_EVENT event = {&hostMessage, 0};
  EXPECT_EQ(bench.Control(DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
  EXPECT_EQ(bench.assistor().GetState(), 400);
  EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
}

TEST(PlaceholderDialog, ScanWithoutUserInterfaceFails) {
  DsBench bench;
  CFakeUI::SetFactoryForTesting(nullptr);
  bench.PutInState(400);
  TW_USERINTERFACE hidden = {0, 0, nullptr};
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BUMMER);
  EXPECT_EQ(bench.assistor().GetState(), 400);
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
  EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
}

TEST(PlaceholderDialog, FactoryAndInterfaceAnswers) {
  CPellawaineUIFactory factory;
  CUIImp* imp = nullptr;
  ASSERT_EQ(factory.CreateUIImp(&imp), 0);
  ASSERT_NE(imp, nullptr);
  EXPECT_EQ(imp->ShowUI(1), 1);  // no dialog yet
  EXPECT_EQ(imp->CreateUI(nullptr, nullptr), 0);
  EXPECT_EQ(imp->ShowUI(1), 0);
  EXPECT_EQ(imp->GetMainDialog()->GetScanSource(), kScanSourceGlass);
  EXPECT_EQ(imp->DestroyUI(), 1);
  EXPECT_EQ(imp->GetMainDialog(), nullptr);
  EXPECT_EQ(factory.CreateUIImp(nullptr), 1);
  delete imp;
}

// The core holds no default of its own: the user interface hands its
// factory down at start-up, and without one the dialog is not made.
TEST(PlaceholderDialog, TheCoreMakesTheDialogOnlyThroughTheInstalledFactory) {
  CUIFactory* own = InstalledUIFactory();
  ASSERT_NE(dynamic_cast<CPellawaineUIFactory*>(own), nullptr);
  struct Restore {
    CUIFactory* factory;
    ~Restore() { InstallUIFactory(factory); }
  } restore{own};
  CFakeUI::SetFactoryForTesting(nullptr);
  CFakeUI ui;
  InstallUIFactory(nullptr);
  EXPECT_EQ(ui.CreateUI(nullptr, nullptr), 1);
  EXPECT_EQ(ui.GetMainDialog(), nullptr);
  InstallUIFactory(own);
  EXPECT_EQ(ui.CreateUI(nullptr, nullptr), 0);
  EXPECT_NE(ui.GetMainDialog(), nullptr);
}

}  // namespace
