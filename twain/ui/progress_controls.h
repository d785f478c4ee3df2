// The small classes of the scan progress dialog: a static that paints a
// number or a text in a thin small font (CMyStatic), a progress bar that
// paints itself with its percentage or a text of its own in two colours
// (CTextProgressCtrl), the off-screen context it paints through (CNewMemDC),
// and the registry key class the dialog reads the hot-key program's page
// count with (CQuesselRegKey). Windows only.
#pragma once
#include <string>

#include "afxwin.h"
#include "afxcmn.h"
#include "afxdc.h"

class CMyStatic : public CStatic {
 public:
  CMyStatic() = default;
  // None of the three redraws the control.
  void SetTextId(UINT id);
  void SetText(const std::wstring& text) { m_text = text; }
  void SetNumber(int32_t number) noexcept { m_number = number; }
  const std::wstring& Text() const noexcept { return m_text; }
  int32_t Number() const noexcept { return m_number; }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  std::wstring m_text;
  int32_t m_number = -1;  // 0 or more: the number is shown
};

// Arial 15, weight 100: the font both controls paint with.
HFONT MakeProgressFont();

class CTextProgressCtrl : public CProgressCtrl {
 public:
  CTextProgressCtrl();
  // Both bounds, without redrawing.
  void SetRange(int32_t lower, int32_t upper) noexcept { m_lower = lower, m_upper = upper; }
  // The former position; -1 (position 0) without a window. Redraws at once
  // when the bar's width changes by a pixel or more.
  int32_t SetPos(int32_t position);
  int32_t SetStep(int32_t step) noexcept { return m_step = step; }
  int32_t StepIt() { return SetPos(m_position + m_step); }
  int32_t OffsetPos(int32_t offset) { return SetPos(m_position + offset); }
  void SetShowText(bool show);

  void SetBarColor(COLORREF c) noexcept { m_barColour = c; }
  void SetBackColor(COLORREF c) noexcept { m_backColour = c; }
  void SetTextColor(COLORREF c) noexcept { m_textColour = c; }
  void SetTextBackColor(COLORREF c) noexcept { m_textOnBarColour = c; }
  COLORREF GetBarColor() const noexcept { return m_barColour; }
  COLORREF GetBackColor() const noexcept { return m_backColour; }
  COLORREF GetTextColor() const noexcept { return m_textColour; }
  COLORREF GetTextBackColor() const noexcept { return m_textOnBarColour; }

  int32_t Position() const noexcept { return m_position; }
  int32_t LastBarWidth() const noexcept { return m_lastBarWidth; }
  const std::wstring& ShownText() const noexcept { return m_shownText; }
  int Redraws() const noexcept { return m_redraws; }  // immediate redraws asked by SetPos

 protected:
  // Painting covers the whole client area: nothing to erase.
  LRESULT OnEraseBkgnd(WPARAM, LPARAM) { return TRUE; }
  void OnPaint();
  LRESULT OnSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int32_t m_position = 0;
  int32_t m_step = 1;
  int32_t m_upper = 100;
  int32_t m_lower = 0;
  std::wstring m_shownText;
  int32_t m_showText = 1;
  int32_t m_lastBarWidth = -1;
  COLORREF m_barColour, m_backColour, m_textColour, m_textOnBarColour;
  int m_redraws = 0;
};

// Painting through an off-screen bitmap of the target's clip box, copied
// to the target when the object goes; a printing target is drawn on
// directly.
class CNewMemDC : public CDC {
 public:
  explicit CNewMemDC(CDC* target);
  ~CNewMemDC() override;
  const RECT& Rect() const noexcept { return m_rect; }

 private:
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  CDC* m_target;
  RECT m_rect = {0, 0, 0, 0};
  BOOL m_memory;
};

class CQuesselRegKey {
 public:
  static constexpr size_t kLongestText = 259;
  CQuesselRegKey() = default;
  virtual ~CQuesselRegKey();
  CQuesselRegKey(const CQuesselRegKey&) = delete;
  CQuesselRegKey& operator=(const CQuesselRegKey&) = delete;

  // Opens root\part1\part2\part3\part4 with all access, creating it when
  // it is missing; without a key on failure.
  virtual void Open(HKEY root, std::wstring part1, std::wstring part2, std::wstring part3, std::wstring part4);
  virtual void Close();
  virtual void SetBinaryValue(std::wstring name, const void* data, DWORD size);
  virtual void SetStringValue(std::wstring name, std::wstring text);
  virtual void SetDwordValue(std::wstring name, DWORD value);
  // The registry's result code; ERROR_INVALID_DATATYPE for a value that is
  // not REG_BINARY. Nothing (ERROR_INVALID_HANDLE) without a key or name.
  virtual LONG QueryBinaryValue(std::wstring name, void* buffer, DWORD size);
  // A REG_SZ of at most 127 characters, else `fallback`.
  virtual void QueryStringValue(std::wstring name, std::wstring* text, std::wstring fallback);
  // A REG_DWORD of exactly 4 bytes, else `fallback`.
  virtual void QueryDwordValue(std::wstring name, DWORD* value, DWORD fallback);

  bool IsOpen() const noexcept { return m_key != nullptr; }
  const std::wstring& Path() const noexcept { return m_path; }

 private:
  // Closes the key and takes the joined path; false when it is too long.
  bool StartOpen(const std::wstring& part1, const std::wstring& part2, const std::wstring& part3,
                 const std::wstring& part4);
  bool Usable(const std::wstring& name) const noexcept {
    return m_key && !name.empty() && name.size() <= kLongestText;
  }
  HKEY m_key = nullptr;
  std::wstring m_path;
};
