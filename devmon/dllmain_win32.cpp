// The library's entry point: remembers its module handle; at process detach
// frees a session record still present.
#include <windows.h>

#include "devmon/platform.h"
#include "devmon/session_entries.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    dm::AttachProcess(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    dm::DetachProcess(instance, GetCurrentThreadId());
  } else {
    dm::g_moduleHandle = instance;
  }
  return TRUE;
}
