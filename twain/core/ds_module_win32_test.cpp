// The built library VEXORtwn.ds, loaded as a source manager loads it: its
// start-up, its one export and a session through DS_Entry.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "core/twain.h"
#include "testing/warning_boxes_win32.h"

namespace {

class DataSourceLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(L"VEXORtwn.ds");
    ASSERT_NE(module, nullptr) << GetLastError();
    entry = reinterpret_cast<DSENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DS_Entry")));
    ASSERT_NE(entry, nullptr);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_UINT32 dg = DG_CONTROL) {
    return entry(&app, dg, dat, msg, data);
  }
  TW_UINT16 Condition() {
    TW_STATUS status = {};
    EXPECT_EQ(Call(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
  }

  HMODULE module = nullptr;
  DSENTRYPROC entry = nullptr;
  TW_IDENTITY app = {};
};

TEST_F(DataSourceLibrary, SessionThroughTheEntry) {
  app.Id = 3;
  std::strcpy(app.ProductName, "Library Test");
  TW_IDENTITY ds = {};
  ASSERT_EQ(Call(DAT_IDENTITY, MSG_GET, &ds), TWRC_SUCCESS);
  EXPECT_STREQ(ds.ProductName, "ORVEX LX 300SC (TWAIN)");
  EXPECT_STREQ(ds.Manufacturer, "Orvex Co., Ltd.");
  ds.Id = 21;
  ASSERT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);

  TW_IDENTITY stranger = app;
  stranger.Id = 4;
  TW_STATUS status = {};
  EXPECT_EQ(entry(&stranger, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
  EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);

  TW_PENDINGXFERS pending = {};
  ASSERT_EQ(Call(DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
  // Answered in every state: open, nothing is pending.
  EXPECT_EQ(Call(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 0);
  EXPECT_EQ(Condition(), TWCC_SUCCESS);

  TW_USERINTERFACE ui = {1, 0, nullptr};
  {
    // The main dialog opens; without a scanner it says so in a box first.
    WarningBoxes boxes;
    ASSERT_EQ(Call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind(L"No scanner detected.", 0), 0u);
  }
  EXPECT_EQ(Call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
  MSG message = {};
  TW_EVENT event = {&message, 0};
  EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  ASSERT_EQ(Call(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

  // Without user interface and without a scanner the scan cannot start: the
  // device error is told, then a failure (and a close request, which no
  // source manager of this process takes).
  ui.ShowUI = 0;
  {
    WarningBoxes boxes;
    EXPECT_EQ(Call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BUMMER);
    EXPECT_FALSE(boxes.Texts().empty());
  }

  EXPECT_EQ(Call(DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Call(DAT_IMAGEINFO, MSG_GET, nullptr, DG_IMAGE), TWRC_FAILURE);
  ASSERT_EQ(Call(DAT_IDENTITY, MSG_CLOSEDS, &ds), TWRC_SUCCESS);
  EXPECT_EQ(Call(DAT_IDENTITY, MSG_CLOSEDS, &ds), TWRC_FAILURE);
}

TEST_F(DataSourceLibrary, LoadsAgainAfterUnload) {
  FreeLibrary(module);
  module = LoadLibraryW(L"VEXORtwn.ds");
  ASSERT_NE(module, nullptr);
  entry = reinterpret_cast<DSENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DS_Entry")));
  TW_IDENTITY ds = {};
  app.Id = 5;
  ASSERT_EQ(Call(DAT_IDENTITY, MSG_GET, &ds), TWRC_SUCCESS);
  ASSERT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);  // a fresh source: state 300 again
}

}  // namespace
