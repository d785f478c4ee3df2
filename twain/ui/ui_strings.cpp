/*
 * Fills the global name lists of the interface from a loader the caller supplies, and derives the
 * edge-width texts, the dialog font and the extended styles from plain arguments. LoadStringLists
 * walks one table that ties list slots to string ids, and overwrites the globals in place without
 * a lock. The lists keep the language of the last load, so a change of language or reading order
 * needs another call.
 */
#include "ui/ui_strings.h"

#include <cwchar>

#include "ui/main_layout.h"

std::wstring g_sourceNames[2];
std::wstring g_imageTypeNames[3];
std::wstring g_imageTypeLabels[3];
std::wstring g_glassPaperNames[kPaperSlotCount];
std::wstring g_feederPaperNames[kPaperSlotCount];
std::wstring g_edgeWidthNames[kEdgeWidthCount];
std::wstring g_sharpnessNames[3];
std::wstring g_descreenNames[4];
std::wstring g_rotationNames[4];
std::wstring g_channelNames[4];
std::wstring g_portNames[3];
std::wstring g_unitNames[3];

namespace {

constexpr int kTextLimit = 260;

// An id may fill several slots: 204 goes into two port names, and 10 and 11 into both image type
// lists, whose first slots differ (9 and 39).
const UiListEntry kEntries[] = {
    {&g_sourceNames[0], 6},        {&g_sourceNames[1], 7},
    {&g_imageTypeNames[0], 9},     {&g_imageTypeNames[1], 10},   {&g_imageTypeNames[2], 11},
    {&g_imageTypeLabels[0], 39},   {&g_imageTypeLabels[1], 10},  {&g_imageTypeLabels[2], 11},
    {&g_glassPaperNames[0], 13},   {&g_glassPaperNames[1], 14},  {&g_glassPaperNames[2], 15},
    {&g_glassPaperNames[3], 16},   {&g_glassPaperNames[4], 19},  {&g_glassPaperNames[5], 190},
    {&g_feederPaperNames[0], 13},  {&g_feederPaperNames[1], 14}, {&g_feederPaperNames[2], 15},
    {&g_feederPaperNames[3], 16},  {&g_feederPaperNames[4], 19}, {&g_feederPaperNames[5], 17},
    {&g_feederPaperNames[6], 18},  {&g_feederPaperNames[7], 190},
    {&g_sharpnessNames[0], 81},    {&g_sharpnessNames[1], 82},   {&g_sharpnessNames[2], 83},
    {&g_descreenNames[0], 85},     {&g_descreenNames[1], 86},    {&g_descreenNames[2], 87},
    {&g_descreenNames[3], 88},
    {&g_rotationNames[0], 90},     {&g_rotationNames[1], 91},    {&g_rotationNames[2], 92},
    {&g_rotationNames[3], 93},
    {&g_channelNames[0], 51},      {&g_channelNames[1], 52},     {&g_channelNames[2], 53},
    {&g_channelNames[3], 54},
    {&g_portNames[0], 210},        {&g_portNames[1], 204},       {&g_portNames[2], 204},
    {&g_unitNames[0], 22},         {&g_unitNames[1], 24},        {&g_unitNames[2], 25},
};
static_assert(sizeof kEntries / sizeof kEntries[0] == 43);

// A null loader, a missing text or a negative result gives an empty string. The buffer has one
// unit beyond the limit for the terminator, and a count above 260 is cut to 260.
std::wstring Load(UiStringLoader load, uint32_t id) {
  wchar_t buffer[kTextLimit + 1] = {};
  int n = load ? load(id, buffer, kTextLimit + 1) : 0;
  if (n <= 0) return std::wstring();
  return std::wstring(buffer, static_cast<size_t>(n < kTextLimit ? n : kTextLimit));
}

}  // namespace

const UiListEntry* UiListEntries(int* count) {
  *count = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);
  return kEntries;
}

// Index 3 is 1.5 mm, and 1.5 / 25.4 = 0.059 prints as 0.06. The right-to-left form puts the
// bracket and inch mark in front and ends at the inch figure.
std::wstring EdgeWidthText(int index, bool rightToLeft) {
  double mm = index / 2.0;
  wchar_t text[64];
  if (rightToLeft)
    std::swprintf(text, 64, L"(\"%0.2fmm (%0.2f", mm, mm / 25.4);
  else
    std::swprintf(text, 64, L"%0.2fmm (%0.2f\")", mm, mm / 25.4);
  return text;
}

void LoadStringLists(UiStringLoader load, bool rightToLeft) {
  // No table row fills these two slots, so the loop below would leave old text in them.
  g_glassPaperNames[6].clear();
  g_glassPaperNames[7].clear();
  for (const UiListEntry& e : kEntries) *e.entry = Load(load, e.stringId);
  for (int i = 0; i < kEdgeWidthCount; ++i) g_edgeWidthNames[i] = EdgeWidthText(i, rightToLeft);
}

std::wstring LabelText(UiStringLoader load, uint32_t stringId) { return Load(load, stringId) + L":"; }

// The face points to a string literal, so the returned spec can be copied and kept freely.
DialogFontSpec DialogFontForLanguage(uint32_t langId, float dpiScale) {
  DialogFontSpec font;
  font.height = ui_layout::DialogFontHeight(langId, dpiScale);
  font.weight = 100;
  font.quality = 2;
  font.pitchAndFamily = 6;
  // Japanese needs a face with its glyphs: the Japanese character set, whose
  // dialog face the font mapper links to the installed Gothic.
  bool japanese = langId == 1041;
  font.charset = japanese ? kShiftJisCharset : 0;
  font.face = japanese ? L"MS UI Gothic" : L"MS Shell Dlg";
  return font;
}

// Any non-zero flag sets both bits, 0x00402000 together.
uint32_t DialogExStylesForLanguage(uint32_t rtlFlag) { return rtlFlag ? kExLayoutRtl | kExRtlReading : 0; }
