// The module's media, resolution and paper-code tables.
//
// Media codes are the module's own (0 Letter, 1 A4, 2 A5 ... 10 Legal-14,
// 11 custom): callers of the module rely on this numbering, although other
// PCL XL writers number enumerated media differently. Sizes are in 600-dpi
// dots.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

constexpr int kMediaCount = 11;       // enumerated media 0..10
constexpr uint8_t kCustomMedia = 11;  // MediaCode of a custom page
constexpr int kMediaNameCount = 12;   // the names "Letter" ... "Custom"

struct MediaInfo {
  const char* name;
  bool supported;
  bool mayFeedRotated;  // fed rotated when the job asks for it
  uint32_t width;       // 600-dpi dots, upright
  uint32_t length;
  uint8_t paperCode;    // printer paper code when the media is given by name
};
// Indexed by media code 0..11 (11 = custom: not supported by name).
extern const MediaInfo (&kMediaInfo)[kMediaNameCount];

// One row of the MediaSizeTable: {row id, width, length, four margins, 2}.
struct MediaSizeRow {
  uint32_t id, width, length, margins[4], two;
};
constexpr int kMediaSizeRows = 23;
constexpr uint32_t kCustomMediaRow = 22;
extern const MediaSizeRow MediaSizeTable[kMediaSizeRows];

struct Resolution {
  uint32_t x, y;
};
extern const Resolution ResolutionTable[8];

// Page size in device dots of a MediaSizeTable row in a resolution mode;
// 0 for a row or mode outside the tables.
uint32_t PagePixelsWide(uint32_t row, uint32_t mode, uint32_t shift);
uint32_t PagePixelsLong(uint32_t row, uint32_t mode);

// Printer paper code for a host paper code; 0 for codes without one.
uint8_t MapHostPaperCode(int32_t host);
// Printer media-type code of a media-type index (0..15; others give 1).
uint8_t MediaTypeCode(int32_t index);

// The media name (or media-type name) matching the text, ignoring the case
// of ASCII letters; -1 when none matches.
int MatchMediaName(const uint8_t* text, size_t length);
int MatchMediaTypeName(const uint8_t* text, size_t length);

}  // namespace rm
