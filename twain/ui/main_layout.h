// Where the main scanning dialog and the frame of its settings pages put
// their controls, the dialog's title and its help file: pure functions of
// the interface language, the screen scale and measured text widths, so
// they are tested without windows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui_layout {

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Every number times the screen scale, truncated.
Rect Scaled(int x, int y, int width, int height, float scale);

// The screen scale: horizontal pixels per logical inch over 96.
float DpiScale(int logPixelsX);

// The shared dialog font's height for a language at a scale: 14 (16 for
// Hindi 1081 and Bengali 1093) times the scale, which above 1.0 counts for
// nine tenths.
int DialogFontHeight(uint32_t langId, float dpiScale);

// Control ids of the main dialog.
enum MainControl : int {
  kUnitsLabel = 10208,
  kUnitsCombo = 20004,
  kPreview = 10139,
  kHScroll = 10151,
  kVScroll = 10150,
  kSizeInfo = 10185,
  kToolMarquee = 10149,
  kToolZoomIn = 10152,
  kToolZoomOut = 10153,
  kAbout = 20001,
  kHelp = 20002,
  kPort = 20003,
  kPreviewButton = 20005,
  kScan = 20006,
  kClose = 20007,
};

struct Placement {
  int id;
  Rect rect;
};

struct MainLayout {
  Rect dialog;  // the window: centred on the screen, height still uncut
  std::vector<Placement> controls;
  Rect sheet;     // the settings sheet, in the dialog's client area
  Rect sheetTab;  // its tab control, in the sheet
  // The client height that puts the dialog's bottom 20 pixels below Close.
  int clientHeight;
};

// Widening of the units label: twice the length of string 21 beyond 5.
int UnitsLabelWidening(int unitsTextLength);

// The main dialog's placement for a language, scale and screen size.
MainLayout LayoutMainDialog(uint32_t langId, float dpiScale, int screenWidth, int screenHeight, int unitsTextLength);

// The controls that keep their left-to-right layout in a right-to-left
// dialog (the preview and the size information).
bool KeepsLeftToRight(int controlId);

// Where a control placed at `r` in a mirrored client area of `clientWidth`
// appears, counted from the left.
Rect MirroredOnScreen(const Rect& r, int clientWidth);

// The frame every settings page shares: the separator line 10186 and the
// Defaults button, wider and further left for Russian (1049).
struct PageFrame {
  Rect separator;
  Rect defaults;
};
PageFrame LayoutPageFrame(uint32_t langId, float dpiScale);

// The title for a port: the product name and " (USB)", or the port name of
// a network port (kind 1: the first name, kind 2: the second).
std::wstring MainTitle(int portKind, const std::wstring& portName, const std::wstring& portName2);

// The title shortened until `width(text)` fits `available` pixels (the
// client width less 200): letters dropped from the end and "...)" put after
// them. When no letter is left and still nothing fits (a narrow client
// area), the title is empty.
std::wstring FitTitle(const std::wstring& title, int available, const std::function<int(const std::wstring&)>& width);

// The help file's language code ("eng" for the languages without one) and
// the file's name.
const wchar_t* HelpLanguageCode(uint32_t langId);
std::wstring HelpFileName(uint32_t langId);

}  // namespace ui_layout
