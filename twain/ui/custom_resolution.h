// The custom resolution dialog's number rules on the narrow text of one
// field. Needs nothing but the C++ library.
#pragma once
#include <string_view>

constexpr int kMinCustomResolution = 75;
constexpr int kCustomResolutionDefaults[3] = {125, 250, 400};

// The field's number: its leading decimal digits (0 when there are none),
// held to the int range. False when the text is empty or 256 characters or
// longer: such a text does not count.
bool CustomFieldNumber(std::string_view text, int* value);

// What a field shows after it was typed in (the text unchanged when
// `*changed` is false): above the source's maximum it becomes the maximum.
int CorrectTypedResolution(int value, int maximum, bool* changed);
// What a field shows once the focus leaves it: a text of 256 characters or
// more becomes its slot's default, any other below 75 (an empty one too)
// becomes 75; -1 when it stays.
int ResolutionOnLeave(std::string_view text, int slot);
