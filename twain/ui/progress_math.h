// The arithmetic of the progress displays: the fraction and bar width of
// the text progress bar, its text, the place of the scan progress dialog,
// the cancel caption and the job label. No window code; the controls and
// the dialog (progress_controls.h, scan_progress.h) draw with it.
#pragma once
#include <cstdint>
#include <string>

// The bar's width in a client area `clientWidth` pixels wide: the width
// times (position - lower) / (upper - lower), cut toward zero, held within
// 0..clientWidth. Exact integer arithmetic, so 57 of 100 on 200 pixels is
// 114, not the 113 a binary fraction gives. An empty range (upper = lower)
// counts as complete.
int32_t ProgressBarWidth(int32_t clientWidth, int32_t position, int32_t lower, int32_t upper) noexcept;
// The completed percentage, the same way.
int32_t ProgressPercent(int32_t position, int32_t lower, int32_t upper) noexcept;
// The text on the bar: `shown`, or when it is empty the percentage ("57%").
std::wstring ProgressText(const std::wstring& shown, int32_t percent);

// A rectangle in screen pixels.
struct ScreenRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
// The scan progress dialog's size in 96-dpi pixels.
constexpr int32_t kProgressDialogWidth = 499;
constexpr int32_t kProgressDialogHeight = 175;
// The dialog's place: its size times `scale`, centred on `monitor` (the
// work area of the owner's monitor) and kept inside it.
ScreenRect ProgressDialogPlacement(const ScreenRect& monitor, float scale) noexcept;

// A caption without its mnemonic (the Cancel button's, a summary label):
// cut at the first "(" (a mnemonic in parentheses after the word) and with
// every single "&" removed; "&&" stays.
std::wstring WordWithoutMnemonic(const std::wstring& text);

// The job label: for the toolbox host `label` (string 10081) followed by
// " N", N the page count plus 1; otherwise `single` (string 10090).
std::wstring JobLabelText(bool toolboxHost, uint32_t pages, const std::wstring& label, const std::wstring& single);
