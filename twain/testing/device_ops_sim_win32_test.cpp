// The main dialog's device steps against the device monitor and the
// scanner simulator: opening through the warm-up (waited out, and
// cancelled from the progress dialog's Cancel button), a busy scanner, an
// open cover and a jam, the preview scan and a final-scan set-up. After
// every failure the simulator must report the scanner unlocked. Runs
// through scripts/with-simulator with a display; skipped without the
// simulator.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/device_errors.h"
#include "core/ds_globals.h"
#include "core/lld_operator.h"
#include "core/scan_device.h"
#include "sim_control.h"
#include "scan/device_ops.h"
#include "ui/scan_progress.h"
#include "scan/settings_record.h"

namespace {

struct SimHost : CDeviceOpsHost {
  std::vector<std::pair<int32_t, int32_t>> errors;
  int waits = 0, begins = 0, ends = 0;
  int cancelAfter = -1;
  int32_t batches = 0;
  void ShowDeviceError(int32_t operation, int32_t status) override {
    if (!IsReportedDeviceStatus(operation, status)) return;
    errors.emplace_back(operation, status);
    DeviceErrorStringId(operation, status, DeviceBinding());  // what the dialog's message does to the device
  }
  void BeginWarmUp() override { ++begins; }
  WarmUpWait WaitWarmUp(uint32_t) override {
    ++waits;
    return cancelAfter >= 0 && waits > cancelAfter ? WarmUpWait::kCancelled : WarmUpWait::kElapsed;
  }
  void EndWarmUp() override { ++ends; }
  void RunColourJob(uint8_t*, int32_t, int32_t, const ColourJobSettings&, const ColourCurveRecord&,
                    const ColourCurveRecord&, bool) override {
    ++batches;
  }
};

// The warm-up as the dialog shows it: the progress dialog with its text
// and Cancel, which the "user" presses after a few tries.
struct ProgressHost : SimHost {
  CProcess process;
  bool textShown = false;
  void BeginWarmUp() override {
    ++begins;
    process.ShowWarmUp();
  }
  WarmUpWait WaitWarmUp(uint32_t ms) override {
    CDlgScanning* dialog = process.Dialog();
    textShown |= dialog && IsWindowVisible(dialog->GetDlgItem(CDlgScanning::kWarmUpText));
    if (++waits == 3 && dialog)
      PostMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(CDlgScanning::kCancel, BN_CLICKED),
                   reinterpret_cast<LPARAM>(dialog->GetDlgItem(CDlgScanning::kCancel)));
    return process.PumpWhileWaiting(ms) == CProcess::WaitEnd::kCancelled ? WarmUpWait::kCancelled
                                                                          : WarmUpWait::kElapsed;
  }
  void EndWarmUp() override {
    ++ends;
    process.CloseProgress();
  }
};

class DeviceOpsAgainstSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("VEXOR_USB_STANDIN", "1");
    if (!sim_.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
    for (const char* line : {"reset", "set usb-port 45", "set vid 0xfff0", "set pid 0x012f", "data pattern ramp"})
      ASSERT_TRUE(sim_.Ok(line)) << line;
    ASSERT_EQ(g_lldOperator.LoadDeviceMonitor(), 1) << "VEXORdm64.dll beside the program";
    AreaInches area[2];
    ResetSettings(&settings_, area, false);
    g_bDeviceClosed = 0;
    g_bScanStopped = 0;
  }
  void TearDown() override {
    if (!sim_.Connected()) return;
    sim_.Ok("fault clear");
    g_lldOperator.WriteCommand(kCommandRelease);
    g_lldOperator.Close();
    g_lldOperator.UnloadDeviceMonitor();
    g_bDeviceClosed = 0;
    g_bScanStopped = 0;
  }
  std::string Get(const std::string& key) {
    const std::string reply = sim_.Send("get " + key);
    return reply.rfind("ok ", 0) == 0 ? reply.substr(3) : reply;
  }

  simlink::SimControl sim_;
  ScanSettings settings_{};
  CLLDScanDevice device_{g_lldOperator};
  CScanTransfer transfer_;
};

TEST_F(DeviceOpsAgainstSimulator, OpensThroughTheWarmUpAndReleasesOnce) {
  SimHost host;
  CDeviceOperations ops(settings_, device_, host, transfer_);
  ASSERT_TRUE(sim_.Ok("fault warmup 4"));
  ASSERT_TRUE(ops.OpenDevice());
  EXPECT_EQ(host.begins, 1);
  EXPECT_EQ(host.ends, 1);
  EXPECT_GE(host.waits, 4);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(Get("locked").substr(0, 1), "1");
  ops.ReleaseDevice();
  EXPECT_EQ(Get("locked"), "0");
  // The second release reaches nothing: the device monitor would answer a
  // second close with -99.
  const std::string before = Get("command-count");
  ops.ReleaseDevice();
  EXPECT_EQ(Get("command-count"), before);
  EXPECT_EQ(g_lldOperator.Close(), DEVMON_ERROR_NO_SESSION);
}

TEST_F(DeviceOpsAgainstSimulator, WarmUpShowsProgressAndCanBeCancelled) {
  ProgressHost host;
  CDeviceOperations ops(settings_, device_, host, transfer_);
  ASSERT_TRUE(sim_.Ok("fault warmup 1000"));
  EXPECT_FALSE(ops.OpenDevice());
  EXPECT_TRUE(ops.WarmUpCancelled());
  EXPECT_TRUE(host.textShown);
  EXPECT_EQ(host.waits, 3);
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(host.process.Dialog()->m_hWnd, nullptr);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_FALSE(ops.Busy());
}

TEST_F(DeviceOpsAgainstSimulator, RefusedLocksLeaveTheScannerUnlocked) {
  struct Case {
    const char* fault;
    int32_t status;
  } cases[] = {
      {"fault busy 1", DEVMON_ERROR_IN_USE},
      {"fault cover-open on", DEVMON_ERROR_ADF_OPEN},
      {"fault jam on", DEVMON_ERROR_ADF_JAM},
      {"fault reply l 0 1", DEVMON_STATUS_ADF_OK},  // locked, and answered with a feeder byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(sim_.Ok("fault clear"));
    ASSERT_TRUE(sim_.Ok(c.fault));
    g_bDeviceClosed = 0;
    SimHost host;
    CDeviceOperations ops(settings_, device_, host, transfer_);
    EXPECT_FALSE(ops.OpenDevice());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, kOpStatus);
    EXPECT_EQ(host.errors[0].second, c.status);
    EXPECT_EQ(g_bDeviceClosed, 1);
    EXPECT_EQ(Get("locked"), "0");
  }
}

TEST_F(DeviceOpsAgainstSimulator, PreviewAndFinalScanSetUp) {
  SimHost host;
  CDeviceOperations ops(settings_, device_, host, transfer_);
  settings_.imageType = 2;
  ASSERT_TRUE(ops.RunPreview());
  EXPECT_TRUE(host.errors.empty()) << host.errors[0].first << " " << host.errors[0].second;
  EXPECT_EQ(ops.PreviewPixels(), 638);
  EXPECT_EQ(ops.PreviewLines(), 877);
  EXPECT_EQ(host.batches, 44);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_EQ(g_bDeviceClosed, 1);

  // The final scan: set up, start, read the first lines, then the release.
  g_bDeviceClosed = 0;
  ASSERT_TRUE(ops.OpenDevice());
  settings_.imageType = 1;
  ASSERT_EQ(ops.SetupDeviceForScan(true, ScanRect{0, 0, 2.0f, 1.0f}, 300), 0);
  EXPECT_EQ(Get("params-result"), "accepted");
  EXPECT_EQ(transfer_.OutputPixels(), 600u);
  EXPECT_EQ(transfer_.OutputLines(), 300u);
  EXPECT_GT(transfer_.DevicePixels(), 0u);
  // The set-up leaves the start to the transfer.
  ASSERT_EQ(device_.StartScan(), DEVMON_STATUS_SCANNING);
  std::vector<uint8_t> line(static_cast<size_t>(transfer_.DevicePixels()));
  for (int y = 0; y < 10; ++y) ASSERT_EQ(device_.ReadScanData(line.data(), static_cast<int32_t>(line.size()), nullptr, nullptr), 0);
  ops.ReleaseDevice();
  EXPECT_EQ(Get("locked"), "0");
}

TEST_F(DeviceOpsAgainstSimulator, SetUpFailureReleasesTheScanner) {
  SimHost host;
  CDeviceOperations ops(settings_, device_, host, transfer_);
  ASSERT_TRUE(ops.OpenDevice());
  ASSERT_TRUE(sim_.Ok("fault busy 1"));
  settings_.imageType = 1;
  EXPECT_EQ(ops.SetupDeviceForScan(true, ScanRect{0, 0, 2.0f, 1.0f}, 300), -1);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_FALSE(ops.Busy());
}

}  // namespace
