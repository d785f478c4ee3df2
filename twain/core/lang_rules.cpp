/*
 * Turns a Windows language identifier and a country code into the locale of the user interface: a
 * language that has a string table or the fallback, the right-to-left flag and the default unit.
 * ChooseUiLocale ties the steps together: an override in the registry replaces the user's
 * language, the result is mapped, and the flag is taken from the mapped language. The unit depends
 * on the country alone.
 */
#include "core/lang_rules.h"

#include <cwchar>

#include "core/ds_globals.h"
#include "core/language_direction.h"

namespace {

// The languages of the string tables.
constexpr uint32_t kTableLanguages[] = {1025, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035,
                                        1036, 1038, 1040, 1041, 1043, 1044, 1045, 1046, 1049, 1053,
                                        1054, 1055, 1056, 1057, 1066, 1081, 1093, 2052, 2070};

}  // namespace

bool HasStringTable(uint32_t langId) {
  for (uint32_t l : kTableLanguages) {
    if (l == langId) return true;
  }
  return false;
}

uint32_t MapUiLanguage(uint32_t langId) {
  uint32_t mapped = langId;
  // The low byte groups the regional variants, so 2055 (0x807) becomes 1031. A language without a
  // case keeps its full identifier, so 2070 stays itself while 2057 falls back.
  switch (langId & 0xFF) {
    case 1: mapped = 1025; break;  // Arabic
    case 4: mapped = langId == 2052 || langId == 4100 ? 2052 : 1028; break;  // Chinese: simplified or traditional
    case 7: mapped = 1031; break;
    case 10: mapped = 1034; break;
    case 12: mapped = 1036; break;
    case 16: mapped = 1040; break;
    case 18: mapped = 1042; break;  // Korean: no table, falls back below
    case 19: mapped = 1043; break;
    case 20: mapped = 1044; break;
    case 29: mapped = 1053; break;
    case 69: mapped = 1093; break;
    default: break;
  }
  return HasStringTable(mapped) ? mapped : kFallbackUiLanguage;
}

uint32_t RtlFlagForLanguage(uint32_t langId) { return IsRightToLeftLanguage(langId) ? kMbRtlReading : 0; }

long ParseCountryCode(const wchar_t* text) {
  if (!text) return 0;
  long value = 0;
  for (const wchar_t* p = text; *p >= L'0' && *p <= L'9'; ++p) {
    // The value is at most 100000000 before the step, so the result stays within a 32-bit long.
    if (value > 100000000) break;  // no country code is that long
    value = value * 10 + (*p - L'0');
  }
  return value;
}

uint8_t DefaultMetricForCountry(long country) {
  bool inches = country == 1 || country == 2 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
  return inches ? 0 : 1;
}

bool ReadLanguageOverride(CRegistryAccess& registry, uint32_t* langId) {
  void* key = registry.OpenKey(RegRoot::LocalMachine, kVersionKey, false);
  if (!key) return false;
  uint32_t value = 0, type = 0, size = sizeof value;
  bool ok = registry.QueryValue(key, kLanguageValue, &type, &value, &size) && size == sizeof value;
  registry.CloseKey(key);
  if (ok) *langId = value;
  return ok;
}

UiLocale ChooseUiLocale(uint32_t userDefaultLangId, CRegistryAccess& registry, long country) {
  uint32_t lang = userDefaultLangId;
  // A failed read leaves lang untouched, so its result need not be checked.
  ReadLanguageOverride(registry, &lang);
  UiLocale locale;
  locale.langId = MapUiLanguage(lang);
  locale.rtlFlag = RtlFlagForLanguage(locale.langId);
  locale.defaultMetric = DefaultMetricForCountry(country);
  return locale;
}
