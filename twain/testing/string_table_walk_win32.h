// Walks the string tables linked into a module: every text of the English
// table, and every id a caller names, must be in each interface language's
// own table (not a fallback), not empty, and in that language; a text may
// stay as it is in English only when it is on the caller's list of texts
// that read the same ("dpi", "USB", a web address). Faults come back as
// lines "LANGUAGE ID: what".
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace stringwalk {

// The 29 interface languages of the tables.
inline const LANGID kTableLanguages[] = {1025, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035,
                                         1036, 1038, 1040, 1041, 1043, 1044, 1045, 1046, 1049, 1053,
                                         1054, 1055, 1056, 1057, 1066, 1081, 1093, 2052, 2070};

inline BOOL CALLBACK AddBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<uint32_t>*>(blocks)->push_back(LOWORD(name));
  return TRUE;
}

// The texts of one language's own table: id -> text (empty texts left out).
inline std::map<uint32_t, std::wstring> TableOf(HMODULE module, LANGID language) {
  std::map<uint32_t, std::wstring> texts;
  std::vector<uint32_t> blocks;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(6), AddBlock, reinterpret_cast<LONG_PTR>(&blocks));
  for (uint32_t block : blocks) {
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(block), language);
    if (!found) continue;
    HGLOBAL loaded = LoadResource(module, found);
    const WCHAR* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!p) continue;
    const WCHAR* end = p + SizeofResource(module, found) / sizeof(WCHAR);
    for (uint32_t i = 0; i < 16 && p < end; ++i) {
      uint32_t length = *p++;
      if (length > static_cast<uint32_t>(end - p)) break;
      if (length) texts[(block - 1) * 16 + i] = std::wstring(p, length);
      p += length;
    }
  }
  return texts;
}

inline std::vector<std::string> Faults(HMODULE module, const std::set<uint32_t>& codeIds,
                                       const std::set<std::wstring>& sameInEveryLanguage) {
  std::vector<std::string> faults;
  std::map<uint32_t, std::wstring> english = TableOf(module, 1033);
  std::set<uint32_t> ids = codeIds;
  for (auto& [id, text] : english) ids.insert(id);
  for (LANGID language : kTableLanguages) {
    std::map<uint32_t, std::wstring> own = language == 1033 ? english : TableOf(module, language);
    for (uint32_t id : ids) {
      std::string where = std::to_string(language) + " " + std::to_string(id) + ": ";
      auto it = own.find(id);
      if (it == own.end()) {
        faults.push_back(where + "missing");
        continue;
      }
      auto en = english.find(id);
      if (language != 1033 && en != english.end() && it->second == en->second &&
          !sameInEveryLanguage.count(it->second)) {
        faults.push_back(where + "the English text");
      }
    }
  }
  return faults;
}

}  // namespace stringwalk
