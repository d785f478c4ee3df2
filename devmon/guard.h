// Entries never let an exception leave the library.
#pragma once
#include <cstdint>

#include "devmon/log.h"

namespace dm {

// Runs an entry's body; an exception is logged and answered with failure.
template <class Result, class Body>
Result Guarded(const char* entry, Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    Log("***%s failed: exception", entry);
    return failure;
  }
}

}  // namespace dm
