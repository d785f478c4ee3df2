/*
 * Computes the main dialog's geometry, title and help file name from plain numbers and strings.
 * LayoutMainDialog adds up control positions in unscaled 96 dpi pixels and passes each rectangle
 * through Scaled at the end. Language ids are matched exactly, and ids without a case of their own
 * take the default.
 */
#include "ui/main_layout.h"

#include <algorithm>

namespace ui_layout {

// Each number is cut on its own, so neighbours can part by a pixel: at 1.5 the preview ends at 52
// + 517 = 569, while the scroll bar below it starts at 570.
Rect Scaled(int x, int y, int width, int height, float scale) {
  return {static_cast<int>(static_cast<float>(x) * scale), static_cast<int>(static_cast<float>(y) * scale),
          static_cast<int>(static_cast<float>(width) * scale), static_cast<int>(static_cast<float>(height) * scale)};
}

float DpiScale(int logPixelsX) { return logPixelsX > 0 ? static_cast<float>(logPixelsX) / 96.0f : 1.0f; }

int DialogFontHeight(uint32_t langId, float dpiScale) {
  float f = dpiScale > 1.0f ? dpiScale * 1.8f / 2.0f : dpiScale;
  int base = (langId == 1081 || langId == 1093) ? 16 : 14;
  return static_cast<int>(f * static_cast<float>(base));
}

int UnitsLabelWidening(int unitsTextLength) { return 2 * std::max(0, unitsTextLength - 5); }

MainLayout LayoutMainDialog(uint32_t langId, float s, int screenWidth, int screenHeight, int unitsTextLength) {
  MainLayout out;
  int n = UnitsLabelWidening(unitsTextLength);
  Rect size = Scaled(0, 0, 670, 500, s);
  // On a screen smaller than the dialog the clamp to 0 keeps the top left corner visible.
  out.dialog = {std::max(0, (screenWidth - size.width) / 2), std::max(0, (screenHeight - size.height) / 2), size.width,
                size.height};

  int w = langId == 1049 ? 103 : langId == 1093 ? 113 : 100;
  int w2 = langId == 1049 ? 102 : 100;
  int d = langId == 1049 ? 64 : langId == 1093 ? 84 : 60;
  // Left edge of About; w is the width of Preview and Scan, w2 that of the bottom buttons. For
  // English 14 + 200 + 20 - 60 + 100 + 50 = 324, which puts Help at 434 and Close at 544.
  int a = 14 + 2 * w + 20 - d + w2 + 50;
  auto put = [&](int id, int x, int y, int width, int height) { out.controls.push_back({id, Scaled(x, y, width, height, s)}); };
  put(kUnitsLabel, 14, 438, 70 + n, 15);
  put(kUnitsCombo, 73 + n, 435, 100, 322);
  put(kPreview, 14, 35, 253, 345);
  put(kHScroll, 14, 380, 253, 20);
  put(kVScroll, 267, 35, 20, 345);
  put(kSizeInfo, 14, 400, 267, 23);
  put(kToolMarquee, 199, 435, 25, 25);
  put(kToolZoomIn, 223, 435, 25, 25);
  put(kToolZoomOut, 247, 435, 25, 25);
  put(kPreviewButton, 14, 8, w, 25);
  put(kScan, 14 + w + 20, 8, w, 25);
  // The Japanese About caption needs 108 pixels: its button grows to the
  // left into the free row, Help and Close stay where they are.
  int aboutWider = langId == 1041 ? 16 : 0;
  put(kAbout, a - aboutWider, 435, w2 + aboutWider, 25);
  put(kHelp, a + w2 + 10, 435, w2, 25);
  put(kClose, a + 2 * (w2 + 10), 435, w2, 25);
  out.sheet = Scaled(304, 9, 350, 414, s);
  out.sheetTab = Scaled(6, 6, 345, 409, s);
  // Close must stay the last control put, as back() reads its rectangle here. The 20 below is
  // added unscaled: at 1.5 the height is 652 + 37 + 20 = 709.
  const Rect& close = out.controls.back().rect;
  out.clientHeight = close.y + close.height + 20;
  return out;
}

bool KeepsLeftToRight(int controlId) { return controlId == kPreview || controlId == kSizeInfo; }

Rect MirroredOnScreen(const Rect& r, int clientWidth) { return {clientWidth - r.x - r.width, r.y, r.width, r.height}; }

PageFrame LayoutPageFrame(uint32_t langId, float s) {
  PageFrame f;
  f.separator = Scaled(15, 330, 299, 1, s);
  f.defaults = langId == 1049 ? Scaled(145, 345, 160, 25, s) : Scaled(175, 345, 130, 25, s);
  return f;
}

std::wstring MainTitle(int portKind, const std::wstring& portName, const std::wstring& portName2) {
  std::wstring title = L"ORVEX LX 300SC TWAIN Driver";
  if (portKind == 1) return title + L" (" + portName + L")";
  if (portKind == 2) return title + L" (" + portName2 + L")";
  return title + L" (USB)";
}

std::wstring FitTitle(const std::wstring& title, int available, const std::function<int(const std::wstring&)>& width) {
  if (width(title) <= available) return title;
  // Letters go from the end until the shortened title and "...)" fit; the
  // search ends with the letters, so a client area too narrow for any
  // title ends it too.
  std::wstring kept = title;
  while (!kept.empty()) {
    // The letter goes before the candidate is built, so the last pass measures "...)" alone. The
    // first candidate is three characters longer than the title, as one letter leaves and four
    // characters come.
    kept.pop_back();
    std::wstring candidate = kept + L"...)";
    if (width(candidate) <= available) return candidate;
  }
  return std::wstring();
}

const wchar_t* HelpLanguageCode(uint32_t langId) {
  struct Row {
    uint32_t lang;
    const wchar_t* code;
  };
  static const Row rows[] = {
      {1025, L"ara"}, {1027, L"cat"}, {1028, L"cht"}, {1029, L"cze"}, {1030, L"dan"}, {1031, L"deu"},
      {1032, L"gre"}, {1034, L"ess"}, {1035, L"fin"}, {1036, L"fra"}, {1038, L"hun"}, {1040, L"ita"},
      {1041, L"jpn"}, {1042, L"kor"}, {1043, L"nlb"}, {1044, L"nor"}, {1045, L"pol"}, {1046, L"ptb"},
      {1049, L"rus"}, {1053, L"svf"}, {1054, L"tha"}, {1055, L"tur"}, {1056, L"urd"}, {1057, L"ind"},
      {1066, L"vit"}, {1081, L"hin"}, {1093, L"ben"}, {2052, L"chs"}, {2070, L"ptt"},
  };
  for (const Row& r : rows) {
    // A sublanguage without its own row, such as 2057, falls through to "eng".
    if (r.lang == langId) return r.code;
  }
  return L"eng";
}

std::wstring HelpFileName(uint32_t langId) { return std::wstring(L"VEXOR") + HelpLanguageCode(langId) + L"twn.chm"; }

}  // namespace ui_layout
