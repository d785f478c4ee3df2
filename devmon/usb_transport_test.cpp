/*
 * Runs the USB transport against a fake driver and a fake platform, and checks return values,
 * opened paths, open handles and log lines. The UsbInit tests choose a model row, plug fake
 * devices into ports and call UsbInitializeMFP, so that port choice, model matching and clean-up
 * are seen from outside. The remaining tests call the port text parser, usbwriteread and the
 * driver choice functions directly. Read and write scripts in the fake limit single driver calls,
 * which is how short and failed transfers are produced.
 */
#include "devmon/usb_transport.h"

#include <gtest/gtest.h>

#include "devmon/session.h"
#include "devmon/usb_driver_select.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::Bytes;
using dmtest::FakeUsb;

// A session of its own (no DevMon_Open), with the model row chosen by the test.
class UsbInit : public dmtest::ScannerTest {
 protected:
  void SetUp() override { usb.answer = FakeUsb::Answers(); }
  // Makes a fresh record and sets its model row directly, since that row decides which device ids
  // are accepted. A record left from an earlier step is closed first.
  DevMonSession& MakeSession(int row) {
    if (g_session) DevMon_Close();
    g_session = NewSession();
    g_session->modelIndex = row;
    return *g_session;
  }
};

TEST_F(UsbInit, APortTextTriesThatPortOnly) {
  MakeSession(47);
  usb.addDevice(5, FakeUsb::VexorDevice());
  // Both ports hold an acceptable device, so a search from port 0 would stop at 5 and not at the
  // port asked for.
  usb.addDevice(6, FakeUsb::VexorDevice());
  EXPECT_EQ(UsbInitializeMFP("\\\\.\\Usbscan6", "VEXOR"), 6);
  EXPECT_EQ(session().usbPort, 6);
  // The device path is opened first for the id queries, and the pipes follow once the device is
  // accepted.
  EXPECT_EQ(usb.opened, (std::vector<std::string>{"\\\\.\\Usbscan6", "\\\\.\\Usbscan6\\0", "\\\\.\\Usbscan6\\1"}));
  EXPECT_TRUE(platform.logged("UsbInitializeMFP Assign PortNo=6"));

  usb.opened.clear();
  EXPECT_EQ(UsbInitializeMFP("\\\\.\\Usbscan5", "VEXOR"), 5);
  EXPECT_EQ(usb.openHandles(), 2) << "the pipes of port 6 were closed first";
  usb.opened.clear();
  EXPECT_EQ(UsbInitializeMFP("\\\\.\\Usbscan9", "VEXOR"), -1);
  // Port 9 has no device, and a named port gets a single attempt without falling back to the
  // others.
  EXPECT_EQ(usb.opened, std::vector<std::string>{"\\\\.\\Usbscan9"});
  EXPECT_EQ(session().usbPort, 9) << "the lock is named by the port asked for";
}

TEST_F(UsbInit, WithoutPortTextEveryPortInOrder) {
  // None of these parse as a port: the fourth has no digits and the last differs from the prefix
  // in case. Each must behave like no port text at all.
  for (const char* text : {static_cast<const char*>(nullptr), "", "COM1", "\\\\.\\Usbscan", "\\\\.\\usbscan5"}) {
    MakeSession(47);
    usb.opened.clear();
    EXPECT_EQ(UsbInitializeMFP(text, "VEXOR"), -1) << (text ? text : "null");
    // With no device plugged in, each port costs one failed open and no pipe is tried.
    ASSERT_EQ(usb.opened.size(), 127u);
    for (int i = 0; i < 127; ++i) EXPECT_EQ(usb.opened[i], "\\\\.\\Usbscan" + std::to_string(i));
    EXPECT_EQ(session().usbPort, 0);
    EXPECT_TRUE(platform.logged("***UsbInitializeMFP BulkOut=-1,BulkIn=-1,Return=-1"));
    FreeSession(g_session);
  }
  MakeSession(47);
  // A device on the last port shows that the search reaches the upper end of the range.
  usb.addDevice(126, FakeUsb::VexorDevice());
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 126);
}

TEST_F(UsbInit, APortTextOutsideTheRangeOpensNothing) {
  // One past the last port, a negative number, and a number that the parser clamps to 2147483648.
  for (const char* text : {"\\\\.\\Usbscan127", "\\\\.\\Usbscan-1", "\\\\.\\Usbscan99999999999"}) {
    MakeSession(47);
    // This device would be found if a bad number fell back to the search, so the empty list of
    // opened paths proves the refusal.
    usb.addDevice(0, FakeUsb::VexorDevice());
    usb.opened.clear();
    EXPECT_EQ(UsbInitializeMFP(text, "VEXOR"), -1) << text;
    EXPECT_TRUE(usb.opened.empty()) << text;
    FreeSession(g_session);
  }
}

TEST_F(UsbInit, TheNextRowsProductIdIsAcceptedAndMovesTheModel) {
  DevMonSession& s = MakeSession(47);
  // Row 47 is current, so this device fits through the next-row rule without AllDevice.
  usb.addDevice(2, FakeUsb::RowDevice(48));
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 2);
  EXPECT_EQ(s.modelIndex, 48);
  // From row 48 there is no next row, and row 47's id is not row 48's.
  usb.devices.clear();
  // The rule looks one row forward and not back, so row 47's device is refused once the model has
  // moved to 48.
  usb.addDevice(3, FakeUsb::RowDevice(47));
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), -1);
  EXPECT_EQ(s.modelIndex, 48);
}

TEST_F(UsbInit, AnotherModelNeedsAllDevice) {
  const struct {
    const char* name;
    bool allDeviceSwitch;
    int device;  // model row of the device, -1: ids no row has
    int32_t port;
    int modelIndex;
    bool notFoundLine;
  } cases[] = {
      {"VEXOR", false, 5, -1, 47, false}, {"AllDevice", false, 5, 4, 5, false},  {"alldevice", false, 5, 4, 5, false},
      {"VEXOR", true, 5, 4, 5, false},    {"AllDevice", false, -1, 4, 47, true}, {"VEXOR", true, -1, 4, 47, true},
      {"", false, 0, -1, 47, false},
  };
  // From row 47, a device of row 5 fits neither 47 nor 48. It is refused with port -1 unless the
  // name or the switch admits any model, and then the table search moves the index to 5. Ids that
  // no row has are admitted too, but the index stays at 47 and the not-found line is logged.
  for (const auto& c : cases) {
    platform.settings.clear();
    // The log checks below search the collected lines, so lines of an earlier case would count for
    // this one.
    platform.lines.clear();
    if (c.allDeviceSwitch) platform.setSwitch("AllDevice", 1);
    usb.devices.clear();
    FakeUsb::Device d = c.device >= 0 ? FakeUsb::RowDevice(c.device) : FakeUsb::Device{0x1234, 0x5678};
    usb.addDevice(4, d);
    DevMonSession& s = MakeSession(47);
    EXPECT_EQ(UsbInitializeMFP(nullptr, c.name), c.port) << c.name << " " << c.device;
    EXPECT_EQ(s.modelIndex, c.modelIndex) << c.name << " " << c.device;
    EXPECT_EQ(platform.logged("***UsbInitializeMFP :New device not found, set as default"), c.notFoundLine);
    // The model line is written only after any model was admitted, which in this table covers each
    // case that finds a port.
    if (c.port >= 0) {
      EXPECT_TRUE(platform.logged("UsbInitializeMFP " + std::to_string(c.modelIndex) + ":Model=")) << c.name;
    }
    // Zero is allowed because the AllDevice name settles the question before the switch is
    // consulted.
    EXPECT_LE(platform.count("ReadRegistry"), 1u) << "the switch is read once per call";
    // The transport's destructor does not close the pipes, so they are closed before the record is
    // freed.
    s.usb.close();
    FreeSession(g_session);
  }
  platform.setSwitch("AllDevice", 2);  // only 1 switches it on
  usb.devices.clear();
  usb.addDevice(4, FakeUsb::RowDevice(5));
  MakeSession(47);
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), -1);
}

TEST_F(UsbInit, APipeFailureFallsThroughToTheNextPort) {
  // Port 1 has row 48's id and would move the model, but its bulk-in pipe
  // does not open; port 2 has row 47's id. The model moves only for the
  // device finally accepted.
  FakeUsb::Device broken = FakeUsb::RowDevice(48);
  broken.pipeInFails = true;
  usb.addDevice(1, broken);
  usb.addDevice(2, FakeUsb::RowDevice(47));
  DevMonSession& s = MakeSession(47);
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 2);
  EXPECT_EQ(s.modelIndex, 47);
  EXPECT_EQ(usb.openHandles(), 2) << "port 1's bulk-out pipe was closed again";
  EXPECT_TRUE(platform.logged("***UsbInitializeMFP Port=1 pipes not opened"));

  // The reverse case: the bulk-in pipe opens and the bulk-out pipe does not.
  FakeUsb::Device noOut = FakeUsb::RowDevice(47);
  noOut.pipeOutFails = true;
  usb.devices.clear();
  usb.addDevice(1, noOut);
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), -1);
  // The one pipe that did open has to be released, although the call as a whole failed.
  EXPECT_EQ(usb.openHandles(), 0);
}

TEST_F(UsbInit, BadDeviceDataSkipsThePort) {
  FakeUsb::Device mute = FakeUsb::VexorDevice();
  // The ids cannot be read on port 0, so the device is passed over although its model would fit.
  mute.descriptorFails = true;
  usb.addDevice(0, mute);
  FakeUsb::Device manyPipes = FakeUsb::VexorDevice();
  manyPipes.pipeCount = 1000000;  // only the 8 entries the reply holds are read
  usb.addDevice(1, manyPipes);
  MakeSession(47);
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 1);
  EXPECT_TRUE(platform.logged("***UsbInitializeMFP Port=0 device descriptor not read"));
  // The reply has room for 4 + 8 * 8 = 68 bytes, so eight entries are logged whatever count the
  // device claims.
  EXPECT_EQ(platform.count("UsbInitializeMFP Pipe"), 8u);
  // The count itself is logged as reported, without the limit applied to the entries.
  EXPECT_TRUE(platform.logged("UsbInitializeMFP Port=1,VID=fff0,PID=12f,BCD=100,Pipe Number=1000000"));
  EXPECT_TRUE(platform.logged("UsbInitializeMFP BulkOut="));
}

TEST_F(UsbInit, TheAcceptedPipesGetTheirTimeouts) {
  usb.addDevice(0, FakeUsb::VexorDevice());
  MakeSession(47);
  ASSERT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 0);
  // The two queries go to the device handle. The time-outs follow, once for each pipe, after both
  // are open.
  EXPECT_EQ(usb.controlCodes, (std::vector<uint32_t>{usb::kGetDeviceDescriptor, usb::kGetPipeConfiguration,
                                                     usb::kSetTimeouts, usb::kSetTimeouts}));
  // The structure is handed to the driver as raw bytes, so three 32-bit fields must take exactly
  // 12 with no padding.
  EXPECT_EQ(sizeof(UsbTimeouts), 12u);
}

TEST_F(UsbInit, MakesTheSessionWhenThereIsNone) {
  // Neither the name nor a switch set here admits other models, so acceptance rests on the row a
  // new record starts with.
  usb.addDevice(0, FakeUsb::RowDevice(0));
  ASSERT_EQ(g_session, nullptr);
  EXPECT_EQ(UsbInitializeMFP(nullptr, "kuvra"), 0);
  ASSERT_NE(g_session, nullptr);
  EXPECT_EQ(session().modelIndex, 0);
}

TEST_F(UsbInit, ANetworkSessionOpensNothing) {
  // A usable device is present, so the empty list of opened paths is due to the network flag
  // alone.
  usb.addDevice(0, FakeUsb::VexorDevice());
  DevMonSession& s = MakeSession(47);
  s.networkFlag = 1;
  EXPECT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 0);
  EXPECT_TRUE(usb.opened.empty());
  EXPECT_TRUE(platform.logged("UsbInitializeMFP Retrun 0 for NetworkScan now"));
  s.networkFlag = 0;
}

TEST_F(UsbInit, SingleCallsOnTheOpenPipes) {
  usb.addDevice(0, FakeUsb::VexorDevice());
  DevMonSession& s = MakeSession(47);
  uint8_t buffer[8] = {};
  // A value that no call here returns, so the check for 0 shows that the failing read really wrote
  // it.
  uint32_t done = 99;
  EXPECT_EQ(s.usb.read(buffer, 8, &done), DEVMON_ERROR_USB_INTRP) << "no pipes yet";
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(UsbInitializeMFP(nullptr, "VEXOR"), 0);
  // Three bytes are waiting while eight are requested. A single read reports the 3 and succeeds,
  // where usbwriteread would call again for the rest.
  usb.queue({1, 2, 3});
  EXPECT_EQ(s.usb.read(buffer, 8, &done), 0);
  EXPECT_EQ(done, 3u) << "a short read is no failure";
  usb.readScript = {-1};
  EXPECT_EQ(s.usb.read(buffer, 8, &done), DEVMON_ERROR_USB_INTRP);
  EXPECT_EQ(done, 0u);
  // Limits the next write to 5 of the 8 bytes, and the caller learns of it through the count and
  // not through an error.
  usb.writeScript = {5};
  EXPECT_EQ(s.usb.write(buffer, 8, &done), 0);
  EXPECT_EQ(done, 5u);
  // Drops the codes recorded while the pipes were opened, so the count below covers this one
  // request.
  usb.controlCodes.clear();
  const UsbTimeouts t;
  EXPECT_EQ(s.usb.control(usb::kSetTimeouts, &t, sizeof t), 0);
  EXPECT_EQ(usb.controlCodes.size(), 2u) << "one request per pipe";
  s.usb.close();
  EXPECT_EQ(s.usb.control(usb::kSetTimeouts, &t, sizeof t), DEVMON_ERROR_USB_INTRP);
  EXPECT_EQ(s.usb.write(buffer, 8, &done), DEVMON_ERROR_USB_INTRP);
}

// The cases cover leading zeros read as decimal, white space before the number, and text after it.
// A negative number parses successfully, because refusing it is left to open().
TEST(ParseUsbPortText, ReadsAsPercentD) {
  const struct {
    const char* text;
    bool ok;
    int64_t port;
  } cases[] = {
      {"\\\\.\\Usbscan5", true, 5},
      {"\\\\.\\Usbscan126", true, 126},
      {"\\\\.\\Usbscan007", true, 7},
      {"\\\\.\\Usbscan 3", true, 3},
      {"\\\\.\\Usbscan5x", true, 5},
      {"\\\\.\\Usbscan-4", true, -4},
      {"\\\\.\\Usbscan", false, 0},
      {"\\\\.\\UsbscanX", false, 0},
      {"\\\\.\\USBSCAN5", false, 0},
      {"Usbscan5", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // No case expects this value, so a success that left the output unwritten would be noticed.
    int64_t port = -100;
    EXPECT_EQ(ParseUsbPortText(c.text, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
  int64_t port = 0;
  // The digits pass the 31-bit limit early, and from there each further digit leaves the value at
  // 2147483648.
  EXPECT_TRUE(ParseUsbPortText("\\\\.\\Usbscan123456789012345678901234567890", &port));
  EXPECT_GE(port, 127) << "a huge number stays out of range";
}

// Short transfers: each script is the per-call limit of the write and read
// calls (-1 a failed call).
TEST(UsbWriteRead, ShortWritesAndReads) {
  // An empty script sets no limit. Writes of 3, 3 and 2 complete the 8 bytes on the third call,
  // while 3, 3 and 1 stop at 7, which is an error, so no read call is expected.
  const struct {
    const char* what;
    std::deque<int64_t> writes;
    std::deque<int64_t> reads;
    uint32_t readSize;
    int32_t result;
    size_t writeCalls;
    size_t readCalls;
  } cases[] = {
      {"whole", {}, {}, 8, 0, 1, 1},
      {"write in three", {3, 3, 2}, {}, 8, 0, 3, 1},
      {"write short after three", {3, 3, 1}, {}, 8, DEVMON_ERROR_USB_INTRP, 3, 0},
      {"write fails", {-1, -1, -1}, {}, 8, DEVMON_ERROR_USB_INTRP, 3, 0},
      {"write fails once", {-1, 8}, {}, 8, 0, 2, 1},
      {"read in three", {}, {2, 2, 4}, 8, 0, 1, 3},
      {"read short after three", {}, {2, 2, 2}, 8, DEVMON_ERROR_USB_INTRP, 1, 3},
      {"read fails", {}, {-1, -1, -1}, 8, DEVMON_ERROR_USB_INTRP, 1, 3},
      {"read fails, then reads", {}, {-1, 0, 8}, 8, 0, 1, 3},
      {"no reply asked", {}, {}, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    // Each case gets its own platform and driver, so call counts, scripts and log lines start
    // empty.
    dmtest::FakePlatform platform;
    FakeUsb usb;
    usb.addDevice(0, FakeUsb::VexorDevice());
    void* out = usb.ops().open("\\\\.\\Usbscan0\\0");
    void* in = usb.ops().open("\\\\.\\Usbscan0\\1");
    // Eight reply bytes and one extra, which shows whether a read takes more than was asked for.
    usb.queue({0x73, 0, 0, 0, 0, 0, 0, 0, 0xEE});
    usb.writeScript = c.writes;
    usb.readScript = c.reads;
    const Bytes block = {0x53, 0x6C, 0, 0, 0, 0, 0, 0};
    uint8_t reply[8] = {};
    EXPECT_EQ(usbwriteread(usb.ops(), out, block.data(), 8, in, reply, c.readSize), c.result) << c.what;
    // Failed calls are counted as well, so three failures in a row give three entries.
    EXPECT_EQ(usb.writes.size(), c.writeCalls) << c.what;
    EXPECT_EQ(usb.readCalls, c.readCalls) << c.what;
    Bytes sent;
    // Joins the pieces of all calls. A repeat that started again from the beginning would send
    // bytes twice and differ from the block.
    for (const auto& w : usb.writes) sent.insert(sent.end(), w.begin(), w.end());
    if (c.result == 0) {
      EXPECT_EQ(sent, block) << c.what << ": each call goes on where the last one stopped";
      if (c.readSize) {
        EXPECT_EQ(reply[0], 0x73) << c.what;
      }
      // One of the nine queued bytes is left after an 8-byte reply, and all nine when no reply was
      // asked for.
      EXPECT_EQ(usb.inbound.size(), c.readSize ? 1u : 9u) << c.what << ": no byte beyond the reply is read";
    }
    // Each repeat logs one line and the end logs another, so the total equals the number of write
    // calls.
    EXPECT_EQ(platform.count("RetryWrite="), c.writeCalls);  // retry lines and the final line
    // RetryRead follows RetryWrite only in the final line, so repeat lines cannot match. The final
    // line carries the stars only when the result is an error.
    EXPECT_EQ(platform.logged("***usbwriteread RetryWrite=" + std::to_string(c.writeCalls - 1) + ",RetryRead="),
              c.result != 0)
        << c.what;
  }
}

TEST(UsbWriteRead, AnEmptyWriteIsStillOneCall) {
  dmtest::FakePlatform platform;
  FakeUsb usb;
  usb.addDevice(0, FakeUsb::VexorDevice());
  void* out = usb.ops().open("\\\\.\\Usbscan0\\0");
  void* in = usb.ops().open("\\\\.\\Usbscan0\\1");
  usb.queue({1, 2, 3, 4});
  uint8_t reply[4];
  // Null data is allowed with a size of 0, and the driver still gets a valid pointer and a call.
  EXPECT_EQ(usbwriteread(usb.ops(), out, nullptr, 0, in, reply, 4), 0);
  ASSERT_EQ(usb.writes.size(), 1u);
  EXPECT_TRUE(usb.writes[0].empty());
  // The reply is read as usual after the empty write.
  EXPECT_EQ(reply[3], 4);
  EXPECT_EQ(usbwriteread(usb.ops(), nullptr, nullptr, 0, in, reply, 4), DEVMON_ERROR_USB_INTRP) << "no pipe";
}

TEST(UsbDriverChoice, OnlyTheExactSettingSelectsTheStandIn) {
  EXPECT_EQ(ChooseUsbDriver("1"), UsbDriverChoice::kStandIn);
  // The value is compared as a whole, so a space on either side or a second digit does not count
  // as 1.
  for (const char* v : {static_cast<const char*>(nullptr), "", "0", "11", "true", "1 ", " 1", "yes"})
    EXPECT_EQ(ChooseUsbDriver(v), UsbDriverChoice::kStillImage) << (v ? v : "unset");
}

TEST(UsbDriverChoice, TheStandInLivesBesideTheLibrary) {
  EXPECT_EQ(StandInPath(true, "C:\\Program Files\\Vexor\\VEXORdm64.dll"),
            std::optional<std::string>("C:\\Program Files\\Vexor\\usbstandin.dll"));
  // The first argument tells whether the module path is complete; when it is not, no path is
  // formed from it.
  EXPECT_EQ(StandInPath(false, "C:\\Program Files\\Vexor\\VEX"), std::nullopt) << "a cut name";
  EXPECT_EQ(StandInPath(true, "VEXORdm64.dll"), std::nullopt) << "no folder: no search-path load";
}

}  // namespace
}  // namespace dm
