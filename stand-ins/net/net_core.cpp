/*
 * Keeps TCP connections under integer ids and runs an SNMP search over UDP, with ports and time
 * limits taken from environment variables. Connect puts a socket in a mutex-guarded table; Read
 * and Write look the id up and hold a shared reference, so the lock is free while they wait on the
 * socket. CloseConnection removes the entry and shuts the socket down, and the last reference
 * closes it. Search builds its loopback targets, then alternates between sending requests and
 * collecting replies until each target has answered or the wait is over.
 */
#include "net_core.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "net_env.h"
#include "snmp_ber.h"

namespace vxnet {
namespace {

constexpr char kSysName[] = "1.3.6.1.2.1.1.5.0";
constexpr size_t kMaxDatagram = 65536;

// Out-of-range values give the fallback instead of being clamped: with limits 1 to 65535, "70000"
// is refused, and so is "80x", because strtol must stop at the end of the text.
long EnvNumber(const char* name, long fallback, long low, long high) {
  std::string value;
  if (!EnvText(name, &value)) return fallback;
  const char* text = value.c_str();
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end || v < low || v > high) return fallback;
  return v;
}

// A steady clock, so changing the system time cannot stretch or cut a deadline.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A connection stays alive while a call uses it, so that NetworkClose on one
// thread and a read blocked on another never meet a closed handle.
struct Connection {
  explicit Connection(sock::Handle h) : handle(h) {}
  ~Connection() { sock::Close(handle); }
  sock::Handle handle;
};

// Guards both g_table and g_nextId. It is held for table work only, not across socket calls.
std::mutex g_tableMutex;
std::map<int32_t, std::shared_ptr<Connection>> g_table;
int32_t g_nextId = 1;

// Hands out a counted reference, so the handle outlives a removal from the table while the caller
// works.
std::shared_ptr<Connection> Find(int32_t id) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  auto it = g_table.find(id);
  return it == g_table.end() ? nullptr : it->second;
}

// Targets of a search, all on this machine.
std::vector<sock::Address> Targets(const SearchRequest& r) {
  // Text that does not parse, is of the other family or is not loopback adds no target; Search
  // then sees an empty list and returns -1.
  std::vector<sock::Address> targets;
  auto add = [&](const char* text, int family) {
    sock::Address a;
    if (sock::ParseAddress(text, &a) && a.family == family && sock::IsLoopback(a)) {
      a.port = SnmpPort();
      targets.push_back(a);
    }
  };
  if (r.ipv4) add(r.broadcast ? "127.0.0.1" : r.ipv4Address.c_str(), 4);
  if (r.ipv6) add(r.broadcast ? "::1" : r.ipv6Address.c_str(), 6);
  return targets;
}

// Port and scope are left out of the comparison; Search checks the port itself.
bool SameHost(const sock::Address& a, const sock::Address& b) {
  return a.family == b.family && std::memcmp(a.bytes, b.bytes, a.family == 4 ? 4 : 16) == 0;
}

}  // namespace

// With "9100:19100,515:1515", port 515 passes over the first pair and returns 1515. Malformed text
// ends the scan with the port unchanged, but a pair matched before it still counts. A match whose
// target is outside 1 to 65535 is passed over.
int32_t MapPort(const char* map, int32_t port) {
  if (!map) return port;
  const char* p = map;
  while (*p) {
    char* end = nullptr;
    const long from = std::strtol(p, &end, 10);
    if (end == p || *end != ':') return port;
    p = end + 1;
    const long to = std::strtol(p, &end, 10);
    if (end == p) return port;
    if (from == port && to > 0 && to < 65536) return static_cast<int32_t>(to);
    p = end;
    if (*p == ',') ++p;
    else if (*p) return port;
  }
  return port;
}

uint16_t SnmpPort() { return static_cast<uint16_t>(EnvNumber("VEXOR_NET_SNMP_PORT", 161, 1, 65535)); }
int32_t MappedPort(int32_t port) {
  std::string map;
  return EnvText("VEXOR_NET_PORT_MAP", &map) ? MapPort(map.c_str(), port) : port;
}
int ReadTimeoutMs() { return static_cast<int>(EnvNumber("VEXOR_NET_READ_TIMEOUT_MS", 5000, 0, 600000)); }
int BoundedWait(int waitMs) {
  // The fallback -1 lies below the accepted range and so means no cap. A cap of 2000 turns 6000
  // into 2000 and leaves 500 alone.
  const long cap = EnvNumber("VEXOR_NET_SEARCH_WAIT_MS", -1, 0, 600000);
  if (waitMs < 0) waitMs = 0;
  return cap >= 0 && waitMs > cap ? static_cast<int>(cap) : waitMs;
}
std::string DefaultCommunity() {
  std::string text;
  return EnvText("VEXOR_NET_COMMUNITY", &text) ? text : "tondik";
}

int32_t Connect(const char* address, int32_t port, int32_t timeoutMs) {
  sock::Address to;
  // Mapping comes first, so the range check below applies to the port really used.
  port = MappedPort(port);
  if (!address || !sock::ParseAddress(address, &to) || !sock::IsLoopback(to) || port <= 0 || port > 65535)
    return -1;
  to.port = static_cast<uint16_t>(port);
  // Connecting happens before the lock is taken, so a slow peer does not hold up calls on other
  // ids.
  const sock::Handle h = sock::Connect(to, timeoutMs < 0 ? 0 : timeoutMs);
  if (h == sock::kInvalid) return -1;
  std::lock_guard<std::mutex> lock(g_tableMutex);
  const int32_t id = g_nextId;
  // Wraps to 1 to avoid signed overflow and to keep ids positive, apart from the -1 of a failure.
  g_nextId = g_nextId == 0x7FFFFFFF ? 1 : g_nextId + 1;
  g_table[id] = std::make_shared<Connection>(h);
  return id;
}

// Returns 0 on time-out or zero length, and -1 on a bad argument, a failure or end of stream. A
// positive count may be less than length.
int32_t Read(int32_t id, void* buffer, int32_t length, int timeoutMs) {
  auto c = Find(id);
  if (!c || length < 0 || (!buffer && length > 0)) return -1;
  if (length == 0) return 0;
  const int ready = sock::WaitReadable(c->handle, timeoutMs);
  if (ready == 0) return 0;
  if (ready < 0) return -1;
  const long n = sock::Receive(c->handle, buffer, static_cast<size_t>(length));
  return n <= 0 ? -1 : static_cast<int32_t>(n);  // end of stream: the peer has gone
}

int32_t Write(int32_t id, const void* data, int32_t length, int timeoutMs) {
  auto c = Find(id);
  if (!c || length < 0 || (!data && length > 0)) return -1;
  int32_t done = 0;
  // One deadline covers the whole call, however many partial sends it takes.
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs);
  while (done < length) {
    const uint64_t now = NowMs();
    const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
    const long n = sock::Send(c->handle, static_cast<const uint8_t*>(data) + done,
                              static_cast<size_t>(length - done), left);
    // Bytes already sent are reported before the failure: 300 of 1000 sent and then an error
    // returns 300.
    if (n < 0) return done > 0 ? done : -1;
    // No room came up in the time left, so the short count, possibly 0, is returned.
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t CloseConnection(int32_t id) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_table.find(id);
    if (it == g_table.end()) return -1;
    // Taken out under the lock, so a second close of the same id finds nothing and gets -1.
    c = std::move(it->second);
    g_table.erase(it);
  }
  sock::Shutdown(c->handle);  // a read waiting on another thread returns; the last user closes
  return 0;
}

int32_t Search(const SearchRequest& request, const std::function<void(const Agent&)>& found) {
  std::vector<std::string> oids;
  for (const std::string& oid : request.oids) {
    std::vector<uint8_t> encoded;
    // Encoding is only a test here: an OID that cannot be encoded is dropped, and the text is kept
    // for the requests.
    if (EncodeOid(oid, &encoded)) oids.push_back(oid);
  }
  const std::vector<sock::Address> targets = Targets(request);
  if (oids.empty() || targets.empty()) return -1;

  sock::Handle sockets[2] = {sock::kInvalid, sock::kInvalid};  // IPv4, IPv6
  for (const sock::Address& t : targets) {
    sock::Handle& s = sockets[t.family == 4 ? 0 : 1];
    if (s == sock::kInvalid) s = sock::UdpSocket(t.family);
  }
  struct Pending {
    sock::Address target;
    int32_t requestIds[2] = {0, 0};
    bool answered = false;
  };
  std::vector<Pending> pending;
  // Shared by all searches in the process, so two running at once draw different ids.
  static std::atomic<int32_t> nextRequest{0x2F00};
  for (const sock::Address& t : targets)
    if (sockets[t.family == 4 ? 0 : 1] != sock::kInvalid) pending.push_back(Pending{t});
  if (pending.empty()) return -1;

  auto send = [&](Pending& p) {
    // Stops at two OIDs because each target has two request id slots.
    for (size_t k = 0; k < oids.size() && k < 2; ++k) {
      SnmpMessage m;
      m.version = request.version;
      m.community = request.community;
      m.pdu = kPduGetRequest;
      // A resend keeps its id, so a late reply to an earlier attempt still matches. Zero marks a
      // slot not yet assigned.
      m.requestId = p.requestIds[k] ? p.requestIds[k] : (p.requestIds[k] = ++nextRequest & 0x7FFFFFFF);
      m.binds.push_back(VarBind{oids[k], kTagNull, {}});
      if (request.askName) m.binds.push_back(VarBind{kSysName, kTagNull, {}});
      std::vector<uint8_t> bytes;
      if (EncodeMessage(m, &bytes)) sock::SendTo(sockets[p.target.family == 4 ? 0 : 1], bytes.data(), bytes.size(), p.target);
    }
  };

  const int wait = BoundedWait(request.waitMs);
  const int attempts = request.attempts < 1 ? 1 : request.attempts > 10 ? 10 : request.attempts;
  const int interval = request.intervalMs < 0 ? 0 : request.intervalMs;
  // Requests go out again after the wait divided among the attempts (at
  // least interval ms apart).
  int step = wait / attempts;
  // A wait of 6000 over 2 attempts gives 3000 ms steps; a wait of 40 with interval 30 gives 30,
  // not 20.
  if (step < interval) step = interval;
  const uint64_t start = NowMs();
  const uint64_t deadline = start + static_cast<uint64_t>(wait);
  uint64_t nextSend = start;
  int sent = 0;
  int32_t count = 0;
  std::vector<uint8_t> datagram(kMaxDatagram);
  for (;;) {
    uint64_t now = NowMs();
    size_t open = 0;
    for (const Pending& p : pending) open += p.answered ? 0 : 1;
    // With a wait of 0 this is true on the first pass, so nothing is sent and the result is 0.
    if (open == 0 || now >= deadline) break;
    if (sent < attempts && now >= nextSend) {
      for (Pending& p : pending)
        if (!p.answered) send(p);
      ++sent;
      nextSend = now + static_cast<uint64_t>(step);
    }
    uint64_t until = deadline;
    if (sent < attempts && nextSend < until) until = nextSend;
    const int slice = until > now ? static_cast<int>(until - now) : 0;
    // Wait on each socket in turn, in short slices.
    bool got = false;
    for (sock::Handle s : sockets) {
      if (s == sock::kInvalid) continue;
      sock::Address from;
      // With both sockets open, each wait is capped at 20 ms so that one family cannot hold up the
      // other; a lone socket waits the full slice.
      const long n = sock::ReceiveFrom(s, datagram.data(), datagram.size(), &from,
                                       sockets[0] != sock::kInvalid && sockets[1] != sock::kInvalid ? (slice < 20 ? slice : 20) : slice);
      if (n <= 0) continue;
      got = true;
      SnmpMessage reply;
      if (!DecodeMessage(datagram.data(), static_cast<size_t>(n), &reply) || reply.pdu != kPduGetResponse ||
          reply.community != request.community || reply.errorStatus != kNoError || reply.binds.empty())
        continue;
      for (Pending& p : pending) {
        // Any sender can reach a UDP socket, so a reply counts only from the host and port that
        // were asked.
        if (p.answered || !SameHost(p.target, from) || from.port != p.target.port) continue;
        int which = -1;
        for (int k = 0; k < 2; ++k)
          if (p.requestIds[k] && p.requestIds[k] == reply.requestId) which = k;
        // The first value must be for the OID sent under this request id; otherwise the target
        // stays open for another reply.
        if (which < 0 || reply.binds[0].oid != oids[static_cast<size_t>(which)] || !HasValue(reply.binds[0])) break;
        // Marked before reporting, so duplicate replies and answers to the second OID are skipped.
        p.answered = true;
        Agent agent;
        agent.address = p.target;
        agent.address.port = 0;
        agent.value = reply.binds[0].value;
        for (size_t b = 1; b < reply.binds.size(); ++b)
          if (reply.binds[b].oid == kSysName && reply.binds[b].type == kTagOctetString)
            agent.hostName.assign(reply.binds[b].value.begin(), reply.binds[b].value.end());
        // Names are texts: cut at the first NUL.
        agent.hostName = agent.hostName.c_str();
        ++count;
        // Runs on the searching thread, so time spent in the callback uses up the wait.
        found(agent);
        break;
      }
    }
    (void)got;
    now = NowMs();
  }
  for (sock::Handle s : sockets)
    if (s != sock::kInvalid) sock::Close(s);
  return count;
}

}  // namespace vxnet
