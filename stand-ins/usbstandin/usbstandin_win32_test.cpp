// Drives usbstandin.dll through its exports against a running scanner
// simulator (scripts/with-simulator provides it and the port variables).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "blocked_call.h"
#include "sim_control.h"
#include "usb_driver.h"

namespace {

// Two lowercase digits for each byte, high half first, in memory order: 0x5C gives "5c".
std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += std::string{d[p[i] >> 4], d[p[i] & 15]};
  return s;
}

// The library and its function table are static and loaded once for the whole suite, while the
// simulator connection and the list of open handles belong to one test, because googletest builds
// a new fixture object for each.
class StandIn : public ::testing::Test {
 protected:
  template <typename Fn>
  static Fn Proc(const char* name) {
    // Yields null for a name the library does not export; SetUp turns that into a failure before a
    // test calls through it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  static void SetUpTestSuite() {
    module_ = LoadLibraryA("usbstandin.dll");
    if (!module_) return;
    // The names are the undecorated ones the device monitor looks up.
    ops_.open = Proc<usb::OpenFn>("UsbStandIn_Open");
    ops_.control = Proc<usb::ControlFn>("UsbStandIn_Control");
    ops_.read = Proc<usb::ReadFn>("UsbStandIn_Read");
    ops_.write = Proc<usb::WriteFn>("UsbStandIn_Write");
    ops_.cancel = Proc<usb::CancelFn>("UsbStandIn_Cancel");
    ops_.close = Proc<usb::CloseFn>("UsbStandIn_Close");
  }

  // The library is checked before the simulator, so a missing library fails the test while a
  // missing simulator only skips it. The reset comes last because tests change the simulator's
  // settings and inject faults.
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "usbstandin.dll did not load";
    ASSERT_TRUE(ops_.open && ops_.control && ops_.read && ops_.write && ops_.cancel && ops_.close);
    if (!sim_.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
    ASSERT_TRUE(sim_.Ok("reset"));
  }

  void TearDown() override {
    // Closes what the test opened, also after a failed assertion. A handle closed earlier is
    // ignored by the library.
    for (void* h : open_) ops_.close(h);
  }

  void* Open(const std::string& path) {
    void* h = ops_.open(path.c_str());
    if (h) open_.push_back(h);
    return h;
  }

  // Opens pipes 0 (bulk out) and 1 (bulk in) of port 0.
  void OpenPipes() {
    out_ = Open("\\\\.\\Usbscan0\\0");
    in_ = Open("\\\\.\\Usbscan0\\1");
    // A failed ASSERT leaves only this function, so tests call it inside ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_NE(out_, nullptr);
    ASSERT_NE(in_, nullptr);
  }

  // True only when the call succeeds and the count covers all the bytes; a partial write counts as
  // failure.
  bool Write(const std::vector<uint8_t>& bytes) {
    uint32_t done = 0;
    return ops_.write(out_, bytes.data(), static_cast<uint32_t>(bytes.size()), &done) && done == bytes.size();
  }

  // An empty result can mean a failed read or one that completed with no bytes. Tests that must
  // tell the two apart call ops_.read directly.
  std::vector<uint8_t> Read(uint32_t length) {
    std::vector<uint8_t> b(length);
    uint32_t done = 0;
    if (!ops_.read(in_, b.data(), length, &done)) return {};
    b.resize(done);
    return b;
  }

  static HMODULE module_;
  static usb::DriverOps ops_;
  simlink::SimControl sim_;
  std::vector<void*> open_;
  void* out_ = nullptr;
  void* in_ = nullptr;
};

HMODULE StandIn::module_ = nullptr;
usb::DriverOps StandIn::ops_{};

const std::vector<uint8_t> kLock = {0x53, 0x6C, 0, 0, 0, 0, 0, 0};
const std::vector<uint8_t> kReady = {0x73, 0, 0, 0, 0, 0, 0, 0};

TEST_F(StandIn, DevicePathAnswersDescriptorPipesAndTimeOuts) {
  ASSERT_TRUE(sim_.Ok("set usb-port 5"));
  ASSERT_TRUE(sim_.Ok("set vid 0x1234"));
  ASSERT_TRUE(sim_.Ok("set pid 0x5678"));
  ASSERT_TRUE(sim_.Ok("set bcd 0x0102"));
  ASSERT_TRUE(sim_.Ok("set pipes 0x02:bulk:64,0x81:bulk:64"));

  // Only port 5 answers; a pipe beyond the configuration does not open.
  EXPECT_EQ(Open("\\\\.\\Usbscan0"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Open("\\\\.\\Usbscan5\\2"), nullptr);
  void* device = Open("\\\\.\\Usbscan5");
  ASSERT_NE(device, nullptr);

  uint8_t d[8] = {};
  uint32_t returned = 0;
  ASSERT_TRUE(ops_.control(device, usb::kGetDeviceDescriptor, nullptr, 0, d, sizeof d, &returned));
  EXPECT_EQ(returned, 8u);
  // The fields are little-endian: vendor 0x1234 appears as 3412, product 0x5678 as 7856 and
  // version 0x0102 as 0201. The final 0904 is not set by this test.
  EXPECT_EQ(Hex(d, 8), "3412785602010904");

  uint8_t pipes[68] = {};
  ASSERT_TRUE(ops_.control(device, usb::kGetPipeConfiguration, nullptr, 0, pipes, sizeof pipes, &returned));
  EXPECT_EQ(returned, 68u);
  // A 32-bit count of 2 comes first, then 8 bytes per pipe: packet size 64 as 4000, the endpoint
  // address 02 or 81, a zero byte and the 32-bit pipe type 2. The full 68 bytes are the count plus
  // room for eight entries.
  EXPECT_EQ(Hex(pipes, 20), "02000000" "4000020002000000" "4000810002000000");

  EXPECT_FALSE(ops_.control(device, 0x80002000, nullptr, 0, d, sizeof d, &returned));
  // The same request fails with room for only 8 bytes instead of the 68 it returns.
  EXPECT_FALSE(ops_.control(device, usb::kGetPipeConfiguration, nullptr, 0, pipes, 8, &returned));

  // The lower-case device name opens the same port, so the path is matched without regard to case.
  void* out = Open("\\\\.\\usbscan5\\0");
  void* in = Open("\\\\.\\Usbscan5\\1");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  uint32_t timeouts[3] = {0, 0, 50};
  EXPECT_TRUE(ops_.control(out, usb::kSetTimeouts, timeouts, sizeof timeouts, nullptr, 0, &returned));
  EXPECT_TRUE(ops_.control(in, usb::kSetTimeouts, timeouts, sizeof timeouts, nullptr, 0, &returned));
  EXPECT_EQ(sim_.Value("get timeouts"), "pipe0=0,0,50 pipe1=0,0,50");
}

TEST_F(StandIn, CommandExchangeOverTheBulkPipes) {
  ASSERT_NO_FATAL_FAILURE(OpenPipes());
  ASSERT_TRUE(Write(kLock));
  EXPECT_EQ(Read(8), kReady);
  EXPECT_EQ(sim_.Value("get locked"), "1 usb");
  EXPECT_EQ(sim_.Value("get last-command"), "536c000000000000");

  // Status query: reply, then (after a write of no bytes) the information
  // block and the gap table.
  ASSERT_TRUE(Write({0x53, 0x67, 0x04, 0, 0, 0, 0, 0}));
  std::vector<uint8_t> reply = Read(8);
  ASSERT_EQ(reply.size(), 8u);
  EXPECT_EQ(reply[0], 0x73);
  // 0xBC is 188, the sum of the 8 and 180 bytes read next.
  EXPECT_EQ(reply[4], 0xBC);
  // An empty vector may hand over a null pointer, which the library accepts for length 0.
  ASSERT_TRUE(Write({}));
  std::vector<uint8_t> info = Read(8);
  ASSERT_EQ(info.size(), 8u);
  EXPECT_EQ(info[2], 0x47);
  std::vector<uint8_t> gap = Read(180);
  ASSERT_EQ(gap.size(), 180u);
  EXPECT_EQ(Hex(gap.data(), gap.size()), sim_.Value("get gap"));

  // The pipes keep their directions.
  uint32_t done = 0;
  uint8_t byte = 0;
  EXPECT_FALSE(ops_.write(in_, kLock.data(), 8, &done));
  EXPECT_FALSE(ops_.read(out_, &byte, 1, &done));

  ASSERT_TRUE(Write({0x53, 0x75, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Read(8), kReady);
  EXPECT_EQ(sim_.Value("get locked"), "0");
}

// A read on its own thread, with its result and GetLastError; should it not
// return, the handle is closed.
class BlockedRead : public simlink::BlockedCall<std::pair<int32_t, DWORD>> {
 public:
  BlockedRead(const usb::DriverOps& ops, void* handle)
      : BlockedCall([ops, handle] {
          uint8_t b[8];
          uint32_t done = 0;
          int32_t r = ops.read(handle, b, sizeof b, &done);
          // The last error is kept per thread, so it has to be fetched here, on the reading
          // thread, right after the call.
          return std::make_pair(r, GetLastError());
        }, [ops, handle] { ops.close(handle); }) {}
  std::pair<int32_t, DWORD> Wait() {
    bool late = false;
    auto r = Result(&late);
    EXPECT_FALSE(late) << "the read did not return";
    return r;
  }
};

TEST_F(StandIn, CancelWakesABlockedReadAndLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenPipes());
  {
    BlockedRead reader(ops_, in_);
    // The cancel must not overtake the read: a cancel with no read waiting has no effect, and the
    // read would then stay blocked. Waiting until the simulator counts one pending read fixes the
    // order.
    ASSERT_TRUE(sim_.WaitFor("get reads-pending", "1")) << "the read reached the simulator";
    EXPECT_FALSE(reader.Returned()) << "the read should wait: the device has nothing to send";
    EXPECT_TRUE(ops_.cancel(in_));
    EXPECT_EQ(reader.Wait(), std::make_pair(int32_t{FALSE}, static_cast<DWORD>(ERROR_OPERATION_ABORTED)));
  }
  EXPECT_EQ(sim_.Value("get reads-pending"), "0");

  // A cancel with no read waiting changes nothing; the next reply arrives whole.
  EXPECT_TRUE(ops_.cancel(in_));
  ASSERT_TRUE(Write(kLock));
  EXPECT_EQ(Read(8), kReady);
}

TEST_F(StandIn, CloseWakesABlockedRead) {
  ASSERT_NO_FATAL_FAILURE(OpenPipes());
  void* in = in_;
  // OpenPipes opens the in pipe last, so the last entry is the one this test closes itself;
  // TearDown is left with the out pipe.
  open_.pop_back();
  {
    BlockedRead reader(ops_, in);
    ASSERT_TRUE(sim_.WaitFor("get reads-pending", "1")) << "the read reached the simulator";
    ops_.close(in);
    EXPECT_EQ(reader.Wait().first, FALSE);
  }
  uint32_t done = 0;
  uint8_t b[8];
  // The closed number is no longer in the library's table, so the read is refused before it
  // reaches the simulator.
  EXPECT_FALSE(ops_.read(in, b, sizeof b, &done));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(StandIn, CutLinkEndsTheDeviceUntilItComesBack) {
  ASSERT_NO_FATAL_FAILURE(OpenPipes());
  ASSERT_TRUE(sim_.Ok("fault cut 4"));
  ASSERT_TRUE(Write(kLock));
  // The bytes before the cut arrive; then the device is gone.
  EXPECT_EQ(Read(8), std::vector<uint8_t>({0x73, 0, 0, 0}));
  uint8_t b[8];
  uint32_t done = 0;
  EXPECT_FALSE(ops_.read(in_, b, sizeof b, &done));
  EXPECT_FALSE(ops_.write(out_, kLock.data(), 8, &done));
  EXPECT_EQ(Open("\\\\.\\Usbscan0"), nullptr);
  EXPECT_EQ(sim_.Value("get link"), "down");

  ASSERT_TRUE(sim_.Ok("link up"));
  // The handles from before the cut are not reused; they stay in open_ until TearDown, and the
  // pipes are opened afresh.
  ASSERT_NO_FATAL_FAILURE(OpenPipes());
  ASSERT_TRUE(Write(kLock));
  EXPECT_EQ(Read(8), kReady);
}

TEST_F(StandIn, ShortReplyAndReadTimeOut) {
  ASSERT_NO_FATAL_FAILURE(OpenPipes());
  ASSERT_TRUE(sim_.Ok("set read-timeout 100"));
  ASSERT_TRUE(sim_.Ok("fault short-reply 5"));
  ASSERT_TRUE(Write(kLock));
  EXPECT_EQ(Read(8).size(), 5u);
  // The rest never comes: the read completes empty after the time-out.
  uint8_t b[8];
  // Starts at 99 so that the 0 checked below must have been written by the call. A time-out counts
  // as success with no bytes, unlike a cancelled read, which fails.
  uint32_t done = 99;
  EXPECT_TRUE(ops_.read(in_, b, sizeof b, &done));
  EXPECT_EQ(done, 0u);
}

}  // namespace
