/*
 * Reads settings through getenv, leaving *value untouched when it returns false.
 */
#include <cstdlib>

#include "net_env.h"

namespace vxnet {

bool EnvText(const char* name, std::string* value) {
  const char* text = std::getenv(name);
  if (!text || !*text) return false;
  *value = text;
  return true;
}

}  // namespace vxnet
