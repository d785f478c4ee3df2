/*
 * Brings the scanning dialog's record up to date at start and writes it back on a save. Loading
 * first compares the launcher's time text in the registry with the number in the time file; when
 * they differ, the new number is stored and a usable address becomes the live port and is saved.
 * The main-settings file is read after that, so a saved hand-over is already in it when its port
 * block is copied over the live one. A file that gives too few bytes counts as absent.
 */
#include "scan/settings_files.h"

#include <climits>
#include <cstring>

#include "scan/address_text.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void TerminateField(char (&field)[kPortTextSize]) { field[kPortTextSize - 1] = 0; }

}  // namespace

int32_t ParseLauncherTime(const char* text) {
  int64_t value = 0;
  for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Checked after each digit, so value is at most 2147483647 before a step and 21474836479 after
    // it, far inside 64 bits however long the text is.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

bool PortFromLauncherAddress(const char* text, PortBlock* port) {
  if (!text) return false;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  size_t length = static_cast<size_t>(end - begin);
  if (length < 1 || length > 255) return false;
  // Built apart from the caller's block, which is written once every check has passed. The zero
  // fill also clears the bytes behind each text.
  PortBlock made = {};
  if (!CopyPortText(made.portName2, begin, length)) return false;
  if (!IsValidAddressText(made.portName2)) return false;
  std::memcpy(made.portAddress, made.portName2, sizeof made.portAddress);
  std::memcpy(made.portName, made.portName2, sizeof made.portName);
  CopyPortText(made.community, kDefaultCommunity, std::strlen(kDefaultCommunity));
  made.portKind = kPortNetwork;
  *port = made;
  return true;
}

bool SanitizePortBlock(PortBlock* port) {
  if (port->portKind < kPortUsb || port->portKind > kPortNetworkShownByName2) return false;
  TerminateField(port->portName);
  TerminateField(port->portName2);
  TerminateField(port->portAddress);
  TerminateField(port->community);
  return true;
}

int32_t CSettingsFiles::ReadTwainTime() {
  uint8_t bytes[4];
  if (store_.Read(kTwainTimeFile, bytes, sizeof bytes) != sizeof bytes) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool CSettingsFiles::WriteTwainTime(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  return store_.Replace(kTwainTimeFile, bytes, sizeof bytes);
}

bool CSettingsFiles::SaveMainSettings(ScanSettings* live, const AreaInches customArea[2]) {
  // Any source other than the feeder takes the glass area, so an odd value in the record cannot
  // index past the two areas.
  const AreaInches& area = customArea[live->scanSource == kSourceFeeder ? kSourceFeeder : kSourceGlass];
  live->scanArea[0] = area.left;
  live->scanArea[1] = area.top;
  live->scanArea[2] = area.width;
  live->scanArea[3] = area.height;
  uint8_t bytes[kMainSettingsFileSize];
  EncodeMainSettings(*live, bytes);
  return store_.Replace(kMainSettingsFile, bytes, sizeof bytes);
}

bool CSettingsFiles::ReadLauncherText(void* key, const char* name, char (&text)[kLauncherValueBytes + 1]) {
  std::memset(text, 0, sizeof text);
  // The size goes in as room and comes back as the length; the buffer has one byte more, so a full
  // 510-byte value still gets its terminator.
  uint32_t type = 0, size = kLauncherValueBytes;
  if (!registry_.QueryValue(key, name, &type, text, &size)) return false;
  if ((type != kRegSz && type != kRegExpandSz) || size > kLauncherValueBytes) return false;
  text[size < kLauncherValueBytes ? size : kLauncherValueBytes] = 0;  // a value stored without its terminator
  return true;
}

void CSettingsFiles::TakeLauncherHandOver(ScanSettings* live, const AreaInches customArea[2]) {
  // Without a time file this is -1, which a parsed time cannot be, so a first hand-over counts as
  // new even when its text parses to 0.
  int32_t stored = ReadTwainTime();
  void* key = registry_.OpenKey(RegRoot::LocalMachine, kLauncherKey, false);
  if (!key) return;
  char text[kLauncherValueBytes + 1];
  if (ReadLauncherText(key, kLauncherTimeValue, text)) {
    int32_t time = ParseLauncherTime(text);
    if (time != stored) {
      // Recorded even when no usable address follows: this hand-over is not
      // looked at again until the time changes.
      WriteTwainTime(time);
      PortBlock port;
      if (ReadLauncherText(key, kLauncherAddressValue, text) && PortFromLauncherAddress(text, &port)) {
        live->port = port;
        SaveMainSettings(live, customArea);
      }
    }
  }
  registry_.CloseKey(key);
}

void CSettingsFiles::LoadSettings(ScanSettings* live, const AreaInches customArea[2]) {
  TakeLauncherHandOver(live, customArea);
  uint8_t bytes[kMainSettingsFileSize];
  if (store_.Read(kMainSettingsFile, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) return;
  // Decoded into a separate record, so a refused tag or port kind leaves the live one as it was.
  ScanSettings file;
  if (!DecodeMainSettings(bytes, sizeof bytes, &file)) return;
  if (!SanitizePortBlock(&file.port)) return;
  live->port = file.port;
}
