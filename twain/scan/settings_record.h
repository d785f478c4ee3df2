// The scan settings record's defaults, the custom scan area that lives
// beside it, and the byte form of the main-settings file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/scan_settings.h"

// A scan area in inches as the record and the preview keep it.
struct AreaInches {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

// The custom area of each source (index: ScanSource) while the dialog
// lives; process-wide, reset with the record.
extern AreaInches g_customScanArea[2];

// The files of the settings folder.
constexpr const char* kMainSettingsFile = "MainSettingOrvexLX300SC.dat";
constexpr const char* kTwainTimeFile = "TWAINTimeOrvexLX300SC.dat";
constexpr const char* kFavoritesFile = "FavoriteOrvexLX300SC.dat";
constexpr const char* kCustomResolutionFile = "CustomResolutionOrvexLX300SC.dat";  // named, never used

// The version tag at the start of the main-settings and favourites files.
constexpr char kSettingsVersionTag[4] = {'2', '0', '.', '1'};
constexpr size_t kMainSettingsFileSize = sizeof kSettingsVersionTag + kScanSettingsSize;

// The SNMP community a new network port starts with.
constexpr const char* kDefaultCommunity = "tondik";

// The whole-page area of the default paper: A4 when metric, else Letter.
AreaInches DefaultCustomArea(bool metric);

// The defaults of every field; both custom areas become the default page.
void ResetSettings(ScanSettings* live, AreaInches customArea[2], bool metric);

// Every level of a record read from a file held to its range: a level that
// is not a number or lies outside its range takes its default (the views
// and edits turn levels into pixels and integers, which only a level in its
// range survives).
void HoldLevelsToRanges(ScanSettings* record);
// Whether every level of the record lies in its range.
bool LevelsInRange(const ScanSettings& record);

// The main-settings file's bytes: the tag, then the record.
void EncodeMainSettings(const ScanSettings& record, uint8_t out[kMainSettingsFileSize]);
// The record of a main-settings file, its levels held to their ranges;
// false unless the file holds at least the tag and a whole record (bytes
// after it are ignored).
bool DecodeMainSettings(const uint8_t* data, size_t size, ScanSettings* record);

// Copies `text` into a zero-filled port field; false, with the field left
// empty, when the text and its terminator do not fit.
bool CopyPortText(char (&field)[kPortTextSize], const char* text, size_t length);
