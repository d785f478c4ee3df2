#include "devmon/net_transport.h"

#include "devmon/log.h"
#include "devmon/session.h"
#include "devmon/status.h"

namespace dm {
namespace {

int32_t NotBuilt(const char* step) {
  Log("***%s Ret=%d(%s): network scanning is not available", step, DEVMON_ERROR_NET_INTRP,
      StatusText(DEVMON_ERROR_NET_INTRP));
  return DEVMON_ERROR_NET_INTRP;
}

}  // namespace

int32_t g_scanConnection = -1;

int32_t NetTransport::open(const OpenRequest&) { return NotBuilt("LockNetWorkScan"); }

int32_t NetTransport::control(uint32_t, const void*, uint32_t) { return DEVMON_ERROR; }

int32_t NetTransport::read(void*, uint32_t, uint32_t* done) {
  *done = 0;
  return NotBuilt("NetworkRead");
}

int32_t NetTransport::write(const void*, uint32_t, uint32_t* done) {
  *done = 0;
  return NotBuilt("NetworkWrite");
}

void NetTransport::close() { g_scanConnection = -1; }

// No read can be pending while network scanning is not available.
void NetTransport::cancel() {}

int32_t NetTransport::exchange(const void*, uint32_t, void*, uint32_t) { return NotBuilt("netwriteread"); }

int32_t NetTransport::attach() { return open(OpenRequest{}); }

void NetTransport::release(Release why) {
  if (why == Release::kUnlocked) Log("DevMon_WriteCommand SocketID(%d)", g_scanConnection);
  if (why == Release::kSessionEnd) Log("DevMon_Close SocketID(%d)", g_scanConnection);
  close();
  if (why != Release::kRefusedLock) {
    session_.networkFlag = 0;
    g_locatedAddress.clear();
  }
}

}  // namespace dm
