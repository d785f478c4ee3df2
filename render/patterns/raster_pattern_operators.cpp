// BeginRastPattern, ReadRastPattern and EndRastPattern, the pattern store
// with its persistences, and the selection of a pattern for the pen or the
// brush.
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "codecs/run_length_rows.h"
#include "graphics/color_state.h"
#include "graphics/embedded_data.h"
#include "graphics/graphics_state.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg/jpeg_lifecycle.h"
#include "patterns/pattern_lifecycle.h"
#include "patterns/pattern_operators.h"
#include "patterns/pattern_realize.h"
#include "patterns/raster_pattern.h"
#include "stream/attributes.h"

namespace rm {

namespace {

constexpr uint8_t kReadRastPatternTag = 0xB4;
constexpr uint8_t kEndRastPatternTag = 0xB5;

// Marks the page as out of memory as well as raising the error, and returns SetXlError's result so
// that an operator can end with this call.
int OutOfMemory() {
  CurrentJob().page.PageOutOfMemory = 1;
  return SetXlError(InsufficientMemory, KERNEL);
}

// Drops one reference and frees both sample arrays only with the last one. The store holds one
// reference and each pen or brush selection another, so a pattern taken out of the store stays
// readable while it is selected. Null is accepted, which the failure path in BeginRastPattern
// relies on.
void ReleaseData(PatternData* d) {
  if (!d || --d->refCount > 0) return;
  ModuleFree(d->gray);
  ModuleFree(d->indices);
  ModuleFree(d);
}

// Resetting the slot after the release leaves a null data pointer, so forgetting the same slot
// twice drops only one reference.
void Forget(SelectedPattern& s) {
  ReleaseData(s.data);
  s = SelectedPattern{};
}

// The pattern's bytes: gray rows and, for indexed patterns, the index rows,
// each allocated once after the size has been checked.
PatternData* NewData(uint32_t width, uint32_t height, bool indexed) {
  // The product is taken in 64 bits because an indexed pattern needs it twice: 65535 x 65535 + 8
  // still fits 32 bits, but its double does not. Both limits are tested before the first
  // allocation, so a refused size leaves the budget as it was.
  const uint64_t bytes = static_cast<uint64_t>(width) * height + 8;
  const int64_t wanted = static_cast<int64_t>(bytes) * (indexed ? 2 : 1);
  if (bytes > kLargestModuleRequest || wanted > MemoryBudget) return nullptr;
  auto* d = static_cast<PatternData*>(ModuleAlloc(sizeof(PatternData)));
  if (!d) return nullptr;
  *d = PatternData{1, width, height, nullptr, nullptr};
  d->gray = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  if (d->gray && indexed) d->indices = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  // The record already holds null for whatever was not allocated, so one ReleaseData call undoes
  // either partial result.
  if (!d->gray || (indexed && !d->indices)) {
    ReleaseData(d);
    return nullptr;
  }
  // Pixels that no block delivers stay at gray 255 and index 0.
  std::memset(d->gray, 255, static_cast<size_t>(bytes));
  if (d->indices) std::memset(d->indices, 0, static_cast<size_t>(bytes));
  return d;
}

// Takes the pattern out of the list and gives up the store's reference. The record itself is freed
// here, so a caller must have read `next` and compared the pointer with the definition beforehand.
void Unlink(RasterPattern* p) {
  PatternRecord& patterns = CurrentJob().patterns;
  if (p->prev) p->prev->next = p->next;
  else patterns.PatternStore = p->next;
  if (p->next) p->next->prev = p->prev;
  // The definition must not keep pointing at the freed record. The expected operators are left
  // alone here; EndDefinition takes those back.
  if (patterns.definition.pattern == p) patterns.definition = PatternBeingDefined{};
  ReleaseData(p->data);
  ModuleFree(p);
}

void EndDefinition() {
  CurrentJob().patterns.definition = PatternBeingDefined{};
  uint16_t* expected = CurrentJob().expectedOperators;
  // A definition in progress has the read tag in slot 0, both after BeginRastPattern and after
  // ReadRastPattern. Testing it means an expectation set by some other operator is not wiped when
  // patterns are merely cleaned up.
  if (expected[0] == kReadRastPatternTag) expected[0] = expected[1] = 0;
}

// Reduces an indexed space to the space of its palette entries: indexed over RGB counts as RGB,
// while gray stays gray.
int32_t SpaceOrBase(int32_t space, int32_t base) { return space == kIndexedSpace ? base : space; }

// Converts one decoded row (the sample bytes of `src`) into row `y`.
void StoreRow(const uint8_t* src, uint32_t y) {
  PatternRecord& patterns = CurrentJob().patterns;
  RasterPattern& p = *patterns.definition.pattern;
  const uint32_t w = p.width;
  uint8_t* gray = p.data->gray + static_cast<size_t>(y) * w;
  // Indices are kept apart from the grays, because the grays of an indexed pattern are worked out
  // from the palette each time it is selected.
  uint8_t* out = p.colorMapping == eIndexedPixel ? p.data->indices + static_cast<size_t>(y) * w : gray;
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t v;
    // Colour is reduced to one gray byte per pixel while the row is stored, and inverted RGB is
    // turned round here once. Later steps therefore deal with grays only, whatever space the
    // pattern came from.
    if (patterns.definition.rgb) {
      v = RgbToGray(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
      if (patterns.definition.invert) v = static_cast<uint8_t>(255 - v);
    } else if (p.colorDepth == e8Bit) {
      v = src[x];
    } else if (p.colorDepth == e4Bit) {
      // The high nibble is the left pixel. A direct sample n becomes 16n + 15, with 0 kept at 0:
      // the bytes 0F 80 at width 3 give the nibbles 0, 15, 8 and the grays 0, 255, 143.
      const uint8_t n = static_cast<uint8_t>(x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4);
      v = p.colorMapping == eIndexedPixel ? n : static_cast<uint8_t>(n ? 16 * n + 15 : 0);
    } else {
      // The top bit is the leftmost pixel, so the byte A5 gives 255, 0, 255, 0, 0, 255, 0, 255 in
      // a direct pattern.
      const uint8_t bit = static_cast<uint8_t>(src[x / 8] >> (7 - x % 8) & 1);
      v = p.colorMapping == eIndexedPixel ? bit : static_cast<uint8_t>(bit ? 255 : 0);
    }
    out[x] = v;
  }
}

// The block's bytes, read through the input in pieces, so that a block of
// any declared length needs no buffer of its size.
class BlockReader {
 public:
  explicit BlockReader(uint32_t length) : left_(length) {}
  // 1 with the next byte, 0 when the block is used up, -1 when the input ran
  // dry (and on every later call).
  int Next(uint8_t* b) {
    const int r = Fill();
    if (r == 1) *b = buf_[at_++];
    return r;
  }
  // n bytes into `out`: 1, or 0 / -1 as Next when fewer are there.
  int Take(uint8_t* out, uint32_t n) {
    // Copies whatever the buffer holds and refills until n is met, so a request may span several
    // pieces. When it ends early, the bytes already copied stay in `out` and count as taken.
    while (n) {
      const int r = Fill();
      if (r != 1) return r;
      const uint32_t piece = have_ - at_ < n ? have_ - at_ : n;
      std::memcpy(out, buf_ + at_, piece);
      at_ += piece;
      out += piece;
      n -= piece;
    }
    return 1;
  }
  // The next byte without taking it.
  int Peek(uint8_t* b) {
    const int r = Fill();
    if (r == 1) *b = buf_[at_];
    return r;
  }
  // Counts the bytes not yet fetched plus those fetched but not yet handed out.
  uint32_t Left() const { return left_ + (have_ - at_); }
  bool Empty() const { return at_ == have_ && !left_; }
  // Reads and drops what is left; 0 when the input ran dry.
  int Drain() {
    uint8_t b;
    int r;
    while ((r = Next(&b)) == 1) {
    }
    return r == 0;
  }

 private:
  // Makes sure at least one unread byte is buffered, and is the one place that reads the input.
  // Buffered bytes are used up before a refill, so nothing unread is overwritten.
  int Fill() {
    if (failed_) return -1;
    if (at_ < have_) return 1;
    if (!left_) return 0;
    // A piece is never larger than what is left of the block, so the bytes that follow the block
    // stay in the stream for the next operator.
    const uint32_t n = left_ < sizeof(buf_) ? left_ : static_cast<uint32_t>(sizeof(buf_));
    at_ = have_ = 0;
    if (!ReadEmbeddedBytes(buf_, n, KERNEL)) {
      // The failure is remembered so that later calls report it without reading again. `left_`
      // stays above zero, which keeps Empty() false after a failed read.
      failed_ = true;
      return -1;
    }
    have_ = n;
    left_ -= n;
    return 1;
  }

  uint8_t buf_[2048];
  // The unread bytes are those from `at_` up to `have_`; `left_` counts only what has not been
  // fetched into the buffer yet.
  uint32_t have_ = 0, at_ = 0, left_;
  bool failed_ = false;
};

// A pattern block: every row must be there, it must not open with an end
// code, and a literal is read only as far as the rows go (the rest is extra
// data).
constexpr RunLengthRules kPatternRunLength = {KERNEL, false, false, false};

// Decodes `rows` rows of `rowBytes` bytes each from the block (mode 0 copies,
// mode 1 run-length code) into the pattern, from row `first`.
int DecodeBlock(BlockReader& in, uint32_t mode, uint32_t first, uint32_t rows, uint32_t rowBytes, uint8_t* row) {
  // Both branches decode each row into the one scratch buffer `row` and let StoreRow convert it
  // before the next row overwrites it. Rows already stored stay in the pattern when a later one
  // fails.
  if (mode == eNoCompression) {
    for (uint32_t k = 0; k < rows; ++k) {
      for (uint32_t n = 0; n < rowBytes; ++n) {
        const int r = in.Next(row + n);
        // A negative result means the input failed, and no further error is raised for it. Zero
        // means the block itself was too short, which is MissingData.
        if (r <= 0) return r < 0 ? 0 : SetXlError(MissingData, KERNEL);
      }
      StoreRow(row, first + k);
    }
  } else {
    uint32_t done = 0;
    if (!DecodeRunLength(
            in, rowBytes, rows, kPatternRunLength, [row](uint32_t) { return row; },
            [row, first](uint32_t k) { StoreRow(row, first + k); }, &done))
      return 0;
    // A row end after the last row is part of the block.
    uint8_t b;
    // The code may open a new piece: 1024 rows coded in two bytes each end exactly at byte 2048,
    // and the 128 after them is seen only because Peek refills. Only one such code is accepted; a
    // second counts as extra data.
    if (in.Peek(&b) == 1 && b == 128) in.Next(&b);
  }
  // The rest is read off before ExtraData is raised, so the input stands at the end of the block.
  // If the Peek above failed, the block is not empty either, and the failing Drain returns 0
  // without replacing the error.
  if (!in.Empty()) {
    if (!in.Drain()) return 0;
    return SetXlError(ExtraData, KERNEL);
  }
  return 1;
}

// Returns a scratch buffer of at least `bytes`, shared by all patterns of the job. It only grows,
// and its old contents are lost when it does, so a pointer from an earlier call must not be kept
// across another one. A failed allocation records size 0, so that the next request tries again.
uint8_t* RowBuffer(uint32_t bytes) {
  PatternRecord& patterns = CurrentJob().patterns;
  if (bytes > patterns.rowBufferSize) {
    ModuleFree(patterns.rowBuffer);
    patterns.rowBuffer = static_cast<uint8_t*>(ModuleAlloc(bytes));
    patterns.rowBufferSize = patterns.rowBuffer ? bytes : 0;
  }
  return patterns.rowBuffer;
}

void FreeRowBuffer() {
  PatternRecord& patterns = CurrentJob().patterns;
  ModuleFree(patterns.rowBuffer);
  patterns.rowBuffer = nullptr;
  patterns.rowBufferSize = 0;
}

// A JPEG block: its frame must be exactly the pattern's width and the
// block's height (the decoder refuses another), and no row past the block's
// last is stored.
int DecodeJpegBlock(uint32_t length, uint32_t first, uint32_t rows) {
  RasterPattern& p = *CurrentJob().patterns.definition.pattern;
  JpegDecoder d;
  JpegOutput out{};
  int ok = JpegDecoderOpen(0, length, p.width, static_cast<uint16_t>(rows), &d, &out, 1);
  uint32_t stored = 0;
  // Decoded rows are one byte per pixel and go straight into the array the pattern uses, without
  // passing through StoreRow.
  uint8_t* base = p.colorMapping == eIndexedPixel ? p.data->indices : p.data->gray;
  while (ok && !d.ended) {
    ok = JpegDecodeRows(0, &d);
    // Each decoder call may deliver several rows. `stored` runs across the calls and stops the
    // copy at the block's height, even if the last batch holds more.
    for (uint32_t r = 0; ok && r < out.rowsWritten && stored < rows; ++r, ++stored)
      std::memcpy(base + static_cast<size_t>(first + stored) * p.width, out.rows + static_cast<size_t>(r) * out.width,
                  p.width);
    out.rowsWritten = 0;
  }
  // The decoder is closed on every path, also when opening it failed and the loop never ran.
  JpegDecoderClose(1, &d);
  if (!ok) {
    JpegFreeTables();
    return 0;
  }
  // The decoder can end without an error and still have given too few rows.
  if (stored < rows) return SetXlError(MissingData, KERNEL);
  return 1;
}

}  // namespace

// Checks every attribute and makes every allocation before it touches the store, so a refused
// definition leaves the list and the current definition unchanged. On success the new pattern
// heads the store and the operator sequence is narrowed to ReadRastPattern.
int BeginRastPattern() {
  PatternRecord& patterns = CurrentJob().patterns;
  if (!CurrentJob().attributes.AttributeCount) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* f[7];
  if (!CollectAttributes({{aColorDepth, {kUByte}, IMAGE},
                          {aColorMapping, {kUByte}, IMAGE},
                          {aDestinationSize, {kUInt16Xy}, IMAGE},
                          {aPatternPersistence, {kUByte}, IMAGE},
                          {aPatternDefineID, {kSInt16}, IMAGE},
                          {aSourceHeight, {kUInt16}, IMAGE},
                          {aSourceWidth, {kUInt16}, IMAGE}},
                         f))
    return 0;
  // The entries come back in the order of the list above, with null for an absent one; here all
  // seven are required.
  for (const AttributeEntry* e : f)
    if (!e) return SetXlError(MissingAttribute, KERNEL);
  const int32_t depth = AttrInt(*f[0]), mapping = AttrInt(*f[1]);
  if (mapping > eIndexedPixel || depth > e8Bit) return SetXlError(IllegalAttributeValue, IMAGE);
  const ColorState& cs = CurrentJob().colorState;
  const int32_t space = SpaceOrBase(cs.colorSpace, cs.paletteBase);
  if (space == kPercentSpace) return SetXlErrorDetail(InternalError, IMAGE, 27, nullptr, 0, nullptr, 0);
  if (space == kCrgbSpace && cs.plainColorSpace) return SetXlErrorDetail(InternalError, KERNEL, 121, nullptr, 0, nullptr, 0);
  const bool colourSpace = space == kRgbSpace || space == kInvertedRgbSpace || space == kCrgbSpace || space == kSrgbSpace;
  // Direct colour samples are whole bytes, three to a pixel. Indexed patterns may use fewer bits
  // in a colour space, since their samples are only palette positions.
  if (colourSpace && mapping == eDirectPixel && depth != e8Bit) return SetXlErrorDetail(InternalError, IMAGE, 27, nullptr, 0, nullptr, 0);
  const int32_t width = AttrInt(*f[6]), height = AttrInt(*f[5]);
  const int32_t destW = AttrInt(*f[2], 0), destH = AttrInt(*f[2], 1), persistence = AttrInt(*f[3]);
  if (width == 0 || height == 0 || destW == 0 || destH == 0 || persistence > 2)
    return SetXlError(IllegalAttributeValue, IMAGE);

  auto* p = static_cast<RasterPattern*>(ModuleAlloc(sizeof(RasterPattern)));
  if (!p) return OutOfMemory();
  *p = RasterPattern{};
  p->colorMapping = static_cast<uint8_t>(mapping);
  p->colorDepth = static_cast<uint8_t>(depth);
  p->width = static_cast<uint16_t>(width);
  p->height = static_cast<uint16_t>(height);
  p->id = static_cast<int16_t>(AttrInt(*f[4]));
  p->persistence = static_cast<uint16_t>(persistence);
  p->destWidth = static_cast<uint16_t>(destW);
  p->destHeight = static_cast<uint16_t>(destH);
  // The space is stored as it stands, not reduced to its base, because selection later has to know
  // whether the pattern was defined under an indexed space.
  p->colorSpace = cs.colorSpace;
  p->paletteBase = cs.paletteBase;
  // The graphics state depth at definition. A temporary pattern can be found only while the stack
  // is at least this deep.
  p->level = CurrentJob().graphicsStack.depth;
  p->data = NewData(p->width, p->height, mapping == eIndexedPixel);
  const bool rgb = colourSpace && mapping == eDirectPixel;
  // Bytes of one row before padding: 10 pixels of 1 bit take 2 bytes, 3 pixels of 4 bits take 2,
  // and 2 RGB pixels take 6.
  const uint32_t sampleRow = depth == e8Bit ? p->width * (rgb ? 3u : 1u) : depth == e4Bit ? (p->width + 1u) / 2 : (p->width + 7u) / 8;
  // Reserves a row at the default padding of 4 plus 8 spare bytes, so 6 sample bytes ask for 16.
  // The pattern is not linked yet, so on failure freeing its two parts is enough.
  if (!p->data || !RowBuffer(((sampleRow + 3) & ~3u) + 8)) {
    ReleaseData(p->data);
    ModuleFree(p);
    return OutOfMemory();
  }
  // New patterns go to the head, so a search by id meets the newest first. An older pattern with
  // the same id stays in the store and shows again once the newer one is removed.
  p->next = patterns.PatternStore;
  if (patterns.PatternStore) patterns.PatternStore->prev = p;
  patterns.PatternStore = p;
  patterns.definition = PatternBeingDefined{p, 1, 0, 0, rgb, space == kInvertedRgbSpace, sampleRow};
  CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = kReadRastPatternTag;
  return 1;
}

int ReadRastPattern() {
  PatternRecord& patterns = CurrentJob().patterns;
  if (!patterns.definition.defining) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (!CurrentJob().attributes.AttributeCount) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* f[5];
  if (!CollectAttributes({{aBlockHeight, {kUInt16}, IMAGE},
                          {aCompressMode, {kUByte}, IMAGE},
                          {aStartLine, {kUInt16}, IMAGE},
                          {aPadBytesMultiple, {kUByte}, IMAGE},
                          {aBlockByteLength, {kUInt32}, IMAGE}},
                         f))
    return 0;
  // Padding and the declared byte length are the two optional attributes. A bad padding value is
  // reported ahead of a missing required attribute.
  const int32_t pad = f[3] ? AttrInt(*f[3]) : 4;
  if (pad < 1 || pad > 4) return SetXlError(IllegalAttributeValue, IMAGE);
  if (!f[0] || !f[1] || !f[2]) return SetXlError(MissingAttribute, KERNEL);
  RasterPattern& p = *patterns.definition.pattern;
  const uint32_t blockHeight = static_cast<uint32_t>(AttrInt(*f[0])), mode = static_cast<uint32_t>(AttrInt(*f[1]));
  const uint32_t start = static_cast<uint32_t>(AttrInt(*f[2]));
  // Blocks must follow each other without gaps or overlaps. With 4 of 8 rows received, the next
  // block has to start at 4, and a height of 5 is refused because it would end at row 9.
  if (start != patterns.definition.rowsReceived || start + blockHeight > p.height || mode > eJPEGCompression)
    return SetXlError(IllegalAttributeValue, IMAGE);
  if (mode == eJPEGCompression && p.colorDepth != e8Bit) return SetXlErrorDetail(InternalError, JPEG, 26, nullptr, 0, nullptr, 0);
  uint32_t length = 0;
  if (!ReadEmbeddedLength(KERNEL, KERNEL, &length)) return 0;
  // The declared length is compared with the length in the stream before any data is read: 3
  // declared against 4 present is ExtraData, 5 against 4 is MissingData.
  if (f[4]) {
    const uint32_t declared = static_cast<uint32_t>(AttrInt(*f[4]));
    if (declared < length) return SetXlError(ExtraData, KERNEL);
    if (declared > length) return SetXlError(MissingData, KERNEL);
  }
  // A block of length 0 is accepted but adds no rows, so EndRastPattern still reports MissingData
  // if they never arrive.
  if (length && mode == eJPEGCompression) {
    if (!DecodeJpegBlock(length, start, blockHeight)) return 0;
    patterns.definition.rowsReceived += blockHeight;
  } else if (length) {
    // Rounds the row up to the padding: 2 sample bytes take 3 with padding 3, and 4 with padding
    // 4.
    const uint32_t rowBytes = pad == 4 ? (patterns.definition.sampleRowBytes + 3) & ~3u
                                       : (patterns.definition.sampleRowBytes + pad - 1) / pad * pad;
    // Padding 3 can need more than BeginRastPattern reserved: 4 sample bytes become 6, and 14
    // bytes are asked for instead of 12.
    uint8_t* row = RowBuffer(rowBytes + 8);
    if (!row) return OutOfMemory();
    BlockReader in(length);
    const int ok = DecodeBlock(in, mode, start, blockHeight, rowBytes, row);
    if (!ok) return 0;
    // Rows count only once their whole block has decoded, so a failed block does not move the
    // expected start line.
    patterns.definition.rowsReceived += blockHeight;
  }
  // Records that at least one block was accepted, without which EndRastPattern refuses to run.
  patterns.definition.rowsRead = 1;
  CurrentJob().expectedOperators[0] = kReadRastPatternTag;
  CurrentJob().expectedOperators[1] = kEndRastPatternTag;
  return 1;
}

int EndRastPattern() {
  PatternRecord& patterns = CurrentJob().patterns;
  if (!patterns.definition.defining || !patterns.definition.rowsRead) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  // Has to be worked out before EndDefinition, which clears both the row count and the pattern
  // pointer.
  const bool whole = patterns.definition.rowsReceived >= patterns.definition.pattern->height;
  EndDefinition();
  CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = 0;
  if (!whole) return SetXlError(MissingData, IMAGE);
  return 1;
}

// --- selection ---

namespace {

// The selection of `p` under the transform in force, holding no reference.
SelectedPattern SelectionOf(const RasterPattern& p) {
  // Only the signs of the matrix are kept, so a scale of 0.5 by -2 becomes 1 by -1: the transform
  // mirrors or turns the pattern, while its size comes from the destination size. The translation
  // is kept in full.
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  const auto sign = [](float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; };
  return SelectedPattern{p.data, p.id, p.persistence, p.width, p.height, p.destWidth, p.destHeight, sign(t.a),
                         sign(t.b), sign(t.c), sign(t.d), t.tx, t.ty, kConvertNone, 1};
}

}  // namespace

// Puts the newest visible pattern with this id into the pen or brush slot. Returns 2, with no
// error raised, when there is none.
int SelectRasterPattern(int16_t id, bool pen) {
  PatternRecord& patterns = CurrentJob().patterns;
  RasterPattern* found = nullptr;
  for (RasterPattern* p = patterns.PatternStore; p; p = p->next) {
    // A pattern still being defined is passed over, so an older one with the same id can be found
    // instead. SelectPatternSource refuses that case before it gets here.
    if (p->id != id || p == patterns.definition.pattern) continue;
    if (p->persistence == kTempPattern && p->level > CurrentJob().graphicsStack.depth) continue;
    found = p;
    break;
  }
  if (!found) return 2;
  SelectedPattern s = SelectionOf(*found);
  // The new reference is counted before the old selection is dropped. Choosing the same pattern
  // again takes its count from 2 to 3 and back to 2.
  ++found->data->refCount;
  SelectedPattern& slot = pen ? patterns.pen : patterns.brush;
  Forget(slot);
  slot = s;
  return 1;
}

// `v` is the space the pattern was defined in and `u` the one in force. Pairs without a code of
// their own, such as RGB and sRGB in either direction, give kConvertNone.
int32_t PatternConversionCode(int32_t v, int32_t u) {
  if (v == u) return kConvertNone;
  switch (v) {
    case kGraySpace:
      if (u == kRgbSpace || u == kCrgbSpace) return kConvertGrayToRgb;
      if (u == kInvertedRgbSpace) return kConvertGrayToInvertedRgb;
      if (u == kSrgbSpace) return kConvertGrayToSrgb;
      break;
    case kRgbSpace:
      if (u == kGraySpace) return kConvertRgbToGray;
      if (u == kInvertedRgbSpace) return kConvertRgbToInvertedRgb;
      break;
    case kInvertedRgbSpace:
      if (u == kGraySpace) return kConvertInvertedRgbToGray;
      // Any target other than gray takes this code, calibrated RGB and sRGB included.
      return kConvertInvertedRgbToRgb;
    case kCrgbSpace:
    case kSrgbSpace:
      if (u == kGraySpace) return kConvertCalibratedToGray;
      if (u == kInvertedRgbSpace) return kConvertCalibratedToInvertedRgb;
      break;
    default:
      break;
  }
  return kConvertNone;
}

// The code makes no difference to the samples, since StoreRow has already reduced them to gray.
// The pointer still belongs to `data`, so the caller must not free it.
uint8_t* ConvertedPatternGrays(int32_t, const PatternData& data) { return data.gray; }

namespace {

bool ConvertsToGray(int32_t code) {
  return code == kConvertRgbToGray || code == kConvertInvertedRgbToGray || code == kConvertCalibratedToGray;
}

// A realization made so far that places the pattern as the selection `s`
// with `ref` does, or null.
const RealizedPattern* RealizedAlike(const SelectedPattern& s, const PatternReference& ref) {
  PatternRecord& patterns = CurrentJob().patterns;
  // Places a scratch record by the same rule a real realization uses and compares the results.
  // Origins a whole period apart therefore match, such as 2 and 10 for a pattern 8 dots wide.
  RealizedPattern probe{};
  PlacePattern(s, ref, &probe);
  for (RealizedPattern* list : {patterns.pageRealizations, patterns.sessionRealizations})
    for (const RealizedPattern* r = list; r; r = r->next)
      if (PlacedAlike(*r, probe)) return r;
  return nullptr;
}

// Whether any realization was made of the pattern's data.
bool HasRealizations(const PatternData* data) {
  PatternRecord& patterns = CurrentJob().patterns;
  for (RealizedPattern* list : {patterns.pageRealizations, patterns.sessionRealizations})
    for (const RealizedPattern* r = list; r; r = r->next)
      if (r->data == data) return true;
  return false;
}

// Whether the palette in force gives the grays of a palette-index
// pattern: 1 it does, 0 MissingPalette, 2 ImagePaletteMismatch.
int IndexedPaletteFits(const RasterPattern& p) {
  const ColorState& cs = CurrentJob().colorState;
  if (cs.colorSpace != kIndexedSpace) {
    // Indices defined outside an indexed space have no palette of their own. Once any realization
    // exists, in whatever placement, the case is judged as a mismatch instead of a missing
    // palette.
    if (p.colorSpace != kIndexedSpace && !HasRealizations(p.data)) return 0;
    const int32_t recorded = SpaceOrBase(p.colorSpace, p.paletteBase);
    // Outside an indexed space both the space in force and the base of the palette still set must
    // be the pattern's. An RGB-based pattern is accepted in RGB with the RGB palette set, but not
    // in gray with that same palette.
    if (recorded != cs.colorSpace || recorded != cs.paletteBase) return 2;
  }
  // The count must match the depth exactly, so a 1-bit pattern refuses a palette of four entries.
  // It also keeps every stored index within the palette when the grays are looked up.
  const uint32_t need = p.colorDepth == e1Bit ? 2 : p.colorDepth == e4Bit ? 16 : 256;
  return cs.palette && cs.paletteEntries == need && cs.paletteWhole ? 1 : 2;
}

int InternalErrorDetail(uint8_t subsystem, uint8_t detail) {
  return SetXlErrorDetail(InternalError, subsystem, detail, nullptr, 0, nullptr, 0);
}

}  // namespace

// Finds the pattern, builds its reference and settles palette and conversion first. The pen or
// brush slot changes only after every check has passed, so a refused source leaves the earlier
// selection in place.
int SelectPatternSource(int16_t id, bool pen, const AttributeEntry* origin, const AttributeEntry* size,
                        PatternReference* out) {
  const ColorState& cs = CurrentJob().colorState;
  RasterPattern* p = CurrentJob().patterns.PatternStore;
  for (; p; p = p->next)
    if (p->id == id && (p->persistence != kTempPattern || p->level <= CurrentJob().graphicsStack.depth)) break;
  if (!p) return SetXlError(RasterPatternUndefined, PATMGR);
  // A pattern whose definition has not ended cannot be painted with.
  if (p == CurrentJob().patterns.definition.pattern) return SetXlError(IllegalAttributeCombination, KERNEL);
  PatternReference ref{};
  ref.id = static_cast<uint16_t>(id);
  if (origin) {
    ref.originX = static_cast<int16_t>(AttrInt(*origin, 0));
    ref.originY = static_cast<int16_t>(AttrInt(*origin, 1));
    // The flag tells an origin given as 0, 0 from one not given at all.
    ref.given |= kPatternOriginGiven;
  }
  ref.destWidth = p->destWidth;
  ref.destHeight = p->destHeight;
  if (size) {
    const int32_t w = AttrInt(*size, 0), h = AttrInt(*size, 1);
    if (w == 0 || h == 0) return SetXlError(IllegalAttributeValue, KERNEL);
    ref.destWidth = static_cast<uint16_t>(w);
    ref.destHeight = static_cast<uint16_t>(h);
    ref.given |= kPatternSizeGiven;
  }

  const int32_t current = SpaceOrBase(cs.colorSpace, cs.paletteBase);
  if (current == kPercentSpace) return InternalErrorDetail(IMAGE, 27);
  int32_t conversion = kConvertNone;
  const size_t pixels = static_cast<size_t>(p->width) * p->height;
  const RealizedPattern* made = nullptr;
  if (p->colorMapping == eIndexedPixel) {
    // The indices take the palette in force; outside an indexed space it
    // must be the palette of the pattern's own space, and a pattern never
    // realized needs one defined with it. Where the palette cannot give
    // the grays, a realization placed alike keeps those it was made with.
    // (That realization's grays are not taken over a usable palette: a
    // palette changed since would be hidden by them.)
    const int palette = IndexedPaletteFits(*p);
    if (palette != 1) {
      // The slot is not filled yet, so the search uses a temporary selection made under the
      // transform in force.
      made = RealizedAlike(SelectionOf(*p), ref);
      if (!made) return SetXlError(palette == 0 ? MissingPalette : ImagePaletteMismatch, IMAGE);
    }
  } else {
    const int32_t defined = SpaceOrBase(p->colorSpace, p->paletteBase);
    conversion = PatternConversionCode(defined, current);
    // Gray samples of fewer than 8 bits go into no other space; RGB samples
    // become one gray column only.
    if (defined == kGraySpace && current != kGraySpace && p->colorDepth != e8Bit) return InternalErrorDetail(IMAGE, 27);
    if (ConvertsToGray(conversion) && p->width != 1) return InternalErrorDetail(KERNEL, 121);
  }
  if (made) {
    // The realization may share the pattern's own gray array, in which case there is nothing to
    // copy and memcpy must not be given overlapping ranges.
    if (made->gray && made->gray != p->data->gray) std::memcpy(p->data->gray, made->gray, pixels);
  } else if (p->colorMapping == eIndexedPixel) {
    // The pattern's grays are rewritten on each selection with a usable palette. With the entries
    // 0 and 255, index 1 becomes 255; after the entries are swapped, the next selection makes it
    // 0.
    for (size_t i = 0; i < pixels; ++i) p->data->gray[i] = cs.palette[p->data->indices[i]];
  }
  SelectRasterPattern(id, pen);
  SelectedPattern& slot = pen ? CurrentJob().patterns.pen : CurrentJob().patterns.brush;
  // SelectRasterPattern replaces the whole slot, so the conversion and the search flag can be set
  // only after it.
  slot.conversion = conversion;
  // 0 tells the next fill that a matching realization exists; 1 lets it make a new one without
  // searching.
  slot.realizeAgain = RealizedAlike(slot, ref) ? 0 : 1;
  *out = ref;
  return 1;
}

// --- lifetimes ---

void RemovePagePatterns() {
  PatternRecord& patterns = CurrentJob().patterns;
  for (RasterPattern* p = patterns.PatternStore; p;) {
    // Read before Unlink, which frees the record.
    RasterPattern* next = p->next;
    if (p->persistence != kSessionPattern) Unlink(p);
    p = next;
  }
  // Runs even when a session pattern stays in the store, so no definition carries on past the
  // page. Both selections are dropped too, whatever the persistence of their pattern.
  EndDefinition();
  Forget(patterns.pen);
  Forget(patterns.brush);
}

// Called with the depth that remains after a graphics state is popped. Works from the head, where
// the newest patterns are, and stops at the first that is not temporary or whose level is still
// open.
void RemoveTemporaryPatterns(int depth) {
  PatternRecord& patterns = CurrentJob().patterns;
  while (patterns.PatternStore && patterns.PatternStore->persistence == kTempPattern && patterns.PatternStore->level > depth) {
    // Has to be noted before Unlink, which clears the definition and frees the pattern.
    // EndDefinition then also takes back the expected read operator.
    const bool defining = patterns.definition.pattern == patterns.PatternStore;
    Unlink(patterns.PatternStore);
    if (defining) EndDefinition();
  }
}

// Empties the store, the selections, both realization lists and the row buffer. It can run on a
// store that is already empty, which is why it also serves at job start.
void RemoveAllPatterns() {
  PatternRecord& patterns = CurrentJob().patterns;
  while (patterns.PatternStore) Unlink(patterns.PatternStore);
  EndDefinition();
  Forget(patterns.pen);
  Forget(patterns.brush);
  while (patterns.sessionRealizations) FreeRealization(patterns.sessionRealizations);
  while (patterns.pageRealizations) FreeRealization(patterns.pageRealizations);
  FreeRowBuffer();
}

// Job start: what an ended job left (a session it never closed) goes back.
void InitPatternStore() { RemoveAllPatterns(); }

// Frees the page realizations that no recorded band still has to play. One with bands left stays
// in the list for a later call, and session realizations are not looked at.
void FreeUnusedPatternRecords() {
  for (RealizedPattern* r = CurrentJob().patterns.pageRealizations; r;) {
    RealizedPattern* next = r->next;
    if (r->use.bandsLeft <= 0) FreeRealization(r);
    r = next;
  }
}

}  // namespace rm
