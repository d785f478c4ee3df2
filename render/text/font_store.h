// The module's fonts: the FontList of FontRecords (the resident fonts built
// from the ResidentFontTable and the fonts a job downloads), lookup by name,
// deletion, the symbol-set tables and the detail texts of font errors.
//
// Every record is a ModuleAlloc block. The list is doubly linked; resident
// records are inserted in table order, each at the front, and every
// downloaded font goes in front of them, so a lookup from the front finds a
// downloaded font before a resident one of the same name.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

// Font kinds (the low 16 bits of FontRecord::flags).
enum FontFlag : uint32_t {
  kFontDownloaded = 0x01,
  kFontTrueType = 0x02,       // downloaded TrueType, and resident kind 2
  kFontSecondOutline = 0x04,  // resident scalable data of the second outline format
  kFontVerticalTx = 0x08,
  kFont600Dpi = 0x10,
  kFont1200Dpi = 0x20,
};

enum FontNameType : uint16_t { kNameUByte = 0, kNameUInt16 = 1 };

// One downloaded bitmap character, in its code's CharCodeTable chain.
struct BitmapCharRecord {
  BitmapCharRecord* next;
  uint16_t code;
  // The received character data from its byte 2 on follows: left, top,
  // width, height (16-bit big-endian each), then the rows.
};
// One downloaded TrueType character: in its code's CharCodeTable chain and
// in its glyph id's GlyphIdTable chain. Code 0xFFFF: reachable by glyph id
// only.
struct ScalableCharRecord {
  ScalableCharRecord* next;
  ScalableCharRecord* nextById;
  uint16_t code;
  // A byte holding 2, the class, the data size, the metrics, the glyph id and
  // the glyph data follow.
};

// The received character data of a bitmap character, from its byte 2 on.
inline uint8_t* BitmapCharData(BitmapCharRecord* c) { return reinterpret_cast<uint8_t*>(c + 1); }
inline const uint8_t* BitmapCharData(const BitmapCharRecord* c) { return reinterpret_cast<const uint8_t*>(c + 1); }
// A TrueType character's stored data: byte 0 holds 2, byte 1 the class,
// bytes 2-3 (host order) the byte count of glyph id and glyph data, 4-9 the
// left side bearing, advance width and top side bearing (big-endian, zero
// where the class has none), then from kScalableCharHeader the glyph id
// (big-endian) and the glyph data.
constexpr size_t kScalableCharHeader = 10;
inline uint8_t* ScalableCharData(ScalableCharRecord* c) { return reinterpret_cast<uint8_t*>(c + 1); }
inline const uint8_t* ScalableCharData(const ScalableCharRecord* c) {
  return reinterpret_cast<const uint8_t*>(c + 1);
}

constexpr int kCharCodeTableSize = 256;  // chains by the code's low byte
constexpr int kGlyphIdTableSize = 64;    // chains by the glyph id's low 6 bits

// A downloaded font's joined header: this prefix, then the header bytes.
struct FontHeaderBlock {
  uint32_t size;                      // header length + 12
  ScalableCharRecord** glyphIdTable;  // null until the first TrueType character
  // header bytes from byte 16
};

struct FontRecord {
  uint32_t recordSize;  // the allocation size
  FontRecord* next;
  FontRecord* prev;
  uint32_t flags;  // low 16 bits: the font kind
  uint16_t nameType;
  uint16_t nameLength;     // elements
  uint32_t nameChecksum;   // sum of the elements
  void* glyphBuckets;      // the glyph cache's, null until the first glyph
  uint32_t bucketCount;
  uint32_t bucketGroups;  // the glyph cache's groups of buckets in use (one bit each of 32)
  BitmapCharRecord** charTable;  // downloaded fonts: kCharCodeTableSize heads, or null
  const void* fontData;          // downloaded: FontHeaderBlock; resident bitmap: its data block
  uint32_t dataSelector;         // resident fonts: 0..45 scalable, 0xFFF6..0xFFFF bitmap
  const uint8_t* galleySegment;
  uint8_t verticalExclude;
  uint16_t verticalExcludeFirst, verticalExcludeLast;
  uint16_t symbolSet;  // exact 1: the one symbol set; exact 0: the coverage class
  uint16_t exact;
  uint8_t name[16];  // elements as received; longer names run on in the same block
};

constexpr uint32_t kResidentFontRecordSize = 120;
static_assert(sizeof(FontRecord) <= kResidentFontRecordSize, "a resident font's record holds the whole structure");
constexpr int kResidentFontCount = 55;

struct ResidentFontRow {
  char name[17];
  uint16_t kind;
  uint16_t dataSelector;
  uint16_t symbolSet;  // or class
  uint16_t exact;
};
extern const ResidentFontRow ResidentFontTable[kResidentFontCount];

// A FontName attribute's elements as a record stores them.
struct FontName {
  uint16_t type;
  uint16_t length;
  const uint8_t* elements;
};
struct AttributeEntry;
FontName FontNameOf(const AttributeEntry& e);
// A font going away stops being the font a download fills.
void ForgetDownloadFont(const FontRecord* font);


// Element i of a record's name (a byte, or a 16-bit value).
uint16_t FontNameElement(const FontRecord& font, int i);
// Sum of a name's elements; `elements` holds bytes (type 0) or host-order
// 16-bit values (type 1).
uint32_t FontNameChecksum(uint16_t nameType, uint16_t length, const void* elements);
// The first record from the front whose type, length, checksum and elements
// all match; null when none does.
FontRecord* FindFont(uint16_t nameType, uint16_t length, const void* elements);

// Empties the list and builds the resident records (interpreter start).
void BuildResidentFontList();
// Frees every record (job end); the list is empty afterwards.
void FreeFontLists();
// A new downloaded font record at the front of the list (flags 0x01 | kind),
// its name copied; null when memory is short.
FontRecord* AddDownloadedFont(uint16_t nameType, uint16_t length, const void* elements, uint32_t kindFlags,
                              uint16_t symbolSet);
// Retires the font's glyphs, frees its characters, its header block and the
// record, and unlinks it. A graphics state, live or saved, that holds it is
// left with no font.
void DeleteFont(FontRecord* font);
// The current font's character of this code, or null.
const BitmapCharRecord* FindDownloadedChar(uint16_t code);
// The resolution a bitmap font's characters were drawn for, in dots per
// inch: 600 or 1200 where a downloaded font's header says so, a resident
// block's own (kResidentBlockResolution), and 300 otherwise.
int BitmapFontResolution(const FontRecord& font);

// Detail texts (ModuleAlloc blocks, null when memory is short): a ubyte name
// as its bytes, a uint16 name as "0x" + four hex digits + blank per element.
uint8_t* FontNameText(const void* elements, uint16_t nameType, uint16_t length, uint16_t* outLength);
// The font's name as above, then " : " and the symbol set in decimal.
uint8_t* SymbolSetText(const FontRecord& font, uint16_t symbolSet, uint16_t* outLength);
// A copy of the raw name bytes (length elements, twice that for uint16).
uint8_t* FontNameBytes(const void* elements, uint16_t nameType, uint16_t length, uint16_t* outLength);

// --- symbol sets ---

constexpr int kSymbolSetRows = 42;
constexpr int kUnknownSymbolSetRow = 38;
constexpr uint16_t kUnicodeSymbolSet = 590;   // 18N
constexpr uint16_t kSymbolFontSet = 621;      // 19M
constexpr uint16_t kWingdingsSymbolSet = 18540;  // 579L

struct SymbolSetRow {
  uint16_t value;
  uint16_t mappingCode;  // first ASCII byte in the low half; 0xFFFC and 0xFFFE are markers
};
// 42 rows ordered by value, then a row with value 0xFFFF.
extern const SymbolSetRow (&SymbolSetTable)[kSymbolSetRows + 1];
// Three coverage classes per row; non-zero = supported.
extern const uint32_t (&SymbolSetSupportTable)[41][3];
// The SymbolSetSupportTable row of a symbol-set value; 38 for unknown values.
int SymbolSetIndex(uint16_t symbolSet);
// The mapping code of a symbol set: 0xFFFC for 590, the table's code, or 0.
uint16_t SymbolSetMappingCode(uint16_t symbolSet);
// Whether the font serves the symbol set (exact fonts only their own).
bool FontSupportsSymbolSet(const FontRecord& font, uint16_t symbolSet);

}  // namespace rm
