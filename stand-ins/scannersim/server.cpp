/*
 * Puts the simulated scanner on loopback sockets: a framed USB bridge, a line-based control port,
 * the raw scan connection, a locate port and SNMP over UDP. Start opens the ports, then Run serves
 * them all from one poll loop until a quit command or Stop ends it. Received bytes go to the
 * device model or the control interpreter; answers are queued in a connection's out buffer and
 * sent when the socket can take them. Timed work, such as waiting USB reads and scan output, is
 * done at the top of each round, and PollTimeout makes the loop wake for it.
 */
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "bridge_frames.h"
#include "hex.h"
#include "log.h"
#include "snmp_agent.h"

namespace scansim {

using simlink::bridge::Op;
using simlink::bridge::Status;

namespace {

constexpr uint32_t kGetDeviceDescriptor = 0x80002018;
constexpr uint32_t kGetPipeConfiguration = 0x80002028;
constexpr uint32_t kSetTimeouts = 0x8000202C;
constexpr size_t kScanChunk = 65536;
// Caps the size a client may ask for in one read, because ServeReads allocates a buffer of that
// size.
constexpr uint32_t kMaxRead = 1u << 24;

// Indexed by Listener, so the order has to follow that enum.
const char* kListenerNames[] = {"usb", "control", "scan", "locate"};

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// State of one accepted connection of whichever kind. Drop closes the socket and sets dead, but
// the object stays in conns_ until Run removes it, so pointers held during a round remain valid.
struct Server::Conn {
  enum Kind { Usb, ControlLine, Scan, Locate } kind;
  int fd = -1;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  // Bytes of out before this position are already sent.
  size_t outPos = 0;
  // Lets queued output go out first; OnWritable drops the connection once nothing is left.
  bool closeAfterFlush = false;
  bool dead = false;
  // USB bridge
  bool opened = false;
  UsbPath path;
  // At most one read waits per connection; the fields after it describe that read and mean nothing
  // while this is false.
  bool readPending = false;
  uint32_t readTag = 0;
  uint32_t readMax = 0;
  // UINT64_MAX means the read waits without limit.
  uint64_t readDeadline = UINT64_MAX;
  // Order of arrival across all USB connections, used by ServeReads.
  uint64_t readSeq = 0;
  // network scan
  LinkId link = kNoLink;
  // Earliest time FillScanOutput may take more from the device, set after a split.
  uint64_t nextSendAt = 0;

  bool Flushed() const { return outPos >= out.size(); }
};

Server::Server(const ServerOptions& options) : options_(options), control_(device_) {}

// Closes whatever is still open, including what a failed Start left behind. It does not end Run,
// so Run must have returned before the server is destroyed.
Server::~Server() {
  for (auto& c : conns_)
    if (c->fd >= 0) ::close(c->fd);
  for (int i = 0; i < kListenerCount; ++i) CloseListener(static_cast<Listener>(i));
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
  for (int fd : snmp_)
    if (fd >= 0) ::close(fd);
}

// Milliseconds since start_ on the steady clock, so deadlines do not move when the system time is
// changed.
uint64_t Server::Now() const {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Opens one loopback listener on ports_[which], where 0 lets the system choose a free port. On
// failure the socket is closed and listeners_ is left alone.
bool Server::Listen(Listener which, std::string* error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // Without SO_REUSEADDR, connections closed a moment ago could keep the port from being bound
  // when FollowLink opens it again.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(ports_[which]);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = std::string(kListenerNames[which]) + " port " + std::to_string(ports_[which]) + ": " +
             std::strerror(errno);
    ::close(fd);
    return false;
  }
  SetNonBlocking(fd);
  listeners_[which] = fd;
  // Keeps the number actually bound, so a port the system chose stays the same when it is reopened
  // after a link cut.
  ports_[which] = ntohs(addr.sin_port);
  return true;
}

// The SNMP port: UDP on 127.0.0.1 (a free port unless one is given) and the
// same port on ::1 when the machine has it.
bool Server::OpenSnmp(std::string* error) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(options_.snmpPort);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = "snmp port " + std::to_string(options_.snmpPort) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  SetNonBlocking(fd);
  snmp_[0] = fd;
  snmpPort_ = ntohs(addr.sin_port);
  int fd6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 addr6{};
  addr6.sin6_family = AF_INET6;
  addr6.sin6_addr = in6addr_loopback;
  addr6.sin6_port = htons(snmpPort_);
  int one = 1;
  if (fd6 >= 0) ::setsockopt(fd6, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (fd6 >= 0 && ::bind(fd6, reinterpret_cast<sockaddr*>(&addr6), sizeof addr6) == 0) {
    SetNonBlocking(fd6);
    snmp_[1] = fd6;
  } else {
    if (fd6 >= 0) ::close(fd6);
    Log(1, "snmp: no ::1 (%s)", std::strerror(errno));
  }
  return true;
}

// Answers the datagrams waiting on one SNMP socket (none while the link is down).
void Server::ServeSnmp(int fd) {
  uint8_t datagram[65536];
  // Reads until recvfrom fails, normally because nothing is left. Requests that arrive while the
  // link is down are read and discarded, so they are not answered late when it comes back.
  for (;;) {
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;
    std::vector<uint8_t> reply;
    const bool answered =
        device_.LinkUp() && SnmpAnswer(device_.settings(), datagram, static_cast<size_t>(n), &reply);
    Log(2, "snmp request of %zd bytes: %s", n, answered ? "answered" : "not answered");
    if (answered) ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

// The -1 makes a second call harmless and tells Run to leave this listener out of its poll.
void Server::CloseListener(Listener which) {
  if (listeners_[which] >= 0) ::close(listeners_[which]);
  listeners_[which] = -1;
}

// Once this returns true the port numbers are final and clients can connect, even before Run is
// called: the system queues them until Accept. The scan, locate and SNMP ports are opened only
// with options_.network. After a failure, the descriptors already open are left for the
// destructor.
bool Server::Start(std::string* error) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  ports_[kUsb] = options_.usbPort;
  ports_[kControl] = options_.controlPort;
  ports_[kScan] = options_.scanPort;
  ports_[kLocate] = options_.locatePort;
  if (!Listen(kUsb, error) || !Listen(kControl, error)) return false;
  if (options_.network && (!Listen(kScan, error) || !Listen(kLocate, error) || !OpenSnmp(error))) return false;
  Log(1, "listening: usb=%u control=%u scan=%u locate=%u snmp=%u%s", ports_[kUsb], ports_[kControl], ports_[kScan],
      ports_[kLocate], snmpPort_, snmp_[1] >= 0 ? " (also ::1)" : "");
  return true;
}

// Asks Run to end from another thread. The flag is set before the byte is written, so the round
// that the byte wakes sees it; without the byte, poll could sleep for up to a second more.
void Server::Stop() {
  stop_ = true;
  if (wake_[1] >= 0) {
    char x = 'x';
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &x, 1);
  }
}

void Server::Accept(Listener which) {
  // The listener is non-blocking, so this takes all waiting clients and ends when accept4 has no
  // more.
  for (;;) {
    int fd = ::accept4(listeners_[which], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Turns off Nagle's delay, which would hold back small replies and could merge pieces that
    // FillScanOutput sends apart.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    switch (which) {
      case kUsb: c->kind = Conn::Usb; break;
      case kControl: c->kind = Conn::ControlLine; break;
      case kScan:
        c->kind = Conn::Scan;
        // Each scan connection gets a link number of its own, by which the device tells its input
        // and output from those of others.
        c->link = nextLink_++;
        Log(1, "scan connection: link %d", c->link);
        break;
      case kLocate: c->kind = Conn::Locate; break;
      default: break;
    }
    // The poll set of this round is already built, so the new connection is first polled in the
    // next one.
    conns_.push_back(std::move(c));
  }
}

// Closes the socket at once but leaves the object in the list. Repeated calls do nothing. Callers
// that go on using the connection have to check dead afterwards.
void Server::Drop(Conn& c) {
  if (c.dead) return;
  if (c.kind == Conn::Scan) {
    Log(1, "scan connection closed: link %d", c.link);
    device_.Disconnect(c.link);
  }
  ::close(c.fd);
  c.fd = -1;
  c.dead = true;
}

// ---------------------------------------------------------------------------
// USB bridge

void Server::UsbRespond(Conn& c, uint8_t op, uint8_t status, uint32_t tag, const uint8_t* payload,
                        uint32_t length) {
  // Queues header and payload as one frame; OnWritable sends it later. The tag is that of the
  // request being answered, and payload may be null when length is 0.
  simlink::bridge::Header h;
  h.op = static_cast<Op>(op);
  h.status = static_cast<Status>(status);
  h.tag = tag;
  h.length = length;
  uint8_t header[simlink::bridge::kHeaderSize];
  simlink::bridge::EncodeHeader(h, header);
  c.out.insert(c.out.end(), header, header + sizeof header);
  if (length > 0) c.out.insert(c.out.end(), payload, payload + length);
  Log(2, "usb %s tag %u -> %s, %u bytes", simlink::bridge::OpName(h.op), tag, simlink::bridge::StatusName(h.status),
      length);
}

// Handles all complete frames in the buffer and keeps an incomplete one for the next receive. A
// bad header ends the connection, since there is no way to tell where the next frame would begin.
void Server::UsbFrames(Conn& c, uint64_t now) {
  size_t pos = 0;
  while (!c.dead && c.in.size() - pos >= simlink::bridge::kHeaderSize) {
    simlink::bridge::Header h;
    if (!simlink::bridge::DecodeHeader(c.in.data() + pos, &h)) {
      Log(0, "usb bridge: bad frame header, connection closed");
      Drop(c);
      return;
    }
    // The loop condition guarantees a whole header, so the subtraction cannot wrap. If a frame
    // announces 5 payload bytes and 3 are here, it stays in the buffer until the rest arrives.
    if (c.in.size() - pos - simlink::bridge::kHeaderSize < h.length) break;
    const uint8_t* payload = c.in.data() + pos + simlink::bridge::kHeaderSize;
    pos += simlink::bridge::kHeaderSize + h.length;
    UsbRequest(c, static_cast<uint8_t>(h.op), h.tag, payload, h.length, now);
  }
  // Erased once after the loop, because the payload pointers given to UsbRequest point into this
  // buffer.
  if (!c.dead) c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
}

// The order of the checks matters: Cancel has to get through while a read waits, other requests
// are refused during that time, and everything except Open needs an opened path.
void Server::UsbRequest(Conn& c, uint8_t opByte, uint32_t tag, const uint8_t* payload, uint32_t length,
                        uint64_t now) {
  Op op = static_cast<Op>(opByte);
  auto respond = [&](Status s, const uint8_t* data = nullptr, uint32_t n = 0) {
    UsbRespond(c, opByte, static_cast<uint8_t>(s), tag, data, n);
  };
  // Cancel has no reply of its own. The waiting read is answered as Cancelled under the read's
  // tag; if no read waits, nothing is sent.
  if (op == Op::Cancel) {
    if (c.readPending) {
      c.readPending = false;
      Log(1, "usb read cancelled");
      UsbRespond(c, static_cast<uint8_t>(Op::Read), static_cast<uint8_t>(Status::Cancelled), c.readTag, nullptr, 0);
    }
    return;
  }
  if (c.readPending) {
    Log(0, "usb bridge: %s while a read waits", simlink::bridge::OpName(op));
    respond(Status::Invalid);
    return;
  }
  if (op == Op::Open) {
    std::string text(reinterpret_cast<const char*>(payload), length);
    UsbPath path = ParseUsbPath(text);
    // A negative pipe number opens the device without a pipe: control requests work, reads and
    // writes are refused. A second Open on the same connection is Invalid, not NotFound.
    bool found = !c.opened && path.valid && device_.UsbPresent(path.port) &&
                 (path.pipe < 0 || static_cast<size_t>(path.pipe) < device_.settings().pipes.size());
    Log(1, "usb open %s: %s", text.c_str(), found ? "ok" : "not found");
    if (!found) {
      respond(c.opened ? Status::Invalid : Status::NotFound);
      return;
    }
    c.opened = true;
    c.path = path;
    respond(Status::Ok);
    return;
  }
  if (!c.opened) {
    respond(Status::Invalid);
    return;
  }
  // Looked up and range-checked for each request; null when the path names no pipe or the settings
  // no longer have that one.
  const PipeInfo* pipe = c.path.pipe >= 0 && static_cast<size_t>(c.path.pipe) < device_.settings().pipes.size()
                             ? &device_.settings().pipes[static_cast<size_t>(c.path.pipe)]
                             : nullptr;
  switch (op) {
    case Op::Control: {
      // The payload is the control code, the size of the caller's output buffer, then the input. A
      // length of 20 leaves 12 bytes of input, just enough for the three timeouts of kSetTimeouts.
      if (length < 8) return respond(Status::Invalid);
      uint32_t code = simlink::bridge::GetU32(payload);
      uint32_t outLength = simlink::bridge::GetU32(payload + 4);
      const uint8_t* in = payload + 8;
      uint32_t inLength = length - 8;
      Log(2, "usb control 0x%08x in %u out %u", code, inLength, outLength);
      if (code == kGetDeviceDescriptor || code == kGetPipeConfiguration) {
        std::vector<uint8_t> r = code == kGetDeviceDescriptor ? device_.DeviceDescriptor() : device_.PipeConfiguration();
        // A reply that does not fit is refused, not cut short.
        if (outLength < r.size()) return respond(Status::Invalid);
        LogBytes("usb control reply", r.data(), r.size());
        return respond(Status::Ok, r.data(), static_cast<uint32_t>(r.size()));
      }
      if (code == kSetTimeouts) {
        if (inLength < 12) return respond(Status::Invalid);
        device_.SetPipeTimeouts(c.path.pipe, simlink::bridge::GetU32(in), simlink::bridge::GetU32(in + 4),
                                simlink::bridge::GetU32(in + 8));
        return respond(Status::Ok);
      }
      return respond(Status::Invalid);
    }
    case Op::Read: {
      if (length != 4 || !pipe || !pipe->In()) return respond(Status::Invalid);
      uint32_t max = std::min(simlink::bridge::GetU32(payload), kMaxRead);
      // A read of 0 bytes is answered at once, so a waiting read has room for at least one byte.
      if (max == 0) return respond(Status::Ok);
      c.readPending = true;
      c.readTag = tag;
      c.readMax = max;
      uint32_t timeout = device_.settings().readTimeoutMs;
      // A timeout setting of 0 means no deadline. With now at 5000 and a timeout of 300, the read
      // ends at 5300 at the latest, give or take the loop's own delay.
      c.readDeadline = timeout ? now + timeout : UINT64_MAX;
      c.readSeq = nextReadSeq_++;
      return;  // answered by ServeReads
    }
    case Op::Write: {
      if (!pipe || pipe->In() || pipe->type != kPipeBulk) return respond(Status::Invalid);
      // The history size before the call marks which commands this write completed, so just those
      // are logged.
      size_t before = device_.History().size();
      LogBytes("usb bulk out", payload, length);
      size_t accepted = device_.Receive(kUsbLink, payload, length, now);
      for (size_t i = before; i < device_.History().size(); ++i)
        Log(2, "usb command %s", HexText(device_.History()[i].bytes.data(), kCommandSize).c_str());
      uint8_t r[4];
      // The host is told how many bytes the device accepted, which need not be the length it sent.
      simlink::bridge::PutU32(r, static_cast<uint32_t>(accepted));
      return respond(Status::Ok, r, 4);
    }
    case Op::Close:
      c.closeAfterFlush = true;
      return respond(Status::Ok);
    default:
      return respond(Status::Invalid);
  }
}

// Completes waiting reads in order of arrival, so when several connections read from the device,
// the oldest request gets the data first.
void Server::ServeReads(uint64_t now) {
  std::vector<Conn*> waiting;
  for (auto& c : conns_)
    if (!c->dead && c->kind == Conn::Usb && c->readPending) waiting.push_back(c.get());
  std::sort(waiting.begin(), waiting.end(), [](Conn* a, Conn* b) { return a->readSeq < b->readSeq; });
  std::vector<uint8_t> buffer;
  for (Conn* c : waiting) {
    const auto& pipes = device_.settings().pipes;
    bool bulkIn = c->path.pipe >= 0 && static_cast<size_t>(c->path.pipe) < pipes.size() &&
                  pipes[static_cast<size_t>(c->path.pipe)].In() &&
                  pipes[static_cast<size_t>(c->path.pipe)].type == kPipeBulk;
    size_t n = 0;
    // Only a bulk input pipe gets device data. A read on another input pipe stays pending until
    // its deadline, a cancel or a link cut.
    if (bulkIn && device_.HasOutput(kUsbLink, now)) {
      buffer.resize(c->readMax);
      n = device_.Take(kUsbLink, buffer.data(), c->readMax, now);
    }
    // A read that times out is answered with Ok and 0 bytes, not with an error status.
    if (n > 0 || now >= c->readDeadline) {
      c->readPending = false;
      LogBytes("usb bulk in", buffer.data(), n);
      UsbRespond(*c, static_cast<uint8_t>(Op::Read), static_cast<uint8_t>(Status::Ok), c->readTag, buffer.data(),
                 static_cast<uint32_t>(n));
    }
  }
}

// ---------------------------------------------------------------------------
// Network, control

void Server::FillScanOutput(Conn& c, uint64_t now) {
  // Takes new data only after the previous batch is fully sent. A slow client thus leaves the data
  // in the device instead of growing this buffer.
  if (!c.Flushed() || now < c.nextSendAt) return;
  c.out.clear();
  c.outPos = 0;
  uint8_t buffer[kScanChunk];
  while (c.out.size() < kScanChunk) {
    bool split = false;
    size_t n = device_.Take(c.link, buffer, kScanChunk - c.out.size(), now, &split);
    if (n == 0) break;
    c.out.insert(c.out.end(), buffer, buffer + n);
    // The device asks for a break in the stream here: what is collected goes out now and the rest
    // waits. With now at 2000 and a delay of 50, nothing more is taken before 2050.
    if (split) {
      c.nextSendAt = now + device_.settings().netSplitDelayMs;
      break;
    }
  }
  if (!c.out.empty()) LogBytes("net out", c.out.data(), c.out.size());
}

// The server, not the device, holds the reads that wait: a test waits for
// one before it cancels or closes it.
size_t Server::ReadsPending() const {
  size_t n = 0;
  for (const auto& c : conns_) n += !c->dead && c->kind == Conn::Usb && c->readPending;
  return n;
}

// Runs each complete line and queues one reply line per command, in order. An unfinished line
// stays in the buffer.
void Server::ControlLines(Conn& c) {
  for (;;) {
    auto end = std::find(c.in.begin(), c.in.end(), '\n');
    if (end == c.in.end()) break;
    std::string line(c.in.begin(), end);
    c.in.erase(c.in.begin(), end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The pending-read count is answered here because the waiting reads belong to the connections;
    // other lines go to control_.
    std::string reply = line == "get reads-pending" ? "ok " + std::to_string(ReadsPending()) : control_.Execute(line);
    // A community is a secret: its value never reaches the log.
    const std::string shown = line.rfind("set snmp-community", 0) == 0 ? "set snmp-community ***" : line;
    Log(1, "control: %s -> %s", shown.c_str(), reply.size() > 200 ? (reply.substr(0, 200) + "...").c_str() : reply.c_str());
    reply += "\n";
    c.out.insert(c.out.end(), reply.begin(), reply.end());
    // Run leaves its loop after the current round and then sends the queued reply.
    if (line == "quit") quit_ = true;
  }
  // Complete lines are already removed, so this limits a single unfinished line to 1 MiB.
  if (c.in.size() > 1 << 20) {
    Log(0, "control: line too long, connection closed");
    Drop(c);
  }
}

// One exchange per connection: the first 8 bytes are the request and later ones are ignored. A
// known request is answered and the connection closed after sending; an unknown one is closed
// without an answer.
void Server::LocateBytes(Conn& c) {
  if (c.in.size() < 8 || c.closeAfterFlush) return;
  uint8_t answer[8];
  bool known = device_.LocateExchange(c.in.data(), answer);
  Log(1, "locate request %s: %s", HexText(c.in.data(), 8).c_str(), known ? "answered" : "not answered");
  if (known) c.out.insert(c.out.end(), answer, answer + 8);
  c.closeAfterFlush = true;
  if (!known) Drop(c);
}

// Reads once per call; if more is waiting, poll reports the socket again in the next round. A
// result of 0 means the peer has closed.
void Server::OnReadable(Conn& c, uint64_t now) {
  uint8_t buffer[65536];
  ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    Drop(c);
    return;
  }
  switch (c.kind) {
    case Conn::Scan: {
      // Scan bytes go straight to the device without passing through c.in. As with a USB write,
      // the history size picks out the new commands for the log.
      size_t before = device_.History().size();
      LogBytes("net in", buffer, static_cast<size_t>(n));
      device_.Receive(c.link, buffer, static_cast<size_t>(n), now);
      for (size_t i = before; i < device_.History().size(); ++i)
        Log(2, "net link %d command %s", c.link, HexText(device_.History()[i].bytes.data(), kCommandSize).c_str());
      break;
    }
    case Conn::Usb:
      c.in.insert(c.in.end(), buffer, buffer + n);
      UsbFrames(c, now);
      break;
    case Conn::ControlLine:
      c.in.insert(c.in.end(), buffer, buffer + n);
      ControlLines(c);
      break;
    case Conn::Locate:
      c.in.insert(c.in.end(), buffer, buffer + n);
      LocateBytes(c);
      break;
  }
}

// Sends until the buffer is empty or the socket is full; outPos remembers a partial send for the
// next call.
void Server::OnWritable(Conn& c) {
  while (!c.Flushed()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the whole process.
    ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      Drop(c);
      return;
    }
    c.outPos += static_cast<size_t>(n);
  }
  c.out.clear();
  c.outPos = 0;
  if (c.closeAfterFlush) Drop(c);
}

// A cut link closes every device connection and the network ports, as an
// unplugged or unreachable scanner would; the link coming up opens them again.
void Server::FollowLink() {
  // Acts on a change of the link state, not on the state itself, so calling it in each round costs
  // nothing while the link is steady.
  bool up = device_.LinkUp();
  if (up == linkWasUp_) return;
  linkWasUp_ = up;
  Log(1, "link %s", up ? "up" : "down");
  if (!up) {
    for (auto& c : conns_) {
      if (c->dead) continue;
      if (c->kind == Conn::Usb) {
        if (c->readPending) {
          // A waiting read is answered as Gone before the connection closes. The reply makes the
          // buffer non-empty, so the check below leaves the closing to OnWritable.
          c->readPending = false;
          UsbRespond(*c, static_cast<uint8_t>(Op::Read), static_cast<uint8_t>(Status::Gone), c->readTag, nullptr, 0);
        }
      }
      // What the device sent before the cut still arrives.
      if (c->kind != Conn::ControlLine) {
        c->closeAfterFlush = true;
        if (c->Flushed()) Drop(*c);
      }
    }
    // The USB, control and SNMP sockets stay open; control has to, since it can still be needed to
    // bring the link back.
    CloseListener(kScan);
    CloseListener(kLocate);
  } else if (options_.network) {
    std::string error;
    if (!Listen(kScan, &error) || !Listen(kLocate, &error)) Log(0, "cannot listen again: %s", error.c_str());
  }
}

// Milliseconds until the next timed work, at most 1000. Input and writable sockets wake poll by
// themselves and need no entry here.
int Server::PollTimeout(uint64_t now) const {
  uint64_t next = now + 1000;
  for (const auto& c : conns_) {
    if (c->dead) continue;
    if (c->kind == Conn::Usb && c->readPending) {
      next = std::min(next, c->readDeadline);
      next = std::min(next, device_.NextReadyTime(kUsbLink));
    }
    if (c->kind == Conn::Scan && c->Flushed()) {
      // Both times must have passed before data can be sent, hence the maximum. With now at 1000,
      // data ready at 1020 and a split delay until 1050, poll waits 50 ms. A connection with
      // unsent output waits for POLLOUT instead.
      next = std::min(next, std::max(c->nextSendAt, device_.NextReadyTime(c->link)));
    }
  }
  // Times are unsigned, so one already past has to become 0 before the subtraction.
  return next <= now ? 0 : static_cast<int>(next - now);
}

void Server::Run() {
  while (!quit_ && !stop_) {
    uint64_t now = Now();
    // Due output is queued before the poll set is built, so its sockets are polled for writing in
    // the same round. FollowLink comes after, so data ready by now is still collected before a cut
    // closes the connections.
    ServeReads(now);
    for (auto& c : conns_)
      if (!c->dead && c->kind == Conn::Scan) FillScanOutput(*c, now);
    FollowLink();
    // Dead connections are removed here, before owners takes raw pointers, and nowhere else in the
    // loop.
    conns_.remove_if([](const std::unique_ptr<Conn>& c) { return c->dead; });

    // Fixed layout: the wake pipe, the listeners, two SNMP sockets, then the connections. The
    // index arithmetic after poll depends on it, and owners has to stay in step with fds.
    std::vector<pollfd> fds;
    std::vector<Conn*> owners;
    fds.push_back({wake_[0], POLLIN, 0});
    owners.push_back(nullptr);
    int listenerBase = 1;
    for (int i = 0; i < kListenerCount; ++i) {
      // A closed listener keeps its slot; poll ignores a negative descriptor.
      fds.push_back({listeners_[i], static_cast<short>(listeners_[i] >= 0 ? POLLIN : 0), 0});
      owners.push_back(nullptr);
    }
    for (int fd : snmp_) {
      fds.push_back({fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0});
      owners.push_back(nullptr);
    }
    for (auto& c : conns_) {
      short events = POLLIN;
      // Asked for only with output queued: an idle socket is nearly always writable and would make
      // poll return at once each time.
      if (!c->Flushed()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
      owners.push_back(c.get());
    }
    int ready = ::poll(fds.data(), fds.size(), PollTimeout(now));
    if (ready < 0 && errno != EINTR) {
      Log(0, "poll: %s", std::strerror(errno));
      break;
    }
    // A timeout or an interrupted call goes back to the top, where the timed work is done.
    if (ready <= 0) continue;
    // Poll may have slept, so the time is read again before the device and the read deadlines use
    // it.
    now = Now();
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Empties the non-blocking pipe; a byte left in it would make each later poll return
      // immediately.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    for (int i = 0; i < kListenerCount; ++i)
      if (listeners_[i] >= 0 && (fds[static_cast<size_t>(listenerBase + i)].revents & POLLIN))
        Accept(static_cast<Listener>(i));
    for (int k = 0; k < 2; ++k)
      if (snmp_[k] >= 0 && (fds[static_cast<size_t>(1 + kListenerCount + k)].revents & POLLIN)) ServeSnmp(snmp_[k]);
    for (size_t i = 1 + kListenerCount + 2; i < fds.size(); ++i) {
      Conn* c = owners[i];
      if (c->dead) continue;
      short r = fds[i].revents;
      // Hang-ups and errors go the same way as input: recv then reports the end or the error, and
      // the connection is dropped.
      if (r & (POLLIN | POLLHUP | POLLERR)) OnReadable(*c, now);
      if (!c->dead && (r & POLLOUT)) OnWritable(*c);
    }
  }
  // Replies still queued on control connections (the "ok" of quit) go out.
  for (auto& c : conns_) {
    if (c->dead || c->kind != Conn::ControlLine || c->Flushed()) continue;
    // Back to blocking mode, so that OnWritable waits for a full socket instead of returning with
    // part of the reply unsent.
    int flags = ::fcntl(c->fd, F_GETFL);
    ::fcntl(c->fd, F_SETFL, flags & ~O_NONBLOCK);
    OnWritable(*c);
  }
  Log(1, "stopped");
}

}  // namespace scansim
