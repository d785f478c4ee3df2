// Where the call log is also appended: the file named by the environment
// variable VEXORCL_LOG, read at every call; empty when unset.
#pragma once
#include <string>

namespace vexorcl {
std::string LogFilePath();
}
