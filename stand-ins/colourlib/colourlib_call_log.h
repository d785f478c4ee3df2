// The colour library stand-in's call log, for tests of what calls it.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "colourlib_exports.h"

// The log, one line per entry call.
inline std::string CallLog() { return VexorCl_CallLog(); }

// The entry names of the log, in order (the text of each line before "(").
inline std::vector<std::string> CallNames() {
  std::vector<std::string> calls;
  std::istringstream log(CallLog());
  for (std::string line; std::getline(log, line);) calls.push_back(line.substr(0, line.find('(')));
  return calls;
}
