// The main-settings file, the launcher time file and the launcher's
// hand-over of a scanner address, as the scanning dialog reads and writes
// them. Every file and registry failure is silent: the record keeps what it
// has.
#pragma once
#include <cstdint>

#include "core/registry_access.h"
#include "scan/settings_record.h"
#include "scan/settings_store.h"

// The launcher program's hand-over key (HKEY_LOCAL_MACHINE, read only) and
// its two text values.
constexpr const char* kLauncherKey = "SOFTWARE\\ORVEX\\ORVEX LX 300SC\\Launcher";
constexpr const char* kLauncherTimeValue = "TWAINTIME";
constexpr const char* kLauncherAddressValue = "TWAINIP";
constexpr uint32_t kLauncherValueBytes = 510;
constexpr uint32_t kRegExpandSz = 2;

class CSettingsFiles {
 public:
  CSettingsFiles(CSettingsStore& store, CRegistryAccess& registry) : store_(store), registry_(registry) {}

  // The last launcher time stamp taken over; -1 when the time file is
  // missing or holds fewer than four bytes.
  int32_t ReadTwainTime();
  bool WriteTwainTime(int32_t value);

  // Writes the tag and the live record, whose scanArea first takes the
  // custom area of its source. False when the file could not be replaced
  // (the previous file then stays).
  bool SaveMainSettings(ScanSettings* live, const AreaInches customArea[2]);

  // The launcher hand-over, then the port block of the main-settings file
  // over the live record's (nothing else of the file is taken). The live
  // record is expected to hold the defaults.
  void LoadSettings(ScanSettings* live, const AreaInches customArea[2]);

 private:
  void TakeLauncherHandOver(ScanSettings* live, const AreaInches customArea[2]);
  bool ReadLauncherText(void* key, const char* name, char (&text)[kLauncherValueBytes + 1]);

  CSettingsStore& store_;
  CRegistryAccess& registry_;
};

// The launcher's time text as a number: its leading decimal digits (0 when
// there are none), held at the largest int32 when longer.
int32_t ParseLauncherTime(const char* text);

// The port block a launcher address gives: the address with white space cut
// at both ends as device text, second device text and bare address, the
// default community, network kind. False, with `port` untouched, when the
// trimmed text is empty, longer than 255 characters, does not fit a port
// field, or is not an IPv4 or IPv6 address text.
bool PortFromLauncherAddress(const char* text, PortBlock* port);

// A port block read from a file made safe to use: every text ends inside
// its field. False when its kind is not one this source knows.
bool SanitizePortBlock(PortBlock* port);
