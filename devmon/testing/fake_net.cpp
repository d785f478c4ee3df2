/*
 * Plays the network library with plain functions that work on the one FakeNet in `current`, which
 * must therefore exist while they are called. Install puts their addresses under the library's
 * entry names in the fake platform. A connect copies the answers scripted for its port into a new
 * connection, reads drain that copy and writes collect in it. Connect, read, write, close and
 * queue share one lock, so a reader thread can wait for bytes that a test queues.
 */
#include "fake_net.h"

#include <cstring>

namespace dmtest {

FakeNet* FakeNet::current = nullptr;

namespace {

FakeNet& N() { return *FakeNet::current; }

// Ports without a script are accepted and answer nothing, because the map lookups create empty
// entries. Closed connections stay in the map, so the size plus one is a fresh id: after two
// connects the next gets 3, even if both are closed.
int32_t DEVMON_CALL NetConnect(const char* address, int32_t port, int32_t) {
  FakeNet& n = N();
  std::lock_guard<std::recursive_mutex> hold(n.lock);
  n.connectCalls.push_back(std::string(address) + ":" + std::to_string(port));
  if (n.refuse[port]) return -1;
  const int32_t id = static_cast<int32_t>(n.connections.size()) + 1;
  FakeNet::Connection c;
  c.address = address;
  c.port = port;
  const auto& answer = n.answers[port];
  c.inbound.assign(answer.begin(), answer.end());
  c.pieces = n.answerPieces[port];
  n.connections[id] = c;
  return id;
}

// With 10 bytes inbound and pieces {4, -1}, a read of 8 brings 4 bytes and the next one fails with
// -1. A piece larger than the request is cut to it and its rest is dropped, while the bytes not
// taken stay queued.
int32_t DEVMON_CALL NetRead(int32_t id, void* buffer, int32_t length) {
  FakeNet& net = N();
  std::unique_lock<std::recursive_mutex> hold(net.lock);
  auto it = net.connections.find(id);
  if (it == net.connections.end() || it->second.closed) return -1;
  FakeNet::Connection& c = it->second;
  ++c.reads;
  // The wait gives up the lock so that queue and NetClose can get in. The reference c stays valid
  // meanwhile, as inserting into a std::map moves no element.
  if (net.readsWait && c.pieces.empty()) net.moved.wait(hold, [&] { return c.closed || !c.inbound.empty(); });
  // Checked again because a close may be what ended the wait.
  if (c.closed) return -1;
  int32_t n = length;
  if (!c.pieces.empty()) {
    n = c.pieces.front();
    c.pieces.pop_front();
    if (n < 0) return -1;
    if (n > length) n = length;
  }
  if (static_cast<size_t>(n) > c.inbound.size()) n = static_cast<int32_t>(c.inbound.size());
  for (int32_t i = 0; i < n; ++i) {
    static_cast<uint8_t*>(buffer)[i] = c.inbound.front();
    c.inbound.pop_front();
  }
  return n;
}

int32_t DEVMON_CALL NetWrite(int32_t id, const void* data, int32_t length) {
  std::lock_guard<std::recursive_mutex> hold(N().lock);
  auto it = N().connections.find(id);
  if (it == N().connections.end() || it->second.closed) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  it->second.written.insert(it->second.written.end(), p, p + length);
  return length;
}

int32_t DEVMON_CALL NetClose(int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(N().lock);
  auto it = N().connections.find(id);
  if (it == N().connections.end() || it->second.closed) return -1;
  it->second.closed = true;
  // Without this a reader waiting on the connection would sleep on after the close.
  N().moved.notify_all();
  return 0;
}

// An agent without a host name goes to the address callback if there is one. Otherwise the host
// callback is preferred, and the address alone is the last resort.
void Report(dm::NetAddIpFn onAddress, dm::NetAddHostV4Fn onHost) {
  for (const auto& [address, host] : N().v4Agents) {
    if (host.empty() && onAddress) onAddress(address.c_str());
    else if (onHost) onHost(address.c_str(), host.c_str());
    else if (onAddress) onAddress(address.c_str());
  }
}

int32_t DEVMON_CALL FindNBN(const char* community, int32_t, const char*, int32_t, const char*, dm::NetAddIpFn a,
                            dm::NetAddHostV4Fn h, void*) {
  N().searches.push_back("FindSnmpAgentNBN");
  N().communities.push_back(community);
  Report(a, h);
  if (N().onSearch) N().onSearch(a, h, nullptr);
  return N().searchResult;
}

int32_t DEVMON_CALL FindEx2(const char* community, int32_t, const char*, const char*, int32_t, int32_t, int32_t,
                            int32_t, const char*, dm::NetAddIpFn a, dm::NetAddHostV6Fn v6) {
  N().searches.push_back("FindSnmpAgentProEx2");
  N().communities.push_back(community);
  Report(a, nullptr);
  if (N().onSearch) N().onSearch(a, nullptr, v6);
  return N().searchResult;
}

// Leaves out v4Agents and searchResult: agents come from onSearch alone and the answer is 0.
int32_t DEVMON_CALL FindV6(const char* community, int32_t, const char*, int32_t, const char*, void*,
                           dm::NetAddHostV6Fn v6, void*) {
  N().searches.push_back("FindSnmpAgentExV6");
  N().communities.push_back(community);
  if (N().onSearch) N().onSearch(nullptr, nullptr, v6);
  return 0;
}

// Records no community, so after such a search communities is shorter than searches and their
// indexes no longer match.
int32_t DEVMON_CALL FindV3(int32_t, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                           const char*, int32_t, dm::NetAddIpFn a, dm::NetAddHostV6Fn v6) {
  N().searches.push_back("FindSnmpV3AgentEx2");
  if (N().onSearch) N().onSearch(a, nullptr, v6);
  return 0;
}

int32_t DEVMON_CALL ValidV6(const uint16_t* text) {
  for (const uint16_t* p = text; *p; ++p)
    if (*p == ':') return 1;
  return 0;
}

}  // namespace

void FakeNet::Install(FakePlatform& platform, const std::vector<std::string>& without) {
  platform.netEntries = {
      {"FindSnmpAgentNBN", reinterpret_cast<void*>(FindNBN)},
      {"NetworkConnectNonBlock", reinterpret_cast<void*>(NetConnect)},
      {"NetworkRead", reinterpret_cast<void*>(NetRead)},
      {"NetworkWrite", reinterpret_cast<void*>(NetWrite)},
      {"NetworkClose", reinterpret_cast<void*>(NetClose)},
      {"FindSnmpAgentProEx2", reinterpret_cast<void*>(FindEx2)},
      {"FindSnmpAgentExV6", reinterpret_cast<void*>(FindV6)},
      {"IsValidIpAddrV6", reinterpret_cast<void*>(ValidV6)},
      {"FindSnmpV3AgentEx2", reinterpret_cast<void*>(FindV3)},
  };
  // An erased name makes the platform's symbol lookup return null, as with a library that lacks
  // the entry.
  for (const std::string& name : without) platform.netEntries.erase(name);
}

bool FakeNet::queue(int32_t port, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // Ids only grow, so walking the map backwards meets the newest connection first.
  for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
    if (it->second.port != port || it->second.closed) continue;
    it->second.inbound.insert(it->second.inbound.end(), bytes.begin(), bytes.end());
    moved.notify_all();
    return true;
  }
  return false;
}

size_t FakeNet::openConnections() const {
  size_t n = 0;
  for (const auto& [id, c] : connections) n += c.closed ? 0 : 1;
  return n;
}

}  // namespace dmtest
