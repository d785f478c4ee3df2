/*
 * Takes the log file path from MOLBYFM_LOG, empty when unset.
 */
#include <cstdlib>

#include "fm_logfile_p.h"

namespace fmstandin {

std::string LogFilePath() {
  const char* value = std::getenv("MOLBYFM_LOG");
  return value ? std::string(value) : std::string();
}

}  // namespace fmstandin
