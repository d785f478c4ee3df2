// The simulator's sockets around one Device, all on 127.0.0.1 and served by
// one thread (poll): the USB bridge port (framing in bridge_frames.h), the
// network scan and locate ports (the device's own bytes over TCP) and the
// control port (control.h).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "control.h"
#include "device.h"

namespace scansim {

struct ServerOptions {
  uint16_t usbPort = 0;  // 0: any free port
  uint16_t controlPort = 0;
  uint16_t scanPort = 0;
  uint16_t locatePort = 0;
  bool network = true;  // serve the scan and locate ports (and the SNMP port)
  uint16_t snmpPort = 0;  // UDP, on 127.0.0.1 and (where it can) ::1
};

class Server {
 public:
  explicit Server(const ServerOptions& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listening sockets; false with the reason when one fails.
  bool Start(std::string* error);
  uint16_t UsbPort() const { return ports_[kUsb]; }
  uint16_t ControlPort() const { return ports_[kControl]; }
  uint16_t ScanPort() const { return ports_[kScan]; }
  uint16_t LocatePort() const { return ports_[kLocate]; }
  uint16_t SnmpPort() const { return snmpPort_; }
  bool SnmpOnIpv6() const { return snmp_[1] >= 0; }

  // Serves until "quit" arrives on the control port or Stop is called.
  void Run();
  // From any thread or a signal handler.
  void Stop();

  // Not while Run is serving on another thread.
  Device& device() { return device_; }

 private:
  enum Listener { kUsb, kControl, kScan, kLocate, kListenerCount };
  struct Conn;

  bool Listen(Listener which, std::string* error);
  void CloseListener(Listener which);
  void Accept(Listener which);
  void OnReadable(Conn& c, uint64_t now);
  void OnWritable(Conn& c);
  void UsbFrames(Conn& c, uint64_t now);
  void UsbRequest(Conn& c, uint8_t op, uint32_t tag, const uint8_t* payload, uint32_t length, uint64_t now);
  void UsbRespond(Conn& c, uint8_t op, uint8_t status, uint32_t tag, const uint8_t* payload, uint32_t length);
  void ControlLines(Conn& c);
  void LocateBytes(Conn& c);
  void ServeReads(uint64_t now);
  size_t ReadsPending() const;
  void FillScanOutput(Conn& c, uint64_t now);
  void FollowLink();
  void Drop(Conn& c);
  bool OpenSnmp(std::string* error);
  void ServeSnmp(int fd);
  int PollTimeout(uint64_t now) const;
  uint64_t Now() const;

  ServerOptions options_;
  Device device_;
  Control control_;
  int listeners_[kListenerCount] = {-1, -1, -1, -1};
  uint16_t ports_[kListenerCount] = {0, 0, 0, 0};
  int wake_[2] = {-1, -1};
  int snmp_[2] = {-1, -1};  // UDP on 127.0.0.1 and ::1
  uint16_t snmpPort_ = 0;
  std::list<std::unique_ptr<Conn>> conns_;
  int nextLink_ = 1;
  uint64_t nextReadSeq_ = 1;
  bool linkWasUp_ = true;
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace scansim
