#include <windows.h>

#include "base/platform.h"

// The attach routine: remember the module handle, nothing else.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) rm::ModuleHandle = instance;
  return TRUE;
}
