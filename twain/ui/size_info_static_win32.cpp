/*
 * Paints the size information bar. SetSizeInfo builds the three texts for the current language and
 * asks for a repaint. OnPaint draws the background, two sunken panels and the texts into a memory
 * canvas, then copies the finished picture to the window in one step. The canvas is created on the
 * first paint, at the client size of that moment. Language and reading direction are globals that
 * are read again on each paint.
 */
#include "ui/size_info_static.h"

#include <algorithm>
#include <string>

#include "core/ds_globals.h"
#include "ui/tarpo_dialog.h"

namespace {

constexpr COLORREF kBarColour = RGB(198, 198, 188);

// Dark left and top edges with light right and bottom ones make the panel look pressed in. Each
// LineTo starts where the last one ended, so the order of the calls matters.
void Sunken(HDC dc, RECT r, HPEN dark, HPEN light) {
  ::SelectObject(dc, dark);
  ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  ::LineTo(dc, r.left, r.top);
  ::LineTo(dc, r.right - 1, r.top);
  ::SelectObject(dc, light);
  ::LineTo(dc, r.right - 1, r.bottom - 1);
  ::LineTo(dc, r.left, r.bottom - 1);
}

std::wstring Label(UINT id, const wchar_t* fallback) {
  std::wstring text = UiText(id);
  return text.empty() ? std::wstring(fallback) : text;
}

constexpr int kTextGap = 6;

// Measures with the font selected in dc, so the font must be chosen before this is called.
int Width(HDC dc, const std::wstring& text) {
  SIZE extent = {};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return extent.cx;
}

void Text(HDC dc, int x, int y, const std::wstring& text) {
  ::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

BEGIN_MESSAGE_MAP(CSizeInfoStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CSizeInfoStatic::SetSizeInfo(float width, float height, int unit, float, int dpi, int imageType) {
  MakeSizeInfoTexts(&m_texts, width, height, unit, dpi, imageType, g_uiLangId);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CSizeInfoStatic::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client;
  GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  if (!m_canvasCreated) {
    m_canvas.Create(SIZE{w, h});
    m_canvasCreated = 1;
  }
  HDC dc = nullptr;
  m_canvas.GetMemDC(&dc);
  if (!dc) return;
  // RestoreDC later puts the old pens and font back. That has to come before the DeleteObject
  // calls, since a GDI object should not be deleted while it is selected.
  const int saved = ::SaveDC(dc);
  const bool rtl = g_msgBoxRtlFlag != 0;
  SizeInfoPlacement place = PlaceSizeInfo(w, h, rtl, g_uiLangId);

  HBRUSH face = ::CreateSolidBrush(kBarColour);
  if (face) ::FillRect(dc, &client, face);
  HPEN dark = ::CreatePen(PS_SOLID, 1, RGB(127, 127, 127));
  HPEN light = ::CreatePen(PS_SOLID, 1, RGB(177, 177, 177));
  RECT left = {1, 1, place.leftPanelRight - 1, h - 1};
  RECT right = {place.leftPanelRight + 2, 1, w - 1, h - 1};
  Sunken(dc, left, dark, light);
  Sunken(dc, right, dark, light);

  ::SetBkColor(dc, kBarColour);
  const bool ownFont = g_uiLangId == 1081 || g_uiLangId == 1093;
  HFONT font = ownFont ? ::CreateFontW(14, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 2, 6, L"Arial") : DialogFont();
  if (font) ::SelectObject(dc, font);
  const std::wstring labels[3] = {Label(kSizeBarLabels[0], L"W"), Label(kSizeBarLabels[1], L"H"),
                                  Label(kSizeBarLabels[2], L"Size")};
  const std::wstring* values[3] = {&m_texts.width, &m_texts.height, &m_texts.size};
  // A text that would run into the one before it (a width in millimetres
  // is longer than the column) starts a small gap after it instead.
  int previousEnd = 0;
  for (int i = 0; i < 3; ++i) {
    // If the previous text ends at 90 and this label belongs at 86, the shift is 90 + 6 - 86 = 10
    // and the label starts at 96. An end at 60 gives a negative number, so the label stays put.
    // Right to left, the value moves by the same shift as its label.
    int shift = previousEnd > 0 ? std::max(0, previousEnd + kTextGap - place.labelX[i]) : 0;
    if (!rtl) {
      std::wstring text = labels[i] + *values[i];
      Text(dc, place.labelX[i] + shift, place.y, text);
      previousEnd = place.labelX[i] + shift + Width(dc, text);
    } else {
      Text(dc, place.labelX[i] + shift, place.y, labels[i]);
      Text(dc, place.valueX[i] + shift, place.y, *values[i]);
      previousEnd = place.valueX[i] + shift + Width(dc, *values[i]);
    }
  }
  ::BitBlt(paint, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  ::RestoreDC(dc, saved);
  // Only the font created above belongs to this paint; the one from DialogFont is shared and must
  // stay alive.
  if (ownFont && font) ::DeleteObject(font);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(face), static_cast<HGDIOBJ>(dark), static_cast<HGDIOBJ>(light)}) {
    if (o) ::DeleteObject(o);
  }
}
