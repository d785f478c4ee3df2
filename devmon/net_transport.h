// The TCP form of the transport: the scan connection (port 53010) to a
// scanner located by LocateMFP (port 53011), through the socket entries of
// the network library (net_library.h). The connection id is module-wide (-1
// when there is none). Until a DetectNetMFPComm has bound the library no
// socket entry is called: the network steps answer -8 (ERROR_NET_INTRP).
#pragma once
#include <atomic>
#include <cstdint>

#include "devmon/transport.h"

namespace dm {

struct DevMonSession;

constexpr int32_t kScanPort = 53010;
constexpr int32_t kLocatePort = 53011;
constexpr int32_t kLocateTimeoutMs = 5000;
constexpr int32_t kScanConnectTimeoutMs = 10000;
constexpr int32_t kProbeTimeoutMs = 1000;
constexpr int kScanConnectAttempts = 3;
constexpr uint32_t kReconnectPauseMs = 1000;
// The longest address text LocateMFP keeps (the located address buffer
// holds it and its NUL).
constexpr size_t kLocatedAddressChars = 255;

// The locate exchange's blocks: a four-byte tag, three zero bytes, 'S'.
extern const uint8_t kLocateRequest[8];
extern const uint8_t kLocateAnswer[8];

extern std::atomic<int32_t> g_scanConnection;

// Writes a block and reads a reply of replySize bytes (0 or less: nothing)
// on connection *id. A call that moves bytes is followed at once by the next
// (short transfers are normal on TCP); at most three calls that move nothing
// are made. 0; -8 when *id is -1 (nothing sent) or nothing of the write or
// of the reply moved; -1 when part of it moved. On failure *id becomes -1
// (the connection is not closed here).
int32_t netwriteread(int32_t* id, const void* data, int32_t writeSize, void* reply, int32_t replySize);

// Opens the scan connection to the located address: three attempts of
// 10000 ms, one second apart. 0 or -8.
int32_t LockNetWorkScan();

// The reachability probe: a connection to the located address's port 53011
// within 1000 ms, closed at once. Made by the block reader on the reader
// thread, so it logs through the reader's own line (ReaderLog).
bool CheckNetworkStatus();

class NetTransport final : public Transport {
 public:
  explicit NetTransport(DevMonSession& session) : session_(session) {}
  NetTransport(const NetTransport&) = delete;
  NetTransport& operator=(const NetTransport&) = delete;

  int32_t open(const OpenRequest& request) override;
  int32_t control(uint32_t code, const void* in, uint32_t inLength) override;
  // One socket call: 0 with *done the bytes moved (0 when nothing came within
  // the library's wait), -8 when the connection has failed or closed.
  int32_t read(void* buffer, uint32_t length, uint32_t* done) override;
  int32_t write(const void* data, uint32_t length, uint32_t* done) override;
  void close() override;
  // Closes the scan connection: a read blocked in the library returns.
  void cancel() override;
  int32_t exchange(const void* data, uint32_t writeLength, void* reply, uint32_t replyLength) override;
  int32_t attach() override;
  // Closes the scan connection; at unlock and session end the session stops
  // being a network session and the located address is forgotten.
  void release(Release why) override;
  // False at once when the scan connection has failed; else the probe
  // (reader thread only).
  bool reachable() override;

 private:
  template <class Buffer, class Call>
  int32_t transfer(Buffer buffer, uint32_t length, uint32_t* done, Call call);

  DevMonSession& session_;
  std::atomic<bool> failed_{false};  // a socket call on the scan connection failed
};

}  // namespace dm
