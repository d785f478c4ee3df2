// The settings' source: the process environment.
#pragma once
#include <string>

namespace vxnet {

// False when the variable is not set or empty.
bool EnvText(const char* name, std::string* value);

}  // namespace vxnet
