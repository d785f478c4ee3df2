// The device monitor binding against a fake device monitor: what binds and
// what a missing library or entry answers, the scaling of the set-up, the
// line reader's repeating and stretching against a per-pixel model, and
// the device error messages with the scan stop they imply.
#include "core/lld_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/device_errors.h"
#include "core/ds_globals.h"
#include "core/library_names.h"
#include "core/scan_device.h"
#include "testing/fake_libraries.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the fake device monitor saw and answers.
struct FakeDevice {
  // Calls in the order they arrive, so a test can compare the whole list. Only some entries add to
  // it: set-up, start and read calls leave no trace here and are checked through the fields below.
  std::vector<std::string> calls;
  int32_t setX = 0, setY = 0, setType = 0;
  int32_t exDpi = 0;
  int32_t pixels = 100, lines = 50;
  int32_t lastRead = 0;  // bytes asked for by the last read
  // Counts the device lines handed out: a successful read moves it on by one, a throwing read does
  // not. The line reader test uses it to tell a repeated line from a fresh read.
  uint32_t nextLine = 0;
  bool throwOnRead = false;
  int32_t commandAnswer = 0;
  // Device line y: byte i is a function of y and i.
  static uint8_t Byte(uint32_t y, uint32_t i) { return static_cast<uint8_t>(y * 37 + i * 11 + (i >> 3)); }
};
// The bound entries are plain function pointers with no context argument, so they reach the test's
// state through this global. The fixture sets it around each test, and an entry that records
// something would dereference null outside one.
FakeDevice* g_device = nullptr;

// The fakes answer different values (7, 5, 100 and so on) where they can, so a wrapper bound to
// the wrong entry shows up in the result and not only in the call list.
DevMonStatus DEVMON_CALL FakeUsbInit(const char*, const char*) { g_device->calls.push_back("UsbInitializeMFP"); return 7; }
DevMonStatus DEVMON_CALL FakeBroadcast(uint32_t*, char**, const char*) { return 0; }
DevMonStatus DEVMON_CALL FakeDetect(const char* a, const char*) { g_device->calls.push_back(std::string("Detect ") + a); return 5; }
DevMonStatus DEVMON_CALL FakeLocate(const char* a) { g_device->calls.push_back(std::string("Locate ") + a); return 0; }
DevMonStatus DEVMON_CALL FakeOpen(uint32_t*, uint32_t* capability, int32_t*, int32_t*, const char*) {
  g_device->calls.push_back("Open");
  *capability = 0x33;
  return 0;
}
DevMonStatus DEVMON_CALL FakeClose() { g_device->calls.push_back("Close"); return 0; }
// Keeps only the resolutions and the image type, the arguments the binding may change or that
// decide how it scales.
DevMonStatus DEVMON_CALL FakeSet(int32_t x, int32_t y, int32_t type, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t) {
  g_device->setX = x;
  g_device->setY = y;
  g_device->setType = type;
  return 0;
}
DevMonStatus DEVMON_CALL FakeSetEx(int32_t dpi, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  g_device->exDpi = dpi;
  return 0;
}
DevMonStatus DEVMON_CALL FakeGet(int32_t* pixels, int32_t* lines) {
  *pixels = g_device->pixels;
  *lines = g_device->lines;
  return 0;
}
// A status above 0 that is not a failure: the wrapper has to hand it on unchanged and not flatten
// it to 0.
DevMonStatus DEVMON_CALL FakeStart() { return 100; }
DevMonStatus DEVMON_CALL FakeAbort() { g_device->calls.push_back("AbortScan"); return 0; }
DevMonStatus DEVMON_CALL FakeAbortEx() { g_device->calls.push_back("AbortScanEx"); return 0; }
// Writes exactly `length` bytes, so the caller's buffer must hold that many. The throw comes
// before any change of state, so a failed read neither uses up a device line nor alters lastRead.
DevMonStatus DEVMON_CALL FakeRead(uint8_t* buffer, int32_t length, int32_t* delivered, int32_t*) {
  if (g_device->throwOnRead) throw std::runtime_error("device monitor fault");
  g_device->lastRead = length;
  for (int32_t i = 0; i < length; ++i) buffer[i] = FakeDevice::Byte(g_device->nextLine, static_cast<uint32_t>(i));
  ++g_device->nextLine;
  *delivered = length;
  return 0;
}
DevMonStatus DEVMON_CALL FakeCommand(int32_t c) {
  g_device->calls.push_back("Command " + std::to_string(c));
  return g_device->commandAnswer;
}
uint8_t DEVMON_CALL FakeButton(int32_t) { return 1; }
DevMonStatus DEVMON_CALL FakeBill(int32_t v) { return v + 1; }
// Packs the three arguments into one number, so a single result shows what each arrived as. The
// wrapper is called with 0x101, 2 and 3, and the expected 0x010203 means the first arrived as 1.
DevMonStatus DEVMON_CALL FakeAdj(uint32_t m, uint32_t f, uint32_t d, const ScanAdjustBlock*) {
  return static_cast<int32_t>(m << 16 | f << 8 | d);
}
DevMonStatus DEVMON_CALL FakeAdjustment(uint32_t m, uint32_t, uint32_t, const RgbCurveTable*) {
  return static_cast<int32_t>(m);
}

// The device monitor as built: every entry but "CreateRGBCurve".
std::map<std::string, void*> DeviceMonitorEntries() {
  // The keys are the names the binding looks up. The casts drop the signatures, so the compiler
  // cannot notice a fake whose parameters or calling convention differ from what the binding
  // calls; change both sides together.
  return {{"UsbInitializeMFP", reinterpret_cast<void*>(&FakeUsbInit)},
          {"BroadcastMFPComm", reinterpret_cast<void*>(&FakeBroadcast)},
          {"DetectNetMFPComm", reinterpret_cast<void*>(&FakeDetect)},
          {"LocateMFP", reinterpret_cast<void*>(&FakeLocate)},
          {"DevMon_Open", reinterpret_cast<void*>(&FakeOpen)},
          {"DevMon_Close", reinterpret_cast<void*>(&FakeClose)},
          {"DevMon_SetScanParameter", reinterpret_cast<void*>(&FakeSet)},
          {"DevMon_SetScanParameterEx", reinterpret_cast<void*>(&FakeSetEx)},
          {"DevMon_GetScanParameter", reinterpret_cast<void*>(&FakeGet)},
          {"DevMon_StartScan", reinterpret_cast<void*>(&FakeStart)},
          {"DevMon_AbortScan", reinterpret_cast<void*>(&FakeAbort)},
          {"DevMon_AbortScanEx", reinterpret_cast<void*>(&FakeAbortEx)},
          {"DevMon_ReadScanData", reinterpret_cast<void*>(&FakeRead)},
          {"DevMon_WriteCommand", reinterpret_cast<void*>(&FakeCommand)},
          {"ReadPushButton", reinterpret_cast<void*>(&FakeButton)},
          {"BillDetector", reinterpret_cast<void*>(&FakeBill)},
          {"DevMon_SetScanParameterAdj", reinterpret_cast<void*>(&FakeAdj)},
          {"DevMon_SetScanAdjustment", reinterpret_cast<void*>(&FakeAdjustment)}};
}

// The file name the fake library is installed under, and the one the record of loads must show.
const std::string kDeviceMonitorFile = std::string(g_modulePrefix) + kDeviceMonitorSuffix;

// Gives each test a fresh fake device and its own set of fake libraries. A library exists only
// after Install, so a test that leaves it out sees the device monitor as missing.
class DeviceMonitorBinding : public ::testing::Test {
 protected:
  void SetUp() override { g_device = &device_; }
  void TearDown() override { g_device = nullptr; }
  void Install(std::map<std::string, void*> entries) { libraries_.Add(kDeviceMonitorFile, entries); }

  // Every wrapper once; its result.
  std::vector<std::pair<std::string, int32_t>> CallEveryWrapper(CLLDOperator& op) {
    uint32_t count = 0, logged = 0, capability = 0;
    int32_t push = 0, selection = 255, pixels = 0, lines = 0, out = 0, side = 0;
    uint8_t line[16];
    // A braced list is evaluated from left to right, so the wrappers run in the order written:
    // Open before Close, and the set-up calls before the read. The names match the entry names,
    // which lets the callers look up the expected result.
    return {{"UsbInitializeMFP", op.UsbInitializeMFP()},
            {"BroadcastMFPComm", op.BroadcastMFPComm(&count, nullptr, "public")},
            {"DetectNetMFPComm", op.DetectNetMFPComm("10.0.0.1", "public")},
            {"LocateMFP", op.LocateMFP("10.0.0.1", "public")},
            {"DevMon_Open", op.Open(&logged, &capability, &push, &selection, "")},
            {"DevMon_Close", op.Close()},
            {"DevMon_SetScanParameter", op.SetScanParameter(300, 300, 1, 0, 0, 1200, 1200, 128, 0)},
            {"DevMon_SetScanParameterEx", op.SetScanParameterEx(300, 1, 0, 0, 0, 0, 0)},
            {"DevMon_GetScanParameter", op.GetScanParameter(&pixels, &lines)},
            {"DevMon_StartScan", op.StartScan()},
            {"DevMon_AbortScan", op.AbortScan()},
            {"DevMon_AbortScanEx", op.AbortScanEx()},
            {"DevMon_ReadScanData", op.ReadScanData(line, 16, &out, &side, 0)},
            {"DevMon_WriteCommand", op.WriteCommand(kCommandReserve)},
            {"ReadPushButton", op.ReadPushButton(0)},
            {"BillDetector", op.BillDetector(4)},
            {"DevMon_SetScanParameterAdj", op.SetScanParameterAdj(0x101, 2, 3, nullptr)},
            {"DevMon_SetScanAdjustment", op.SetScanAdjustment(4, 0, 0, nullptr)},
            {"CreateRGBCurve", op.CreateRGBCurve(0, 0, 0, 0, 0, 0, 0)}};
  }

  FakeDevice device_;
  CFakeLibraries libraries_;
};

// Nothing is installed, so the load answers 0 and the wrappers have no entry to call.
// ReadPushButton's entry returns a byte, which cannot hold -1, so its failure value is 255.
TEST_F(DeviceMonitorBinding, MissingLibraryAnswersFailureEverywhere) {
  CLLDOperator op;
  EXPECT_EQ(op.LoadDeviceMonitor(), 0);
  EXPECT_EQ(libraries_.loads, std::vector<std::string>{kDeviceMonitorFile})
      << "loaded beside the source by its own name only";
  for (const auto& [name, result] : CallEveryWrapper(op))
    EXPECT_EQ(result, name == "ReadPushButton" ? 255 : -1) << name;
  EXPECT_TRUE(device_.calls.empty());
}

// Loaded as built: 18 entries bound, CreateRGBCurve never; then each entry
// missing on its own leaves only its wrapper failing.
TEST_F(DeviceMonitorBinding, EachEntryBindsByName) {
  {
    Install(DeviceMonitorEntries());
    CLLDOperator op;
    ASSERT_EQ(op.LoadDeviceMonitor(), 1);
    // A second load is a success that does nothing: it answers 1 again, and the record still shows
    // a single load.
    EXPECT_EQ(op.LoadDeviceMonitor(), 1) << "already loaded";
    EXPECT_EQ(libraries_.loads.size(), 1u);
    for (const char* name : CLLDOperator::kEntryNames)
      EXPECT_EQ(op.BoundEntry(name) != nullptr, std::string(name) != "CreateRGBCurve") << name;
    // Only the answers that differ from 0 are listed; a wrapper not found here must return 0.
    // CreateRGBCurve stands at -1 because the library has no such entry even when complete.
    const std::map<std::string, int32_t> expected = {
        {"UsbInitializeMFP", 7},  {"DetectNetMFPComm", 5}, {"DevMon_StartScan", 100}, {"ReadPushButton", 1},  {"BillDetector", 5},
        {"DevMon_SetScanParameterAdj", 0x010203},            {"DevMon_SetScanAdjustment", 4}, {"CreateRGBCurve", -1}};
    for (const auto& [name, result] : CallEveryWrapper(op)) {
      auto it = expected.find(name);
      EXPECT_EQ(result, it == expected.end() ? 0 : it->second) << name;
    }
    // Unloading has to drop the bound entries as well, so a later wrapper call answers failure and
    // does not jump into a library that is gone.
    op.UnloadDeviceMonitor();
    EXPECT_FALSE(op.IsLoaded());
    EXPECT_EQ(op.WriteCommand(kCommandRelease), -1) << "unloaded";
  }
  // A new operator and a library short of one entry for each name. The load must still succeed,
  // since a missing entry counts against its wrapper and not against the library. For
  // CreateRGBCurve the erase removes nothing, and its wrapper fails as before.
  for (const char* missing : CLLDOperator::kEntryNames) {
    auto entries = DeviceMonitorEntries();
    entries.erase(missing);
    Install(entries);
    CLLDOperator op;
    ASSERT_EQ(op.LoadDeviceMonitor(), 1) << missing;
    for (const auto& [name, result] : CallEveryWrapper(op)) {
      // LocateMFP calls DetectNetMFPComm first but answers its own entry.
      if (name != missing) continue;
      EXPECT_EQ(result, name == "ReadPushButton" ? 255 : -1) << name;
    }
  }
}

#ifdef _WIN32
// Entries that fault inside the library: a read of an address nothing is
// mapped at, and an integer division by zero.
volatile uintptr_t g_unmapped = 16;
// Volatile, so the compiler cannot see the zero and fold or drop the division; it is carried out
// at run time and raises the processor's fault.
volatile int32_t g_zero = 0;
DevMonStatus DEVMON_CALL FaultingClose() { return *reinterpret_cast<volatile int32_t*>(g_unmapped); }
DevMonStatus DEVMON_CALL FaultingCommand(int32_t c) { return c / g_zero; }
uint8_t DEVMON_CALL FaultingButton(int32_t) { return static_cast<uint8_t>(*reinterpret_cast<volatile uint8_t*>(g_unmapped)); }

// The three faulting fakes replace their entries before the load, as the binding looks names up
// then. Closing and reading the button fault on memory access, the command on division, so both
// kinds are covered.
TEST_F(DeviceMonitorBinding, AFaultInsideTheLibraryIsAFailureAndTheBindingGoesOn) {
  std::map<std::string, void*> entries = DeviceMonitorEntries();
  entries["DevMon_Close"] = reinterpret_cast<void*>(&FaultingClose);
  entries["DevMon_WriteCommand"] = reinterpret_cast<void*>(&FaultingCommand);
  entries["ReadPushButton"] = reinterpret_cast<void*>(&FaultingButton);
  Install(entries);
  CLLDOperator op;
  ASSERT_EQ(op.LoadDeviceMonitor(), 1);
  // More than one round, because a fault that was caught once could still leave the binding
  // damaged. Good calls follow the faulting ones in each round to show that it still works.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(op.Close(), -1);
    EXPECT_EQ(op.WriteCommand(kCommandRelease), -1);
    EXPECT_EQ(op.ReadPushButton(0), 255);
    // The other entries still answer, and a throwing one is still caught.
    uint8_t line[8];
    int32_t out = 0, side = 0;
    EXPECT_EQ(op.ReadScanData(line, 8, &out, &side, 0), 0);
    device_.throwOnRead = true;
    EXPECT_EQ(op.ReadScanData(line, 8, &out, &side, 0), -1);
    device_.throwOnRead = false;
    EXPECT_EQ(op.StartScan(), 100);
  }
  // A C++ exception of the program's own is not taken for a fault.
  EXPECT_THROW(throw std::runtime_error("not a fault"), std::runtime_error);
}
#endif

// LocateMFP makes two calls into the library, and the order matters: Detect is recorded first.
// Detect answers 5 and Locate 0, so the 0 returned shows that the first answer does not decide the
// result.
TEST_F(DeviceMonitorBinding, LocateDetectsFirstAndAThrowingEntryIsAFailure) {
  Install(DeviceMonitorEntries());
  CLLDOperator op;
  ASSERT_EQ(op.LoadDeviceMonitor(), 1);
  EXPECT_EQ(op.LocateMFP("192.168.1.9", "public"), 0);
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Detect 192.168.1.9", "Locate 192.168.1.9"}));

  // An exception leaving the entry must stop at the wrapper and become -1. With the flag cleared,
  // the same operator reads again without a new load.
  device_.throwOnRead = true;
  uint8_t line[8];
  int32_t out = 0, side = 0;
  EXPECT_EQ(op.ReadScanData(line, 8, &out, &side, 0), -1);
  device_.throwOnRead = false;
  EXPECT_EQ(op.ReadScanData(line, 8, &out, &side, 0), 0) << "the binding stays usable";
  EXPECT_EQ(out, 8);

  // Starting a scan clears the stop flag left by an earlier job; otherwise the new scan would
  // begin marked as stopped.
  g_bScanStopped = 1;
  EXPECT_EQ(op.StartScan(), 100);
  EXPECT_EQ(g_bScanStopped, 0);
}

// SetScanParameter caps each axis at 1200 on its own: 4800 x 1200 becomes 1200 x 1200, while 600 x
// 300 passes unchanged. The pixel and line counts are the fake's 100 and 50, returned as they are.
TEST_F(DeviceMonitorBinding, ResolutionsAboveTheDeviceLimit) {
  Install(DeviceMonitorEntries());
  CLLDOperator op;
  ASSERT_EQ(op.LoadDeviceMonitor(), 1);
  struct Case {
    int32_t x, y, type;
    int32_t deviceX, deviceY;
    int32_t pixels, lines;  // GetScanParameter of 100 x 50 device counts
  } cases[] = {
      // Black and white too: the device sends its 1200-dpi lines, and the
      // transfer enlarges them (scaled counts left the page waiting for
      // lines that never came).
      {2400, 2400, 0, 1200, 1200, 100, 50}, {2400, 2400, 1, 1200, 1200, 100, 50},
      {2400, 2400, 2, 1200, 1200, 100, 50},  {4800, 1200, 0, 1200, 1200, 100, 50},
      {600, 300, 0, 600, 300, 100, 50},      {1200, 1200, 0, 1200, 1200, 100, 50},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(op.SetScanParameter(c.x, c.y, c.type, 0, 0, 1200, 1200, 128, 0), 0);
    EXPECT_EQ(device_.setX, c.deviceX) << c.x;
    EXPECT_EQ(device_.setY, c.deviceY) << c.y;
    // The scales stay 1 even when 2400 was cut to 1200, so after this set-up the line reader
    // neither repeats nor stretches. SetScanParameterEx is the call that sets a larger scale.
    EXPECT_EQ(op.XScale(), 1.0f);
    EXPECT_EQ(op.YScale(), 1.0f);
    int32_t pixels = 0, lines = 0;
    ASSERT_EQ(op.GetScanParameter(&pixels, &lines), 0);
    EXPECT_EQ(pixels, c.pixels) << c.x << " type " << c.type;
    EXPECT_EQ(lines, c.lines) << c.y << " type " << c.type;
  }
}

// The bytes the line reader should hand out for device line y, stretched by
// an integer or fractional scale: output sample i comes from source sample
// floor(i / scale).
Bytes ModelLine(uint32_t y, int32_t type, int32_t count, float scale) {
  // Truncates, so a partial source byte is never counted: 13 bytes at scale 2 need 6 source bytes,
  // 9 bytes at scale 1.5 also need 6.
  const int32_t n = static_cast<int32_t>(static_cast<float>(count) / scale);
  Bytes source(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) source[static_cast<size_t>(i)] = FakeDevice::Byte(y, static_cast<uint32_t>(i));
  Bytes out(static_cast<size_t>(count), 0);
  // At scale 1 the line passes through unchanged.
  if (scale <= 1.0f) return source.size() == out.size() ? source : out;
  if (type == 0) {
    // Black and white is stretched bit by bit, highest bit first. At scale 2, output bits 0 and 1
    // both come from source bit 0, and output bit 8, the first of the second byte, comes from
    // source bit 4.
    for (int64_t o = 0; o < int64_t{count} * 8; ++o) {
      const int64_t from = static_cast<int64_t>(static_cast<double>(o) / scale);
      // The truncated source can run out before the output is full. With 13 bytes at scale 2 there
      // are 48 source bits, so output bit 96 has no source and the last byte stays 0.
      if (from >= int64_t{n} * 8) break;
      if ((source[static_cast<size_t>(from / 8)] >> (7 - from % 8)) & 1) out[static_cast<size_t>(o / 8)] |= 0x80 >> (o % 8);
    }
  } else {
    // The last source byte fills what the truncated read leaves over.
    for (int32_t i = 0; i < count; ++i)
      out[static_cast<size_t>(i)] = source[static_cast<size_t>(std::min(static_cast<int32_t>(static_cast<float>(i) / scale), n - 1))];
  }
  return out;
}

// Call k should hand out device line floor(k / scale). At 1800 dpi the scale is 1800 / 1200 = 1.5,
// so calls 0 to 5 give 0, 0, 1, 2, 2, 3: some lines are repeated from what was read before, the
// others are read from the device.
TEST_F(DeviceMonitorBinding, LineReaderRepeatsAndStretches) {
  Install(DeviceMonitorEntries());
  CLLDOperator op;
  ASSERT_EQ(op.LoadDeviceMonitor(), 1);
  struct Case {
    int32_t dpi, type, count;
    int32_t deviceDpi;
    std::vector<int> reads;  // device line handed out by each call
  } cases[] = {
      {300, 0, 13, 300, {0, 1, 2, 3}},         // scales 1: every line once, unchanged
      {300, 1, 101, 300, {0, 1, 2}},
      {2400, 0, 13, 1200, {0, 0, 1, 1, 2, 2}}, // black and white at 2400: each line twice, bits doubled
      {1800, 0, 9, 1200, {0, 0, 1, 2, 2, 3}},  // scale 1.5: 2, 1, 2, 1 ...
      {4800, 0, 7, 1200, {0, 0, 0, 0, 1}},
      {2400, 1, 101, 2400, {0, 1, 2}},         // grey goes to the device unchanged
  };
  for (const Case& c : cases) {
    // Only the fake is rewound here. The operator is carried over from the case before, so
    // SetScanParameterEx itself has to restart the count of repeated lines, or the first calls
    // would hand out a stale line.
    device_.nextLine = 0;
    ASSERT_EQ(op.SetScanParameterEx(c.dpi, c.type, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(device_.exDpi, c.deviceDpi) << c.dpi;
    const float scale = op.XScale();
    for (size_t k = 0; k < c.reads.size(); ++k) {
      Bytes line(static_cast<size_t>(c.count));  // exactly the bytes asked for
      int32_t out = 0, side = 0;
      ASSERT_EQ(op.ReadScanData(line.data(), c.count, &out, &side, 0), 0);
      // The size reported is that of the stretched line, not the smaller number of bytes the
      // device delivered.
      EXPECT_EQ(out, c.count);
      EXPECT_EQ(line, ModelLine(static_cast<uint32_t>(c.reads[k]), c.type, c.count, scale))
          << c.dpi << " dpi type " << c.type << " call " << k;
    }
    EXPECT_EQ(device_.nextLine, static_cast<uint32_t>(c.reads.back() + 1)) << c.dpi;
    // The device is asked only for what the stretch needs, such as 7 / 4 = 1 byte at 4800 dpi.
    // More would waste data, less would leave the stretch without a source.
    EXPECT_EQ(device_.lastRead, static_cast<int32_t>(static_cast<float>(c.count) / scale));
  }
}

// The stretch in place for every image type, odd sizes and scales, with
// the line exactly as long as asked (the sanitizer sees every stray byte).
TEST(StretchDeviceLine, StaysInsideTheLineForEveryType) {
  for (int32_t type : {0, 1, 2}) {
    for (int32_t count : {1, 3, 7, 30, 31, 301}) {
      for (float scale : {1.5f, 2.0f, 3.0f, 4.0f, 1.01f}) {
        // The same truncation as in the model. One byte at scale 1.5 gives n = 0, and for colour 7
        // bytes at scale 3 give n = 2, less than one pixel; there is nothing to stretch from in
        // either case.
        const int32_t n = static_cast<int32_t>(static_cast<float>(count) / scale);
        if (n == 0 || (type == 2 && n < 3)) continue;  // no whole source sample
        Bytes line(static_cast<size_t>(count));
        // Fills the whole line, not just the n source bytes, so a tail that the stretch forgets to
        // write keeps its old bytes and can differ from the model.
        for (int32_t i = 0; i < count; ++i) line[static_cast<size_t>(i)] = FakeDevice::Byte(3, static_cast<uint32_t>(i));
        // Copied before the call, because the stretch works in place and overwrites its own
        // source.
        const Bytes source(line.begin(), line.begin() + n);
        ASSERT_TRUE(StretchDeviceLine(line.data(), n, count, type, scale));
        if (type == 2) {
          // Each output pixel is one whole source pixel.
          for (int32_t i = 0; i < count / 3; ++i) {
            // Looks for the pixel anywhere in the source, so this proves that no output pixel is
            // put together from two neighbours, not which source pixel was chosen. Bytes beyond
            // the last whole pixel are not compared.
            bool found = false;
            for (int32_t p = 0; p + 3 <= n && !found; p += 3)
              found = std::memcmp(&line[static_cast<size_t>(3 * i)], &source[static_cast<size_t>(p)], 3) == 0;
            EXPECT_TRUE(found) << "pixel " << i << " count " << count << " scale " << scale;
          }
        } else if (scale == 2.0f || scale == 4.0f) {
          // Dividing by 2 or 4 is exact in binary floating point, so rounding cannot make the
          // model and the stretch choose different samples. For the other scales only the return
          // value and the memory bounds are tested.
          EXPECT_EQ(line, ModelLine(3, type, count, scale)) << "type " << type << " count " << count;
        }
      }
    }
  }
}

// Runs on the global operator, wrapped in the scan device that DeviceErrorStringId receives and
// through which it stops the job.
TEST_F(DeviceMonitorBinding, DeviceErrorMessages) {
  Install(DeviceMonitorEntries());
  ASSERT_EQ(g_lldOperator.LoadDeviceMonitor(), 1);
  CLLDScanDevice binding(g_lldOperator);
  struct Case {
    // The same status can mean different strings under different operations: -1 gives 1004 for
    // operation 1 but 20183 for operation 4. Any status other than 0 stops the scan, positive ones
    // such as 9 and 177 included.
    int32_t operation, status;
    uint32_t stringId;
  } cases[] = {
      {0, 0, 1003},     {1, 0, 1003},     {6, -12, 1011},  {14, 177, 20187}, {1, 177, 1004},  {0, -3, 1000},
      {0, -1, 1004},    {1, -72, 1008},   {1, -21, 1006},  {1, -2, 1006},    {1, -11, 20179}, {1, -10, 20178},
      {1, -8, 1010},    {1, -7, 1007},    {1, -6, 1000},   {1, -5, 1000},    {1, 1, 20172},   {1, -99, 1004},
      {2, -3, 1010},    {2, 1, 20182},    {2, -7, 1007},   {4, -1, 20183},   {5, 9, 1000},    {5, 100, 20184},
      {6, -6, 1000},    {6, -8, 1010},    {7, -1, 20185},  {8, -8, 1010},    {10, -1, 20192}, {10, -2, 1004},
      {11, -100, 20186}, {12, -1, 1000},  {13, -1, 1000},  {13, -100, 20186}, {14, -1, 1004}, {15, -3, 20188},
      {18, -1, 20189},  {18, -2, 1006},   {18, -3, 20190}, {18, -4, 1006},   {19, -1, 20191}, {19, -4, 1006},
      {3, -1, 1004},
  };
  for (const Case& c : cases) {
    device_.calls.clear();
    // Both flags outlive a report, and a device already marked closed is not stopped again.
    // Without the reset, only the first failing case would show the three calls.
    g_bScanStopped = 0;
    g_bDeviceClosed = 0;
    EXPECT_EQ(DeviceErrorStringId(c.operation, c.status, binding), c.stringId)
        << "operation " << c.operation << " status " << c.status;
    // The order is part of the check: abort, then the command, then the close.
    const std::vector<std::string> stop = {"AbortScanEx", "Command 21", "Close"};
    EXPECT_EQ(device_.calls, c.status == 0 ? std::vector<std::string>{} : stop) << c.operation << " " << c.status;
    EXPECT_EQ(g_bScanStopped, c.status == 0 ? 0 : 1);
    EXPECT_EQ(g_bDeviceClosed, c.status == 0 ? 0 : 1);
    // A second report of the same job leaves the closed device alone.
    device_.calls.clear();
    EXPECT_EQ(DeviceErrorStringId(c.operation, c.status, binding), c.stringId);
    EXPECT_TRUE(device_.calls.empty()) << c.operation << " " << c.status;
  }
  g_bDeviceClosed = 0;
  // The operator is global and outlives this test, while its entries point at fakes that need
  // g_device. It must be unloaded before the fixture is torn down, and the flags cleared so that
  // no later test inherits them.
  g_lldOperator.UnloadDeviceMonitor();
  g_bScanStopped = 0;

  EXPECT_STREQ(DeviceStatusText(-21), "Scanner driver is in use, please try again later!");
  EXPECT_STREQ(DeviceStatusText(177), "Scan button is pressed!");
  // A status may have a string id and still no text: -72 maps to 1008 above but answers null here.
  EXPECT_EQ(DeviceStatusText(-72), nullptr);
}

TEST(LibraryPathBeside, OnlyAWholePathInTheSourcesFolder) {
  // The last two rows sit on either side of the limit. The file name has 11 characters and the
  // folder adds 4 around its run of letters, so a run of limit - 14 gives limit + 1 and is
  // refused, while limit - 15 gives exactly the limit and is accepted.
  struct Case {
    std::wstring folder, file;
    bool ok;
  } cases[] = {
      {L"C:\\Windows\\twain_32\\VEXOR\\", L"VEXORDm.dll", true},
      {L"", L"VEXORDm.dll", false},  // folder unknown: never the bare name
      {L"C:\\Windows\\twain_32", L"VEXORDm.dll", false},
      {L"C:\\x\\", L"..\\VEXORDm.dll", false},
      {L"C:\\" + std::wstring(kLongestLibraryPath - 3 - 11, L'a') + L"\\", L"VEXORDm.dll", false},
      {L"C:\\" + std::wstring(kLongestLibraryPath - 3 - 12, L'a') + L"\\", L"VEXORDm.dll", true},
  };
  for (const Case& c : cases) {
    std::wstring path;
    EXPECT_EQ(LibraryPathBeside(c.folder, c.file, &path), c.ok) << c.folder.size();
    if (c.ok) {
      EXPECT_EQ(path, c.folder + c.file);
    }
  }
}

}  // namespace
