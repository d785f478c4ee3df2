// The current operator's attributes and the stream's data types.
//
// The main loop reads data values and attribute ids into the job's attribute
// list; array values live in AttributeChunks (shared 520-byte chunks for
// small arrays, a chunk of its own for one above 496 bytes). Handlers find their
// attributes by id and check the data types they accept.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "base/error_state.h"
#include "base/job_context.h"
#include "stream/input_stream.h"

namespace rm {

// Data-type tags.
enum XlDataType : uint8_t {
  kUByte = 0xC0, kUInt16 = 0xC1, kUInt32 = 0xC2, kSInt16 = 0xC3, kSInt32 = 0xC4, kReal32 = 0xC5,
  kUByteArray = 0xC8, kUInt16Array = 0xC9, kUInt32Array = 0xCA, kSInt16Array = 0xCB, kSInt32Array = 0xCC,
  kReal32Array = 0xCD,
  kUByteXy = 0xD0, kUInt16Xy = 0xD1, kUInt32Xy = 0xD2, kSInt16Xy = 0xD3, kSInt32Xy = 0xD4, kReal32Xy = 0xD5,
  kUByteBox = 0xE0, kUInt16Box = 0xE1, kUInt32Box = 0xE2, kSInt16Box = 0xE3, kSInt32Box = 0xE4, kReal32Box = 0xE5,
};
constexpr uint8_t kAttrIdTag = 0xF8;
constexpr uint8_t kDataLengthTag = 0xFA;      // 4-byte little-endian length follows
constexpr uint8_t kDataLengthByteTag = 0xFB;  // 1-byte length follows

// Attribute ids as the PCL XL standard numbers them.
enum XlAttr : uint8_t {
  aPaletteDepth = 2, aColorSpace = 3, aNullBrush = 4, aNullPen = 5, aPaletteData = 6,
  aPatternSelectID = 8, aGrayLevel = 9, aRGBColor = 11, aPatternOrigin = 12, aNewDestinationSize = 13,
  aPrimaryArray = 14, aPrimaryDepth = 15, aColorimetricColorSpace = 17, aXYChromaticities = 18,
  aWhitePointReference = 19, aCRGBMinMax = 20, aGammaGain = 21,
  aDeviceMatrix = 33, aDitherMatrixDataType = 34, aDitherOrigin = 35, aMediaDestination = 36,
  aMediaSize = 37, aMediaSource = 38, aMediaType = 39, aOrientation = 40, aPageAngle = 41,
  aPageOrigin = 42, aPageScale = 43, aROP3 = 44, aTxMode = 45, aCustomMediaSize = 47,
  aCustomMediaSizeUnits = 48, aPageCopies = 49, aDitherMatrixSize = 50, aDitherMatrixDepth = 51,
  aSimplexPageMode = 52, aDuplexPageMode = 53, aDuplexPageSide = 54,
  aArcDirection = 65, aBoundingBox = 66, aDashOffset = 67, aEllipseDimension = 68, aEndPoint = 69,
  aFillMode = 70, aLineCapStyle = 71, aLineJoinStyle = 72, aMiterLength = 73, aLineDashStyle = 74,
  aPenWidth = 75, aPoint = 76, aNumberOfPoints = 77, aSolidLine = 78, aStartPoint = 79, aPointType = 80,
  aControlPoint1 = 81, aControlPoint2 = 82, aClipRegion = 83, aClipMode = 84,
  aColorDepth = 98, aBlockHeight = 99, aColorMapping = 100, aCompressMode = 101, aDestinationBox = 102,
  aDestinationSize = 103, aPatternPersistence = 104, aPatternDefineID = 105, aSourceHeight = 107,
  aSourceWidth = 108, aStartLine = 109, aPadBytesMultiple = 110, aBlockByteLength = 111,
  aNumberOfScanLines = 115, aColorTreatment = 120,
  aCommentData = 129, aDataOrg = 130, aMeasure = 134, aSourceType = 136, aUnitsPerMeasure = 137,
  aStreamName = 139, aStreamDataLength = 140, aErrorReport = 143,
  aCharAngle = 161, aCharCode = 162, aCharDataSize = 163, aCharScale = 164, aCharShear = 165,
  aCharSize = 166, aFontHeaderLength = 167, aFontName = 168, aFontFormat = 169, aSymbolSet = 170,
  aTextData = 171, aCharSubModeArray = 172, aWritingMode = 173, aXSpacingData = 175, aYSpacingData = 176, aCharBoldValue = 177,
};

// Values of the enumerated attributes as jobs write them.
enum FillModeValue : uint8_t { NonZeroWinding = 0, EvenOdd = 1 };  // FillMode and ClipMode
enum ColorMappingValue : uint8_t { eDirectPixel = 0, eIndexedPixel = 1 };
enum ColorDepthValue : uint8_t { e1Bit = 0, e4Bit = 1, e8Bit = 2 };  // ColorDepth and PaletteDepth
enum CompressModeValue : uint8_t { eNoCompression = 0, eRLECompression = 1, eJPEGCompression = 2 };

struct AttributeEntry {
  uint16_t id;     // 255 while the value waits for its id; 0 when cleared
  uint16_t count;  // 1 scalar, 2 pair, 4 box, n array
  uint8_t type;    // XlDataType; 0 for an id given without a value
  alignas(8) uint8_t value[16];  // little-endian elements, or an array's data pointer
};

constexpr int kMaxAttributes = 33;
constexpr uint16_t kPendingAttrId = 255;

struct AttributeChunk {
  AttributeChunk* next;
  AttributeChunk* prev;
  uint32_t freeBytes;
  uint32_t chunkSize;
  // payload follows (24-byte header on 64-bit as on the wire format's host)
};

// The job's attributes (CurrentJob().attributes): the current operator's
// list and the chunks its arrays are kept in (the first one from job start
// to the record's end).
struct AttributeRecord {
  ~AttributeRecord();  // frees the chunks

  AttributeEntry AttributeList[kMaxAttributes];
  int AttributeCount;  // entries of the current operator
  AttributeChunk* firstChunk;
};
constexpr uint32_t kChunkSize = 520;
constexpr uint32_t kChunkPayload = 496;

// Element size of a data type (1, 2, 4), 0 for a tag that is no data type.
constexpr int XlElementSize(uint8_t type) {
  switch (type & 0x07) {
    case 0: return (type >= 0xC0 && type <= 0xE5) ? 1 : 0;
    case 1: case 3: return 2;
    case 2: case 4: case 5: return 4;
    default: return 0;
  }
}
constexpr bool XlIsArray(uint8_t t) { return t >= kUByteArray && t <= kReal32Array; }

namespace attributes_detail {
// An array value: the length (a UByte or UInt16 value) and the elements,
// kept in a chunk; apart from the scalar values, which are read far more
// often.
int ReadArrayValue(InputRecord& input, AttributeEntry& e, int elem);

// A scalar, pair or box type's element count and value bytes, by tag; a
// count of 0 for every other tag.
struct ValueShape {
  uint8_t count, bytes;
};
struct ValueShapeTable {
  ValueShape shape[256];
};
constexpr ValueShapeTable MakeValueShapes() {
  ValueShapeTable t{};
  for (int type = 0; type < 256; ++type) {
    const uint8_t tag = static_cast<uint8_t>(type);
    if (XlIsArray(tag)) continue;
    const int count = (tag & 0xF0) == 0xC0 ? 1 : (tag & 0xF0) == 0xD0 ? 2 : (tag & 0xF0) == 0xE0 ? 4 : 0;
    t.shape[type] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count * XlElementSize(tag))};
  }
  return t;
}
inline constexpr ValueShapeTable kValueShapes = MakeValueShapes();
}  // namespace attributes_detail

// Fills count and value of an entry whose type the main loop has set, from
// the job's input; 1 on success, 0 with the error state set. Inline in the
// main loop, which holds the records.
inline int ReadAttributeValue(InputRecord& input, AttributeEntry& e) {
  const uint8_t type = e.type;
  if (XlIsArray(type)) return attributes_detail::ReadArrayValue(input, e, XlElementSize(type));
  const attributes_detail::ValueShape shape = attributes_detail::kValueShapes.shape[type];
  if (shape.count == 0) return SetXlError(IllegalTag, KERNEL);
  e.count = shape.count;
  std::memset(e.value, 0, sizeof e.value);
  // A value is 1 to 16 bytes; read in sizes known here, each is a move or two
  // from the input buffer.
  switch (shape.bytes) {
    case 1: ReadBytesFrom(input, e.value, 1); break;
    case 2: ReadBytesFrom(input, e.value, 2); break;
    case 4: ReadBytesFrom(input, e.value, 4); break;
    case 8: ReadBytesFrom(input, e.value, 8); break;
    case 16: ReadBytesFrom(input, e.value, 16); break;
    default: ReadBytesFrom(input, e.value, shape.bytes); break;
  }
  return 1;
}
// The same for entry entryIndex of the job's attribute list.
inline int ReadAttributeValue(int entryIndex) {
  JobContext& job = CurrentJob();
  return ReadAttributeValue(job.input, job.attributes.AttributeList[entryIndex]);
}

// Releases every array chunk but the first, which goes back to 496 free bytes.
void ReleaseAttributeArrays();
// The same after every operator; inline for an operator without arrays,
// which leaves nothing to release.
inline void FreeAttributeArrays(const AttributeRecord& attributes) {
  const AttributeChunk* first = attributes.firstChunk;
  if (first && (first->next || first->freeBytes != kChunkPayload)) ReleaseAttributeArrays();
}
inline void FreeAttributeArrays() { FreeAttributeArrays(CurrentJob().attributes); }
// Job start: first chunk allocated (0 when that fails) and emptied.
int InitAttributeChunks();
// Job end: every chunk released.
void ReleaseAttributeChunks();
void ClearAttributeIds();

// Chunk list introspection for tests and diagnostics.
int AttributeChunkCount();
// Size of the chunk holding an array value's bytes (0 when not in a chunk).
uint32_t AttributeChunkSizeOf(const uint8_t* data);

// --- helpers for operator handlers ---

// The entry of the current operator with this id, searched from the last
// entry to the first; null when absent.
const AttributeEntry* FindAttribute(uint8_t id);
// 1 when every entry of the current operator has one of the ids; else sets
// IllegalAttribute (KERNEL) and returns 0. Inline for an operator given no
// attributes, as most of the path and paint operators are.
namespace attributes_detail {
int CheckKnownEntries(std::initializer_list<uint8_t> ids);
}
inline int CheckKnownAttributes(std::initializer_list<uint8_t> ids) {
  if (CurrentJob().attributes.AttributeCount == 0) return 1;
  return attributes_detail::CheckKnownEntries(ids);
}
// The bytes of an array value (or of the inline value).
inline const uint8_t* AttrBytes(const AttributeEntry& e) {
  if (XlIsArray(e.type)) {
    const uint8_t* p;
    std::memcpy(&p, e.value, sizeof p);
    return p;
  }
  return e.value;
}
// Calls read(T{}) with the C type of a data type's elements and returns
// what it returns; `none` for a tag whose elements have no type.
template <typename Result, typename Read>
inline Result WithElementType(uint8_t type, Result none, Read read) {
  switch (type & 0x07) {
    case 0: return read(uint8_t{});
    case 1: return read(uint16_t{});
    case 2: return read(uint32_t{});
    case 3: return read(int16_t{});
    case 4: return read(int32_t{});
    case 5: return read(float{});
    default: return none;
  }
}
// Element i of a value's bytes, as the element type holds it.
template <typename T>
inline T AttrElement(const uint8_t* p, int index) {
  T v;
  std::memcpy(&v, p + sizeof(T) * static_cast<size_t>(index), sizeof v);
  return v;
}
// Element i of a scalar, pair, box or array value as a double. Inline, as
// the numbers of values are read where their types are known.
inline double AttrNumber(const AttributeEntry& e, int index = 0) {
  if (index < 0 || index >= e.count) return 0;
  const uint8_t* p = AttrBytes(e);
  if (!p) return 0;
  return WithElementType(e.type, 0.0, [&](auto t) { return static_cast<double>(AttrElement<decltype(t)>(p, index)); });
}
// Element i as a 32-bit integer (real values truncated toward zero).
inline int32_t AttrInt(const AttributeEntry& e, int index = 0) {
  double v = AttrNumber(e, index);
  if (v != v) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// 1 when the entry's type is one of the given tags.
bool AttrTypeIs(const AttributeEntry& e, std::initializer_list<uint8_t> types);

// What an operator accepts for one attribute id: its data types (a list
// ending at the first 0; an empty list takes any type, an id without a value
// among them) and the subsystem a wrong type is reported in.
struct AttrRule {
  uint8_t id;
  uint8_t types[6];
  uint8_t typeSubsystem;  // XlSubsystem
};
// Two ids that may not stand in one attribute list, in either order.
struct AttrConflict {
  uint8_t first, second;
};
// 1 when a rule takes a data type: any type for an empty list, else one of
// the list's nonzero tags. The six tags are compared at once: their bytes of
// the rule, each XORed with the type, hold a zero byte where one matches (the
// rule's id and subsystem bytes are set to all ones first, so that they take
// no part).
namespace attributes_detail {

inline bool RuleTakesType(const AttrRule& rule, uint8_t type) {
  if (rule.types[0] == 0) return true;
  if (type == 0) return false;
  static_assert(sizeof(AttrRule) == 8 && offsetof(AttrRule, types) == 1);
  static_assert(std::endian::native == std::endian::little);
  uint64_t word;
  std::memcpy(&word, &rule, sizeof word);
  uint64_t x = word ^ (0x0101010101010101ull * type);
  // Little-endian: the id is byte 0, the subsystem byte 7.
  x = (x & 0x00FFFFFFFFFFFF00ull) | 0xFF000000000000FFull;
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}
}  // namespace attributes_detail

// Walks the current operator's attributes from the last entry to the first.
// An id without a rule gives IllegalAttribute (KERNEL), a data type outside
// the rule IllegalAttributeDataType in the rule's subsystem, the second id of
// a conflict pair IllegalAttributeCombination (KERNEL); the walk stops at the
// first of these. On success found[i] is the entry of rules[i] nearest the
// front of the list (the one an operator stores), or null when absent.
// Inline: at an operator the rules are constants, and the walk is made for
// them (found[] cleared with as many stores as there are rules).
inline int CollectAttributes(std::initializer_list<AttrRule> rules, const AttributeEntry** found,
                             std::initializer_list<AttrConflict> conflicts = {}) {
  for (size_t r = 0; r < rules.size(); ++r) found[r] = nullptr;
  const AttributeRecord& attributes = CurrentJob().attributes;
  const AttrRule* const rule = rules.begin();
  const size_t n = rules.size();
  // The ids walked so far, for the conflict pairs: the first entry walked
  // meets none, the last is met by none.
  const int last = attributes.AttributeCount - 1;
  const bool pairs = conflicts.size() != 0;
  uint64_t walked[4] = {};
  for (int i = last; i >= 0; --i) {
    const AttributeEntry& e = attributes.AttributeList[i];
    size_t r = 0;
    while (r < n && rule[r].id != e.id) ++r;
    if (r == n) return SetXlError(IllegalAttribute, KERNEL);
    if (!attributes_detail::RuleTakesType(rule[r], e.type))
      return SetXlError(IllegalAttributeDataType, rule[r].typeSubsystem);
    const uint8_t id = rule[r].id;
    if (pairs && i < last) {
      for (const AttrConflict& c : conflicts) {
        const uint8_t other = c.first == id ? c.second : c.second == id ? c.first : 0;
        if (other && (walked[other >> 6] >> (other & 63) & 1))
          return SetXlError(IllegalAttributeCombination, KERNEL);
      }
    }
    if (pairs && i > 0) walked[id >> 6] |= 1ull << (id & 63);
    found[r] = &e;
  }
  return 1;
}

}  // namespace rm
