/*
 * Runs the SetFont and RemoveFont operators and the font store's own functions against a job built
 * for the test, then checks the selected font, the error, the warnings and the list. The fixture
 * builds the resident fonts before a test and afterwards compares the memory budget with its
 * starting value, so a leaked record, character or text fails the test that caused it. Fonts are
 * downloaded by a helper that leaves a record as a finished header would. The symbol-set test
 * needs no job and reads only the constant tables.
 */
#include "text/font_store.h"
#include "text/text_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "attr_list.h"
#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"
#include "heap_faults.h"
#include "job/operators.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

using rmtest::AttrList;

// Meant for byte names: nameLength counts elements, so a uint16 name would come out cut to half
// its bytes.
std::string NameOf(const FontRecord* f) {
  if (!f) return "<none>";
  return std::string(reinterpret_cast<const char*>(f->name), f->nameLength);
}
// The texts have no terminator, so the length has to come along. A null text reads as empty.
std::string AsText(const void* p, size_t n) { return p ? std::string(static_cast<const char*>(p), n) : ""; }

class FontStore : public ::testing::Test {
 protected:
  // The job is declared before the scope made from it, so it is constructed first and destroyed
  // last.
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    // Read before the resident records are allocated, so the value stands for a job without any
    // font blocks.
    budget_ = MemoryBudget;
    InitFontLists();
    ClearCurrentFont();
  }
  // Error and warning texts are ModuleAlloc blocks like the font records, so they all have to be
  // released before the budget is compared.
  void TearDown() override {
    PopAllGraphicsStates();
    FreePagePaths();
    ClearXlError();
    ClearXlWarnings();
    FreeFontLists();
    EXPECT_EQ(MemoryBudget, budget_) << "font blocks left behind";
  }
  static int SetFontAttrs(const AttrList& name, uint16_t symbolSet, float size = 12) {
    // Works on a copy, so the name list of a test case is not extended by the call.
    AttrList a = name;
    return a.real32(aCharSize, size).uint16(aSymbolSet, symbolSet).Run(SetFont);
  }
  static int SetFontNamed(const std::string& name, uint16_t symbolSet) {
    return SetFontAttrs(AttrList().ubyte_array(aFontName, name), symbolSet);
  }
  // A downloaded TrueType font whose header is complete: the 8-byte font
  // header with `mapping` and the null segment, as EndFontHeader leaves it.
  static FontRecord* Download(const std::string& name, uint16_t mapping) {
    FontRecord* f =
        AddDownloadedFont(kNameUByte, static_cast<uint16_t>(name.size()), name.data(), kFontTrueType, mapping);
    // The out-of-memory test relies on this null when the record is refused.
    if (!f) return nullptr;
    // The mapping sits in bytes 2 and 3, high byte first: 277 is 0x0115 and gives 0x01 0x15.
    const uint8_t header[] = {0, 0, static_cast<uint8_t>(mapping >> 8), static_cast<uint8_t>(mapping), 1, 0, 1, 0,
                              0xFF, 0xFF, 0, 0, 0, 0};
    auto* block = static_cast<FontHeaderBlock*>(ModuleAlloc(sizeof(FontHeaderBlock) + sizeof header));
    if (!block) return f;
    // The header has 14 bytes, so size is 26; it follows the field's own rule and is not the size
    // of the allocation.
    block->size = sizeof header + 12;
    block->glyphIdTable = nullptr;
    std::memcpy(block + 1, header, sizeof header);
    // From here on SetFont accepts the font; with a null fontData it would substitute another one.
    f->fontData = block;
    return f;
  }
  int64_t budget_ = 0;
};

// Walks the list from the front and compares it with the table from the back, checking the back
// links on the way.
TEST_F(FontStore, ResidentListHoldsTheTableInReverseWithItsSubstitutes) {
  std::vector<const FontRecord*> list;
  for (const FontRecord* f = CurrentJob().text.fontList; f; f = f->next) {
    if (f->next) {
      EXPECT_EQ(f->next->prev, f);
    }
    list.push_back(f);
  }
  ASSERT_EQ(list.size(), static_cast<size_t>(kResidentFontCount));
  for (int i = 0; i < kResidentFontCount; ++i) {
    const ResidentFontRow& row = ResidentFontTable[i];
    // Each record went in at the front, so row 0 is the last entry, at index 54, and row 54 is the
    // first.
    const FontRecord* f = list[kResidentFontCount - 1 - i];
    EXPECT_EQ(NameOf(f), row.name);
    EXPECT_EQ(f->recordSize, kResidentFontRecordSize);
    EXPECT_EQ(f->flags, row.kind);
    EXPECT_EQ(f->dataSelector, row.dataSelector);
    uint32_t sum = 0;
    // Adds the characters up by hand as unsigned bytes, so the stored checksum is not tested
    // against the function that made it.
    for (int k = 0; k < 16; ++k) sum += static_cast<uint8_t>(row.name[k]);
    EXPECT_EQ(f->nameChecksum, sum) << row.name;
  }
  EXPECT_EQ(NameOf(CurrentJob().text.courierSubstitute), "Courier         ");
  EXPECT_EQ(NameOf(CurrentJob().text.wingdingsSubstitute), "Wingdings       ");
  EXPECT_EQ(NameOf(CurrentJob().text.symbolSubstitute), "Symbol          ");
}

// Checks the tables against each other: the values rise strictly, and apart from the unknown row
// no two symbol sets share a support row.
TEST(SymbolSets, IndexAndSupportTablesAgree) {
  std::set<int> rows;
  for (int i = 0; i < kSymbolSetRows; ++i) {
    const SymbolSetRow& r = SymbolSetTable[i];
    if (i) {
      EXPECT_LT(SymbolSetTable[i - 1].value, r.value);  // ordered by value
    }
    const int row = SymbolSetIndex(r.value);
    if (row != kUnknownSymbolSetRow) {
      // insert reports false when an earlier value already took this row.
      EXPECT_TRUE(rows.insert(row).second) << r.value;
    }
    // 590 is answered with a fixed marker and not from the table's code.
    EXPECT_EQ(SymbolSetMappingCode(r.value), r.value == kUnicodeSymbolSet ? 0xFFFC : r.mappingCode);
  }
  EXPECT_EQ(rows.size(), 40u);  // rows 0..40 but the unknown row 38, which 460 and 619 share
  EXPECT_EQ(SymbolSetTable[kSymbolSetRows].value, 0xFFFF);
  // The first character is in the low byte, so "R8" is 0x3852.
  EXPECT_EQ(SymbolSetMappingCode(277), 'R' | '8' << 8);
  EXPECT_EQ(SymbolSetMappingCode(619), 0xFFFE);
  // 278 is not in the table, which gives 0 and not one of the markers.
  EXPECT_EQ(SymbolSetMappingCode(278), 0);
  for (uint16_t unknown : {0, 1, 460, 619, 999, 65535}) {
    EXPECT_EQ(SymbolSetIndex(unknown), kUnknownSymbolSetRow);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(SymbolSetSupportTable[SymbolSetIndex(unknown)][c], 0u);
    }
  }
  // Roman-8 serves every class, PC Cyrillic only class 0, Symbol none.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NE(SymbolSetSupportTable[SymbolSetIndex(277)][c], 0u);
    // True only if class 0 is supported and classes 1 and 2 are not.
    EXPECT_EQ(SymbolSetSupportTable[SymbolSetIndex(114)][c] != 0, c == 0);
    EXPECT_EQ(SymbolSetSupportTable[SymbolSetIndex(621)][c], 0u);
  }
}

// One SetFont call and what it must leave behind. A refused call has result 0, an error and no
// selected font; a substituted one succeeds with a warning.
struct SetFontCase {
  const char* what;
  AttrList name;
  uint16_t symbolSet;
  int result;
  const char* selected;  // the current font afterwards, or null for none
  uint16_t error;
  bool substituted;  // warning 55
};

// Covers the ways SetFont can go: the named font, a substitute chosen by symbol set, and the two
// refusals. A font that exists but lacks the symbol set is refused and not substituted, while an
// unknown name is refused only when the symbol set is unknown too.
TEST_F(FontStore, SetFontCases) {
  // Spells the resident name exactly, but as 16-bit elements. FindFont compares the type, so it
  // finds nothing, and Courier is selected only as the substitute; the warning is what tells the
  // two outcomes apart.
  const std::vector<uint16_t> courierU16 = {'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const SetFontCase cases[] = {
      {"padded resident name", AttrList().ubyte_array(aFontName, "Courier         "), 277, 1,
       "Courier         ", NoError, false},
      {"name without its blanks", AttrList().ubyte_array(aFontName, "Courier"), 277, 1, "Courier         ",
       NoError, true},
      {"uint16 spelling of a ubyte name", AttrList().uint16_array(aFontName, courierU16), 277, 1,
       "Courier         ", NoError, true},
      {"unknown name, Wingdings set", AttrList().ubyte_array(aFontName, "NoSuchFont"), 18540, 1,
       "Wingdings       ", NoError, true},
      {"unknown name, Symbol set", AttrList().ubyte_array(aFontName, "NoSuchFont"), 621, 1, "Symbol          ",
       NoError, true},
      {"unknown name, Roman-8", AttrList().ubyte_array(aFontName, "NoSuchFont"), 277, 1, "Courier         ",
       NoError, true},
      {"unknown name, unknown set 460", AttrList().ubyte_array(aFontName, "NoSuchFont"), 460, 0, nullptr,
       FontUndefinedNoSubstituteFound, false},
      {"unknown name, set 619", AttrList().ubyte_array(aFontName, "NoSuchFont"), 619, 0, nullptr,
       FontUndefinedNoSubstituteFound, false},
      {"class 2 font, PC Cyrillic", AttrList().ubyte_array(aFontName, "Arial           "), 114, 0, nullptr,
       SymbolSetRemapUndefined, false},
      {"class 0 font, PC Cyrillic", AttrList().ubyte_array(aFontName, "Courier         "), 114, 1,
       "Courier         ", NoError, false},
      {"class 1 font, PC Cyrillic", AttrList().ubyte_array(aFontName, "Univers     CdMd"), 114, 0, nullptr,
       SymbolSetRemapUndefined, false},
      {"exact font, its own set", AttrList().ubyte_array(aFontName, "Line Printer  8U"), 277, 1,
       "Line Printer  8U", NoError, false},
      {"exact font, another set", AttrList().ubyte_array(aFontName, "Line Printer  8U"), 341, 0, nullptr,
       SymbolSetRemapUndefined, false},
      {"Symbol font, Roman-8", AttrList().ubyte_array(aFontName, "Symbol          "), 277, 0, nullptr,
       SymbolSetRemapUndefined, false},
      {"empty name", AttrList().ubyte_array(aFontName, ""), 277, 1, "Courier         ", NoError, true},
  };
  for (const SetFontCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused SetFont leaves the graphics state alone, so without this the font of the case
    // before would look like this one's result.
    ClearCurrentFont();
    ClearXlError();
    ClearXlWarnings();
    EXPECT_EQ(SetFontAttrs(c.name, c.symbolSet), c.result);
    EXPECT_EQ(CurrentJob().error.code, c.error);
    if (c.error) {
      EXPECT_EQ(CurrentJob().error.subsystem, TEXT);
    }
    EXPECT_EQ(NameOf(CurrentJob().graphicsState.currentFont), c.selected ? c.selected : "<none>");
    if (c.result) {
      EXPECT_EQ(CurrentJob().graphicsState.currentSymbolSet, c.symbolSet);
      EXPECT_EQ(CurrentJob().graphicsState.fontKindWord, CurrentJob().graphicsState.currentFont->flags & 0xFFFF);
      EXPECT_EQ(CurrentJob().graphicsState.charSize, 12.0f);
    }
    // Also proves that the other cases raise no warning at all; the entry can be read only once
    // the count is known to be 1.
    ASSERT_EQ(CurrentJob().warnings.count, c.substituted ? 1 : 0);
    if (c.substituted) {
      EXPECT_EQ(CurrentJob().warnings.entries[0].code, FontSubstituted);
      // The first text names the font that stands in; the requested name is the second text.
      EXPECT_EQ(AsText(CurrentJob().warnings.entries[0].firstText, CurrentJob().warnings.entries[0].firstLength), c.selected);
    }
  }
}

// Errors in the attribute list itself belong to KERNEL, while a character size that is present and
// of a legal type but has an unusable value belongs to TEXT.
TEST_F(FontStore, SetFontRefusesBadAttributes) {
  const rmtest::RefusedAttrs cases[] = {
      {"char size 0",
       AttrList().real32(aCharSize, 0).ubyte_array(aFontName, "Courier         ").uint16(aSymbolSet, 277),
       IllegalAttributeValue, TEXT},
      {"char size not finite",
       AttrList().real32(aCharSize, 1.0f / 0.0f).ubyte_array(aFontName, "Courier         ").uint16(aSymbolSet, 277),
       IllegalAttributeValue, TEXT},
      {"no symbol set", AttrList().uint16(aCharSize, 12).ubyte_array(aFontName, "Courier         "),
       MissingAttribute, KERNEL},
      {"no name", AttrList().ubyte(aCharSize, 12).uint16(aSymbolSet, 277), MissingAttribute, KERNEL},
      {"name as a scalar",
       AttrList().ubyte(aCharSize, 12).uint16(aFontName, 3).uint16(aSymbolSet, 277), IllegalAttributeDataType,
       KERNEL},
      {"symbol set as ubyte",
       AttrList().ubyte(aCharSize, 12).ubyte_array(aFontName, "Courier         ").ubyte(aSymbolSet, 1),
       IllegalAttributeDataType, KERNEL},
      {"foreign attribute",
       AttrList().ubyte(aCharSize, 12).ubyte_array(aFontName, "Courier         ").uint16(aSymbolSet, 277)
           .ubyte(aROP3, 1),
       IllegalAttribute, KERNEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    EXPECT_EQ(c.attrs.Run(SetFont), 0);
    EXPECT_EQ(CurrentJob().error.code, c.code);
    EXPECT_EQ(CurrentJob().error.subsystem, c.subsystem);
    // SetUp cleared the current font and no case may select one, so it must still be null after
    // each.
    EXPECT_EQ(CurrentJob().graphicsState.currentFont, nullptr);
  }
}

TEST_F(FontStore, DetailTexts) {
  // uint16 names: "0x", four lower-case digits and a blank per element.
  const uint16_t name[] = {0x0041, 0x00FF};
  uint16_t length = 0;
  // Two elements at seven characters each give a length of 14, the last blank included.
  uint8_t* text = FontNameText(name, kNameUInt16, 2, &length);
  EXPECT_EQ(AsText(text, length), "0x0041 0x00ff ");
  // The text belongs to the caller; left allocated, it would fail the budget check in TearDown.
  ModuleFree(text);

  ASSERT_EQ(SetFontNamed("Arial           ", 114), 0);
  // Sixteen characters of padded name and the six of " : 114" make 22.
  EXPECT_EQ(AsText(CurrentJob().error.detailPointer, CurrentJob().error.detailLength), "Arial            : 114");

  ClearXlError();
  // Name and symbol set are both unknown here, which is the path that reports the name as raw
  // bytes.
  ASSERT_EQ(SetFontAttrs(AttrList().uint16_array(aFontName, {0x0041, 0x00FF}), 460), 0);
  EXPECT_EQ(CurrentJob().error.detailLength, 4);  // the raw bytes of the two elements
  // The elements come back in host order, so they can be compared directly with the array above.
  EXPECT_EQ(std::memcmp(CurrentJob().error.detailPointer, name, 4), 0);

  ClearXlError();
  ClearXlWarnings();
  // The same name with a known symbol set is substituted instead, and the warning carries it in
  // its hexadecimal form.
  ASSERT_EQ(SetFontAttrs(AttrList().uint16_array(aFontName, {0x0041, 0x00FF}), 277), 1);
  const WarningEntry& w = CurrentJob().warnings.entries[0];
  EXPECT_EQ(AsText(w.firstText, w.firstLength), "Courier         ");
  EXPECT_EQ(AsText(w.secondText, w.secondLength), "0x0041 0x00ff ");
}

// A downloaded font with a resident font's name hides that font completely, even for symbol sets
// it does not serve itself.
TEST_F(FontStore, DownloadedFontsComeFirstAndServeOnlyTheirMapping) {
  FontRecord* f = Download("Courier         ", 277);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FindFont(kNameUByte, 16, "Courier         "), f);
  EXPECT_EQ(SetFontNamed("Courier         ", 277), 1);
  EXPECT_EQ(CurrentJob().graphicsState.currentFont, f);
  EXPECT_EQ(CurrentJob().graphicsState.fontKindWord, kFontDownloaded | kFontTrueType);
  // The lookup stops at the downloaded record, which is exact for 277, so 341 is refused and the
  // resident Courier behind it is not tried.
  EXPECT_EQ(SetFontNamed("Courier         ", 341), 0);
  EXPECT_EQ(CurrentJob().error.code, SymbolSetRemapUndefined);
}

// Only a downloaded font is really removed. Naming a resident or an unknown font still succeeds
// and leaves a warning, and only a missing name is an error.
TEST_F(FontStore, RemoveFontCases) {
  // A downloaded font goes, and the current font with it.
  FontRecord* f = Download("MyFont", 277);
  ASSERT_EQ(SetFontNamed("MyFont", 277), 1);
  EXPECT_EQ(AttrList().ubyte_array(aFontName, "MyFont").Run(RemoveFont), 1);
  EXPECT_EQ(CurrentJob().graphicsState.currentFont, nullptr);
  EXPECT_EQ(FindFont(kNameUByte, 6, "MyFont"), nullptr);
  EXPECT_EQ(CurrentJob().warnings.count, 0);
  (void)f;
  // Selecting it again substitutes.
  EXPECT_EQ(SetFontNamed("MyFont", 277), 1);
  // The name is unknown again after the removal, so 277 leads to the Courier substitute.
  EXPECT_EQ(NameOf(CurrentJob().graphicsState.currentFont), "Courier         ");

  // A resident font stays, with warning 50; an unknown one gives 49.
  ClearXlWarnings();
  EXPECT_EQ(AttrList().ubyte_array(aFontName, "Arial           ").Run(RemoveFont), 1);
  EXPECT_NE(FindFont(kNameUByte, 16, "Arial           "), nullptr);
  EXPECT_EQ(AttrList().ubyte_array(aFontName, "Nothing").Run(RemoveFont), 1);
  ASSERT_EQ(CurrentJob().warnings.count, 2);
  // Both warnings carry the requested name as their first text, unlike a substitution, where it is
  // the second.
  EXPECT_EQ(CurrentJob().warnings.entries[0].code, InternalFontNotRemoved);
  EXPECT_EQ(AsText(CurrentJob().warnings.entries[0].firstText, CurrentJob().warnings.entries[0].firstLength), "Arial           ");
  EXPECT_EQ(CurrentJob().warnings.entries[1].code, UndefinedFontNotRemoved);
  EXPECT_EQ(AsText(CurrentJob().warnings.entries[1].firstText, CurrentJob().warnings.entries[1].firstLength), "Nothing");

  EXPECT_EQ(AttrList().Run(RemoveFont), 0);
  EXPECT_EQ(CurrentJob().error.code, MissingAttribute);
}

// A font removed while saved graphics states still hold it must not come
// back as a dangling pointer when they are restored.
TEST_F(FontStore, RemoveFontClearsItFromSavedStates) {
  ASSERT_NE(Download("Saved", 277), nullptr);
  ASSERT_EQ(SetFontNamed("Saved", 277), 1);
  // Two pushes leave two saved levels that hold the font, so the test shows that more than the
  // topmost one is cleared.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  // Moves the live state to another font, so that only the saved levels refer to the one being
  // removed.
  ASSERT_EQ(SetFontNamed("Courier         ", 277), 1);
  EXPECT_EQ(AttrList().ubyte_array(aFontName, "Saved").Run(RemoveFont), 1);
  EXPECT_EQ(NameOf(CurrentJob().graphicsState.currentFont), "Courier         ");  // not the removed one: kept
  // The saved level comes back with no font; it does not take over the Courier that was current
  // before the pop.
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(CurrentJob().graphicsState.currentFont, nullptr);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(CurrentJob().graphicsState.currentFont, nullptr);
}

// Also covers the code table: characters that share a chain are told apart, and the whole chain is
// freed with its font.
TEST_F(FontStore, DeleteDownloadedFontsKeepsTheResidentOnes) {
  FontRecord* f = Download("A", 277);
  ASSERT_NE(f, nullptr);
  // Characters in the code table go with the font.
  f->charTable = static_cast<BitmapCharRecord**>(ModuleAlloc(kCharCodeTableSize * sizeof(BitmapCharRecord*)));
  ASSERT_NE(f->charTable, nullptr);
  // The heads must be null before the first insertion, because each new record takes the old head
  // as its next.
  std::memset(f->charTable, 0, kCharCodeTableSize * sizeof(BitmapCharRecord*));
  // Both codes have the low byte 0x41 and so land in one chain, with 0x141 in front. The lookup of
  // 0x241 below searches that same chain and must find nothing.
  for (uint16_t code : {0x41, 0x141}) {
    auto* c = static_cast<BitmapCharRecord*>(ModuleAlloc(sizeof(BitmapCharRecord) + 8));
    ASSERT_NE(c, nullptr);
    c->code = code;
    c->next = f->charTable[code & 0xFF];
    f->charTable[code & 0xFF] = c;
  }
  // Set directly, since FindDownloadedChar looks only at the current font.
  CurrentJob().graphicsState.currentFont = f;
  ASSERT_NE(FindDownloadedChar(0x141), nullptr);
  EXPECT_EQ(FindDownloadedChar(0x141)->code, 0x141);
  EXPECT_EQ(FindDownloadedChar(0x241), nullptr);
  // Puts a second downloaded font right in front of the first, so the deletion has to carry on
  // correctly from a record it has just freed.
  ASSERT_NE(Download("B", 277), nullptr);
  DeleteDownloadedFonts();
  int n = 0;
  for (const FontRecord* r = CurrentJob().text.fontList; r; r = r->next) {
    EXPECT_FALSE(r->flags & kFontDownloaded);
    ++n;
  }
  EXPECT_EQ(n, kResidentFontCount);
  // The current font was one of the deleted ones, so the live state must have let go of it.
  EXPECT_EQ(CurrentJob().graphicsState.currentFont, nullptr);
}

// However many fonts a job substitutes, the warnings stay within the
// bounded list and their texts are freed with it.
TEST_F(FontStore, SubstitutionWarningsStayBounded) {
  for (int i = 0; i < 40; ++i) {
    // Selection has to keep succeeding once the list is full; only the warnings stop being added.
    ASSERT_EQ(SetFontNamed("Missing " + std::to_string(i), 277), 1);
  }
  EXPECT_EQ(CurrentJob().warnings.count, kWarningCapacity);
  for (int i = 0; i < kWarningCapacity; ++i) {
    EXPECT_EQ(CurrentJob().warnings.entries[i].code, FontSubstituted);
  }
}

// Refuses memory at different points and checks that the list stays usable, that errors and
// warnings are still raised, and, through TearDown, that nothing is left behind.
TEST_F(FontStore, OutOfMemoryLeavesAConsistentListAndNoLeak) {
  // Every allocation of the resident build refused in turn.
  for (int k = 1; k <= kResidentFontCount + 1; ++k) {
    SCOPED_TRACE(k);
    // Empties the list before the faults are armed, so that the build starts from nothing.
    FreeFontLists();
    rmtest::HeapFaults faults;
    faults.FailFrom(k);  // the k-th record
    BuildResidentFontList();
    faults.Heal();
    int n = 0;
    for (const FontRecord* f = CurrentJob().text.fontList; f; f = f->next) ++n;
    // A refused record is skipped and the build goes on, so exactly one font is missing. The last
    // round, k = 56, lies beyond the 55 allocations and gives the full list.
    EXPECT_EQ(n, k <= kResidentFontCount ? kResidentFontCount - 1 : kResidentFontCount);
    // Selection still works, with or without a substitute.
    ClearXlError();
    // The result is left unchecked because it depends on the round: without a Courier substitute
    // the call is refused.
    SetFontNamed("Whatever", 277);
    ClearXlWarnings();
  }
  // Texts that cannot be had: the error and the warning come without them.
  InitFontLists();
  {
    rmtest::HeapFaults faults;
    faults.FailAlways();
    EXPECT_EQ(SetFontNamed("Arial           ", 114), 0);
    EXPECT_EQ(CurrentJob().error.code, SymbolSetRemapUndefined);
    // SymbolSetText sets the length to 0 before it allocates, so a refused text never leaves a
    // length behind.
    EXPECT_EQ(CurrentJob().error.detailLength, 0);
    // Substitution needs no memory for the selection itself; only the two names for the warning
    // are lost.
    EXPECT_EQ(SetFontNamed("Whatever", 277), 1);
    EXPECT_EQ(Download("X", 277), nullptr);
  }
  // The loop above cleared its warnings, so this one comes from the substitution under failing
  // memory.
  ASSERT_EQ(CurrentJob().warnings.count, 1);
  EXPECT_EQ(CurrentJob().warnings.entries[0].firstText, nullptr);
}

}  // namespace
}  // namespace rm
