// The interface's texts from the string tables linked into this program,
// the same tables as the library's.
#include <gtest/gtest.h>

#include <string>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "core/lang_rules.h"
#include "core/string_ids.h"

namespace {

// A null name yields the module of the running executable, which is where the string tables are
// linked.
HMODULE Self() { return GetModuleHandleW(nullptr); }

// Windows language identifiers in decimal, for example 1033 for US English and 1031 for German.
// Korean, 1042, must stay out, since the fallback test relies on its having no table.
const LANGID kTableLanguages[] = {1025, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035,
                                  1036, 1038, 1040, 1041, 1043, 1044, 1045, 1046, 1049, 1053,
                                  1054, 1055, 1056, 1057, 1066, 1081, 1093, 2052, 2070};

std::wstring Load(LANGID lang, UINT id) {
  WCHAR buffer[1024];
  int n = CPellawaineDsApp::LoadUIStringFrom(Self(), lang, id, buffer, 1024);
  // Compares the returned count with the terminated length, so each text loaded through this
  // helper also checks the count.
  EXPECT_EQ(n, static_cast<int>(wcslen(buffer)));
  return buffer;
}

TEST(UiStrings, EveryLanguageHasItsOwnTexts) {
  const std::wstring englishCaption = Load(1033, IDS_WARNING);
  EXPECT_EQ(englishCaption, L"Warning");
  EXPECT_EQ(Load(1033, IDS_NO_MEMORY_OR_DISK),
            L"Cannot complete task because of insufficient memory or hard disk space.");
  // The blocks are looked up directly as well as through Load, because Load's fallback would hide
  // a missing table behind another language's text.
  for (LANGID lang : kTableLanguages) {
    ASSERT_TRUE(HasStringTable(lang));
    // The string table of exactly this language exists.
    EXPECT_NE(FindResourceExW(Self(), MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(IDS_WARNING / 16 + 1), lang), nullptr)
        << lang;
    EXPECT_NE(FindResourceExW(Self(), MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(IDS_NO_MEMORY_OR_DISK / 16 + 1), lang),
              nullptr)
        << lang;
    EXPECT_FALSE(Load(lang, IDS_WARNING).empty()) << lang;
    EXPECT_GT(Load(lang, IDS_NO_MEMORY_OR_DISK).size(), 10u) << lang;
  }
  EXPECT_EQ(Load(1031, IDS_WARNING), L"Warnung");
  EXPECT_EQ(Load(2052, IDS_WARNING), L"\u8b66\u544a");
  EXPECT_EQ(Load(1049, IDS_WARNING), L"\u041f\u0440\u0435\u0434\u0443\u043f\u0440\u0435\u0436\u0434\u0435\u043d\u0438\u0435");
}

TEST(UiStrings, LanguageWithoutTableFallsBack) {
  // Korean has no table: the user's default language or the system's choice
  // answers instead of nothing.
  EXPECT_FALSE(Load(1042, IDS_WARNING).empty());
}

TEST(UiStrings, CountsAndMissingTexts) {
  WCHAR buffer[8];
  for (WCHAR& c : buffer) c = L'#';
  // A count of 5 leaves room for four characters and the terminator, so the text is cut to its
  // first four letters.
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, IDS_NO_MEMORY_OR_DISK, buffer, 5), 4);
  EXPECT_STREQ(buffer, L"Cann");
  EXPECT_EQ(buffer[5], L'#');  // nothing beyond the `count` units
  // A missing text leaves the `count` units cleared.
  for (WCHAR& c : buffer) c = L'#';
  // Strings are stored in blocks of 16: 401 / 16 is 25 remainder 1, so this asks for entry 1 of
  // block 26, which exists but is empty there.
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, 401, buffer, 6), 0);  // same block, no text
  EXPECT_EQ(std::wstring(buffer, 6), std::wstring(6, L'\0'));
  EXPECT_EQ(buffer[6], L'#');
  // With a count of 1 only the terminator fits, so the result is 0 although the text exists.
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, IDS_WARNING, buffer, 1), 0);
  EXPECT_EQ(buffer[0], L'\0');
  buffer[0] = L'#';
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, IDS_WARNING, buffer, 0), 0);
  EXPECT_EQ(buffer[0], L'#');  // count 0 writes nothing
  // 5000 / 16 + 1 gives block 313, which no table holds.
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, 5000, buffer, 8), 0);  // no block
  EXPECT_EQ(buffer[0], L'\0');
  // Cleared so that the error code checked below can only come from the call under test.
  SetLastError(0);
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, 0xFFFFFFF5u, buffer, 8), 0);  // no wrap-around
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // 0xFFFF0 / 16 + 1 is 0x10000, whose low 16 bits are 0: the lowest id whose block number no
  // longer fits a 16-bit resource name.
  EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(Self(), 1033, 0x100000 - 16, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(UiStrings, LoadUIStringUsesTheInterfaceLanguage) {
  // The language is a process-wide global, so it is put back at the end for other tests. The
  // checks are EXPECT, not ASSERT, so a failed one still reaches the restore.
  uint32_t saved = g_uiLangId;
  WCHAR buffer[64];
  g_uiLangId = 1036;
  EXPECT_GT(CPellawaineDsApp::LoadUIString(IDS_WARNING, buffer, 64), 0);
  EXPECT_STREQ(buffer, L"Avertissement");
  g_uiLangId = 1033;
  EXPECT_GT(CPellawaineDsApp::LoadUIString(IDS_WARNING, buffer, 64), 0);
  EXPECT_STREQ(buffer, L"Warning");
  g_uiLangId = saved;
}

}  // namespace
