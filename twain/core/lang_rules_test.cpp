/*
 * Checks the start-up choice of interface language, message box reading order and measuring
 * system. The first tests take the pure rules one at a time with plain numbers; the last runs
 * ChooseUiLocale against a fake registry, whose stored value carries over from one step to the
 * next, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "core/ds_globals.h"
#include "core/lang_rules.h"
#include "testing/ds_fakes.h"

namespace {

TEST(UiLanguage, MapsOntoTheStringTables) {
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {1033, 1033}, {2057, 1033},                              // English variants
      {1042, 1033},                                            // Korean: no table
      {1025, 1025}, {3073, 1025}, {14337, 1025},               // Arabic by primary language
      {2052, 2052}, {4100, 2052}, {1028, 1028}, {3076, 1028}, {5124, 1028},  // Chinese by script
      {3079, 1031}, {2058, 1034}, {3084, 1036}, {2064, 1040}, {2067, 1043},
      {2068, 1044},                                            // Norwegian Nynorsk: the Bokmål table
      {2077, 1053}, {2117, 1093},
      {1046, 1046}, {2070, 2070},                              // both Portuguese tables by full LANGID
      {1056, 1056}, {1081, 1081}, {1066, 1066}, {1057, 1057}, {1054, 1054},
      {1050, 1033}, {1048, 1033}, {0, 1033}, {0xFFFF, 1033},   // no table
      {0x10007, 1031},                                         // only the low eight bits pick the language
  };
  // The input is streamed on failure because all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(MapUiLanguage(c.in), c.out) << c.in;
}

TEST(UiLanguage, RightToLeftReadingFlag) {
  // Which languages: core/language_direction_test.cpp.
  EXPECT_EQ(RtlFlagForLanguage(1025), kMbRtlReading);
  EXPECT_EQ(RtlFlagForLanguage(1056), kMbRtlReading);
  EXPECT_EQ(RtlFlagForLanguage(1033), 0u);
}

// Neighbouring values pin both ends of each range: 49 and 60 lie just outside 50 to 59, 499 and
// 600 just outside 500 to 599.
TEST(Country, InchesAtTheEdgesOfTheRanges) {
  struct Case {
    long country;
    uint8_t metric;
  } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {44, 1}, {49, 1}, {50, 0}, {52, 0}, {59, 0},
               {60, 1}, {499, 1}, {500, 0}, {599, 0}, {600, 1}, {1001, 1}};
  for (const Case& c : cases) EXPECT_EQ(DefaultMetricForCountry(c.country), c.metric) << c.country;
}

TEST(Country, CodeTextIsReadAsDecimal) {
  EXPECT_EQ(ParseCountryCode(L"1"), 1);
  EXPECT_EQ(ParseCountryCode(L"52"), 52);
  EXPECT_EQ(ParseCountryCode(L"0044"), 44);
  EXPECT_EQ(ParseCountryCode(L"7x"), 7);
  EXPECT_EQ(ParseCountryCode(L""), 0);
  EXPECT_EQ(ParseCountryCode(L"x1"), 0);
  EXPECT_EQ(ParseCountryCode(nullptr), 0);
  // Twenty nines exceed even a 64-bit long; only the sign of the result is fixed here, not its
  // value.
  EXPECT_GT(ParseCountryCode(L"99999999999999999999"), 0);  // no overflow
}

TEST(UiLocale, RegistryLanguageOverridesTheUserDefault) {
  CFakeRegistry registry;
  // With no registry value the user's 1042 is used, which has no table and so ends as 1033.
  UiLocale plain = ChooseUiLocale(1042, registry, 82);
  EXPECT_EQ(plain.langId, 1033u);
  EXPECT_EQ(plain.rtlFlag, 0u);
  EXPECT_EQ(plain.defaultMetric, 1);

  registry.SetDword(RegRoot::LocalMachine, kVersionKey, kLanguageValue, 1025);
  UiLocale arabic = ChooseUiLocale(1033, registry, 1);
  EXPECT_EQ(arabic.langId, 1025u);
  EXPECT_EQ(arabic.rtlFlag, kMbRtlReading);
  EXPECT_EQ(arabic.defaultMetric, 0);

  // The override is mapped like a user default: 3076 becomes 1028.
  registry.SetDword(RegRoot::LocalMachine, kVersionKey, kLanguageValue, 3076);
  EXPECT_EQ(ChooseUiLocale(1033, registry, 1).langId, 1028u);

  // A value that does not hold four bytes is not a language.
  registry.SetValue(RegRoot::LocalMachine, kVersionKey, kLanguageValue, kRegSz, {'1', '0', '2', '5', 0});
  // The text is five bytes long, so the user's 1031 stands.
  EXPECT_EQ(ChooseUiLocale(1031, registry, 49).langId, 1031u);
  EXPECT_EQ(registry.openKeys, 0);
}

}  // namespace
