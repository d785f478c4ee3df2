// The native build has no libraries to load: every load fails, as on a
// machine without the device monitor.
#include "core/library_loader.h"

namespace {
class CNoLibraries : public CLibraryLoader {
 public:
  void* LoadBesideSource(const std::string&) override { return nullptr; }
  void* Find(void*, const char*) override { return nullptr; }
  void Free(void*) override {}
  bool SystemFolder(std::string*) override { return false; }
};
}  // namespace

CLibraryLoader& DefaultLibraryLoader() {
  // Never destroyed: the bindings free their libraries from static
  // destructors, after function-local statics would be gone.
  static CNoLibraries* loader = new CNoLibraries;
  return *loader;
}
