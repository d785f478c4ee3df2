// A library built on the framework that makes and destroys one window of
// the framework's class per call: the unload test loads and frees it many
// times over.
#include "afxwin.h"

extern "C" __declspec(dllexport) int ProbeWindow() {
  CWnd wnd;
  if (!wnd.CreateEx(0, L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, 0)) return 0;
  bool mapped = CWnd::FromHandlePermanent(wnd.m_hWnd) == &wnd;
  wnd.DestroyWindow();
  return mapped ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return AfxDllMain(instance, reason); }
