/*
 * Works out settings paths afresh on each call, keeping no cached folder between calls.
 */
#include "core/data_folder.h"

std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& appData, const std::filesystem::path& temp) {
  return (appData.empty() ? temp : appData) / "twaindata";
}

std::filesystem::path GetSettingsFilePath(const std::string& name) { return SettingsFolder() / name; }
