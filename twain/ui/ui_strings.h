// The interface's name lists and captions taken from the string table in
// the interface language, the edge-width texts, and the dialog font and
// reading order each language asks for.
#pragma once
#include <cstdint>
#include <string>

// Loads the text `id` into `buffer` (room for `count` UTF-16 units): the
// number of characters copied, 0 and an empty text when it is missing.
using UiStringLoader = int (*)(uint32_t id, wchar_t* buffer, int count);

constexpr int kEdgeWidthCount = 21;  // 0 .. 10 mm in half-millimetre steps
constexpr int kPaperSlotCount = 8;

extern std::wstring g_sourceNames[2];
extern std::wstring g_imageTypeNames[3];
extern std::wstring g_imageTypeLabels[3];  // the ampersand doubled, for captions
extern std::wstring g_glassPaperNames[kPaperSlotCount];
extern std::wstring g_feederPaperNames[kPaperSlotCount];
extern std::wstring g_edgeWidthNames[kEdgeWidthCount];
extern std::wstring g_sharpnessNames[3];
extern std::wstring g_descreenNames[4];
extern std::wstring g_rotationNames[4];
extern std::wstring g_channelNames[4];
extern std::wstring g_portNames[3];
extern std::wstring g_unitNames[3];

// One entry of a list and the string that fills it.
struct UiListEntry {
  std::wstring* entry;
  uint32_t stringId;
};
// The 43 entries in load order (the two empty glass slots are not among them).
const UiListEntry* UiListEntries(int* count);

// Fills every list from the loader (texts of at most 260 characters) and
// formats the edge-width texts for the reading order.
void LoadStringLists(UiStringLoader load, bool rightToLeft);

// Width i / 2 millimetres and its inches, two decimals each:
// `1.50mm (0.06")`, or for right-to-left reading `("1.50mm (0.06`.
std::wstring EdgeWidthText(int index, bool rightToLeft);

// The main dialog's captions: control id, string id.
struct UiCaption {
  int controlId;
  uint32_t stringId;
};
constexpr UiCaption kMainDialogCaptions[] = {{20001, 30}, {20002, 31}, {20003, 32},
                                             {20005, 33}, {20006, 34}, {20007, 35}};
constexpr int kUnitsLabelId = 10208;
constexpr uint32_t kUnitsLabelString = 21;
// A label: its string followed by ":".
std::wstring LabelText(UiStringLoader load, uint32_t stringId);

// The text ids the interface reads that no language has a text for (the
// names of the 8.5 x 13 in and 8.5 x 14 in feeder sizes).
constexpr uint32_t kTextlessStringIds[] = {17, 18};

// The shared dialog font for a language at a screen scale: the dialog face
// in the default character set, and for Japanese (1041) a Japanese face in
// the Japanese character set.
constexpr int kShiftJisCharset = 128;
struct DialogFontSpec {
  int height;
  int weight;
  int quality;
  int pitchAndFamily;
  int charset;
  const wchar_t* face;
};
DialogFontSpec DialogFontForLanguage(uint32_t langId, float dpiScale);

// The extended window styles of a dialog in a right-to-left language:
// right-to-left layout and reading order (the platform's WS_EX_ values).
constexpr uint32_t kExLayoutRtl = 0x00400000;
constexpr uint32_t kExRtlReading = 0x00002000;
uint32_t DialogExStylesForLanguage(uint32_t rtlFlag);
