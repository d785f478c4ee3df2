// The FontList: building the resident records, lookup by name, downloaded
// fonts, deletion and the detail texts of font errors and warnings.
//
// Module-wide here, and why: the images of the 55 resident records as the
// table gives them, made at the first job and copied into every job's own
// records after, so that a job's start does not work out each name's sum
// and fields again. They are read only; no job's record points into them.
#include "text/font_store.h"

#include <cstdio>
#include <cstring>

#include "base/allocator.h"
#include "graphics/graphics_state.h"
#include "text/font_download.h"
#include "text/resident_data.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {

namespace {

// Overwrites both links of the record, so it must not be on the list already: linking a record
// twice would cut off whatever stood in front of it or make it point at itself.
void LinkAtFront(FontRecord* font) {
  TextRecord& text = CurrentJob().text;
  font->prev = nullptr;
  font->next = text.fontList;
  if (text.fontList) text.fontList->prev = font;
  text.fontList = font;
}

// A null prev is taken to mean the head of the list. Calling this on a record that was never
// linked would therefore set fontList to null and lose every font of the job.
void Unlink(FontRecord* font) {
  if (font->prev) font->prev->next = font->next;
  else CurrentJob().text.fontList = font->next;
  if (font->next) font->next->prev = font->prev;
  font->next = font->prev = nullptr;
}

// The 16-bit value is copied out with memcpy because the elements may start at an odd address. Any
// type other than kNameUInt16 is read as bytes.
uint16_t Element(const void* elements, uint16_t nameType, int i) {
  if (nameType == kNameUInt16) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(elements) + 2 * i, 2);
    return v;
  }
  return static_cast<const uint8_t*>(elements)[i];
}

// The result is size_t because 65535 uint16 elements take 131070 bytes, more than 16 bits can
// hold.
size_t NameBytes(uint16_t nameType, uint16_t length) {
  return nameType == kNameUInt16 ? 2u * length : length;
}

// Frees the characters of a downloaded font: first the TrueType characters
// that only their glyph id reaches (walking those chains reads records the
// code chains still own), then every CharCodeTable chain, then the header.
void FreeCharacters(FontRecord* font) {
  // Holds only for a downloaded font, whose fontData is a header block of its own. A resident
  // bitmap font's fontData points at its data block, which is not the record's to free.
  auto* header = static_cast<FontHeaderBlock*>(const_cast<void*>(font->fontData));
  if (header && header->glyphIdTable) {
    for (int i = 0; i < kGlyphIdTableSize; ++i) {
      ScalableCharRecord* rec = header->glyphIdTable[i];
      while (rec) {
        ScalableCharRecord* next = rec->nextById;
        // Records with any other code are still linked in charTable and are freed by the loop
        // below; freeing them here as well would release them twice.
        if (rec->code == 0xFFFF) ModuleFree(rec);
        rec = next;
      }
    }
    ModuleFree(header->glyphIdTable);
  }
  if (font->charTable) {
    for (int i = 0; i < kCharCodeTableSize; ++i) {
      void* rec = font->charTable[i];
      while (rec) {
        void* next;  // both record kinds start with their chain link
        std::memcpy(&next, rec, sizeof next);
        ModuleFree(rec);
        rec = next;
      }
    }
    ModuleFree(font->charTable);
    font->charTable = nullptr;
  }
  // The header goes last because the glyph id table is reached through it.
  if (header) ModuleFree(header);
  font->fontData = nullptr;
}

}  // namespace

uint16_t FontNameElement(const FontRecord& font, int i) { return Element(font.name, font.nameType, i); }

// The sum cannot overflow: 65535 elements of 65535 give 4294836225, which still fits in 32 bits.
// It ignores order, so "AB" and "BA" both give 131, and a match has to be confirmed on the
// elements.
uint32_t FontNameChecksum(uint16_t nameType, uint16_t length, const void* elements) {
  uint32_t sum = 0;
  for (int i = 0; i < length; ++i) sum += Element(elements, nameType, i);
  return sum;
}

// The name type is part of the match, so "Courier" sent as uint16 values does not find a record
// whose name is stored as bytes. The cheap fields are compared first and memcmp runs only when all
// three agree.
FontRecord* FindFont(uint16_t nameType, uint16_t length, const void* elements) {
  if (length && !elements) return nullptr;
  const uint32_t sum = FontNameChecksum(nameType, length, elements);
  for (FontRecord* f = CurrentJob().text.fontList; f; f = f->next) {
    if (f->nameType != nameType || f->nameLength != length || f->nameChecksum != sum) continue;
    if (std::memcmp(f->name, elements, NameBytes(nameType, length)) == 0) return f;
  }
  return nullptr;
}

void FreeFontLists() {
  TextRecord& text = CurrentJob().text;
  ForgetDownloadFont(text.download.font);
  // Both branches unlink the head, so the loop reads the head afresh each time and ends when none
  // is left.
  while (text.fontList) {
    FontRecord* f = text.fontList;
    if (f->flags & kFontDownloaded) {
      DeleteFont(f);
    } else {
      // Only the record itself is freed here; fontData stays untouched because the record does not
      // own its bitmap block. Glyphs and graphics states must let go of the record before its
      // memory goes.
      RetireFontGlyphs(f);
      ForgetFontInGraphicsStates(f);
      Unlink(f);
      ModuleFree(f);
    }
  }
  // These point at records that have just been freed, and SetFont would otherwise select one of
  // them.
  text.courierSubstitute = text.wingdingsSubstitute = text.symbolSubstitute = nullptr;
}

namespace {

// The resident records as every job's list starts them, made from the
// table once for the module's life: they hold nothing of any job (no links,
// glyphs or font data), and each job copies them into records of its own.
struct ResidentTemplates {
  // Raw bytes rather than FontRecords, so that an image covers the full record size, including a
  // zeroed tail behind the structure.
  alignas(FontRecord) uint8_t records[kResidentFontCount][kResidentFontRecordSize];
  ResidentTemplates() {
    std::memset(records, 0, sizeof records);
    for (int i = 0; i < kResidentFontCount; ++i) {
      const ResidentFontRow& row = ResidentFontTable[i];
      auto* f = reinterpret_cast<FontRecord*>(records[i]);
      f->recordSize = kResidentFontRecordSize;
      f->flags = row.kind;
      f->nameType = kNameUByte;
      f->nameLength = 16;
      // The row's name has 17 characters with its terminator; the record keeps the 16 without it.
      std::memcpy(f->name, row.name, 16);
      f->nameChecksum = FontNameChecksum(kNameUByte, 16, f->name);
      f->dataSelector = row.dataSelector;
      f->symbolSet = row.symbolSet;
      f->exact = row.exact;
    }
  }
};
static_assert(sizeof(FontRecord) <= kResidentFontRecordSize);

const ResidentTemplates& Templates() {
  static const ResidentTemplates templates;
  return templates;
}

}  // namespace

// Can be called again at any time for the current job, since it first frees whatever the list
// holds, downloaded fonts included.
void BuildResidentFontList() {
  TextRecord& text = CurrentJob().text;
  FreeFontLists();
  const ResidentTemplates& templates = Templates();
  const uint8_t* bitmaps[kResidentBitmapCount];
  ResidentBitmapBlocks(bitmaps);
  for (int i = 0; i < kResidentFontCount; ++i) {
    const ResidentFontRow& row = ResidentFontTable[i];
    auto* f = static_cast<FontRecord*>(ModuleAlloc(kResidentFontRecordSize));
    if (!f) continue;  // that font is absent from this job; lookups fall back to substitutes
    // The copy covers the link fields too, so the record can be linked only afterwards.
    std::memcpy(static_cast<void*>(f), templates.records[i], kResidentFontRecordSize);
    // Bitmap selectors count up from the first one, so the difference is the index into bitmaps.
    // Scalable fonts keep the null fontData of their image.
    if (row.dataSelector >= kResidentBitmapFirstSelector)
      f->fontData = bitmaps[row.dataSelector - kResidentBitmapFirstSelector];
    LinkAtFront(f);
    // If a substitute's record could not be allocated, its pointer stays null from FreeFontLists,
    // and SetFont reports an error instead of substituting.
    if (row.kind != 0 && row.dataSelector == 11) text.courierSubstitute = f;
    if (row.kind != 0 && row.dataSelector == 45) text.wingdingsSubstitute = f;
    if (row.exact && row.symbolSet == kSymbolFontSet) text.symbolSubstitute = f;
  }
}

int BitmapFontResolution(const FontRecord& font) {
  if (font.flags & kFontDownloaded) return font.flags & kFont1200Dpi ? 1200 : font.flags & kFont600Dpi ? 600 : 300;
  const auto* block = static_cast<const uint8_t*>(font.fontData);
  if (!block) return 300;
  // The value is stored high byte first: 0x02 0x58 gives 600.
  const int dpi = block[kResidentBlockResolution] << 8 | block[kResidentBlockResolution + 1];
  return dpi == 600 || dpi == 1200 ? dpi : 300;
}

FontRecord* AddDownloadedFont(uint16_t nameType, uint16_t length, const void* elements, uint32_t kindFlags,
                              uint16_t symbolSet) {
  const size_t bytes = NameBytes(nameType, length);
  // The name is counted from its own offset, not from the end of the structure, so a short name
  // fits in the minimum size and a longer one extends the block.
  size_t size = offsetof(FontRecord, name) + bytes;
  if (size < kResidentFontRecordSize) size = kResidentFontRecordSize;
  auto* f = static_cast<FontRecord*>(ModuleAlloc(static_cast<uint32_t>(size)));
  if (!f) return nullptr;
  // The zeroed fontData marks the header as not yet complete, and SetFont treats the font as
  // absent until it is set.
  std::memset(f, 0, size);
  f->recordSize = static_cast<uint32_t>(size);
  f->flags = kFontDownloaded | kindFlags;
  f->nameType = nameType;
  f->nameLength = length;
  if (bytes) std::memcpy(f->name, elements, bytes);
  f->nameChecksum = FontNameChecksum(nameType, length, elements);
  f->symbolSet = symbolSet;
  f->exact = 1;
  LinkAtFront(f);
  return f;
}

// Everything that holds the font's address has to drop it before the last ModuleFree. The
// substitute pointers are not cleared, which is fine only because they refer to resident records
// and the callers pass downloaded ones.
void DeleteFont(FontRecord* font) {
  if (!font) return;
  ForgetDownloadFont(font);
  RetireFontGlyphs(font);
  FreeCharacters(font);
  ForgetFontInGraphicsStates(font);
  Unlink(font);
  ModuleFree(font);
}

const BitmapCharRecord* FindDownloadedChar(uint16_t code) {
  const FontRecord* f = CurrentJob().graphicsState.currentFont;
  if (!f || !f->charTable) return nullptr;
  // Codes 0x41 and 0x141 share chain 0x41, so the full code is compared.
  for (const BitmapCharRecord* c = f->charTable[code & 0xFF]; c; c = c->next)
    if (c->code == code) return c;
  return nullptr;
}

uint8_t* FontNameText(const void* elements, uint16_t nameType, uint16_t length, uint16_t* outLength) {
  const size_t n = nameType == kNameUInt16 ? 7u * length : length;
  *outLength = 0;
  // The length is returned in 16 bits. For uint16 names the limit is 9362 elements, or 65534
  // characters.
  if (n == 0 || n > 0xFFFF) return nullptr;
  auto* text = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(n)));
  if (!text) return nullptr;
  if (nameType == kNameUInt16) {
    for (int i = 0; i < length; ++i) {
      // Seven characters and the terminator, which is not copied: 0x41 becomes "0x0041 ".
      char part[8];
      std::snprintf(part, sizeof part, "0x%04x ", Element(elements, nameType, i));
      std::memcpy(text + 7 * i, part, 7);
    }
  } else {
    std::memcpy(text, elements, n);
  }
  *outLength = static_cast<uint16_t>(n);
  return text;
}

uint8_t* SymbolSetText(const FontRecord& font, uint16_t symbolSet, uint16_t* outLength) {
  const size_t nameChars = font.nameType == kNameUInt16 ? 7u * font.nameLength : font.nameLength;
  char tail[16];
  const int tailLength = std::snprintf(tail, sizeof tail, " : %u", symbolSet);
  const size_t n = nameChars + static_cast<size_t>(tailLength);
  *outLength = 0;
  if (n > 0xFFFF) return nullptr;
  auto* text = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(n)));
  if (!text) return nullptr;
  uint16_t nameLength = 0;
  uint8_t* name = FontNameText(font.name, font.nameType, font.nameLength, &nameLength);
  // FontNameText also returns null for an empty name, which is no failure; the text is then just
  // the tail.
  if (nameChars && !name) {
    ModuleFree(text);
    return nullptr;
  }
  if (name) {
    std::memcpy(text, name, nameLength);
    ModuleFree(name);
  }
  std::memcpy(text + nameChars, tail, static_cast<size_t>(tailLength));
  *outLength = static_cast<uint16_t>(n);
  return text;
}

uint8_t* FontNameBytes(const void* elements, uint16_t nameType, uint16_t length, uint16_t* outLength) {
  const size_t n = NameBytes(nameType, length);
  *outLength = 0;
  if (n == 0 || n > 0xFFFF) return nullptr;
  auto* text = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(n)));
  if (!text) return nullptr;
  std::memcpy(text, elements, n);
  *outLength = static_cast<uint16_t>(n);
  return text;
}

// --- component hooks ---

void InitFontLists() {
  BuildResidentFontList();
  // Comes after the rebuild, which retires the glyphs of the fonts it frees.
  FreeRetiredGlyphs();
}

void DeleteDownloadedFonts() {
  FontRecord* f = CurrentJob().text.fontList;
  while (f) {
    // Read before DeleteFont frees the record; the next record itself is not affected by the
    // deletion.
    FontRecord* next = f->next;
    if (f->flags & kFontDownloaded) DeleteFont(f);
    f = next;
  }
}

void ClearCurrentFont() {
  CurrentJob().graphicsState.currentFont = nullptr;
  CurrentJob().graphicsState.currentSymbolSet = 0xFFFF;
}

}  // namespace rm
