/*
 * Checks the name lookups at and beyond their limits, which fields each error setter touches, and
 * how the warning list replaces, appends, drops and frees. The tests work on the shared
 * CurrentJob() record, so they clear it before relying on its contents. For warnings, a fixture
 * allocates the texts from the module allocator and compares the memory budget at the end, which
 * turns a text that was never freed into a test failure.
 */
#include "base/error_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/allocator.h"

namespace rm {
namespace {

// The names are spelled out again here rather than taken from the table, so a swapped or missing
// entry shows up as a mismatch at its code.
TEST(ErrorState, NamesAsPublished) {
  const char* const expected[] = {
      "CannotReplaceCharacter ", "ClipModeMismatch ", "ColorSpaceMismatch ", "CurrentCursorUndefined ",
      "DataSourceNotClosed ", "DataSourceNotOpened ", "ExtraData ", "FontNameAlreadyExists - ",
      "FontUndefined - ", "FontUndefinedNoSubstituteFound - ", "FSTMismatch ", "IllegalArraySize ",
      "IllegalAttribute ", "IllegalAttributeCombination ", "IllegalAttributeDataType ",
      "IllegalAttributeValue ", "IllegalBitmapResolutionSegment ", "IllegalCharacterData ",
      "IllegalDataLength ", "IllegalDataValue ", "IllegalFontData ", "IllegalFontHeaderFields ",
      "IllegalFontSegment ", "IllegalGalleyCharacterSegment ", "IllegalGlobalTrueTypeSegment ",
      "IllegalNullSegmentSize ", "IllegalOperatorSequence ", "IllegalStreamHeader ", "IllegalTag ",
      "IllegalVerticalTxSegment ", "ImagePaletteMismatch ", "InternalError ", "MaxGSLevelExceeded ",
      "MissingAttribute ", "MissingData ", "MissingPalette ", "MissingRequiredSegment ", "NoCurrentFont ",
      "RasterPatternUndefined ", "StreamUndefined ", "SymbolSetRemapUndefined - ", "UnsupportedBinding ",
      "UnsupportedCharacterClass ", "UnsupportedCharacterFormat ", "UnsupportedClassName ",
      "UnsupportedProtocol ", "InsufficientMemory ", "UnsupportedCompressedFormat",
      "UndefinedFontNotRemoved - ", "InternalFontNotRemoved - ", "IllegalMediaSource ", "IllegalOrientation ",
      "IllegalMediaSize ", "IllegalVerticalExcludeSegment ", "substituted for ", "InvalidFontResolution",
  };
  // Ties the list to the constant: a new code without a name here stops the build. The list has no
  // entry for code 0, hence code - 1 as the index below.
  static_assert(sizeof expected / sizeof expected[0] == kXlErrorCodeCount);
  for (int code = 1; code <= kXlErrorCodeCount; ++code)
    EXPECT_STREQ(XlErrorName(static_cast<uint16_t>(code)), expected[code - 1]) << "code " << code;
  // Both neighbours of the valid range 1..56, then the largest value the parameter can hold.
  EXPECT_STREQ(XlErrorName(0), "");
  EXPECT_STREQ(XlErrorName(57), "");
  EXPECT_STREQ(XlErrorName(0xFFFF), "");
  // The enum names are the texts without their blanks and endings.
  EXPECT_EQ(IllegalTag, 29);
  EXPECT_EQ(InsufficientMemory, 47);
  EXPECT_EQ(InvalidFontResolution, 56);

  const char* const subsystems[] = {"KERNEL", "TEXT",   "STATE", "IMAGE",    "VECTOR", "USERSTREAM",
                                    "GSMGR",  "PATMGR", "GE",    "SCANLINE", "PAGE",   "JPEG"};
  for (int s = 0; s < 12; ++s) EXPECT_STREQ(XlSubsystemName(static_cast<uint8_t>(s)), subsystems[s]);
  // 12 is the first value past JPEG, where the lookup must stop at the table's end.
  EXPECT_STREQ(XlSubsystemName(12), "");
  EXPECT_EQ(JPEG, 11);
}

TEST(ErrorState, SettersAndClear) {
  // The error record outlives a single test, so start from a cleared one.
  ClearXlError();
  static const char font[] = "Courier";
  // The two pointers differ by one byte, so storing them in each other's fields would be noticed.
  // The result is 0 here because the last argument, the length, is 0.
  EXPECT_EQ(SetXlErrorDetail(FontUndefined, TEXT, 7, font, 300, font + 1, 0), 0);
  CurrentJob().error.OperatorPosition = 12;
  CurrentJob().error.savedOperatorPosition = 4;
  // SetXlError replaces code and subsystem only.
  EXPECT_EQ(SetXlError(IllegalAttribute, VECTOR), 0);
  EXPECT_EQ(CurrentJob().error.code, IllegalAttribute);
  EXPECT_EQ(CurrentJob().error.subsystem, VECTOR);
  EXPECT_EQ(CurrentJob().error.detailCode, 7);
  EXPECT_EQ(CurrentJob().error.detailPointer, font);
  EXPECT_EQ(CurrentJob().error.detailValue, 300);
  EXPECT_EQ(CurrentJob().error.secondDetailPointer, font + 1);
  EXPECT_EQ(CurrentJob().error.OperatorPosition, 12u);
  EXPECT_TRUE(XlErrorSet());
  // The same setter returns 9 for a length of 9, even with null pointers: the result is the
  // length, not a status.
  EXPECT_EQ(SetXlErrorDetail(InternalError, KERNEL, 255, nullptr, 0, nullptr, 9), 9);
  ClearXlError();
  // Zeroed with memset rather than an initializer, so that padding bytes are zero too and memcmp
  // can compare the whole struct.
  ErrorState zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&CurrentJob().error, &zero, sizeof zero), 0);
  EXPECT_FALSE(XlErrorSet());
}

class Warnings : public ::testing::Test {
 protected:
  // Texts left by earlier work are released before the allocator is reset, so none of them is
  // freed against the fresh budget.
  void SetUp() override {
    ClearXlWarnings();
    ResetModuleAllocator();
  }
  void TearDown() override {
    ClearXlWarnings();
    // Every text the list took has been freed: the budget is whole again.
    EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
  }
  // Copies the characters without a terminating zero; the length travels separately, as the list
  // expects. The block belongs to the list once it is passed to AddXlWarning.
  static uint8_t* Text(const std::string& s) {
    auto* p = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(s.size())));
    std::memcpy(p, s.data(), s.size());
    return p;
  }
  // An empty string becomes a null pointer with length 0, so a warning without texts allocates
  // nothing.
  static void Add(uint16_t code, const std::string& first = "", const std::string& second = "") {
    AddXlWarning(code, first.empty() ? nullptr : Text(first), static_cast<uint16_t>(first.size()),
                 second.empty() ? nullptr : Text(second), static_cast<uint16_t>(second.size()));
  }
  // Builds the string from the stored length, so a wrong length shows as well as a wrong pointer.
  // It does not look at count; the tests check that first.
  static std::string First(int i) {
    const WarningEntry& e = CurrentJob().warnings.entries[i];
    return e.firstText ? std::string(reinterpret_cast<char*>(e.firstText), e.firstLength) : std::string();
  }
  static std::string Second(int i) {
    const WarningEntry& e = CurrentJob().warnings.entries[i];
    return e.secondText ? std::string(reinterpret_cast<char*>(e.secondText), e.secondLength) : std::string();
  }
};

// Four additions of two codes must leave two entries in the order of their first arrival, the
// second one holding only the later font name.
TEST_F(Warnings, SameCodeReplacesButSubstitutionsAppend) {
  Add(IllegalOrientation);
  Add(UndefinedFontNotRemoved, "", "FontA");
  Add(IllegalOrientation);
  Add(UndefinedFontNotRemoved, "", "FontB");  // the old name is freed, the new one kept
  ASSERT_EQ(CurrentJob().warnings.count, 2);
  EXPECT_EQ(CurrentJob().warnings.entries[0].code, IllegalOrientation);
  EXPECT_EQ(CurrentJob().warnings.entries[0].firstText, nullptr);
  EXPECT_EQ(CurrentJob().warnings.entries[1].code, UndefinedFontNotRemoved);
  EXPECT_EQ(Second(1), "FontB");

  // Code 55 is exempt from replacement, so the two land in slots 2 and 3 with their own texts.
  Add(FontSubstituted, "Requested1", "Substitute1");
  Add(FontSubstituted, "Requested2", "Substitute2");
  ASSERT_EQ(CurrentJob().warnings.count, 4);
  EXPECT_EQ(First(2), "Requested1");
  EXPECT_EQ(Second(3), "Substitute2");

  ClearXlWarnings();
  EXPECT_EQ(CurrentJob().warnings.count, 0);
  // After clearing, slot 0 is used again and must show the new code, not the IllegalOrientation it
  // held before.
  Add(IllegalMediaSize);
  ASSERT_EQ(CurrentJob().warnings.count, 1);
  EXPECT_EQ(CurrentJob().warnings.entries[0].code, IllegalMediaSize);
}

// Fills the list with FontSubstituted, the one code that can take more than one entry, so 12
// additions give 12 entries.
TEST_F(Warnings, AFullListDropsNewcomersAndFreesTheirTexts) {
  for (int i = 0; i < kWarningCapacity; ++i) {
    std::string requested = "R";
    requested += std::to_string(i);
    Add(FontSubstituted, requested, "S");
  }
  ASSERT_EQ(CurrentJob().warnings.count, kWarningCapacity);
  // Taken with the list full: the additions that follow allocate texts and must give all of that
  // memory back.
  const int64_t budget = MemoryBudget;
  Add(FontSubstituted, "thirteenth", "S");  // 13th: dropped, no write behind the list
  // The three newcomers carry two texts, none, and only a second one, so each text is freed
  // independently of the other.
  Add(IllegalMediaSource);
  Add(InternalFontNotRemoved, "", "Font");
  EXPECT_EQ(CurrentJob().warnings.count, kWarningCapacity);
  EXPECT_EQ(MemoryBudget, budget);
  // The last slot still holds the twelfth entry, numbered from R0, so nothing was overwritten.
  EXPECT_EQ(First(kWarningCapacity - 1), "R11");

  // A code already in the full list is still replaced.
  ClearXlWarnings();
  // Eleven substitutions leave one slot, which "Old" takes as the twelfth entry. "New" then finds
  // its code at index 11 and replaces it there, because the search comes before the capacity test.
  for (int i = 0; i < kWarningCapacity - 1; ++i) Add(FontSubstituted, "R", "S");
  Add(UndefinedFontNotRemoved, "", "Old");
  Add(UndefinedFontNotRemoved, "", "New");
  EXPECT_EQ(CurrentJob().warnings.count, kWarningCapacity);
  EXPECT_EQ(Second(kWarningCapacity - 1), "New");
}

}  // namespace
}  // namespace rm
