// The settings files and the launcher's hand-over from outside: the first
// bytes choose the sizes, the rest fills the main-settings file, the time
// file and the two registry texts.
//
// Seeds reach: CSettingsFiles::LoadSettings CSettingsFiles::TakeLauncherHandOver CSettingsFiles::SaveMainSettings DecodeFavorites HoldLevelsToRanges
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/ds_fakes.h"
#include "testing/settings_fakes.h"
#include "scan/address_text.h"
#include "ui/favorites.h"
#include "ui/port_choice.h"
#include "scan/scan_area.h"
#include "scan/settings_files.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  std::vector<uint8_t> Take(size_t n) {
    // A request beyond the end gets what is left, so the vector may be shorter than asked for,
    // even empty.
    n = n < size ? n : size;
    std::vector<uint8_t> out(data, data + n);
    data += n;
    size -= n;
    return out;
  }
  size_t Byte() { return size ? Take(1)[0] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  size_t flags = in.Byte();
  // Bit 0 asks for a file of the full size and then uses up no size byte; otherwise the next byte
  // times 8 gives 0 to 2040 bytes.
  size_t mainSize = flags & 1 ? kMainSettingsFileSize : in.Byte() * 8;
  size_t timeSize = in.Byte() % 8;
  size_t timeTextSize = in.Byte() * 2;
  size_t addressSize = in.Byte() * 3;

  CMemorySettingsStore store;
  std::vector<uint8_t> mainFile = in.Take(mainSize);
  // The tag is written over the first four bytes so that arbitrary contents can carry the expected
  // version; a file cut shorter than that by the input stays as it is.
  if (flags & 1 && mainFile.size() >= 4) std::memcpy(mainFile.data(), kSettingsVersionTag, 4);
  if (!(flags & 2)) store.files[kMainSettingsFile] = mainFile;
  // With bit 2 set there is no time file and its bytes are not taken, so they go to the fields
  // after it.
  if (!(flags & 4)) store.files[kTwainTimeFile] = in.Take(timeSize);
  // Bit 3 makes every save in this run fail, the main settings and the favourites alike.
  store.failReplace = flags & 8;

  CFakeRegistry registry;
  if (!(flags & 16)) {
    registry.AddKey(RegRoot::LocalMachine, kLauncherKey);
    // Bit 5 stores the time under the DWORD type although its length can be anything up to 510
    // bytes.
    registry.SetValue(RegRoot::LocalMachine, kLauncherKey, kLauncherTimeValue, flags & 32 ? kRegDword : kRegSz,
                      in.Take(timeTextSize));
    std::vector<uint8_t> address = in.Take(addressSize);
    registry.SetValue(RegRoot::LocalMachine, kLauncherKey, kLauncherAddressValue, kRegSz, address);
    // The registry value was set from the bytes as they came, perhaps without a terminator; the
    // zero is added only for the direct check, which takes a C string.
    address.push_back(0);
    IsValidAddressText(reinterpret_cast<const char*>(address.data()));
  }

  AreaInches areas[2];
  ScanSettings live;
  ResetSettings(&live, areas, flags & 64);
  CSettingsFiles files(store, registry);
  files.LoadSettings(&live, areas);
  files.SaveMainSettings(&live, areas);
  for (const char* text : {live.port.portName, live.port.portName2, live.port.portAddress, live.port.community}) {
    // A length of kPortTextSize or more would mean that the text has no terminator within its
    // field.
    if (std::strlen(text) >= kPortTextSize) __builtin_trap();
  }

  // A whole record from the file as a favourite would give it.
  ScanSettings record;
  // The same bytes are decoded directly, even when bit 1 kept the file out of the store.
  if (DecodeMainSettings(mainFile.data(), mainFile.size(), &record)) {
    if (!LevelsInRange(record)) __builtin_trap();
    // The results from here on are not compared with anything; the indexes, area and port texts of
    // an accepted record only have to be handled without a crash.
    ResolutionDpi(g_scanResolutionList, record.scanSource, record.resolutionIndex);
    AreaInches custom[2] = {};
    ScanAreaOfSlot(record.scanSource, record.scanSizeIndex, custom);
    ScanRect frame = {record.scanArea[1], record.scanArea[0], record.scanArea[2], record.scanArea[3]}, area;
    ScanAreaFromFrame(frame, record.channel, record.threshold, &area);
    SanitizePortBlock(&record.port);
  }

  // The rest as a favourites file (its tag set when asked): what is kept
  // passes the checks.
  std::vector<uint8_t> favoritesFile = in.Take(in.size);
  if (flags & 128 && favoritesFile.size() >= 4) std::memcpy(favoritesFile.data(), kSettingsVersionTag, 4);
  FavoritesRead favorites = DecodeFavorites(favoritesFile.data(), favoritesFile.size(), kMaxFavoritesRead);
  for (const Favorite& f : favorites.favorites) {
    // Each favourite kept must pass the record check again and have a name of 1 to 127 characters.
    if (CheckFavoriteRecord(f.settings) || f.name.empty() || f.name.size() > 127) __builtin_trap();
    FavoriteResolutionDpi(f.settings);
    LeadingNumber(f.name);
  }
  SortFavorites(favorites.favorites);
  SaveFavoritesFile(store, favorites.favorites);
  // Built with an explicit length, so zero bytes inside the data stay part of the text.
  IsAcceptedDeviceText(std::string(reinterpret_cast<const char*>(favoritesFile.data()), favoritesFile.size()));
  return 0;
}
