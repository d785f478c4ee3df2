// The interface language, the reading order of message boxes and the default
// measuring system, chosen once at start-up.
#pragma once
#include <cstdint>

#include "core/registry_access.h"

constexpr uint32_t kFallbackUiLanguage = 1033;

// The registry key and value that may name the interface language.
constexpr const char* kVersionKey = "SOFTWARE\\ORVEX\\ORVEX LX 300SC\\Version";
constexpr const char* kLanguageValue = "language";

// A language (LANGID) mapped onto the languages the string tables hold:
// the primary language (low eight bits) picks the table for most languages,
// Chinese by its script; what has no table becomes 1033.
uint32_t MapUiLanguage(uint32_t langId);
// True for the languages with a string table (1033 included).
bool HasStringTable(uint32_t langId);
// The right-to-left reading flag of message boxes for the language
// (core/language_direction.h).
uint32_t RtlFlagForLanguage(uint32_t langId);
// The country code (the locale's ICOUNTRY text) as a number: leading
// decimal digits, 0 when there are none.
long ParseCountryCode(const wchar_t* text);
// 0 (inches, Letter) for the countries measuring in inches, else 1.
uint8_t DefaultMetricForCountry(long country);
// The "language" value under the version key, when it holds four bytes.
bool ReadLanguageOverride(CRegistryAccess& registry, uint32_t* langId);

struct UiLocale {
  uint32_t langId;
  uint32_t rtlFlag;
  uint8_t defaultMetric;
};
// Start-up's choice from the user's default language, the registry and the
// user's country code.
UiLocale ChooseUiLocale(uint32_t userDefaultLangId, CRegistryAccess& registry, long country);
