/*
 * Pure arithmetic and string helpers without shared state. Bar width and percentage come from one
 * scaling function, so both clamp and round down alike; the rest centres the dialog on a monitor
 * and builds label texts.
 */
#include "ui/progress_math.h"


namespace {

// whole x done / range, done held within 0..range (both below 2^32, whole
// below 2^31: the product fits 63 bits).
int32_t Share(int64_t whole, int32_t position, int32_t lower, int32_t upper) noexcept {
  if (whole <= 0) return 0;
  // An empty range counts as complete, and leaving here keeps the division below from a zero
  // divisor.
  if (upper == lower) return static_cast<int32_t>(whole);
  const int64_t range = int64_t{upper} - lower;
  int64_t done = int64_t{position} - lower;
  if (range < 0) return 0;
  if (done <= 0) return 0;
  if (done >= range) return static_cast<int32_t>(whole);
  // Rounds down: position 2 of 0 to 3 gives 66 percent, and 100 needs the upper bound.
  return static_cast<int32_t>(whole * done / range);
}

}  // namespace

int32_t ProgressBarWidth(int32_t clientWidth, int32_t position, int32_t lower, int32_t upper) noexcept {
  return Share(clientWidth, position, lower, upper);
}

int32_t ProgressPercent(int32_t position, int32_t lower, int32_t upper) noexcept {
  return Share(100, position, lower, upper);
}

std::wstring ProgressText(const std::wstring& shown, int32_t percent) {
  if (!shown.empty()) return shown;
  return std::to_wstring(percent) + L"%";
}

ScreenRect ProgressDialogPlacement(const ScreenRect& monitor, float scale) noexcept {
  ScreenRect r;
  r.width = static_cast<int32_t>(kProgressDialogWidth * scale);
  r.height = static_cast<int32_t>(kProgressDialogHeight * scale);
  r.x = monitor.x + (monitor.width - r.width) / 2;
  r.y = monitor.y + (monitor.height - r.height) / 2;
  // A monitor smaller than the dialog shows its top left corner.
  if (r.x < monitor.x) r.x = monitor.x;
  if (r.y < monitor.y) r.y = monitor.y;
  return r;
}

std::wstring WordWithoutMnemonic(const std::wstring& text) {
  // Cuts at the first bracket; the loop then drops single ampersands but keeps doubled ones, so
  // "&Scan(&S)" becomes "Scan".
  std::wstring word = text.substr(0, text.find(L'('));
  std::wstring out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == L'&') {
      if (i + 1 < word.size() && word[i + 1] == L'&') {
        out += L"&&";
        ++i;
      }
      continue;
    }
    out += word[i];
  }
  return out;
}

// The count is widened before adding 1, so 4294967295 pages give 4294967296 instead of wrapping to
// 0.
std::wstring JobLabelText(bool toolboxHost, uint32_t pages, const std::wstring& label, const std::wstring& single) {
  if (!toolboxHost) return single;
  return label + L" " + std::to_wstring(static_cast<uint64_t>(pages) + 1);
}
