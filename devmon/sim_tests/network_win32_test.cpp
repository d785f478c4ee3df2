// VEXORdm64.dll on the network against the simulator: discovery over the
// network library stand-in's SNMP searches, the locate exchange, and pages
// over TCP with a cut link, a device that goes quiet for a while and JPEG
// bands that trickle in.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "sim_fixture_win32.h"
#include "sim_jpeg_win32.h"

namespace simtest {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Environment(const char* name) {
  char value[64] = {};
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

class NetworkScanner : public SimulatedScanner {
 protected:
  static void SetUpTestSuite() {
    SimulatedScanner::SetUpTestSuite();
    const std::string scan = Environment("VEXOR_SIMULATOR_SCAN_PORT");
    const std::string locate = Environment("VEXOR_SIMULATOR_LOCATE_PORT");
    SetEnvironmentVariableA("VEXOR_NET_SNMP_PORT", Environment("VEXOR_SIMULATOR_SNMP_PORT").c_str());
    SetEnvironmentVariableA("VEXOR_NET_PORT_MAP", ("53010:" + scan + ",53011:" + locate).c_str());
    SetEnvironmentVariableA("VEXOR_NET_SEARCH_WAIT_MS", "2000");
    SetEnvironmentVariableA("VEXOR_NET_READ_TIMEOUT_MS", "1000");
  }
  void SetUp() override {
    SimulatedScanner::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    detect_ = Entry<DetectNetMFPCommFn>("DetectNetMFPComm");
    locate_ = Entry<LocateMFPFn>("LocateMFP");
    broadcast_ = Entry<BroadcastMFPCommFn>("BroadcastMFPComm");
    unicast_ = Entry<BroadcastUnicastOIDFn>("BroadcastUnicastOID");
    ASSERT_TRUE(detect_ && locate_ && broadcast_ && unicast_);
    ASSERT_EQ(detect_("127.0.0.1", ""), 0);
  }
  template <class Fn>
  Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dm_.module, name)));
  }
  // Locates the simulator, opens a network session and locks it.
  void OpenOnTheNetwork() {
    ASSERT_EQ(locate_("127.0.0.1"), 0);
    ASSERT_EQ(Open(nullptr), 0);
    ASSERT_EQ(Lock(), 0);
    EXPECT_EQ(Get("locked").rfind("1 net", 0), 0u) << "the lock went over TCP";
  }
  // A grey page of 2 x 1.5 inches at 300 dpi (608 x 452 device pixels); the result that ended it.
  int32_t ScanPage(std::vector<Bytes>* lines) {
    if (dm_.setScanParameter(300, 300, 1, 0, 0, 2400, 1800, 128, 0) != 0) return -12345;
    int32_t pixels = 0, expected = 0;
    dm_.getScanParameter(&pixels, &expected);
    if (dm_.startScan() != DEVMON_STATUS_SCANNING) return -12346;
    for (int guard = 0; guard < 100000; ++guard) {
      Bytes line(static_cast<size_t>(pixels));
      int32_t delivered = 0, side = 0;
      const int32_t r = dm_.readScanData(line.data(), pixels, &delivered, &side);
      if (r != 0) return r;
      lines->push_back(line);
    }
    return -12347;
  }

  DetectNetMFPCommFn detect_ = nullptr;
  LocateMFPFn locate_ = nullptr;
  BroadcastMFPCommFn broadcast_ = nullptr;
  BroadcastUnicastOIDFn unicast_ = nullptr;
};

TEST_F(NetworkScanner, DiscoveryFindsTheSimulatorOverSnmp) {
  std::vector<char> storage(100 * 255);
  std::vector<char*> texts(100);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = &storage[i * 255];
  uint32_t count = 0;
  ASSERT_EQ(broadcast_(&count, texts.data(), ""), 0);
  ASSERT_GE(count, 1u);
  EXPECT_STREQ(texts[0], "127.0.0.1");
  if (count == 2) {
    EXPECT_STREQ(texts[1], "0000:0000:0000:0000:0000:0000:0000:0001");
  }
  EXPECT_EQ(unicast_("127.0.0.1", "", ""), 1);
  if (count == 2) {
    EXPECT_EQ(unicast_("::1", "", ""), 1) << "IPv6 loopback";
  }
  EXPECT_EQ(unicast_("0.0.0.0", "", ""), DEVMON_ERROR);
  // Another community, or another device OID: nobody answers.
  EXPECT_EQ(unicast_("127.0.0.1", "public", ""), 0);
  Script({"set snmp-oid 1.3.6.1.4.1.0.3"});
  ASSERT_EQ(broadcast_(&count, texts.data(), ""), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(NetworkScanner, LocateTakesOnlyTheScannersAnswer) {
  EXPECT_EQ(locate_("127.0.0.1"), 0);
  Script({"set locate-answer 41424344"});
  EXPECT_EQ(locate_("127.0.0.1"), DEVMON_ERROR_IN_USE);
  // A device that never answers the locate request (it closes the connection).
  Script({"set locate-request 0102030405060708"});
  EXPECT_EQ(locate_("127.0.0.1"), DEVMON_ERROR_NET_INTRP);
  Script({"link down"});
  EXPECT_EQ(locate_("127.0.0.1"), DEVMON_ERROR_NET_INTRP);
}

TEST_F(NetworkScanner, APageScansOverTcpAndTheScannerIsLetGo) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheNetwork());
  std::vector<Bytes> lines;
  EXPECT_EQ(ScanPage(&lines), DEVMON_PAGE_FINISHED);
  EXPECT_EQ(lines.size(), 452u);
  EXPECT_EQ(Unlock(), 0);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_EQ(dm_.close(), 0);
}

TEST_F(NetworkScanner, ACutLinkEndsThePageWithANetworkFailure) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheNetwork());
  Script({"fault cut 50000"});
  std::vector<Bytes> lines;
  EXPECT_EQ(ScanPage(&lines), DEVMON_ERROR_NET_INTRP);
  EXPECT_LT(lines.size(), 452u);
  dm_.writeCommand(DEVMON_CMD_UNLOCK);
  EXPECT_EQ(dm_.close(), 0);
}

// JPEG bands over TCP from a throttled device, 64 bytes a send
// (sim_jpeg_win32.h).
TEST_F(NetworkScanner, ThrottledJpegBandsGiveTheLinesOfTheWholeStream) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheNetwork());
  ExpectThrottledBandsAsTheWholeStream(dm_, [this](const std::vector<std::string>& lines) { Script(lines); });
  EXPECT_EQ(Unlock(), 0);
  EXPECT_EQ(dm_.close(), 0);
}

// JPEG bands over TCP behind a comment header larger than the ring
// (sim_jpeg_win32.h).
TEST_F(NetworkScanner, ACommentHeaderLargerThanTheRingIsSkipped) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheNetwork());
  ExpectACommentHeaderLargerThanTheRingSkipped(dm_, [this](const std::vector<std::string>& lines) { Script(lines); });
  EXPECT_EQ(Unlock(), 0);
  EXPECT_EQ(dm_.close(), 0);
}

TEST_F(NetworkScanner, APageGoesOnAfterTheDeviceWasQuiet) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheNetwork());
  Script({"fault stall 60000"});
  const long before = Traffic().second;
  // Once the device has sent the bytes before the stall, it speaks again.
  std::thread resume([this, before] {
    simlink::SimControl control;
    for (int i = 0; i < 1000; ++i) {
      long out = -1;
      std::sscanf(control.Value("get bytes").c_str(), "in=%*s out=%ld", &out);
      if (out >= before + 60000) break;
      Sleep(10);
    }
    control.Ok("fault clear");
  });
  std::vector<Bytes> lines;
  const int32_t r = ScanPage(&lines);
  resume.join();
  EXPECT_EQ(r, DEVMON_PAGE_FINISHED);
  EXPECT_EQ(lines.size(), 452u);
  EXPECT_EQ(Unlock(), 0);
  EXPECT_EQ(dm_.close(), 0);
}

}  // namespace
}  // namespace simtest
