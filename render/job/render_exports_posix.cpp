#include "base/platform.h"

namespace {
// The native form of the attach routine: any address inside the shared
// object identifies it to dladdr.
__attribute__((constructor)) void AttachModule() {
  rm::ModuleHandle = reinterpret_cast<void*>(&AttachModule);
}
}  // namespace
