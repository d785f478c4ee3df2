/*
 * Drives a simulator through its own sockets and checks the answers byte for byte. USB traffic
 * goes through BridgeHandle objects, network traffic through plain loopback sockets, and a
 * separate control connection changes settings, injects faults and reads state back. That
 * connection also serves to synchronise: where a test depends on something the server notices
 * later, it polls a control value before going on. The closing test talks to a simulator started
 * elsewhere and finds its ports in the environment.
 */
#include "server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "blocked_call.h"
#include "bridge_client.h"
#include "log.h"
#include "sim_control.h"
#include "sim_socket.h"
#include "running_server.h"
#include "test_util.h"

namespace scansim {
namespace {

using simlink::BridgeHandle;
using simlink::bridge::Status;
using testing::Bytes;
using testing::Cmd;
using testing::Hex;

// Eight bytes long, as Cmd builds it; the socket tests below rely on that when they send it with a
// literal length of 8.
const Bytes kLockCmd = Cmd(kCmdLock);

// A Read on its own thread; should it not return, the handle is shut down.
class BlockedRead : public simlink::BlockedCall<Status> {
 public:
  // The base class starts the thread at once and both lambdas hold h by reference, so the handle
  // must outlive this object. The byte count is dropped because the tests compare just the status.
  explicit BlockedRead(BridgeHandle& h)
      : BlockedCall([&h] {
          uint8_t b[8];
          uint32_t done = 0;
          return h.Read(b, sizeof b, &done);
        }, [&h] { h.Shutdown(); }) {}
  Status Result() {
    bool late = false;
    // A late result is reported with EXPECT, since the function has to return a status and ASSERT
    // needs a void function.
    Status s = BlockedCall::Result(&late);
    EXPECT_FALSE(late) << "the read did not return";
    return s;
  }
};

class ServerTest : public testing::RunningServerTest {
 protected:
  // BridgeHandle::Open writes through its status pointer unconditionally, so a local takes the
  // value when the caller passes none.
  std::unique_ptr<BridgeHandle> Open(const std::string& path, Status* status = nullptr) {
    Status s;
    auto h = BridgeHandle::Open(server_->UsbPort(), path, &s);
    if (status) *status = s;
    return h;
  }
  // An empty result stands for a failed read as well as for a successful one without data; tests
  // that must tell them apart call h.Read themselves.
  Bytes Read(BridgeHandle& h, uint32_t length) {
    Bytes b(length);
    uint32_t done = 0;
    if (h.Read(b.data(), length, &done) != Status::Ok) return {};
    b.resize(done);
    return b;
  }
  // A write accepted in part counts as a failure here, even when its status is Ok.
  bool Write(BridgeHandle& h, const Bytes& b) {
    uint32_t done = 0;
    return h.Write(b.data(), static_cast<uint32_t>(b.size()), &done) == Status::Ok && done == b.size();
  }

};

TEST_F(ServerTest, UsbBridgeCarriesAScannedPage) {
  // 384 is two lines of the 24-bit page (64 pixels of 3 bytes make 192), so the 1536 bytes of
  // image come as four full blocks and the length check in the loop holds for the last one too.
  ASSERT_TRUE(control_->Ok("data block-bytes 384"));
  auto device = Open("\\\\.\\Usbscan0");
  ASSERT_TRUE(device);
  uint8_t descriptor[8];
  uint32_t returned = 0;
  ASSERT_EQ(device->Control(0x80002018, nullptr, 0, descriptor, sizeof descriptor, &returned), Status::Ok);
  EXPECT_EQ(Hex(Bytes(descriptor, descriptor + returned)), "f0ff2f0100010904");
  Status status;
  EXPECT_FALSE(Open("\\\\.\\Usbscan1", &status));
  EXPECT_EQ(status, Status::NotFound);

  // The number after the device name picks the pipe: 0 takes commands, 1 delivers replies and
  // image data. The handle without a number was used for the control call above.
  auto out = Open("\\\\.\\Usbscan0\\0");
  auto in = Open("\\\\.\\Usbscan0\\1");
  ASSERT_TRUE(out && in);
  ASSERT_TRUE(Write(*out, kLockCmd));
  EXPECT_EQ(Hex(Read(*in, 8)), "7300000000000000");
  ScanParams p = testing::SmallPage(24);
  Bytes params = testing::ParamsCommand(p);
  ASSERT_TRUE(Write(*out, params));
  EXPECT_EQ(Hex(Read(*in, 8)), "7300000000000000");
  // Skips the 8-byte command in front, so the device's stored block is compared with the parameter
  // block alone.
  EXPECT_EQ(control_->Value("get params"), HexText(params.data() + 8, kParamBlockSize));

  // Each read ends at the end of a block, however much it asks for.
  Bytes image;
  for (;;) {
    // Header and payload are read separately. A data header announces a block to read next, while
    // a reply header ends the page, so the loop needs no block count.
    Bytes header = Read(*in, 8);
    ASSERT_EQ(header.size(), 8u);
    if (header[0] == kReplyTag) {
      // Bytes 4 to 7, low byte first, give 8, which equals the number of lines in this page.
      EXPECT_EQ(Hex(header), "7300000008000000");
      break;
    }
    ASSERT_EQ(header[0], kDataTag);
    uint32_t length = GetLe32(header.data() + 4);
    EXPECT_EQ(length, 384u);
    Bytes data = Read(*in, 4096);
    ASSERT_EQ(data.size(), length);
    image.insert(image.end(), data.begin(), data.end());
  }
  Bytes want(192 * 8);
  for (uint32_t y = 0; y < 8; ++y) simlink::Pattern{}.FillLine(0, y, 64, 24, want.data() + y * 192);
  EXPECT_EQ(image, want);
}

TEST_F(ServerTest, CancelWakesABlockedReadAndTimeOutsEndEmpty) {
  auto out = Open("\\\\.\\Usbscan0\\0");
  auto in = Open("\\\\.\\Usbscan0\\1");
  ASSERT_TRUE(out && in);
  {
    BlockedRead reader(*in);
    // Once the server counts the read as pending, its request has gone out, so this Cancel takes
    // the path that sends a frame rather than the one that keeps the cancel locally.
    ASSERT_TRUE(control_->WaitFor("get reads-pending", "1")) << "the read reached the simulator";
    in->Cancel();
    EXPECT_EQ(reader.Result(), Status::Cancelled);
  }
  EXPECT_EQ(control_->Value("get reads-pending"), "0");
  in->Cancel();  // nothing waits: no effect on what follows
  ASSERT_TRUE(Write(*out, kLockCmd));
  EXPECT_EQ(Hex(Read(*in, 8)), "7300000000000000");

  ASSERT_TRUE(control_->Ok("set read-timeout 30"));
  uint8_t b[8];
  // Starts at 9 so that the check for 0 proves Read stored a count.
  uint32_t done = 9;
  EXPECT_EQ(in->Read(b, sizeof b, &done), Status::Ok);
  EXPECT_EQ(done, 0u);

  // The 8-byte reply now needs three reads of 3, 3 and 2 bytes; what one read leaves behind stays
  // queued for the next.
  ASSERT_TRUE(control_->Ok("set max-transfer 3"));
  ASSERT_TRUE(Write(*out, kLockCmd));
  EXPECT_EQ(Read(*in, 8).size(), 3u);
  EXPECT_EQ(Read(*in, 8).size(), 3u);
  EXPECT_EQ(Read(*in, 8).size(), 2u);

  // The pipes keep their directions; the interrupt pipe never answers.
  EXPECT_EQ(in->Write(b, 8, &done), Status::Invalid);
  EXPECT_EQ(out->Read(b, 8, &done), Status::Invalid);
  auto interrupt = Open("\\\\.\\Usbscan0\\2");
  ASSERT_TRUE(interrupt);
  // Ends like the timed-out read above, with Ok and no bytes.
  EXPECT_EQ(interrupt->Read(b, 8, &done), Status::Ok);
  EXPECT_EQ(done, 0u);
}

// A Cancel that comes as soon as the Read is called, before or after its
// request has gone out, always wakes it; a stale cancel never reaches the
// next read.
TEST_F(ServerTest, CancelRightAfterTheReadIsCalledIsNeverLost) {
  auto out = Open("\\\\.\\Usbscan0\\0");
  auto in = Open("\\\\.\\Usbscan0\\1");
  ASSERT_TRUE(out && in);
  // Repeated because the outcome depends on thread timing: the cancel may land before the request
  // is sent or after it, and both must give Cancelled.
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    BlockedRead reader(*in);
    // ReadOutstanding turns true before the request is sent, so leaving the loop here does not
    // mean the server has seen the read. The deadline turns a reader that never starts into a
    // failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!in->ReadOutstanding() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(in->ReadOutstanding()) << "the reader thread did not call Read";
    in->Cancel();
    EXPECT_EQ(reader.Result(), Status::Cancelled);
  }
  EXPECT_FALSE(in->ReadOutstanding());
  // A cancel left over from the last round would end this read early, so a plain lock reply shows
  // that none remained.
  ASSERT_TRUE(Write(*out, kLockCmd));
  EXPECT_EQ(Hex(Read(*in, 8)), "7300000000000000");
}

TEST_F(ServerTest, NetworkScanLockLocateAndSplitTransfers) {
  simlink::SocketHandle a = simlink::ConnectLoopback(server_->ScanPort());
  simlink::SocketHandle b = simlink::ConnectLoopback(server_->ScanPort());
  ASSERT_NE(a, simlink::kNoSocket);
  ASSERT_NE(b, simlink::kNoSocket);
  uint8_t r[8];
  ASSERT_TRUE(simlink::SendAll(a, kLockCmd.data(), 8));
  ASSERT_TRUE(simlink::RecvAll(a, r, 8));
  EXPECT_EQ(Hex(Bytes(r, r + 8)), "7300000000000000");
  ASSERT_TRUE(simlink::SendAll(b, kLockCmd.data(), 8));
  ASSERT_TRUE(simlink::RecvAll(b, r, 8));
  EXPECT_EQ(Hex(Bytes(r, r + 8)), "7302000000000000") << "another connection holds the lock";
  simlink::CloseSocket(a);
  // The server learns of the close in its own time, so the test polls for the release; sending the
  // second lock command at once could still meet the old lock.
  ASSERT_TRUE(control_->WaitFor("get locked", "0")) << "closing the connection releases its lock";
  ASSERT_TRUE(simlink::SendAll(b, kLockCmd.data(), 8));
  ASSERT_TRUE(simlink::RecvAll(b, r, 8));
  EXPECT_EQ(Hex(Bytes(r, r + 8)), "7300000000000000");

  // A page over TCP with split transfers arrives whole.
  ASSERT_TRUE(control_->Ok("data splits 3,11,200"));
  ASSERT_TRUE(control_->Ok("set net-split-delay 5"));
  Bytes params = testing::ParamsCommand(testing::SmallPage());
  ASSERT_TRUE(simlink::SendAll(b, params.data(), params.size()));
  // Lock-style reply (8), data header (8), 64 grey pixels times 8 lines (512) and the final reply
  // (8), 536 bytes in one receive. Connection b already holds the lock that the scan needs.
  Bytes page(8 + 8 + 512 + 8);
  ASSERT_TRUE(simlink::RecvAll(b, page.data(), page.size()));
  EXPECT_EQ(Hex(Bytes(page.begin(), page.begin() + 8)), "7300000000000000");
  // The length field 00020000 is little-endian 0x200, the 512 image bytes.
  EXPECT_EQ(Hex(Bytes(page.begin() + 8, page.begin() + 16)), "6400000000020000");
  EXPECT_EQ(Hex(Bytes(page.end() - 8, page.end())), "7300000008000000");
  simlink::CloseSocket(b);

  // Locate: the exact request is answered, anything else is not.
  simlink::SocketHandle l = simlink::ConnectLoopback(server_->LocatePort());
  Bytes request = {'V', 'X', 'L', '?', 0, 0, 0, 'S'};
  ASSERT_TRUE(simlink::SendAll(l, request.data(), 8));
  ASSERT_TRUE(simlink::RecvAll(l, r, 8));
  // The answer repeats the request with '?' (3f) turned into '!' (21).
  EXPECT_EQ(Hex(Bytes(r, r + 8)), "56584c2100000053");
  simlink::CloseSocket(l);
  l = simlink::ConnectLoopback(server_->LocatePort());
  Bytes wrong = {'V', 'X', 'L', '?', 0, 0, 0, 'T'};
  ASSERT_TRUE(simlink::SendAll(l, wrong.data(), 8));
  EXPECT_EQ(simlink::RecvSome(l, r, 8), 0) << "closed without an answer";
  simlink::CloseSocket(l);
  // The 2 matches the two requests sent, and the hex is the second one, ending in 54 for 'T'; a
  // rejected request is recorded as well.
  EXPECT_EQ(control_->Value("get locate"), "2 56584c3f00000054");
}

TEST_F(ServerTest, CutLinkClosesEverythingUntilTheLinkComesUp) {
  simlink::SocketHandle s = simlink::ConnectLoopback(server_->ScanPort());
  auto in = Open("\\\\.\\Usbscan0\\1");
  ASSERT_TRUE(in);
  // The cut falls inside the 8-byte reply: four bytes arrive, then the connection ends.
  ASSERT_TRUE(control_->Ok("fault cut 4"));
  ASSERT_TRUE(simlink::SendAll(s, kLockCmd.data(), 8));
  uint8_t r[8];
  ASSERT_TRUE(simlink::RecvAll(s, r, 4));
  EXPECT_EQ(simlink::RecvSome(s, r, 8), 0) << "the connection ends after the cut";
  simlink::CloseSocket(s);
  uint32_t done = 0;
  // The USB handle was opened before the cut and must fail too; which error it gets is left open.
  EXPECT_NE(in->Read(r, 8, &done), Status::Ok);
  EXPECT_EQ(control_->Value("get link"), "down");
  EXPECT_EQ(simlink::ConnectLoopback(server_->ScanPort()), simlink::kNoSocket);
  EXPECT_EQ(simlink::ConnectLoopback(server_->LocatePort()), simlink::kNoSocket);
  Status status;
  EXPECT_FALSE(Open("\\\\.\\Usbscan0", &status));
  EXPECT_EQ(status, Status::NotFound);

  ASSERT_TRUE(control_->Ok("link up"));
  s = simlink::ConnectLoopback(server_->ScanPort());
  ASSERT_NE(s, simlink::kNoSocket);
  ASSERT_TRUE(simlink::SendAll(s, kLockCmd.data(), 8));
  ASSERT_TRUE(simlink::RecvAll(s, r, 8));
  EXPECT_EQ(Hex(Bytes(r, r + 8)), "7300000000000000");
  simlink::CloseSocket(s);
  EXPECT_TRUE(Open("\\\\.\\Usbscan0"));
}

// Runs only under scripts/with-simulator (a second ctest entry): the
// program, its port file and the exported variables.
TEST(ExternalSimulator, ReachableThroughTheExportedPorts) {
  if (!std::getenv(simlink::kControlPortVariable)) GTEST_SKIP() << "not started by scripts/with-simulator";
  simlink::SimControl c;
  ASSERT_TRUE(c.Connected());
  // The simulator outlives a single test program, so earlier settings or locks are cleared first.
  ASSERT_TRUE(c.Ok("reset"));
  uint16_t scan = simlink::PortFromEnvironment(simlink::kScanPortVariable);
  uint16_t locate = simlink::PortFromEnvironment(simlink::kLocatePortVariable);
  uint16_t usb = simlink::PortFromEnvironment(simlink::kUsbPortVariable);
  ASSERT_TRUE(scan && locate && usb);
  simlink::SocketHandle s = simlink::ConnectLoopback(scan);
  ASSERT_NE(s, simlink::kNoSocket);
  ASSERT_TRUE(simlink::SendAll(s, kLockCmd.data(), 8));
  uint8_t r[8];
  ASSERT_TRUE(simlink::RecvAll(s, r, 8));
  EXPECT_EQ(Hex(Bytes(r, r + 8)), "7300000000000000");
  // Asked while s is still open, because closing the connection would release the lock.
  EXPECT_EQ(c.Value("get locked"), "1 net 1");
  simlink::CloseSocket(s);
  Status status;
  EXPECT_TRUE(BridgeHandle::Open(usb, "\\\\.\\Usbscan0\\1", &status));
  simlink::SocketHandle l = simlink::ConnectLoopback(locate);
  EXPECT_NE(l, simlink::kNoSocket);
  simlink::CloseSocket(l);
}

}  // namespace
}  // namespace scansim
