/*
 * Decides, without touching a window, whether an edit's text is accepted, corrected or refused. An
 * integer text goes through ParseDigits and is held against the range that RangeOf derives from
 * the channel's neighbouring level; a gamma text goes through FilterGamma and then wcstod. While
 * the user types, the integer and gamma rules let a value that is still too low stand without
 * storing it, and the rules for leaving the edit force it into range. Those leaving rules store
 * nothing: their corrected text takes effect once it comes back as a change. The only state
 * touched is the caller's lastAccepted.
 */
#include "ui/quality_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>

namespace quality_input {

namespace {

// ASCII digits only: U+0661, a digit in Unicode, makes ParseDigits answer kNotNumber and is
// dropped by FilterGamma.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

constexpr uint32_t kGammaDecimalsWarning = 68;
constexpr uint32_t kGammaRangeWarning = 67;
constexpr uint32_t kThresholdWarning = 66;

// True for "05" and "007", false for "0" and "0.5", whose zero has to stay.
bool StartsWithZeroThenDigit(const std::wstring& t) { return t.size() > 1 && t[0] == L'0' && IsDigit(t[1]); }

double NumberOf(const std::wstring& filtered) {
  if (filtered.empty()) return 0;
  return std::wcstod(filtered.c_str(), nullptr);
}

}  // namespace

// The cap is applied after each digit, so n * 10 + 9 stays near 21 billion at most and the 64-bit
// sum cannot overflow, however long the text is. *value is 0 for an empty text and for one that is
// not a number.
TextKind ParseDigits(const std::wstring& text, int32_t* value) {
  *value = 0;
  if (text.empty()) return TextKind::kEmpty;
  int64_t n = 0;
  for (wchar_t c : text) {
    if (!IsDigit(c)) return TextKind::kNotNumber;
    n = std::min<int64_t>(n * 10 + (c - L'0'), std::numeric_limits<int32_t>::max());
  }
  *value = static_cast<int32_t>(n);
  return TextKind::kNumber;
}

std::wstring IntText(int64_t value) { return std::to_wstring(value); }

std::wstring GammaText(double value) {
  // "%.2f" of the largest double has 309 digits before the point: a typed
  // text of many digits must not overflow the buffer.
  if (!std::isfinite(value)) value = 0;
  wchar_t buffer[400];
  int n = std::swprintf(buffer, 400, L"%.2f", value);
  return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

// Each bound keeps a pair one step apart: with a minimum of 10 the maximum edit accepts 11..255. A
// maximum of 0 gives the minimum edit a highest value of -1, an empty range, so callers raise the
// bound to 0 before showing it.
IntegerRange RangeOf(int edit, const float levels[4]) {
  const float maximum = levels[0], minimum = levels[1], shadow = levels[2], highlight = levels[3];
  switch (edit) {
    case kMaxEdit: return {static_cast<int32_t>(minimum + 1), 255, 62};
    case kMinEdit: return {0, static_cast<int32_t>(maximum - 1), 63};
    case kShadowEdit: return {0, static_cast<int32_t>(highlight - 1), 64};
    default: return {static_cast<int32_t>(shadow + 1), 255, 65};
  }
}

// The rewritten text of a refused number is not stored here; a.store stays false, and the change
// the rewrite causes brings the corrected number in. An empty text is left alone, since the user
// may be about to type.
Action IntegerChanged(int edit, const std::wstring& text, const float levels[4], int32_t lastValid, bool dragging) {
  Action a;
  int32_t n = 0;
  TextKind kind = ParseDigits(text, &n);
  if (kind == TextKind::kEmpty) return a;
  if (kind == TextKind::kNotNumber) {
    a.setText = true;
    a.text = IntText(lastValid);
    return a;
  }
  const IntegerRange range = RangeOf(edit, levels);
  const bool upper = edit == kMaxEdit || edit == kHighlightEdit;
  // Too high is corrected at once, since more digits only make it larger. Too low falls through
  // unstored: with a minimum of 10, "5" may become "50".
  if (upper && n >= 256) {
    a.setText = true;
    a.text = L"255";
    a.warn = true;
    a.warning = range.warning;
    return a;
  }
  if (!upper && n > range.highest) {
    a.setText = true;
    a.text = IntText(std::max(range.highest, 0));
    a.warn = !(edit == kMinEdit && dragging);
    a.warning = range.warning;
    return a;
  }
  if (n >= range.lowest && n <= range.highest) {
    a.store = true;
    a.value = n;
  }
  // "007" has been accepted as 7 by now; only the text changes to "7", with the caret behind it.
  if (StartsWithZeroThenDigit(text)) {
    a.setText = true;
    a.text = IntText(n);
    a.caret = static_cast<int>(a.text.size());
  }
  a.rerender = true;
  return a;
}

Action IntegerLeft(int edit, const std::wstring& text, const float levels[4], bool dragging) {
  Action a;
  int32_t n = 0;
  TextKind kind = ParseDigits(text, &n);
  const bool empty = kind != TextKind::kNumber;
  if (empty) n = 0;
  const IntegerRange range = RangeOf(edit, levels);
  a.warning = range.warning;
  a.setText = true;
  if (edit == kMaxEdit || edit == kHighlightEdit) {
    // An empty text counts as 0. With a minimum of 10 both "" and "5" lie below 11 and become
    // "11", while "300" becomes "255".
    if (empty || n >= 256 || n < range.lowest) {
      a.text = IntText(n < range.lowest ? range.lowest : 255);
      a.warn = !dragging;
      return a;
    }
  } else if (n > range.highest) {
    a.text = IntText(std::max(range.highest, 0));
    a.warn = !dragging;
    return a;
  } else if (empty) {
    a.text = L"0";
    return a;
  }
  a.text = IntText(n);
  a.rerender = true;
  return a;
}

// "2a.5." gives "2.5" with one decimal: the letter and the second point are dropped. The zero is
// put before a leading point last, so it does not count as a decimal.
std::wstring FilterGamma(const std::wstring& text, int* decimals) {
  std::wstring out;
  bool dot = false;
  int after = 0;
  for (wchar_t c : text) {
    if (IsDigit(c)) {
      out += c;
      if (dot) ++after;
    } else if (c == L'.' && !dot) {
      dot = true;
      out += c;
    }
  }
  if (!out.empty() && out[0] == L'.') out.insert(out.begin(), L'0');
  if (decimals) *decimals = after;
  return out;
}

Action GammaChanged(const std::wstring& text, std::wstring* lastAccepted, double gamma) {
  Action a;
  if (text.empty()) return a;
  // Tested on the raw text, before filtering, so eight characters are refused even if some of them
  // would be dropped.
  if (text.size() >= 8) {
    a.setText = true;
    a.text = *lastAccepted;
    a.caret = static_cast<int>(text.size()) - 1;
    return a;
  }
  int decimals = 0;
  std::wstring filtered = FilterGamma(text, &decimals);
  double x = NumberOf(filtered);
  // Comes before the range test, so "12.345" gets the decimals warning and the current gamma back,
  // not "10.00".
  if (decimals > 2 && filtered.size() > (x < 10 ? 4u : 5u)) {
    a.setText = true;
    a.text = GammaText(gamma);
    a.warn = true;
    a.warning = kGammaDecimalsWarning;
    a.selectEnd = 6;
    return a;
  }
  if (x > 10) {
    a.setText = true;
    a.text = GammaText(10);
    a.warn = true;
    a.warning = kGammaRangeWarning;
    a.selectEnd = 6;
    return a;
  }
  if (filtered != text) {
    a.setText = true;
    a.text = filtered;
    a.caret = static_cast<int>(filtered.size());
  }
  *lastAccepted = filtered;
  // "0.0" gets this far and becomes the last accepted text, but it is not stored, because "0.05"
  // or "0.5" may still follow.
  if (x >= 0.1 && x <= 10) {
    a.store = true;
    a.value = x;
    a.rerender = true;
  }
  return a;
}

Action GammaLeft(const std::wstring& text, bool quiet) {
  Action a;
  a.setText = true;
  std::wstring t = FilterGamma(text, nullptr);
  bool changed = t != text;
  // One zero is removed and the rest reformatted: "05" becomes "5.00". The guard bounds the loop
  // whatever GammaText returns.
  for (int guard = 0; guard < 255 && StartsWithZeroThenDigit(t); ++guard) {
    t = GammaText(NumberOf(t.substr(1)));
    changed = true;
  }
  double x = NumberOf(t);
  if (t.empty() || x > 10 || x < 0.1) {
    a.text = GammaText(x > 10 ? 10 : 0.1);
    a.warn = !quiet;
    a.warning = kGammaRangeWarning;
    a.selectEnd = -1;
    return a;
  }
  // A text that needed no repair is formatted, "2" to "2.00"; a repaired one stays as it is,
  // "1.5x" to "1.5".
  a.text = changed ? t : GammaText(x);
  size_t dot = a.text.find(L'.');
  if (dot != std::wstring::npos && dot < 6 && a.text.size() < 255) {
    size_t digits = 0;
    while (dot + 1 + digits < a.text.size() && IsDigit(a.text[dot + 1 + digits])) ++digits;
    if (digits > 2) {
      // Zeroing the third decimal makes the formatting cut instead of round: "1.239" becomes
      // "1.230" and then "1.23", not "1.24".
      a.text[dot + 3] = L'0';
      a.text = GammaText(NumberOf(a.text));
    }
  }
  a.rerender = true;
  return a;
}

Action ThresholdChanged(const std::wstring& text, int32_t lastThreshold) {
  Action a;
  int32_t n = 0;
  TextKind kind = ParseDigits(text, &n);
  // Must come before the range test: ParseDigits leaves n at 0 here, and "12b" would otherwise
  // turn into "1" with a warning. An empty text does take that path.
  if (kind == TextKind::kNotNumber) {
    a.setText = true;
    a.text = IntText(lastThreshold);
    return a;
  }
  if (n >= 256 || n <= 0) {
    a.setText = true;
    a.text = n <= 0 ? L"1" : L"255";
    a.warn = true;
    a.warning = kThresholdWarning;
    return a;
  }
  a.store = true;
  a.value = n;
  a.rerender = true;
  return a;
}

}  // namespace quality_input
