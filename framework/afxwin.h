// The framework's Windows part: the command-target and thread roots, the
// application object, the module handles that resources come from, windows
// with their message maps, dialogs, the standard controls and GDI objects.
//
// A library built on the framework defines one static object of a class
// derived from CWinApp and lets its DllMain call AfxDllMain: at attach the
// framework records the module handle and calls InitInstance (FALSE makes
// the library fail to load); at detach it calls ExitInstance.
#pragma once
#include <windows.h>

#include "afx.h"
#include "afxtempl.h"
#include "afxmsg.h"

#ifdef LoadString
#undef LoadString
#endif

// The root of classes that receive commands and messages (message maps
// come with the window classes).
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;
};

// A thread of the framework; the application object is the main one.
class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread() = default;
  ~CWinThread() override = default;
  virtual BOOL InitInstance();  // TRUE
  virtual int ExitInstance();   // 0

  // The thread's main window (set by the window itself, cleared when its
  // object goes), or null.
  class CWnd* m_pMainWnd = nullptr;
};

// The application object: one per module, a static object. Its
// constructor makes it the module's application (AfxGetApp).
class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCWSTR lpszAppName = nullptr);
  ~CWinApp() override;
  BOOL InitInstance() override;
  int ExitInstance() override;

  HINSTANCE m_hInstance = nullptr;
  LPCWSTR m_pszAppName = nullptr;
};

// The application object of a program with the extended framework's
// start (its InitInstance runs from AfxWinMain).
class CWinAppEx : public CWinApp {
  DECLARE_DYNAMIC(CWinAppEx)

 public:
  explicit CWinAppEx(LPCWSTR lpszAppName = nullptr) : CWinApp(lpszAppName) {}
  ~CWinAppEx() override = default;
};

// The module's application object, or null.
CWinApp* AfxGetApp() noexcept;
// The module handle recorded at attach (the process's executable before).
HINSTANCE AfxGetInstanceHandle() noexcept;
// The module that resources are loaded from: the instance unless changed.
HINSTANCE AfxGetResourceHandle() noexcept;
void AfxSetResourceHandle(HINSTANCE hInstance) noexcept;

// The framework's part of a library's DllMain (see the top of this file).
// No exception escapes; a failing or throwing InitInstance answers FALSE.
BOOL AfxDllMain(HINSTANCE hInstance, DWORD reason) noexcept;

// The framework's part of a program's WinMain: InitInstance, then the
// message loop while it answered TRUE (until WM_QUIT), then ExitInstance.
// Returns the program's exit code: ExitInstance's answer, or WM_QUIT's.
// No exception escapes (a throwing InitInstance ends the program, 1).
int AfxWinMain(HINSTANCE hInstance) noexcept;

// String `id` of the resource module in the system's choice of language
// into `buffer` of `count` units; the number of units copied, 0 if missing.
int AfxLoadString(UINT id, LPWSTR buffer, int count) noexcept;

#include "afxwnd.h"
