/*
 * Turns a field's text into a number and applies the maximum while the user types, but the minimum
 * only once the focus leaves.
 */
#include "ui/custom_resolution.h"

#include <climits>

bool CustomFieldNumber(std::string_view text, int* value) {
  *value = 0;
  if (text.empty() || text.size() >= 256) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Held after each digit, so the next multiplication by ten cannot overflow long long.
    if (v > INT_MAX) v = INT_MAX;
  }
  *value = static_cast<int>(v);
  return true;
}

int CorrectTypedResolution(int value, int maximum, bool* changed) {
  *changed = false;
  if (value > maximum) {
    *changed = true;
    return maximum;
  }
  if (value < 0) {  // no text of digits reads below 0; kept for the rule's sake
    *changed = true;
    return kMinCustomResolution;
  }
  return value;
}

int ResolutionOnLeave(std::string_view text, int slot) {
  if (text.size() >= 256) return kCustomResolutionDefaults[slot >= 0 && slot < 3 ? slot : 0];
  int value = 0;
  // The result can be ignored: empty text leaves 0, which becomes 75.
  CustomFieldNumber(text, &value);
  return value < kMinCustomResolution ? kMinCustomResolution : -1;
}
