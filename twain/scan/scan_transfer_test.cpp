// The road of one page from the Scan button to the application's memory
// strips, through the real scan flow, the dialog's real device steps and the
// core's transfer, over a fake scanner that logs every call. Only the
// windows are left out: the dialog below wires the same pieces the main
// dialog does and records what it would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/acquisition.h"
#include "core/ds_globals.h"
#include "core/facades.h"
#include "core/lld_operator.h"
#include "core/scan_transfer.h"
#include "scan/device_ops.h"
#include "scan/scan_flow.h"
#include "scan/settings_record.h"
#include "testing/ds_fakes.h"

namespace {

class CJobDialog : public CMainDialogLink, public CScanFlowHost, public CDeviceOpsHost {
 public:
  CJobDialog() {
    AreaInches custom[2];
    ResetSettings(&m_settings, custom, false);
    m_settings.imageType = 1;  // grey
    m_settings.scanSource = kSourceGlass;
  }

  // The Scan button.
  bool PressScan() { return RunScanFlow(*this); }

  // CMainDialogLink
  void ClearBusy() override { m_ops.SetBusy(false); }
  void ShowProgress() override { log.push_back("show progress"); }
  int ShowTransferProgress() override {
    const int percent = CurrentTransfer().ProgressPercent();
    progress.push_back(percent);
    return cancelAtPercent >= 0 && percent >= cancelAtPercent ? 1 : 0;
  }
  void CloseProgress() override { log.push_back("close progress"); }
  void EnableDialog(bool enable) override { log.push_back(enable ? "enable" : "disable"); }
  void Activate() override {}
  int GetScanSource() override { return kScanSourceGlass; }
  void ShowDeviceError(int operation, int status) override {
    log.push_back("device error " + std::to_string(operation) + " " + std::to_string(status));
  }
  int SetupDeviceForScan(bool programDevice) override {
    return m_ops.SetupDeviceForScan(programDevice, m_area, m_dpi);
  }
  int GetResolutionDpi() override { return m_dpi; }
  int GetImageType() override { return m_settings.imageType; }
  int GetRotation() override { return m_settings.rotation; }
  void MarkCloseOnActivation() override {}
  void SetTopMostForHost(bool) override {}
  int ScanWithoutUI() override { return PressScan() ? 0 : 1; }
  void EraseLineEdges(uint8_t* line, uint32_t lineBytes, uint32_t index) override {
    m_ops.EraseLineEdges(line, lineBytes, index);
  }

  // CScanFlowHost
  bool FocusScanButton() override { return true; }
  bool Busy() override { return m_ops.Busy(); }
  void SetBusy(bool busy) override { m_ops.SetBusy(busy); }
  ScanSettings& Settings() override { return m_settings; }
  ScanRect ScanArea() override { return m_area; }
  int32_t ResolutionDpi() override { return m_dpi; }
  bool OpenDevice() override { return m_ops.OpenDevice(); }
  void ShowWarning(UINT id) override { log.push_back("warning " + std::to_string(id)); }
  void ShowMessage(UINT id) override { log.push_back("message " + std::to_string(id)); }

  // CDeviceOpsHost: the application's messages of the wait are what
  // inWarmUp does.
  WarmUpWait WaitWarmUp(uint32_t) override {
    if (inWarmUp) inWarmUp();
    return WarmUpWait::kElapsed;
  }

  std::function<void()> inWarmUp;

  int cancelAtPercent = -1;
  std::vector<std::string> log;
  std::vector<int> progress;

 private:
  ScanSettings m_settings{};
  ScanRect m_area{0, 0, 2.0f, 1.0f};  // top, left, right, bottom: 400 x 200 at 200 dpi
  int32_t m_dpi = 200;
  CDeviceOperations m_ops{m_settings, DeviceBinding(), *this, CurrentTransfer()};
};

// What the application does from the messages of the dialog's start (a box
// there hands them out) and of the scanner's warm-up wait.
struct JobHooks {
  std::function<void()> atStart;
  std::function<void()> inWarmUp;
};

class CJobUIImp : public CUIImp {
 public:
  explicit CJobUIImp(const JobHooks& hooks) : m_hooks(hooks) {}
  ~CJobUIImp() override { DestroyUI(); }
  int ShowUI(int) override { return m_pDialog ? 0 : 1; }
  int DestroyUI() override {
    delete m_pDialog;
    m_pDialog = nullptr;
    return 1;
  }
  int ProcessEvent(void*) override { return 1; }
  int CreateUI(CDsProxy*, TW_HANDLE) override {
    auto* dialog = new CJobDialog;
    dialog->inWarmUp = m_hooks.inWarmUp;
    m_pDialog = dialog;
    if (m_hooks.atStart) m_hooks.atStart();
    return 0;
  }

 private:
  const JobHooks& m_hooks;
};

class CJobUIFactory : public CUIFactory {
 public:
  int CreateUIImp(CUIImp** out) override {
    *out = new CJobUIImp(hooks);
    return 0;
  }
  JobHooks hooks;
};

constexpr uint32_t kJobPixels = 400, kJobLines = 200;

struct JobBench : DsBench {
  JobBench() {
    CFakeUI::SetFactoryForTesting(&factory);
    device.devicePixels = kJobPixels;
    device.deviceLines = kJobLines;
    PutInState(kStateEnabled);
    platform.notifications.clear();
  }
  CJobDialog& Dialog() const { return *dynamic_cast<CJobDialog*>(assistor().MainDialog()); }
  // Memory strips until the page is done or the transfer fails; the lines
  // delivered, in order.
  TW_UINT16 TakeStrips(std::vector<uint8_t>* page, int* strips) {
    std::vector<uint8_t> buffer(kMinMemBufferSize);
    for (int n = 0; n < 1000; ++n) {
      TW_IMAGEMEMXFER x = {};
      x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
      const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return rc;
      ++*strips;
      EXPECT_EQ(x.YOffset * kJobPixels, page->size());
      page->insert(page->end(), buffer.begin(), buffer.begin() + x.BytesWritten);
      if (rc == TWRC_XFERDONE) return rc;
    }
    return TWRC_FAILURE;
  }
  int Closes() const {
    return static_cast<int>(std::count(platform.notifications.begin(), platform.notifications.end(), MSG_CLOSEDSREQ));
  }
  CJobUIFactory factory;
};

std::vector<uint8_t> ExpectedPage() {
  std::vector<uint8_t> page;
  for (uint32_t y = 0; y < kJobLines; ++y)
    for (uint32_t x = 0; x < kJobPixels; ++x) page.push_back(CFakeDevice::PageByte(y, x));
  return page;
}

TEST(ScanToMemory, TheScanButtonLocksOnceStartsOnceAndReadsThePage) {
  JobBench bench;
  ASSERT_TRUE(bench.Dialog().PressScan());
  EXPECT_EQ(bench.assistor().GetState(), kStateXferReady);
  EXPECT_EQ(bench.device.calls, (std::vector<std::string>{"open", "cmd 20"}));

  std::vector<uint8_t> page;
  int strips = 0;
  ASSERT_EQ(bench.TakeStrips(&page, &strips), TWRC_XFERDONE);
  EXPECT_EQ(strips, 5);  // 40 rows of 400 bytes a strip
  EXPECT_EQ(page, ExpectedPage());
  EXPECT_EQ(bench.device.linesRead, kJobLines);
  // Programmed and started by the transfer, once; released and closed once
  // the glass page is read (the end-of-scan of the last strip finds the
  // device closed, as the device monitor then answers).
  EXPECT_EQ(bench.device.calls, (std::vector<std::string>{"open", "cmd 20", "set", "get", "start", "cmd 63",
                                                          "cmd 21", "close", "cmd 63"}));
  EXPECT_EQ(bench.Closes(), 1);
  EXPECT_EQ(g_bDeviceClosed, 1);

  // The progress dialog followed the transfer record up to the whole page.
  CJobDialog& dialog = bench.Dialog();
  ASSERT_FALSE(dialog.progress.empty());
  EXPECT_EQ(dialog.progress.front(), 0);  // 1 line of 200
  EXPECT_TRUE(std::is_sorted(dialog.progress.begin(), dialog.progress.end()));
  EXPECT_EQ(dialog.progress.back(), 100);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"disable", "show progress", "close progress", "enable"}));
  EXPECT_FALSE(dialog.Busy());
  EXPECT_EQ(CurrentTransfer().CurrentLine(), kJobLines);
}

TEST(ScanToMemory, CancelReleasesTheDeviceAndTheNextScanWorks) {
  JobBench bench;
  bench.Dialog().cancelAtPercent = 40;
  ASSERT_TRUE(bench.Dialog().PressScan());
  std::vector<uint8_t> page;
  int strips = 0;
  EXPECT_EQ(bench.TakeStrips(&page, &strips), TWRC_CANCEL);
  EXPECT_EQ(strips, 0);
  EXPECT_EQ(bench.assistor().GetState(), kStateEnabled);
  EXPECT_EQ(bench.device.linesRead, 80u);  // 40% of 200 lines
  EXPECT_EQ(bench.device.calls,
            (std::vector<std::string>{"open", "cmd 20", "set", "get", "start", "abort", "cmd 21", "close"}));
  EXPECT_EQ(bench.Closes(), 1);
  EXPECT_EQ(g_bDeviceClosed, 1);
  EXPECT_FALSE(bench.Dialog().Busy());
  EXPECT_EQ(bench.Dialog().log.back(), "enable");

  // The application enables the source again; the next page is whole.
  TW_USERINTERFACE shown = {1, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
  bench.device.calls.clear();
  bench.device.linesRead = 0;
  ASSERT_TRUE(bench.Dialog().PressScan());
  page.clear();
  strips = 0;
  ASSERT_EQ(bench.TakeStrips(&page, &strips), TWRC_XFERDONE);
  EXPECT_EQ(page, ExpectedPage());
  EXPECT_EQ(std::count(bench.device.calls.begin(), bench.device.calls.end(), "cmd 20"), 1);
  EXPECT_EQ(std::count(bench.device.calls.begin(), bench.device.calls.end(), "start"), 1);
  EXPECT_EQ(std::count(bench.device.calls.begin(), bench.device.calls.end(), "close"), 1);
}

// A page without user interface whose device set-up the scanner refuses
// (an area it cannot scan), or whose lines stop coming (the device monitor
// gives up after its own time limit), ends its transfer at once with a
// failure: the scanner released, the application asked to close the
// source. The application disables it, enables it again and gets a whole
// page.
struct FailedPageCase {
  const char* name;
  int setAnswer;
  int64_t readFailsAt;
  TW_UINT16 rc;  // of the failed strip
};

class FailedPageWithoutUI : public ::testing::TestWithParam<FailedPageCase> {};

TEST_P(FailedPageWithoutUI, EndsTheTransferAndTheNextPageIsWhole) {
  const FailedPageCase& c = GetParam();
  JobBench bench;
  TW_USERINTERFACE hidden = {0, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &hidden), TWRC_SUCCESS);
  bench.device.setAnswer = c.setAnswer;
  bench.device.readFailsAt = c.readFailsAt;
  bench.device.readFailure = DEVMON_ERROR_USB_INTRP;
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_SUCCESS);
  bench.platform.notifications.clear();
  bench.device.calls.clear();
  std::vector<uint8_t> page;
  int strips = 0;
  EXPECT_EQ(bench.TakeStrips(&page, &strips), c.rc);
  EXPECT_EQ(strips, 0);
  if (c.rc == TWRC_FAILURE) EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BUMMER);
  EXPECT_EQ(bench.device.Count("cmd 21"), 1);
  EXPECT_EQ(bench.device.Count("close"), 1);
  EXPECT_EQ(g_bDeviceClosed, 1);
  EXPECT_GE(bench.Closes(), 1);
  EXPECT_EQ(g_bMemXferActive, 0);

  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &hidden), TWRC_SUCCESS);
  bench.device.setAnswer = 0;
  bench.device.readFailsAt = -1;
  bench.device.linesRead = 0;
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_SUCCESS);
  page.clear();
  strips = 0;
  ASSERT_EQ(bench.TakeStrips(&page, &strips), TWRC_XFERDONE);
  EXPECT_EQ(page, ExpectedPage());
}

INSTANTIATE_TEST_SUITE_P(
    SetUpRefusedOrLinesStopping, FailedPageWithoutUI,
    ::testing::Values(FailedPageCase{"SetUpRefused", DEVMON_ERROR, -1, TWRC_FAILURE},
                      // As the Parts give for a device error while the page is read.
                      FailedPageCase{"LinesStopComing", 0, 37, TWRC_CANCEL}),
    [](const ::testing::TestParamInfo<FailedPageCase>& info) { return info.param.name; });

// An application that closes the source from a message of a wait inside
// MSG_ENABLEDS (the scanner warming up without user interface, a box at the
// dialog's start with it), and perhaps opens it again there. The enable used
// to go on: without user interface the source came back in state 600 with
// its hidden dialog and the scanner reserved, told the closed application a
// transfer was ready, and could never be opened again; a session opened
// again in the wait was put in state 300.
struct ClosedInEnableCase {
  const char* name;
  bool showUI;
  bool openAgain;
};

class SourceClosedInsideTheEnable : public ::testing::TestWithParam<ClosedInEnableCase> {};

TEST_P(SourceClosedInsideTheEnable, StaysClosedAndTheNextEnableAcquiresAWholePage) {
  const ClosedInEnableCase& c = GetParam();
  JobBench bench;
  TW_USERINTERFACE shown = {1, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
  bench.device.calls.clear();
  bench.platform.notifications.clear();

  int acted = 0;
  TW_UINT16 closeAnswer = 0, openAnswer = 0;
  auto closeInside = [&] {
    if (acted++) return;
    TW_IDENTITY id = bench.assigned;
    closeAnswer = bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id);
    if (c.openAgain) openAnswer = bench.Control(DAT_IDENTITY, MSG_OPENDS, &id);
    bench.device.lockAnswer = 0;  // warm: the next lock attempt succeeds
  };
  if (c.showUI) {
    bench.factory.hooks.atStart = closeInside;
  } else {
    bench.factory.hooks.inWarmUp = closeInside;
    bench.device.lockAnswer = DEVMON_STILL_WARMUP;
  }
  TW_USERINTERFACE ui = {static_cast<TW_BOOL>(c.showUI), 0, nullptr};
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_SEQERROR);
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(closeAnswer, TWRC_SUCCESS);
  bench.factory.hooks = JobHooks();
  EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
  EXPECT_TRUE(bench.platform.notifications.empty()) << "sent to an application that had closed the source";
  // The scanner reserved in the wait is let go.
  if (bench.device.Count("open") > 0) {
    EXPECT_EQ(bench.device.Count("cmd 21"), 1);
    EXPECT_EQ(bench.device.Count("close"), 1);
  }
  EXPECT_EQ(g_bDeviceClosed, 1);

  if (c.openAgain) {
    EXPECT_EQ(openAnswer, TWRC_SUCCESS);
    EXPECT_EQ(bench.assistor().GetState(), kStateOpen);  // the new session's own
  } else {
    EXPECT_EQ(bench.assistor().GetState(), kStateLoaded);
    TW_IDENTITY id = bench.assigned;
    ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
  }

  // The application's next enable without user interface gets a whole page.
  bench.device.calls.clear();
  bench.device.linesRead = 0;
  TW_USERINTERFACE hidden = {0, 0, nullptr};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_SUCCESS);
  EXPECT_EQ(bench.assistor().GetState(), kStateXferReady);
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_XFERREADY}));
  std::vector<uint8_t> page;
  int strips = 0;
  ASSERT_EQ(bench.TakeStrips(&page, &strips), TWRC_XFERDONE);
  EXPECT_EQ(page, ExpectedPage());
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &hidden), TWRC_SUCCESS);
  TW_IDENTITY id = bench.assigned;
  EXPECT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(EveryWaitOfTheEnable, SourceClosedInsideTheEnable,
                         ::testing::Values(ClosedInEnableCase{"WarmUpWaitClosed", false, false},
                                           ClosedInEnableCase{"WarmUpWaitClosedAndOpenedAgain", false, true},
                                           ClosedInEnableCase{"DialogStartClosed", true, false},
                                           ClosedInEnableCase{"DialogStartClosedAndOpenedAgain", true, true}),
                         [](const ::testing::TestParamInfo<ClosedInEnableCase>& info) { return info.param.name; });

}  // namespace
