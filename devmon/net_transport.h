// The TCP form of the transport: the scan connection (port 53010) to a
// scanner located by LocateMFP, through the socket entries of the network
// library. The connection id is module-wide (-1 when there is none).
//
// Network scanning is not built yet: every call fails with -8
// (ERROR_NET_INTRP) and sends nothing. No session becomes a network session
// before LocateMFP succeeds, which it does not yet.
#pragma once
#include <cstdint>

#include "devmon/transport.h"

namespace dm {

struct DevMonSession;

extern int32_t g_scanConnection;

class NetTransport final : public Transport {
 public:
  explicit NetTransport(DevMonSession& session) : session_(session) {}
  NetTransport(const NetTransport&) = delete;
  NetTransport& operator=(const NetTransport&) = delete;

  int32_t open(const OpenRequest& request) override;
  int32_t control(uint32_t code, const void* in, uint32_t inLength) override;
  int32_t read(void* buffer, uint32_t length, uint32_t* done) override;
  int32_t write(const void* data, uint32_t length, uint32_t* done) override;
  void close() override;
  void cancel() override;
  int32_t exchange(const void* data, uint32_t writeLength, void* reply, uint32_t replyLength) override;
  int32_t attach() override;
  // Closes the scan connection; at unlock and session end the session stops
  // being a network session and the located address is forgotten.
  void release(Release why) override;
  // Not built yet: the scanner counts as unreachable.
  bool reachable() override { return false; }

 private:
  DevMonSession& session_;
};

}  // namespace dm
