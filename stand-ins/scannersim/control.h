// The simulator's control protocol: one text line per command, one reply
// line "ok ..." or "err ...". The commands are listed in control.cpp
// (kHelp) and answered by "help".
#pragma once
#include <cstdint>
#include <string>

#include "device.h"

namespace scansim {

class Control {
 public:
  explicit Control(Device& device) : device_(device) {}
  // Runs one command line and returns the reply (without a line end).
  // "quit" is the server's: it answers "ok" here and the server stops.
  std::string Execute(const std::string& line);

 private:
  Device& device_;
};

}  // namespace scansim
