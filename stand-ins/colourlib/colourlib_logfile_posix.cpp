/*
 * Turns a null getenv result into an empty string, so unset and empty look alike.
 */
#include <cstdlib>

#include "colourlib_logfile_p.h"

namespace vexorcl {

std::string LogFilePath() {
  const char* value = std::getenv("VEXORCL_LOG");
  return value ? std::string(value) : std::string();
}

}  // namespace vexorcl
