/*
 * Turns the favourites list into its file image and back, and orders and interprets the entries.
 * Loading takes the bytes from the store and decodes them slot by slot, first repairing levels and
 * then dropping records that fail the check. Saving builds the whole image in memory and hands it
 * to the store in one call. Records travel as raw bytes, so the memory layout of ScanSettings is
 * also its layout in the file.
 */
#include "ui/favorites.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "scan/scan_area.h"
#include "scan/settings_record.h"
#include "scan/settings_store.h"

namespace {

constexpr int kPaperSlots = 8;
constexpr int kEdgeWidths = 21;
constexpr float kMaxAreaInches = 100.0f;

// The search stops at the field's size, so text that fills the array without a NUL is refused, not
// read past.
bool Terminated(const char (&field)[kPortTextSize]) { return std::memchr(field, 0, sizeof field) != nullptr; }

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void WriteInt32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsWideSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

const char* CheckFavoriteRecord(const ScanSettings& r) {
  if (!InRange(r.scanSource, kSourceGlass, kSourceFeeder)) return "scan source";
  if (!InRange(r.imageType, 0, 2)) return "image type";
  // The source is checked before this lookup because the list length depends on it: index 9 passes
  // for the glass but not for the feeder.
  const ScanSourceLimits& limits = LimitsOfSource(r.scanSource);
  if (!InRange(r.resolutionIndex, 0, limits.listCount - 1)) return "resolution index";
  if (!InRange(r.scanSizeIndex, 0, kPaperSlots - 1)) return "scan size index";
  // Held to the glass limits whatever the source; FavoriteResolutionDpi applies the limits of the
  // record's own source later.
  for (int32_t dpi : r.customResolution) {
    if (!InRange(dpi, LimitsOfSource(kSourceGlass).minimumDpi, LimitsOfSource(kSourceGlass).maximumDpi))
      return "custom resolution";
  }
  for (int i = 0; i < 4; ++i) {
    float v = r.scanArea[i];
    if (!std::isfinite(v) || v < 0 || v > kMaxAreaInches) return "scan area";
  }
  if (!(r.scanArea[2] > 0 && r.scanArea[3] > 0)) return "scan area";
  if (!InRange(r.port.portKind, kPortUsb, kPortNetworkShownByName2)) return "port kind";
  if (!Terminated(r.port.portName) || !Terminated(r.port.portName2) || !Terminated(r.port.portAddress) ||
      !Terminated(r.port.community))
    return "port text";
  if (!InRange(r.channel, 0, kLevelChannels - 1)) return "channel";
  if (!InRange(r.threshold, 0, 255)) return "threshold";
  if (!LevelsInRange(r)) return "level";
  if (!InRange(r.sharpness, 0, 2)) return "sharpness";
  if (!InRange(r.descreen, 0, 3)) return "descreen";
  if (!InRange(r.rotation, 0, 3)) return "rotation";
  if (!InRange(r.edgeWidth[0], 0, kEdgeWidths - 1) || !InRange(r.edgeWidth[1], 0, kEdgeWidths - 1))
    return "edge width";
  return nullptr;
}

FavoritesRead DecodeFavorites(const uint8_t* data, size_t size, int limit) {
  FavoritesRead read;
  if (!data || size < kFavoritesHeaderBytes) return read;
  if (std::memcmp(data, kSettingsVersionTag, sizeof kSettingsVersionTag) != 0) return read;
  int32_t count = ReadInt32(data + 4);
  if (count > kMaxFavoritesRead) count = kMaxFavoritesRead;
  if (count < 0) count = 0;
  size_t at = kFavoritesHeaderBytes;
  // The limit counts favourites kept, not slots read, so a dropped one leaves room for a later
  // one. The offset advances in the loop header so that continue also moves on a slot.
  for (int32_t n = 0; n < count && static_cast<int>(read.favorites.size()) < limit; ++n, at += kFavoriteBytes) {
    // The offset moves only past favourites that fitted whole, so this unsigned subtraction cannot
    // wrap.
    if (size - at < kFavoriteBytes) break;  // cut short: this one and the rest are gone
    Favorite f;
    // A name holds at most 127 whole units of its 255 bytes; it ends at the
    // first NUL unit.
    for (size_t i = 0; i + 1 < kFavoriteNameBytes; i += 2) {
      char16_t unit = static_cast<char16_t>(data[at + i] | data[at + i + 1] << 8);
      if (!unit) break;
      f.name.push_back(unit);
    }
    std::memcpy(&f.settings, data + at + kFavoriteNameBytes, kScanSettingsSize);
    // Repair comes before the check; otherwise one bad level would cost the whole favourite.
    HoldLevelsToRanges(&f.settings);
    if (f.name.empty() || CheckFavoriteRecord(f.settings)) {
      ++read.dropped;
      continue;
    }
    read.favorites.push_back(std::move(f));
  }
  return read;
}

std::vector<uint8_t> EncodeFavorites(const std::vector<Favorite>& favorites) {
  std::vector<uint8_t> out(kFavoritesHeaderBytes, 0);
  std::memcpy(out.data(), kSettingsVersionTag, sizeof kSettingsVersionTag);
  int32_t written = 0;
  for (const Favorite& f : favorites) {
    if (written == kMaxFavorites) break;
    if (f.name.empty() || f.name.size() > static_cast<size_t>(kMaxFavoriteNameLength)) continue;
    size_t at = out.size();
    // The zero fill also ends the name: 32 units take 64 of the 255 bytes and a NUL unit follows.
    out.resize(at + kFavoriteBytes, 0);
    for (size_t i = 0; i < f.name.size(); ++i) {
      out[at + 2 * i] = static_cast<uint8_t>(f.name[i]);
      out[at + 2 * i + 1] = static_cast<uint8_t>(f.name[i] >> 8);
    }
    std::memcpy(&out[at + kFavoriteNameBytes], &f.settings, kScanSettingsSize);
    ++written;
  }
  // Filled in last, since skipped names take no slot and are not counted.
  WriteInt32(&out[4], written);
  return out;
}

FavoritesRead LoadFavoritesFile(CSettingsStore& store, int limit) {
  std::vector<uint8_t> bytes(kMaxFavoritesFileBytes);
  int64_t n = store.Read(kFavoritesFile, bytes.data(), bytes.size());
  if (n < 0) return FavoritesRead();
  return DecodeFavorites(bytes.data(), static_cast<size_t>(n), limit);
}

bool SaveFavoritesFile(CSettingsStore& store, const std::vector<Favorite>& favorites) {
  std::vector<uint8_t> bytes = EncodeFavorites(favorites);
  return store.Replace(kFavoritesFile, bytes.data(), bytes.size());
}

int32_t LeadingNumber(const std::u16string& name) {
  size_t i = 0;
  while (i < name.size() && IsWideSpace(name[i])) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == u'+' || name[i] == u'-')) negative = name[i++] == u'-';
  int64_t value = 0;
  for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    value = value * 10 + (name[i] - u'0');
    // Held at one above the maximum, so a long run of digits cannot overflow 64 bits and still
    // shows as too large.
    if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) return value > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

void SortFavorites(std::vector<Favorite>& favorites) {
  for (size_t i = 0; i + 1 < favorites.size(); ++i) {
    for (size_t j = i + 1; j < favorites.size(); ++j) {
      int32_t a = LeadingNumber(favorites[i].name), b = LeadingNumber(favorites[j].name);
      // Mixed pairs make this rule circular: "3" precedes " 20", " 20" precedes " x", and " x"
      // precedes "3". std::sort requires a consistent order, while these fixed loops end whatever
      // the names are.
      bool swap = (a > 0 && b > 0) ? a > b : favorites[i].name > favorites[j].name;
      if (swap) std::swap(favorites[i], favorites[j]);
    }
  }
}

int FavoriteResolutionDpi(const ScanSettings& record) {
  // A custom value above the source's maximum reads as its slot's default.
  int32_t list[kResolutionCount];
  // Defaults go in first, so a custom value refused below leaves its slot's default: 700 in the
  // feeder's first slot gives 125.
  ResetResolutionList(list);
  const ScanSourceLimits& limits = LimitsOfSource(record.scanSource);
  for (int i = 0; i < 3; ++i) {
    int32_t dpi = record.customResolution[i];
    if (dpi >= limits.minimumDpi && dpi <= limits.maximumDpi) list[kStandardResolutionCount + i] = dpi;
  }
  // The source is needed again here: index 6 is a standard resolution of the glass but the
  // feeder's first custom slot.
  return ResolutionDpi(list, record.scanSource, record.resolutionIndex);
}
