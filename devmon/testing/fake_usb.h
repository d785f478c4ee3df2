// A scripted still-image driver: devices on ports, their bulk pipes and the
// scanner's side of them. Install one (the constructor does) and the USB
// transport talks to it through the driver table.
//
//   FakeUsb usb;
//   usb.addDevice(0, FakeUsb::VexorDevice());
//   usb.answer = FakeUsb::Answers();   // replies to lock, unlock, feeder ...
//   usb.readScript = {3, -1};          // next reads: at most 3 bytes, then a failure
#pragma once
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devmon/usb_driver.h"

namespace dmtest {

using Bytes = std::vector<uint8_t>;

class FakeUsb {
 public:
  struct Device {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t bcd = 0x0100;
    uint32_t pipeCount = 2;
    bool descriptorFails = false;
    bool pipeOutFails = false;  // pipe 0 cannot be opened
    bool pipeInFails = false;   // pipe 1
  };
  // A device with the ids of a model-table row.
  static Device RowDevice(int row);
  static Device VexorDevice() { return RowDevice(47); }

  FakeUsb();
  ~FakeUsb();
  FakeUsb(const FakeUsb&) = delete;
  FakeUsb& operator=(const FakeUsb&) = delete;

  void addDevice(int port, const Device& device) { devices[port] = device; }
  std::map<int, Device> devices;

  // Every path asked to open, in order, and the handles still open.
  std::vector<std::string> opened;
  int openHandles() const;
  std::vector<uint32_t> controlCodes;  // every device request, in order
  int cancels = 0;                     // cancel calls on any handle

  // The bulk pipes. Bytes the scanner sends next:
  std::deque<uint8_t> inbound;
  void queue(const Bytes& bytes) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    inbound.insert(inbound.end(), bytes.begin(), bytes.end());
    moved.notify_all();
  }
  // A device that has stopped sending: a read that finds nothing inbound
  // waits, as the driver's does with its read time-out of 0, until bytes
  // are queued, the silence is ended or a cancel reaches it (the read then
  // fails). A cancel with no read waiting does nothing.
  bool silent = false;
  void endSilence() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    silent = false;
    moved.notify_all();
  }
  int waitingReads = 0;  // reads waiting in the silence now
  int cancelledReads = 0;
  std::condition_variable_any moved;
  // Held by every driver call: the reader thread reads while a test may
  // queue; a test that touches the fields while a reader runs holds it too.
  std::recursive_mutex lock;
  // What the host wrote, one entry per write call (the bytes taken).
  std::vector<Bytes> writes;
  size_t readCalls = 0;
  // Per call: -1 fails, n takes or gives at most n bytes; when empty, calls
  // move everything (reads: as much as inbound holds).
  std::deque<int64_t> writeScript;
  std::deque<int64_t> readScript;
  // The scanner: called with the bytes of each write call, queues its answer.
  std::function<void(FakeUsb&, const Bytes&)> answer;

  // A scanner that answers the lock, unlock and feeder-state commands and the
  // scan parameters with {0x73, state, feeder, 0...}, the status query with a
  // good reply, the given information block and gap table, and the abort
  // with nothing.
  static std::function<void(FakeUsb&, const Bytes&)> Answers(uint8_t state = 0, uint8_t feeder = 0,
                                                             Bytes information = {0, 0, 0x47, 0x03, 0x10, 0, 0x20, 0},
                                                             Bytes gap = Bytes(180, 0));
  // Command letters the host sent (byte 1 of every write that starts with 0x53).
  std::string letters() const;

  const usb::DriverOps& ops() const { return ops_; }
  static FakeUsb* current;

  struct Handle {
    int port;
    int pipe;  // -1: the device path
    bool open;
  };
  std::vector<std::unique_ptr<Handle>> handles;

 private:
  usb::DriverOps ops_;
};

}  // namespace dmtest
