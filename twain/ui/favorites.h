// The favourites file: named copies of the whole scan settings record, at
// most 18 written, in one file of the settings folder. The byte form, the
// checks a record must pass before it is used, the list order and the
// resolution a record stands for. Needs nothing but the C++ library.
//
// File: the tag "20.1", a signed 32-bit little-endian count, then one
// 1499-byte favourite after the other: a 255-byte UTF-16LE name ended by a
// NUL unit (zero-filled), then the 1244-byte record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/scan_settings.h"

class CSettingsStore;

constexpr int kMaxFavorites = 18;
constexpr int kMaxFavoritesRead = 19;     // the count field is held to this
constexpr int kMaxFavoriteNameLength = 32;
constexpr size_t kFavoriteNameBytes = 255;
constexpr size_t kFavoriteBytes = kFavoriteNameBytes + kScanSettingsSize;  // 1499
constexpr size_t kFavoritesHeaderBytes = 8;
constexpr size_t kMaxFavoritesFileBytes = kFavoritesHeaderBytes + kMaxFavoritesRead * kFavoriteBytes;

struct Favorite {
  std::u16string name;
  ScanSettings settings;
};

struct FavoritesRead {
  std::vector<Favorite> favorites;
  int dropped = 0;  // whole favourites refused by CheckFavoriteRecord
};

// Why a record read from a file cannot be used: null when it can. Every
// index field must select an entry of its list, every text must end inside
// its field, every level must be a finite number in its range and the
// custom resolutions must be usable divisors.
const char* CheckFavoriteRecord(const ScanSettings& record);

// The favourites of a file image, at most `limit`. A missing or foreign tag
// or a missing count gives none; a count above 19 is read as 19, a negative
// one as 0; reading stops at the first favourite cut short. Levels out of
// their range take their defaults (HoldLevelsToRanges). A favourite with an
// empty name or a record that still fails CheckFavoriteRecord is dropped
// (and counted) while the ones after it are still read.
FavoritesRead DecodeFavorites(const uint8_t* data, size_t size, int limit);

// The file image of the favourites with a name of 1 to 32 units, at most 18.
std::vector<uint8_t> EncodeFavorites(const std::vector<Favorite>& favorites);

// Reads and writes the file through the store. Saving replaces the file as
// a whole: on a failure the previous file stays and false is answered.
FavoritesRead LoadFavoritesFile(CSettingsStore& store, int limit);
bool SaveFavoritesFile(CSettingsStore& store, const std::vector<Favorite>& favorites);

// The leading decimal number of a name, as wcstol reads it: white space, a
// sign and digits; 0 when there are none (held to the int32 range).
int32_t LeadingNumber(const std::u16string& name);
// The list order: names that both start with a number above 0 by that
// number, other pairs by their code units (an exchange sort, as the list
// always had it).
void SortFavorites(std::vector<Favorite>& favorites);

// The resolution of a record in dots per inch: a standard one by its index
// (75 to 4800; the feeder has the first six), else the record's custom one,
// its slot's default when above the source's maximum.
int FavoriteResolutionDpi(const ScanSettings& record);
