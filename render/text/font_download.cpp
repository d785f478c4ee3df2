// BeginFontHeader, ReadFontHeader, EndFontHeader, BeginChar, ReadChar and
// EndChar.
#include "text/font_download.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/embedded_data.h"
#include "raster/recorder.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"
#include "text/big_endian.h"
#include "text/font_store.h"
#include "text/glyph_cache.h"
#include "text/text_lifecycle.h"
#include "text/text_operators.h"
#include "text/text_record.h"

namespace rm {


namespace {

// Receives a downloaded font piece by piece and stores it on its font record. BeginFontHeader
// registers the name, ReadFontHeader appends each block to a chunk chain and checks the segments
// as far as they have arrived, and EndFontHeader joins the chain into one block owned by the font.
// BeginChar then selects a downloaded font, and ReadChar files characters by code and, for
// scalable ones, by glyph id as well. The operators share the job's text.download state, and each
// one that succeeds records the opcodes expected next.
constexpr uint8_t kOpReadFontHeader = 0x50, kOpEndFontHeader = 0x51, kOpReadChar = 0x53, kOpEndChar = 0x54;
constexpr uint32_t kReadPiece = 512;
constexpr uint16_t kNullSegment = 0xFFFF;
constexpr uint8_t kTechTrueType = 1, kTechBitmap = 254;

// Matches what Be16 reads from the stream: 'B','R' gives 0x4252. The casts to uint8_t keep a
// negative char from spreading its sign into the high byte.
constexpr uint16_t SegmentId(char a, char b) {
  return static_cast<uint16_t>(static_cast<uint8_t>(a) << 8 | static_cast<uint8_t>(b));
}

uint8_t* ChunkData(FontHeaderChunk* c) { return reinterpret_cast<uint8_t*>(c + 1); }

// A second opcode of 0 means that one operator is expected; two zeros clear the expectation.
void Expect(uint8_t first, uint8_t second) {
  CurrentJob().expectedOperators[0] = first;
  CurrentJob().expectedOperators[1] = second;
}

// The parser sets kFontTrueType from the fixed header bytes, so the answer is dependable for
// segments only once state 0 is done.
bool IsTrueTypeFont(const FontRecord& f) { return (f.flags & (kFontTrueType | kFontSecondOutline)) != 0; }

// --- reading the received header bytes across chunk boundaries ---

// Copies n bytes between the received header at the cursor and `buffer`
// (into the header when `write`), without moving the cursor; the bytes are
// there.
void CopyHeader(FontHeaderChunk* chunk, uint32_t position, uint8_t* buffer, uint32_t n, bool write) {
  while (n) {
    // A cursor may rest at the end of a chunk, and a field may straddle two. With 100 bytes used
    // and position 98, a 6-byte copy takes 2 bytes here and 4 from the next chunk.
    if (position >= chunk->used) {
      chunk = chunk->next;
      position = 0;
      continue;
    }
    const uint32_t take = std::min(n, chunk->used - position);
    if (write) std::memcpy(ChunkData(chunk) + position, buffer, take);
    else std::memcpy(buffer, ChunkData(chunk) + position, take);
    buffer += take;
    n -= take;
    position += take;
  }
}
void PeekHeader(FontHeaderChunk* chunk, uint32_t position, uint8_t* out, uint32_t n) {
  CopyHeader(chunk, position, out, n, false);
}

// Stops at the end of a chunk instead of stepping to the next one, which may not exist until
// another block arrives; the step is made when more bytes are wanted. The caller must have checked
// that n does not exceed `unparsed`.
void AdvanceHeader(HeaderParseState& p, uint32_t n) {
  p.unparsed -= n;
  while (n) {
    if (p.position >= p.chunk->used) {
      p.chunk = p.chunk->next;
      p.position = 0;
      continue;
    }
    const uint32_t take = std::min(n, p.chunk->used - p.position);
    p.position += take;
    n -= take;
  }
}

int HeaderError(uint16_t code) { return SetXlError(code, TEXT); }

// The id and size of a segment header, checked for the font's kind.
int CheckSegmentHeader(FontRecord& font, HeaderParseState& p, uint16_t id, uint32_t size) {
  if (id == kNullSegment) return size == 0 ? 1 : HeaderError(IllegalNullSegmentSize);
  // Any size passes for either kind of font, because the parser cuts a VI segment down to the
  // bytes received.
  if (id == SegmentId('V', 'I')) return 1;
  if (!IsTrueTypeFont(font)) {
    if (id != SegmentId('B', 'R')) return HeaderError(IllegalFontSegment);
    return size == 4 ? 1 : HeaderError(IllegalBitmapResolutionSegment);
  }
  switch (id) {
    case SegmentId('A', 'P'):
    case SegmentId('C', 'C'):
    case SegmentId('T', 'F'):
    case SegmentId('V', 'R'):
    case SegmentId('X', 'W'):
      return 1;
    case SegmentId('G', 'C'):
      return size ? 1 : HeaderError(IllegalGalleyCharacterSegment);
    case SegmentId('G', 'T'):
      return size ? 1 : HeaderError(IllegalGlobalTrueTypeSegment);
    case SegmentId('V', 'T'):
      return size ? 1 : HeaderError(IllegalVerticalTxSegment);
    case SegmentId('V', 'E'):
      // The smallest VE segment is a 2-byte count and one 4-byte range. The counter lives in the
      // parse state, so a second VE is refused even when it comes in a later block.
      if (size < 6 || ++p.veSegments > 1) return HeaderError(IllegalVerticalExcludeSegment);
      return 1;
    default:
      return HeaderError(IllegalFontSegment);
  }
}

// The data of a BR or VE segment, all of it received.
int CheckSegmentData(FontRecord& font, const HeaderParseState& p) {
  if (p.segmentId == SegmentId('B', 'R') && !IsTrueTypeFont(font)) {
    uint8_t b[2];
    PeekHeader(p.chunk, p.position, b, 2);
    const uint16_t dpi = Be16(b);
    return dpi == 300 || dpi == 600 || dpi == 1200 ? 1 : HeaderError(IllegalBitmapResolutionSegment);
  }
  // VE: a range count, then that many first..last ranges.
  uint8_t b[4];
  PeekHeader(p.chunk, p.position, b, 2);
  const uint32_t n = Be16(b);
  // The size must fit the count exactly: two ranges take 4 * 2 + 2 = 10 bytes.
  if (static_cast<uint64_t>(p.remaining) != 4ull * n + 2) return HeaderError(IllegalVerticalExcludeSegment);
  // The walk runs on a copy, since the caller still advances the real cursor over the whole
  // segment afterwards.
  HeaderParseState walk = p;
  AdvanceHeader(walk, 2);
  for (uint32_t i = 0; i < n; ++i) {
    PeekHeader(walk.chunk, walk.position, b, 4);
    AdvanceHeader(walk, 4);
    // A range may hold a single code, with first equal to last; only a reversed one is refused.
    if (Be16(b + 2) < Be16(b)) return HeaderError(IllegalVerticalExcludeSegment);
    if (i == 0) {
      font.verticalExclude = 1;
      font.verticalExcludeFirst = Be16(b);
      font.verticalExcludeLast = Be16(b + 2);
    }
  }
  return 1;
}

// Parses as far as the received bytes reach; the state is kept for the next
// block. 1, or 0 with the error state set.
int ParseFontHeaderSegments(FontRecord& font, HeaderParseState& p) {
  // State 0 waits for the 8 fixed bytes, 1 for a 6-byte segment header and 2 for segment data. A
  // header that is not complete is left unconsumed, so the next call reads it again from its first
  // byte.
  for (;;) {
    if (p.state == 0) {
      if (p.unparsed < 8) return 1;
      uint8_t h[8];
      PeekHeader(p.chunk, p.position, h, 8);
      if (h[0] != 0) return HeaderError(IllegalFontHeaderFields);
      if (h[4] != kTechTrueType && h[4] != kTechBitmap) return HeaderError(IllegalFontHeaderFields);
      if (h[4] == kTechTrueType && h[1] != 0) return HeaderError(IllegalFontHeaderFields);
      if (h[1] > 3) return HeaderError(IllegalFontHeaderFields);
      // This has to be set before any segment is looked at, because CheckSegmentHeader picks its
      // list of allowed segments by it.
      if (h[4] == kTechTrueType) font.flags |= kFontTrueType;
      AdvanceHeader(p, 8);
      p.state = 1;
    } else if (p.state == 1) {
      if (p.unparsed < 6) return 1;
      uint8_t h[6];
      PeekHeader(p.chunk, p.position, h, 6);
      const uint16_t id = Be16(h);
      uint32_t size = Be32(h + 2);
      if (!CheckSegmentHeader(font, p, id, size)) return 0;
      if (id == SegmentId('V', 'I') && size > p.unparsed - 6) {
        // A VI segment longer than what was sent with it ends with the block.
        size = p.unparsed - 6;
        // The shortened size is written back into the stored bytes because EndFontHeader reads it
        // again on its own walk. With a size of 1000 and 46 bytes unparsed, 40 remain after the
        // segment header, so 40 is stored.
        uint8_t be[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        // The size field begins after the 2-byte id; the copy reaches it while the real cursor
        // stays at the start of the segment header.
        HeaderParseState at = p;
        AdvanceHeader(at, 2);
        CopyHeader(at.chunk, at.position, be, 4, true);
      }
      AdvanceHeader(p, 6);
      p.segmentId = id;
      p.remaining = size;
      // A null segment has no data, so the parser goes straight back to looking for a segment
      // header.
      p.state = id == kNullSegment ? 1 : 2;
    } else {
      const bool checked = (p.segmentId == SegmentId('B', 'R') && !IsTrueTypeFont(font)) ||
                           (p.segmentId == SegmentId('V', 'E') && IsTrueTypeFont(font));
      if (checked) {
        // Segments whose contents are checked wait until all their bytes are in the chain; other
        // segments are skipped as they arrive and may span several blocks.
        if (p.unparsed < p.remaining) return 1;
        if (!CheckSegmentData(font, p)) return 0;
        AdvanceHeader(p, p.remaining);
        p.remaining = 0;
      } else {
        const uint32_t take = std::min(p.remaining, p.unparsed);
        AdvanceHeader(p, take);
        p.remaining -= take;
        if (p.remaining) return 1;
      }
      p.state = 1;
    }
  }
}

// Appends n input bytes to the chunk chain.
int AppendHeaderBytes(uint32_t n) {
  FontDownloadState& d = CurrentJob().text.download;
  while (n) {
    if (!d.tail || d.tail->used == kFontHeaderChunkBytes) {
      auto* c = static_cast<FontHeaderChunk*>(ModuleAlloc(sizeof(FontHeaderChunk) + kFontHeaderChunkBytes));
      if (!c) return SetXlError(InsufficientMemory, TEXT);
      c->used = 0;
      c->next = nullptr;
      if (d.tail) d.tail->next = c;
      else d.head = c;
      d.tail = c;
      // The cursor is attached once, to the first chunk. Later chunks are reached through `next`,
      // so it keeps its place between blocks.
      if (!d.parse.chunk) {
        d.parse.chunk = c;
        d.parse.position = 0;
      }
    }
    // One read is limited by what is wanted, by the piece size and by the room left in the tail
    // chunk.
    const uint32_t take = std::min({n, kReadPiece, kFontHeaderChunkBytes - d.tail->used});
    if (!ReadEmbeddedBytes(ChunkData(d.tail) + d.tail->used, take, KERNEL)) return 0;
    // Raised after the read has succeeded, so `used` covers bytes that really arrived.
    d.tail->used += take;
    n -= take;
  }
  return 1;
}

// Drops a header left half received for another font before the download moves to this one; null
// may not be assumed for the old chain.
void ResetDownload(FontRecord* font) {
  FreeFontHeaderChunks();
  CurrentJob().text.download.font = font;
}

// A new downloaded font's header block; the one recovery step when memory is
// short: every cached glyph goes to the band that last shows it and the page
// is rendered so far.
FontHeaderBlock* AllocHeaderBlock(size_t bytes) {
  if (bytes > kLargestModuleRequest) return nullptr;
  void* block = ModuleAlloc(static_cast<uint32_t>(bytes));
  // Recovery is tried only with no pages pending. Otherwise the first result goes back as it is,
  // and a null makes EndFontHeader report InsufficientMemory.
  if (block || CurrentJob().session.PagesPending != 0) return static_cast<FontHeaderBlock*>(block);
  ParkCachedGlyphs();
  // With no bands there is nothing to render and recovery simply goes on. A failed flush ends it
  // without a second request.
  if (CurrentJob().device.BandCount > 0 && !FlushBands(0, CurrentJob().device.BandCount - 1)) {
    // Glyphs on this page get no second try after running out of memory.
    CurrentJob().page.MemoryExhausted = 1;
    return nullptr;
  }
  ClearGlyphBandLists();  // the bands are rendered: their glyphs go
  ReleaseScalerMemory();
  ResetScalerState();
  return static_cast<FontHeaderBlock*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
}

// The first three attributes of ReadChar and ReadFontHeader share this: the
// embedded data's tag and its length against what the attribute said.
int ReadDataLength(uint32_t expected) {
  uint32_t length = 0;
  if (!ReadEmbeddedLength(KERNEL, KERNEL, &length)) return 0;
  return CheckEmbeddedLength(length, expected, KERNEL);
}

}  // namespace

FontName FontNameOf(const AttributeEntry& e) {
  return {static_cast<uint16_t>(e.type == kUInt16Array ? kNameUInt16 : kNameUByte), e.count, AttrBytes(e)};
}

void FreeFontHeaderChunks() {
  FontDownloadState& d = CurrentJob().text.download;
  for (FontHeaderChunk* c = d.head; c;) {
    // The link must be read before its chunk is freed.
    FontHeaderChunk* next = c->next;
    ModuleFree(c);
    c = next;
  }
  d.head = d.tail = nullptr;
  d.total = 0;
  // The parse cursor points into the chunks just freed, so it has to be reset together with them.
  d.parse = HeaderParseState{};
}

void ForgetDownloadFont(const FontRecord* font) {
  TextRecord& text = CurrentJob().text;
  // A download in progress for another font is left alone. For this font the pointer must go,
  // since ReadFontHeader, EndFontHeader and ReadChar would follow it.
  if (text.download.font != font) return;
  FreeFontHeaderChunks();
  text.download.font = nullptr;
}

int BeginFontHeader() {
  const AttributeEntry* found[2] = {};
  if (!CollectAttributes({{aFontName, {kUByteArray, kUInt16Array}, KERNEL}, {aFontFormat, {kUByte}, KERNEL}}, found))
    return 0;
  if (!found[0] || !found[1]) return SetXlError(MissingAttribute, KERNEL);
  if (AttrInt(*found[1]) != 0) return SetXlError(IllegalAttributeValue, TEXT);
  if (!CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, TEXT);
  const FontName name = FontNameOf(*found[0]);
  if (FindFont(name.type, name.length, name.elements)) {
    uint16_t length = 0;
    uint8_t* text = FontNameText(name.elements, name.type, name.length, &length);
    return SetXlErrorText(FontNameAlreadyExists, TEXT, text, length);
  }
  // The record exists from here on with no fontData, which is how the later operators tell an open
  // header from a finished one.
  FontRecord* font = AddDownloadedFont(name.type, name.length, name.elements, 0, 0);
  if (!font) return SetXlError(InsufficientMemory, TEXT);
  ResetDownload(font);
  Expect(kOpReadFontHeader, 0);
  return 1;
}

int ReadFontHeader() {
  const AttributeEntry* found[1] = {};
  if (!CollectAttributes({{aFontHeaderLength, {kUInt16}, KERNEL}}, found)) return 0;
  if (!found[0]) return SetXlError(MissingAttribute, KERNEL);
  const uint32_t length = static_cast<uint32_t>(AttrInt(*found[0]));
  if (length == 0) return SetXlError(IllegalAttributeValue, TEXT);
  FontDownloadState& d = CurrentJob().text.download;
  // Once fontData is set the header is complete, and further blocks are refused.
  if (!d.font || d.font->fontData) return SetXlError(IllegalOperatorSequence, TEXT);
  if (!ReadDataLength(length)) return 0;
  // The header block holds every byte of the header behind its record: a
  // total past what one block can be is refused, never summed into a
  // 32-bit count that wraps to a short block.
  if (uint64_t{d.total} + length > kLargestModuleRequest - sizeof(FontHeaderBlock) - 12)
    return SetXlError(InsufficientMemory, TEXT);
  if (!AppendHeaderBytes(length)) return 0;
  // Added after the bytes are in the chain, because the parser takes this count as proof that they
  // can be read. With 3 bytes left over from the last block and 100 new ones, it sees 103.
  d.parse.unparsed += length;
  if (!ParseFontHeaderSegments(*d.font, d.parse)) return 0;
  d.total += length;
  Expect(kOpReadFontHeader, kOpEndFontHeader);
  return 1;
}

int EndFontHeader() {
  if (!CheckKnownAttributes({})) return 0;
  FontDownloadState& d = CurrentJob().text.download;
  if (!d.font || d.font->fontData) return SetXlError(IllegalOperatorSequence, TEXT);
  FontRecord& font = *d.font;
  const size_t bytes = sizeof(FontHeaderBlock) + static_cast<size_t>(d.total);
  auto* block = AllocHeaderBlock(bytes);
  if (!block) return SetXlError(InsufficientMemory, TEXT);
  // Clears the record part alone, so that glyphIdTable starts null; the bytes behind it are filled
  // from the chain.
  std::memset(block, 0, sizeof *block);
  block->size = d.total + 12;
  uint8_t* header = reinterpret_cast<uint8_t*>(block + 1);
  size_t at = 0;
  for (FontHeaderChunk* c = d.head; c; c = c->next) {
    std::memcpy(header + at, ChunkData(c), c->used);
    at += c->used;
  }
  // Saved first, because freeing the chunks resets the total to zero. The download's font pointer
  // survives, so characters can be added to it.
  const uint32_t total = d.total;
  FreeFontHeaderChunks();

  // Walk the segments; without the null segment the font gets no header.
  uint32_t flags = 0;
  const uint8_t* galley = nullptr;
  bool ended = false;
  // The position has 64 bits so that a huge segment size cannot wrap it back into range. The
  // shortest header that passes has 14 bytes: 8 fixed ones and a null segment at offset 8.
  for (uint64_t pos = 8; pos + 6 <= total;) {
    const uint16_t id = Be16(header + pos);
    const uint32_t size = Be32(header + pos + 2);
    if (id == kNullSegment) {
      ended = true;
      break;
    }
    const uint64_t dataAt = pos + 6;
    // A segment running past the end stops the walk with `ended` still false, so the header is
    // refused as lacking its null segment.
    if (dataAt + size > total) break;
    if (id == SegmentId('V', 'T')) flags |= kFontVerticalTx;
    if (id == SegmentId('B', 'R') && size >= 2) {
      // A resolution of 300 sets neither flag. The flags are gathered in a local and reach the
      // font only if the header is accepted.
      const uint16_t dpi = Be16(header + dataAt);
      if (dpi == 600) flags |= kFont600Dpi;
      if (dpi == 1200) flags |= kFont1200Dpi;
    }
    if (id == SegmentId('G', 'C')) {
      uint8_t* words = header + dataAt;
      // Turns the words from big-endian to the machine's order in place. An odd last byte is left
      // alone: with size 5 the words at 0 and 2 are converted. The copy through memcpy allows for
      // data at an odd address.
      for (uint32_t i = 0; i + 1 < size; i += 2) {
        const uint16_t v = Be16(words + i);
        std::memcpy(words + i, &v, 2);
      }
      galley = words;
    }
    pos = dataAt + size;
  }
  if (!ended || total < 8) {
    ModuleFree(block);
    return SetXlError(MissingRequiredSegment, TEXT);
  }
  // The font owns the block from here. galleySegment points inside it and is valid only as long as
  // the block is.
  font.fontData = block;
  font.symbolSet = Be16(header + 2);
  if (header[4] == kTechTrueType) font.flags |= kFontTrueType;
  font.flags |= flags;
  font.galleySegment = galley;
  Expect(0, 0);
  return 1;
}

int BeginChar() {
  const AttributeEntry* found[1] = {};
  if (!CollectAttributes({{aFontName, {kUByteArray, kUInt16Array}, KERNEL}}, found)) return 0;
  if (!found[0]) return SetXlError(MissingAttribute, KERNEL);
  if (!CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, TEXT);
  const FontName name = FontNameOf(*found[0]);
  FontRecord* font = FindFont(name.type, name.length, name.elements);
  if (!font) {
    uint16_t length = 0;
    uint8_t* text = FontNameText(name.elements, name.type, name.length, &length);
    return SetXlErrorText(FontUndefined, TEXT, text, length);
  }
  if (!(font->flags & kFontDownloaded)) return SetXlError(CannotReplaceCharacter, TEXT);
  // Going on with the same font keeps its download state; switching fonts discards any header
  // bytes still held for the previous one.
  if (CurrentJob().text.download.font != font) ResetDownload(font);
  // The font's glyphs are dealt with before ReadChar can run, since storing a code again frees the
  // old character's record.
  PurgeFontGlyphs(font);
  RetireFontGlyphs(font);
  ResetScalerState();  // the engine forgets the glyph it drew last: its character may change
  Expect(kOpReadChar, 0);
  return 1;
}

int ReadChar() {
  const AttributeEntry* found[2] = {};
  if (!CollectAttributes({{aCharCode, {kUByte, kUInt16}, KERNEL}, {aCharDataSize, {kUInt16, kUInt32}, KERNEL}},
                         found))
    return 0;
  if (!found[0] || !found[1]) return SetXlError(MissingAttribute, KERNEL);
  const uint16_t code = static_cast<uint16_t>(AttrInt(*found[0]));
  const uint32_t size = static_cast<uint32_t>(AttrInt(*found[1]));
  if (size == 0) return SetXlError(IllegalAttributeValue, TEXT);
  FontRecord* font = CurrentJob().text.download.font;
  if (!font || !(font->flags & kFontDownloaded)) return SetXlError(IllegalOperatorSequence, TEXT);
  if (!ReadDataLength(size)) return 0;
  const auto* block = static_cast<const FontHeaderBlock*>(font->fontData);
  // Refuses a font whose header was not finished, or whose character count at header offset 6 is
  // zero. StoreScalableChar relies on this test, as it uses the block without checking it.
  if (!block || Be16(reinterpret_cast<const uint8_t*>(block + 1) + 6) == 0)
    return SetXlErrorDetail(InternalError, TEXT, 80, nullptr, 0, nullptr, 0);
  // A font with kFontSecondOutline takes the bitmap path even when kFontTrueType is set too.
  const bool trueType = (font->flags & kFontTrueType) && !(font->flags & kFontSecondOutline);
  if (!(trueType ? StoreScalableChar(code, size) : StoreBitmapChar(code, size))) return 0;
  Expect(kOpReadChar, kOpEndChar);
  return 1;
}

// Has nothing to complete, because each successful ReadChar has already linked its record into the
// font.
int EndChar() {
  if (!CheckKnownAttributes({})) return 0;
  Expect(0, 0);
  return 1;
}

namespace {

// Character data, read in pieces of at most 512 bytes.
int ReadInPieces(uint8_t* to, uint32_t n) {
  // 1300 bytes are read as 512, 512 and 276. After a failure the buffer is partly filled, and the
  // caller must free it.
  for (uint32_t at = 0; at < n;) {
    const uint32_t take = std::min(kReadPiece, n - at);
    if (!ReadEmbeddedBytes(to + at, take, TEXT)) return 0;
    at += take;
  }
  return 1;
}

// Makes the table with the font's first character. It returns 0 without setting the error state,
// so the callers report InsufficientMemory themselves.
int EnsureCharTable(FontRecord& font) {
  if (font.charTable) return 1;
  const size_t bytes = sizeof(BitmapCharRecord*) * kCharCodeTableSize;
  font.charTable = static_cast<BitmapCharRecord**>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  if (!font.charTable) return 0;
  std::memset(font.charTable, 0, bytes);
  return 1;
}

// Searches every bucket, because the record's glyph id is not consulted. `at` points to the link
// itself, so the head of a chain and a later entry are removed in the same way.
void UnlinkById(FontHeaderBlock& block, ScalableCharRecord* rec) {
  if (!block.glyphIdTable) return;
  for (int i = 0; i < kGlyphIdTableSize; ++i)
    for (ScalableCharRecord** at = &block.glyphIdTable[i]; *at; at = &(*at)->nextById)
      if (*at == rec) {
        *at = rec->nextById;
        return;
      }
}

// Both record kinds start with their chain link and, for this purpose, are
// found by the code that follows it.
uint16_t RecordCode(void* rec, bool scalable) {
  return scalable ? static_cast<ScalableCharRecord*>(rec)->code : static_cast<BitmapCharRecord*>(rec)->code;
}
void* RecordNext(void* rec) {
  void* next;
  std::memcpy(&next, rec, sizeof next);
  return next;
}
void SetRecordNext(void* rec, void* next) { std::memcpy(rec, &next, sizeof next); }

int InsertByCode(FontRecord& font, void* record, uint16_t code, bool scalable) {
  auto** heads = reinterpret_cast<void**>(font.charTable);
  // The low byte of the code picks the chain, so 0x0141 and 0x0241 share bucket 0x41. Each
  // record's first field is its link, which lets `at` treat a bucket head and a record alike.
  for (void** at = &heads[code & 0xFF]; *at; at = static_cast<void**>(*at)) {
    void* old = *at;
    if (RecordCode(old, scalable) != code) continue;
    // A record with the same code takes the old one's place in the chain, so a code is held once.
    SetRecordNext(record, RecordNext(old));
    *at = record;
    // The old record is also in a glyph id chain, which would keep a pointer to freed memory if it
    // were not unlinked first.
    if (scalable) UnlinkById(*static_cast<FontHeaderBlock*>(const_cast<void*>(font.fontData)),
                             static_cast<ScalableCharRecord*>(old));
    ModuleFree(old);
    return 1;
  }
  SetRecordNext(record, heads[code & 0xFF]);
  heads[code & 0xFF] = record;
  return 1;
}

}  // namespace

int StoreBitmapChar(uint16_t code, uint32_t size) {
  FontRecord& font = *CurrentJob().text.download.font;
  if (size < 2) return SetXlError(MissingData, TEXT);
  uint8_t head[10];
  if (!ReadEmbeddedBytes(head, 2, TEXT)) return 0;
  // Formats 1 and 254 are the ones StoreScalableChar takes, so here they mean a character of the
  // wrong kind rather than an unknown format.
  if (head[0] == 1 || head[0] == 254) return SetXlError(FSTMismatch, TEXT);
  if (head[0] != 0) return SetXlError(UnsupportedCharacterFormat, TEXT);
  if (head[1] != 0) return SetXlError(UnsupportedCharacterClass, TEXT);
  if (size < 10) return SetXlError(MissingData, TEXT);
  if (!ReadEmbeddedBytes(head + 2, 8, TEXT)) return 0;
  // What the rows need, in 64 bits: a 32-bit size plus a header cannot wrap.
  const uint64_t width = Be16(head + 6), height = Be16(head + 8);
  // Rows are padded to whole bytes. A width of 10 and a height of 3 need 10 + 2 * 3 = 16 bytes,
  // and the size must match exactly.
  const uint64_t needed = 10 + (width + 7) / 8 * height;
  if (size < needed) return SetXlError(MissingData, TEXT);
  if (size > needed) return SetXlError(ExtraData, TEXT);
  // The format and class bytes are not stored, hence the 2 taken off; the offsets and dimensions
  // are kept big-endian ahead of the rows.
  const size_t bytes = sizeof(BitmapCharRecord) + static_cast<size_t>(size) - 2;
  if (bytes > kLargestModuleRequest) return SetXlError(InsufficientMemory, TEXT);
  auto* rec = static_cast<BitmapCharRecord*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  if (!rec) return SetXlError(InsufficientMemory, TEXT);
  rec->next = nullptr;
  rec->code = code;
  uint8_t* data = BitmapCharData(rec);
  std::memcpy(data, head + 2, 8);
  if (!ReadInPieces(data + 8, size - 10)) {
    ModuleFree(rec);
    return 0;
  }
  // Until InsertByCode links it, the record belongs to this function and must be freed on every
  // failure.
  if (!EnsureCharTable(font)) {
    ModuleFree(rec);
    return SetXlError(InsufficientMemory, TEXT);
  }
  return InsertByCode(font, rec, code, false);
}

int StoreScalableChar(uint16_t code, uint32_t size) {
  FontRecord& font = *CurrentJob().text.download.font;
  auto& block = *static_cast<FontHeaderBlock*>(const_cast<void*>(font.fontData));
  if (size < 4) return SetXlError(MissingData, TEXT);
  uint8_t head[12] = {};
  if (!ReadEmbeddedBytes(head, 4, TEXT)) return 0;
  if (head[0] == 0) return SetXlError(FSTMismatch, TEXT);
  if (head[0] != 1 && head[0] != 254) return SetXlError(UnsupportedCharacterFormat, TEXT);
  // Bytes before the glyph id for classes 0, 1 and 2. The first 4 have been read already, so the
  // later read fetches 0, 4 or 6 more.
  static constexpr uint32_t kClassHeader[3] = {4, 8, 10};
  if (head[1] > 2) return SetXlError(UnsupportedCharacterClass, TEXT);
  const uint32_t classHeader = kClassHeader[head[1]];
  // The size field counts itself and all that follows, but not the first two bytes. Class 1 with
  // 30 bytes of glyph id and data has 8 + 30 = 38 bytes and a field of 36.
  const uint64_t declared = static_cast<uint64_t>(Be16(head + 2)) + 2;
  if (size < declared) return SetXlError(MissingData, TEXT);
  if (size > declared) return SetXlError(ExtraData, TEXT);
  // Makes sure that the 2-byte glyph id read further down is present.
  if (size < classHeader + 2) return SetXlError(MissingData, TEXT);
  if (!ReadEmbeddedBytes(head + 4, classHeader - 4, TEXT)) return 0;
  // The stored record: class, size, the three metrics, then the glyph id
  // and the glyph data.
  const uint32_t glyphBytes = size - classHeader;  // glyph id and data
  const size_t bytes = sizeof(ScalableCharRecord) + kScalableCharHeader + glyphBytes;
  auto* rec = static_cast<ScalableCharRecord*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  if (!rec) return SetXlError(InsufficientMemory, TEXT);
  // Metrics that the character's class does not carry stay zero.
  std::memset(rec, 0, bytes);
  rec->code = code;
  uint8_t* d = ScalableCharData(rec);
  d[0] = 2;
  d[1] = head[1];
  // Nothing is lost in narrowing: the size is at most 0xFFFF + 2 = 65537, and at least 4 header
  // bytes come off. This field is stored in the machine's order, while the metrics and glyph id
  // stay big-endian.
  const uint16_t normalised = static_cast<uint16_t>(glyphBytes);
  std::memcpy(d + 2, &normalised, 2);
  if (head[1] >= 1) std::memcpy(d + 4, head + 4, 4);   // left side bearing, advance
  if (head[1] == 2) std::memcpy(d + 8, head + 8, 2);   // top side bearing
  uint8_t* glyph = d + kScalableCharHeader;
  if (!ReadInPieces(glyph, glyphBytes)) {
    ModuleFree(rec);
    return 0;
  }
  if (!EnsureCharTable(font)) {
    ModuleFree(rec);
    return SetXlError(InsufficientMemory, TEXT);
  }
  // Both tables must exist before the record is linked anywhere, so that it can still simply be
  // freed if one cannot be allocated.
  if (!block.glyphIdTable) {
    const size_t tableBytes = sizeof(ScalableCharRecord*) * kGlyphIdTableSize;
    block.glyphIdTable = static_cast<ScalableCharRecord**>(ModuleAlloc(static_cast<uint32_t>(tableBytes)));
    if (!block.glyphIdTable) {
      ModuleFree(rec);
      return SetXlError(InsufficientMemory, TEXT);
    }
    std::memset(block.glyphIdTable, 0, tableBytes);
  }
  // Code 0xFFFF gets no entry by code. Such a record can be found by glyph id alone, and storing
  // another does not replace it.
  if (code != 0xFFFF) InsertByCode(font, rec, code, true);
  const uint16_t id = Be16(glyph);
  // The low six bits of the id pick the chain, so 0x0145 goes to bucket 5. The new record goes in
  // front and is met before older ones with the same id.
  rec->nextById = block.glyphIdTable[id & 0x3F];
  block.glyphIdTable[id & 0x3F] = rec;
  return 1;
}

}  // namespace rm
