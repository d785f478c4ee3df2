// Message maps. A class that handles messages declares DECLARE_MESSAGE_MAP()
// and writes one map in its source file:
//
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_WM_CLOSE()                         // void OnClose()
//     ON_BN_CLICKED(20007, &CMyDialog::OnCloseButton)   // void OnCloseButton()
//   END_MESSAGE_MAP()
//
// The map becomes the class's one dispatch function, OnWndMsg, which
// unpacks each message into the handler's typed arguments and hands what it
// does not handle to the base class's map; CWnd's own answers "not handled".
// Each entry's comment gives the handler's signature.
#pragma once

#define DECLARE_MESSAGE_MAP() \
 protected:                   \
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
  BOOL theClass::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {   \
    using ThisClass = theClass;                                                             \
    using TheBaseClass = baseClass;                                                         \
    (void)sizeof(ThisClass);                                                                \
    *pResult = 0;

#define END_MESSAGE_MAP()                                          \
  return TheBaseClass::OnWndMsg(message, wParam, lParam, pResult); \
  }

// A message whose handler takes no arguments: void OnX().
#define VX_ON_PLAIN(msg, fn)   \
  if (message == (msg)) {      \
    this->fn();                \
    return TRUE;               \
  }

// void OnClose()
#define ON_WM_CLOSE() VX_ON_PLAIN(WM_CLOSE, OnClose)
// void OnDestroy()
#define ON_WM_DESTROY() VX_ON_PLAIN(WM_DESTROY, OnDestroy)
// void OnPaint()
#define ON_WM_PAINT() VX_ON_PLAIN(WM_PAINT, OnPaint)
// int OnCreate(LPCREATESTRUCT) : -1 stops the creation
#define ON_WM_CREATE()                                                                   \
  if (message == WM_CREATE) {                                                            \
    *pResult = this->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)) == -1 ? -1 : 0;  \
    return TRUE;                                                                         \
  }
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER()                         \
  if (message == WM_TIMER) {                  \
    this->OnTimer(static_cast<UINT_PTR>(wParam)); \
    return TRUE;                              \
  }
// void OnActivate(UINT nState, HWND hOther, BOOL bMinimized)
#define ON_WM_ACTIVATE()                                                                          \
  if (message == WM_ACTIVATE) {                                                                   \
    this->OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam) ? TRUE : FALSE); \
    return TRUE;                                                                                  \
  }
// void OnShowWindow(BOOL bShow, UINT nStatus)
#define ON_WM_SHOWWINDOW()                                                          \
  if (message == WM_SHOWWINDOW) {                                                   \
    this->OnShowWindow(wParam ? TRUE : FALSE, static_cast<UINT>(lParam));           \
    return TRUE;                                                                    \
  }
// void OnHScroll(UINT nSBCode, UINT nPos, HWND hScrollBar)
#define ON_WM_HSCROLL()                                                                            \
  if (message == WM_HSCROLL) {                                                                     \
    this->OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));               \
    return TRUE;                                                                                   \
  }
// void OnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar)
#define ON_WM_VSCROLL()                                                                            \
  if (message == WM_VSCROLL) {                                                                     \
    this->OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));               \
    return TRUE;                                                                                   \
  }
// void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags), and OnKeyUp alike
#define ON_WM_KEYDOWN()                                                                         \
  if (message == WM_KEYDOWN) {                                                                  \
    this->OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));                 \
    return TRUE;                                                                                \
  }
#define ON_WM_KEYUP()                                                                           \
  if (message == WM_KEYUP) {                                                                    \
    this->OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));                   \
    return TRUE;                                                                                \
  }
// BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message)
#define ON_WM_SETCURSOR()                                                                              \
  if (message == WM_SETCURSOR) {                                                                       \
    *pResult = this->OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));      \
    return TRUE;                                                                                       \
  }
// HBRUSH OnCtlColor(HDC hDC, HWND hWnd, UINT nCtlColor): the WM_CTLCOLOR* family
#define ON_WM_CTLCOLOR()                                                                             \
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {                                \
    *pResult = reinterpret_cast<LRESULT>(this->OnCtlColor(reinterpret_cast<HDC>(wParam),             \
                                                          reinterpret_cast<HWND>(lParam),            \
                                                          message - WM_CTLCOLORMSGBOX));             \
    return TRUE;                                                                                     \
  }
// A control's notification through WM_COMMAND: void OnX()
#define ON_CONTROL(code, id, memberFxn)                                          \
  if (message == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) { \
    (this->*(memberFxn))();                                                      \
    return TRUE;                                                                 \
  }
// A command from a button, a menu or an accelerator: void OnX()
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
// Any message: LRESULT OnX(WPARAM, LPARAM)
#define ON_MESSAGE(msg, memberFxn)                        \
  if (message == (msg)) {                                 \
    *pResult = (this->*(memberFxn))(wParam, lParam);      \
    return TRUE;                                          \
  }
// A control's notification through WM_NOTIFY: void OnX(NMHDR*, LRESULT*)
#define ON_NOTIFY(notifyCode, id, memberFxn)                                                 \
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->idFrom == static_cast<UINT_PTR>(id) && \
      reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(notifyCode)) {            \
    (this->*(memberFxn))(reinterpret_cast<NMHDR*>(lParam), pResult);                        \
    return TRUE;                                                                            \
  }
