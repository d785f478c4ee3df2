// A scripted network library for the device monitor's tests: connections
// that the test opens or refuses, the bytes each one answers (in pieces of
// the sizes the test gives), and the searches' answers. Install() hands its
// entries to the fake platform's loader.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devmon/net_library.h"
#include "fake_platform.h"

namespace dmtest {

struct FakeNet {
  struct Connection {
    std::string address;
    int32_t port = 0;
    std::deque<uint8_t> inbound;  // what the peer sends
    std::deque<int32_t> pieces;   // sizes of the next reads (-1: the connection fails); empty: all there is
    std::vector<uint8_t> written;
    bool closed = false;
    int reads = 0;
  };
  // Connections made, by id (from 1). refuse[port]: connects to that port fail.
  std::map<int32_t, Connection> connections;
  std::map<int32_t, bool> refuse;
  std::vector<std::string> connectCalls;  // "address:port"
  // What a new connection to a port will answer (and in which pieces).
  std::map<int32_t, std::vector<uint8_t>> answers;
  std::map<int32_t, std::deque<int32_t>> answerPieces;
  // Search calls by entry name, and the agents each search reports.
  std::vector<std::string> searches;
  std::vector<std::string> communities;  // the community of each search call
  std::vector<std::pair<std::string, std::string>> v4Agents;  // address, host name
  int32_t searchResult = 0;
  // Runs in every search after the v4Agents are reported, with the callbacks
  // the search was given (any of them may be null).
  std::function<void(dm::NetAddIpFn, dm::NetAddHostV4Fn, dm::NetAddHostV6Fn)> onSearch;

  // A blocking socket: a read of a connection whose bytes are all taken
  // (and that has no pieces scripted) waits until bytes are queued or the
  // connection is closed, instead of bringing nothing.
  bool readsWait = false;
  // Adds bytes to what the peer of the connection to port sends next (the
  // newest such connection); false when there is none.
  bool queue(int32_t port, const std::vector<uint8_t>& bytes);
  // Held by every entry: the reader thread reads while a test queues; a test
  // that looks at the fields while a reader runs holds it too.
  std::recursive_mutex lock;
  std::condition_variable_any moved;

  void Install(FakePlatform& platform, const std::vector<std::string>& without = {});
  int closes(int32_t id) const { return connections.count(id) && connections.at(id).closed ? 1 : 0; }
  size_t openConnections() const;

  static FakeNet* current;
  FakeNet() { current = this; }
  ~FakeNet() { current = nullptr; }
};

}  // namespace dmtest
