/*
 * Holds the module's application object and handles in file-level variables and runs that object's
 * life cycle. Constructing a CWinApp registers it, which must happen before AfxDllMain or
 * AfxWinMain looks for it. Both record the module handle before InitInstance, so that call can
 * already use it.
 */
#include "afxwin.h"

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_instance = nullptr;
HINSTANCE g_resources = nullptr;
// Set only after InitInstance succeeds, so a detach after a failed start skips ExitInstance.
bool g_appStarted = false;
}  // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)
IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

BOOL CWinThread::InitInstance() { return TRUE; }
int CWinThread::ExitInstance() { return 0; }

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName) { g_app = this; }

CWinApp::~CWinApp() {
  // A CWinApp built later takes over the slot, and the earlier one's end must not clear it.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() noexcept { return g_app; }

HINSTANCE AfxGetInstanceHandle() noexcept { return g_instance ? g_instance : GetModuleHandleW(nullptr); }

HINSTANCE AfxGetResourceHandle() noexcept { return g_resources ? g_resources : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE hInstance) noexcept { g_resources = hInstance; }

BOOL AfxDllMain(HINSTANCE hInstance, DWORD reason) noexcept {
  try {
    if (reason == DLL_PROCESS_ATTACH) {
      g_instance = hInstance;
      if (!g_resources) g_resources = hInstance;
      if (!g_app) return TRUE;
      g_app->m_hInstance = hInstance;
      if (!g_app->InitInstance()) return FALSE;
      g_appStarted = true;
    } else if (reason == DLL_PROCESS_DETACH) {
      if (g_app && g_appStarted) g_app->ExitInstance();
      g_appStarted = false;
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

int AfxWinMain(HINSTANCE hInstance) noexcept {
  try {
    g_instance = hInstance;
    if (!g_resources) g_resources = hInstance;
    if (!g_app) return 1;
    g_app->m_hInstance = hInstance;
    int code = 0;
    if (g_app->InitInstance()) {
      MSG msg;
      BOOL got;
      // GetMessageW answers 0 for WM_QUIT and -1 for an error; either ends the loop, but an error
      // leaves code at 0.
      while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      if (got == 0) code = static_cast<int>(msg.wParam);
    }
    int exitCode = g_app->ExitInstance();
    // A nonzero ExitInstance answer wins: 0 with WM_QUIT's 3 returns 3, while 2 with 3 returns 2.
    return exitCode ? exitCode : code;
  } catch (...) {
    return 1;
  }
}
