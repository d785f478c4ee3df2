// What the Image Quality page does with the texts typed into its edits: the
// four integer edits (maximum, minimum, shadow, highlight), the gamma edit
// and the threshold edit. Each rule takes the edit's text and the values it
// depends on and answers what the page must do (rewrite the text, warn,
// store a value), so the rules are tested without windows; the page carries
// the answers out.
#pragma once
#include <cstdint>
#include <string>

namespace quality_input {

// The integer edits, numbered as the level values they edit.
enum IntegerEdit : int { kMaxEdit = 0, kMinEdit = 1, kShadowEdit = 2, kHighlightEdit = 3 };

// A text of digits as a number: any length, held at the largest int32 once
// it is longer (so "99999999999" is far above every range, never wrapped).
enum class TextKind { kEmpty, kNotNumber, kNumber };
TextKind ParseDigits(const std::wstring& text, int32_t* value);

// An edit's range from the current channel's values (truncated after adding
// or subtracting 1) and the string of its warning.
struct IntegerRange {
  int32_t lowest, highest;
  uint32_t warning;  // 62 to 65
};
// levels: maximum, minimum, shadow, highlight of the channel.
IntegerRange RangeOf(int edit, const float levels[4]);

// What the page does after a step.
struct Action {
  bool setText = false;  // rewrite the edit's text to `text`
  std::wstring text;
  bool warn = false;  // warning string `warning`, then focus and select 0..selectEnd
  uint32_t warning = 0;
  int selectEnd = 3;
  bool store = false;  // accept `value` for the edit's level value
  double value = 0;
  bool rerender = false;
  int caret = -1;  // caret position after a rewrite; -1 leaves it
};

// EN_CHANGE of an integer edit. lastValid: the edit's last valid number;
// dragging: the histogram view's drag flag.
Action IntegerChanged(int edit, const std::wstring& text, const float levels[4], int32_t lastValid, bool dragging);
// EN_KILLFOCUS of an integer edit.
Action IntegerLeft(int edit, const std::wstring& text, const float levels[4], bool dragging);

// The gamma text with only its digits and first '.', and "0" in front of a
// leading '.'; *decimals gets the digits after the '.'.
std::wstring FilterGamma(const std::wstring& text, int* decimals);
// EN_CHANGE of the gamma edit. lastAccepted: the last accepted gamma text
// (updated on acceptance); gamma: the channel's current gamma.
Action GammaChanged(const std::wstring& text, std::wstring* lastAccepted, double gamma);
// EN_KILLFOCUS of the gamma edit; quiet: no warning (a gamma warning open,
// or a drag under way).
Action GammaLeft(const std::wstring& text, bool quiet);

// EN_CHANGE of the threshold edit. lastThreshold: the record's threshold,
// put back over a text that is not a number.
Action ThresholdChanged(const std::wstring& text, int32_t lastThreshold);

// "%d" and "%.2f" as the edits show them.
std::wstring IntText(int64_t value);
std::wstring GammaText(double value);

}  // namespace quality_input
