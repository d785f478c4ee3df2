// An owner-drawn push button painted from bitmaps, one per look (normal,
// pressed, pointer over it, disabled, focused), optionally shaped by a mask,
// with a hover look from mouse-leave tracking and an optional check-box or
// radio behaviour. The preview's three tool buttons are such buttons.
// Windows only.
#pragma once
#include "afxwin.h"

class CxSkinButton : public CButton {
 public:
  static constexpr UINT kUncheckMessage = WM_USER + 256;  // a radio button of the group is checked
  enum Behaviour { kPushButton = 0, kCheckBox = 2, kRadioButton = 4 };

  CxSkinButton() noexcept;

  // Takes over a button of a dialog: the behaviour from its style, then
  // the owner-draw style.
  BOOL SubclassDlgItem(UINT id, CWnd* parent) noexcept;
  void PreSubclassWindow() noexcept;

  // Bitmap resource ids, 0 for none; the disabled look falls back to the
  // normal one. stretch: 0 natural size, 1 stretched, 2 tiled.
  void SetBitmaps(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask, short stretch,
                  short border, short margin);
  void SetPressed(bool pressed);
  bool Pressed() const noexcept { return m_pressedLook; }
  bool Hover() const noexcept { return m_hover; }
  int Behaviour() const noexcept { return m_behaviour; }

  void DrawItem(const DRAWITEMSTRUCT* item);
  // A dialog's WM_DRAWITEM for one of these buttons: TRUE when it was one.
  static BOOL ReflectDrawItem(LPARAM lParam);

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The region of the pixels of `bitmap` that differ from `key`; null when
  // none does.
  static HRGN RegionFromMask(HBITMAP bitmap, COLORREF key);

 protected:
  LRESULT OnEraseBackground(WPARAM, LPARAM) { return TRUE; }
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnLButtonUp(WPARAM, LPARAM);
  LRESULT OnMouseMove(WPARAM, LPARAM);
  LRESULT OnMouseLeave(WPARAM, LPARAM);
  LRESULT OnKillFocus(WPARAM, LPARAM);
  LRESULT OnSetCheck(WPARAM, LPARAM);
  LRESULT OnGetCheck(WPARAM, LPARAM) { return m_checked ? BST_CHECKED : BST_UNCHECKED; }
  LRESULT OnUncheck(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void PaintBitmap(HDC dc, HBITMAP bitmap, const RECT& r, int stretch);
  void TileBitmap(HDC dc, HBITMAP bitmap, const RECT& r);
  bool UnderPointer() const noexcept;
  void Redraw() noexcept;

  bool m_pressedLook = false;
  bool m_checked = false;
  int m_behaviour = kPushButton;
  bool m_hover = false;
  bool m_held = false;
  CBitmap m_normal, m_down, m_disabled, m_mask, m_over, m_focus;
  short m_margin = 0;
  COLORREF m_textColour;
  HRGN m_region = nullptr;  // owned by the window once set
  int m_border = 0;
  short m_stretch = 1;
};
