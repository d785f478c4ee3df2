// A USB driver stand-in for the tests of the driver choice: it opens nothing
// and counts the opens, so a test can tell whether the library took it.
#include <windows.h>

#include <cstdint>

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {
LONG g_opens = 0;
}

STANDIN_EXPORT void* UsbStandIn_Open(const char*) {
  InterlockedIncrement(&g_opens);
  return nullptr;
}
STANDIN_EXPORT int32_t UsbStandIn_Control(void*, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*) {
  return 0;
}
STANDIN_EXPORT int32_t UsbStandIn_Read(void*, void*, uint32_t, uint32_t*) { return 0; }
STANDIN_EXPORT int32_t UsbStandIn_Write(void*, const void*, uint32_t, uint32_t*) { return 0; }
STANDIN_EXPORT int32_t UsbStandIn_Cancel(void*) { return 0; }
STANDIN_EXPORT void UsbStandIn_Close(void*) {}
STANDIN_EXPORT LONG FakeStandIn_Opens() { return g_opens; }
