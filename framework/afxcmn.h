// The common controls the data source subclasses (CProgressCtrl): thin
// wrappers of the control's messages over a borrowed or subclassed window.
// Windows only.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include "afxwin.h"

class CProgressCtrl : public CWnd {
 public:
  using CWnd::CWnd;
  void SetRange32(int lower, int upper) noexcept { ::SendMessageW(m_hWnd, PBM_SETRANGE32, lower, upper); }
  int SetPos(int position) noexcept { return static_cast<int>(::SendMessageW(m_hWnd, PBM_SETPOS, position, 0)); }
  int GetPos() const noexcept { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
  int SetStep(int step) noexcept { return static_cast<int>(::SendMessageW(m_hWnd, PBM_SETSTEP, step, 0)); }
};
