#include "scan/settings_record.h"

#include <cmath>
#include <cstring>

AreaInches g_customScanArea[2];

namespace {

// One channel's levels as a new record has them: maximum, minimum, shadow,
// highlight, gamma, the threshold copy and the two spare values.
constexpr float kDefaultLevels[kLevelValues] = {255, 0, 0, 255, 1.0f, 127, 0, 0};

// Whether a stored level can be used: each point in the range its edit on
// the Image Quality page has at its widest (maximum and highlight 1..255,
// minimum and shadow 0..254: a maximum or highlight below 1 leaves the
// other edit of the pair no value to take), the gamma above 0 and at most
// 10, the threshold copy and the spare values any finite number (stored as
// they come).
bool LevelInRange(int i, float v) {
  if (!std::isfinite(v)) return false;
  switch (i) {
    case kLevelMaximum:
    case kLevelHighlight:
      return v >= 1 && v <= 255;
    case kLevelMinimum:
    case kLevelShadow:
      return v >= 0 && v <= 254;
    case kLevelGamma:
      return v > 0 && v <= 10;
    default:
      return true;
  }
}

}  // namespace

bool LevelsInRange(const ScanSettings& record) {
  for (const auto& channel : record.levels) {
    for (int i = 0; i < kLevelValues; ++i) {
      if (!LevelInRange(i, channel[i])) return false;
    }
  }
  return true;
}

void HoldLevelsToRanges(ScanSettings* record) {
  for (auto& channel : record->levels) {
    for (int i = 0; i < kLevelValues; ++i) {
      if (!LevelInRange(i, channel[i])) channel[i] = kDefaultLevels[i];
    }
  }
}

AreaInches DefaultCustomArea(bool metric) {
  return metric ? AreaInches{0, 0, 8.2677f, 11.6929f} : AreaInches{0, 0, 8.5f, 11.0f};
}

void ResetSettings(ScanSettings* live, AreaInches customArea[2], bool metric) {
  std::memset(live, 0, sizeof *live);
  customArea[kSourceGlass] = customArea[kSourceFeeder] = DefaultCustomArea(metric);
  live->scanSource = kSourceGlass;
  live->imageType = 2;
  live->resolutionIndex = 4;  // 300 dpi
  live->scanSizeIndex = metric ? 0 : 3;  // A4 or Letter
  live->customResolution[0] = 125;
  live->customResolution[1] = 250;
  live->customResolution[2] = 400;
  const AreaInches& area = customArea[kSourceGlass];
  live->scanArea[0] = area.left;
  live->scanArea[1] = area.top;
  live->scanArea[2] = area.width;
  live->scanArea[3] = area.height;
  live->port.portKind = kPortUsb;
  CopyPortText(live->port.community, kDefaultCommunity, std::strlen(kDefaultCommunity));
  live->channel = 0;
  live->threshold = 127;
  live->useSRGB = 1;
  for (auto& channel : live->levels) std::memcpy(channel, kDefaultLevels, sizeof kDefaultLevels);
  live->edgeEraseSides = 1;
  live->autoFit = 0;
  live->edgeWidth[0] = live->edgeWidth[1] = 3;
}

void EncodeMainSettings(const ScanSettings& record, uint8_t out[kMainSettingsFileSize]) {
  std::memcpy(out, kSettingsVersionTag, sizeof kSettingsVersionTag);
  std::memcpy(out + sizeof kSettingsVersionTag, &record, kScanSettingsSize);
}

bool DecodeMainSettings(const uint8_t* data, size_t size, ScanSettings* record) {
  if (!data || size < kMainSettingsFileSize) return false;
  if (std::memcmp(data, kSettingsVersionTag, sizeof kSettingsVersionTag) != 0) return false;
  std::memcpy(record, data + sizeof kSettingsVersionTag, kScanSettingsSize);
  HoldLevelsToRanges(record);
  return true;
}

bool CopyPortText(char (&field)[kPortTextSize], const char* text, size_t length) {
  std::memset(field, 0, sizeof field);
  if (length >= sizeof field) return false;
  if (length) std::memcpy(field, text, length);
  return true;
}
