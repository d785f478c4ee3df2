// The client side of the USB bridge (see bridge_frames.h): one object per
// handle that the USB driver stand-in hands out. Portable, so that the
// simulator's own tests drive the bridge natively too.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge_frames.h"
#include "sim_socket.h"

namespace simlink {

class BridgeHandle {
 public:
  // Connects to the bridge port and opens the path there. Null with the
  // status in *status when the simulator is not reachable (Transport) or
  // has nothing at that path (NotFound).
  static std::unique_ptr<BridgeHandle> Open(uint16_t port, const std::string& path, bridge::Status* status);

  // Ends the connection. A call blocked on another thread returns first
  // (with Transport); the destructor waits for it to leave.
  ~BridgeHandle();

  BridgeHandle(const BridgeHandle&) = delete;
  BridgeHandle& operator=(const BridgeHandle&) = delete;

  // *returned gets the bytes written to out (at most outLength).
  bridge::Status Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                         uint32_t* returned);
  // Blocks until the device sends, the simulator's read time-out passes,
  // Cancel is called from another thread or the link goes down.
  bridge::Status Read(void* buffer, uint32_t length, uint32_t* done);
  bridge::Status Write(const void* buffer, uint32_t length, uint32_t* done);
  // Wakes a Read called on another thread (it returns Cancelled), also when
  // its request has not reached the simulator yet; with no Read called it
  // has no effect on later calls.
  void Cancel();
  // True from the moment Read is called until it returns.
  bool ReadOutstanding();
  // Ends the connection now: a call blocked on another thread returns
  // Transport, and every later call fails.
  void Shutdown();

 private:
  explicit BridgeHandle(SocketHandle s) : socket_(s) {}
  bridge::Status Exchange(bridge::Op op, const void* a, uint32_t aLength, const void* b, uint32_t bLength,
                          std::vector<uint8_t>* reply);
  bool SendFrame(bridge::Op op, uint32_t tag, const void* a, uint32_t aLength, const void* b, uint32_t bLength);
  bridge::Status Request(bridge::Op op, const void* a, uint32_t aLength, const void* b, uint32_t bLength,
                         uint32_t* tag);
  bridge::Status Response(bridge::Op op, uint32_t tag, std::vector<uint8_t>* reply);

  SocketHandle socket_;
  std::mutex ioMutex_;    // one request and its response at a time
  std::mutex sendMutex_;  // whole frames: Cancel sends while a Read waits
  uint32_t nextTag_ = 1;
  // A Read between its call and its return, and whether its request went
  // out: a Cancel before that is kept and answers the Read itself, since the
  // simulator would find no read waiting and drop it.
  std::mutex readMutex_;
  bool readCalled_ = false;
  bool readSent_ = false;
  bool cancelKept_ = false;
  std::atomic<bool> closing_{false};
};

}  // namespace simlink
