// A settings store in memory, for the settings tests and the fuzz target.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "scan/settings_store.h"

class CMemorySettingsStore : public CSettingsStore {
 public:
  int64_t Read(const std::string& name, void* data, size_t size) override;
  bool Replace(const std::string& name, const void* data, size_t size) override;

  std::map<std::string, std::vector<uint8_t>> files;
  bool failReplace = false;
  int replacements = 0;
};
