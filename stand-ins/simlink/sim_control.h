// Client of the scanner simulator's control port, for tests that script the
// simulator: one text line out, one text line back ("ok ..." or "err ...").
//
//   SimControl c;                  // port from VEXOR_SIMULATOR_CONTROL_PORT
//   c.Ok("reset");
//   c.Ok("fault busy 2");
//   std::string hex = c.Value("get params");
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "sim_socket.h"

namespace simlink {

constexpr const char* kUsbPortVariable = "VEXOR_SIMULATOR_USB_PORT";
constexpr const char* kControlPortVariable = "VEXOR_SIMULATOR_CONTROL_PORT";
constexpr const char* kScanPortVariable = "VEXOR_SIMULATOR_SCAN_PORT";
constexpr const char* kLocatePortVariable = "VEXOR_SIMULATOR_LOCATE_PORT";

class SimControl {
 public:
  SimControl();  // connects to the port in VEXOR_SIMULATOR_CONTROL_PORT
  explicit SimControl(uint16_t port);
  ~SimControl();
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;

  bool Connected() const { return socket_ != kNoSocket; }

  // Sends one command line (without its line end) and returns the reply
  // line; "err not connected" or "err connection lost" when there is none.
  std::string Send(const std::string& line);
  // Send and true when the reply begins with "ok".
  bool Ok(const std::string& line);
  // Send and the reply after "ok " (empty for a reply without "ok").
  std::string Value(const std::string& line);
  // Asks "query" until its value is want (the simulator serves on its own
  // thread or process), at most timeoutMs; true when it was.
  bool WaitFor(const std::string& query, const std::string& want, int timeoutMs = 10000);

 private:
  void Connect(uint16_t port);

  SocketHandle socket_ = kNoSocket;
  std::string pending_;  // bytes received after the last reply line
  std::mutex mutex_;
};

}  // namespace simlink
