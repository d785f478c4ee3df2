/*
 * Holds the constant media, page size, resolution and paper code tables, with the look-ups that
 * read them. Most size rows are built at compile time from the media list, either upright or
 * turned, and the rest are written out. Input outside a table gives a fixed answer instead of a
 * read past its end: 0 for sizes and paper codes, 1 for media types, -1 for names.
 */
#include "job/media_tables.h"

namespace rm {

namespace {

// The position is the media code: the size rows index this table and MatchMediaName returns the
// index, so entries must not be reordered.
constexpr MediaInfo kMedia[kMediaNameCount] = {
    {"Letter", true, false, 5100, 6600, 4},    {"A4", true, false, 4960, 7016, 1},
    {"A5", true, false, 3496, 4960, 3},        {"A6", true, false, 2480, 3496, 6},
    {"B5", true, false, 4299, 6070, 2},        {"B6", true, false, 3024, 4299, 7},
    {"Executive", true, false, 4350, 6300, 5}, {"16K", true, false, 4370, 6142, 8},
    {"A5LEF", true, true, 3496, 4960, 10},     {"B6LEF", true, true, 3024, 4299, 11},
    {"Legal-14", true, false, 5100, 8400, 9},  {"Custom", false, true, 5100, 6600, 0},
};

constexpr MediaSizeRow Upright(uint32_t id, uint32_t media) {
  return {id, kMedia[media].width, kMedia[media].length, {98, 98, 98, 98}, 2};
}
// Width and length change places: Turned(11, 0) makes Letter 6600 by 5100.
constexpr MediaSizeRow Turned(uint32_t id, uint32_t media) {
  return {id, kMedia[media].length, kMedia[media].width, {98, 98, 98, 98}, 2};
}

const char* const kMediaTypeNames[12] = {
    "Plain Paper", "Recycle Paper", "Thick Paper",        "Thin Paper",   "Label",        "Label",
    "Recycled",    "Plain Side2",   "Plain Thick Siede2", "Covers Side2", "Coated Side2", "Recycled Side2",
};
constexpr uint8_t kMediaTypeMap[16] = {1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 1, 1, 1, 1};

char LowerAscii(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// The text need not be zero-terminated. Both must end together, so "A5" does not match "A5LEF".
bool SameName(const uint8_t* text, size_t length, const char* name) {
  size_t i = 0;
  for (; i < length && name[i]; ++i)
    if (LowerAscii(text[i]) != LowerAscii(static_cast<uint8_t>(name[i]))) return false;
  return i == length && name[i] == 0;
}

}  // namespace

const MediaInfo (&kMediaInfo)[kMediaNameCount] = kMedia;

// Each row's id equals its index. Row 14 is row 3 turned, with its margin pairs exchanged as well.
const MediaSizeRow MediaSizeTable[kMediaSizeRows] = {
    Upright(0, 0),  Upright(1, 1),  Upright(2, 2),
    {3, 2480, 3496, {40, 300, 80, 80}, 2},
    Upright(4, 4),  Upright(5, 5),  Upright(6, 6),  Upright(7, 7),  Upright(8, 8),  Upright(9, 9),
    Upright(10, 10), Turned(11, 0), Turned(12, 1),  Turned(13, 2),
    {14, 3496, 2480, {80, 80, 40, 300}, 2},
    Turned(15, 4),  Turned(16, 5),  Turned(17, 6),  Turned(18, 7),  Turned(19, 8),  Turned(20, 9),
    Turned(21, 10), {22, 5100, 6600, {98, 98, 98, 98}, 2},
};

const Resolution ResolutionTable[8] = {{300, 300},   {600, 600},   {1200, 600}, {1200, 1200},
                                       {2400, 2400}, {1200, 600},  {2400, 600}, {2400, 1200}};

// The table has rows 0..22 only: a row id of 23 would read past it, so every
// row id from 23 on gives 0.
uint32_t PagePixelsWide(uint32_t row, uint32_t mode, uint32_t shift) {
  // A shift of 1 to 32 means moving by 0 to 31 bits, the defined range for a 32-bit value.
  if (row >= kMediaSizeRows || mode >= 8 || shift < 1 || shift > 32) return 0;
  // Adding 300 rounds to the nearest dot: 4299 at 300 dpi is 2149.5 and gives 2150, which a shift
  // of 2 doubles to 4300.
  return ((MediaSizeTable[row].width * ResolutionTable[mode].x + 300) / 600) << (shift - 1);
}

uint32_t PagePixelsLong(uint32_t row, uint32_t mode) {
  if (row >= kMediaSizeRows || mode >= 8) return 0;
  return (MediaSizeTable[row].length * ResolutionTable[mode].y + 300) / 600;
}

uint8_t MapHostPaperCode(int32_t host) {
  switch (host) {
    case 1: return 4;
    case 5: case 20: return 9;
    case 6: case 93: return 8;
    case 7: return 5;
    case 9: return 1;
    case 11: return 3;
    case 13: return 2;
    case 14: case 70: return 6;
    case 27: return 12;
    case 28: case 89: return 11;
    case 31: return 15;
    case 37: case 78: return 10;
    case 43: return 13;
    case 82: return 14;
    case 88: return 7;
    case 144: return 16;
    case 145: return 17;
    case 146: return 18;
    case 147: return 19;
    case 148: return 21;
    case 149: return 22;
    case 150: return 20;
    default: return 0;
  }
}

uint8_t MediaTypeCode(int32_t index) { return index >= 0 && index < 16 ? kMediaTypeMap[index] : 1; }

// "Custom" matches too and gives 11, although its entry is marked unsupported.
int MatchMediaName(const uint8_t* text, size_t length) {
  for (int i = 0; i < kMediaNameCount; ++i)
    if (SameName(text, length, kMediaInfo[i].name)) return i;
  return -1;
}

// The first match wins, so "Label" gives 4 and never 5.
int MatchMediaTypeName(const uint8_t* text, size_t length) {
  for (int i = 0; i < 12; ++i)
    if (SameName(text, length, kMediaTypeNames[i])) return i;
  return -1;
}

}  // namespace rm
