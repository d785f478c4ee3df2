// Containers in the system's global heap, as the application frees them.
#include <windows.h>

#include "core/global_memory.h"

namespace {

class CWin32GlobalMemory : public CGlobalMemory {
 public:
  TW_HANDLE Alloc(size_t size) override { return GlobalAlloc(GMEM_MOVEABLE, size); }
  void* Lock(TW_HANDLE handle) override { return GlobalLock(handle); }
  void Unlock(TW_HANDLE handle) override { GlobalUnlock(handle); }
  size_t Size(TW_HANDLE handle) override { return GlobalSize(handle); }
  void Free(TW_HANDLE handle) override { GlobalFree(handle); }
};

}  // namespace

CGlobalMemory& DefaultGlobalMemory() {
  static CWin32GlobalMemory memory;
  return memory;
}
