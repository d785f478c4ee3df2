/*
 * Turns the path of the host's executable into global flags and, for office programs, adds bits to
 * their scan settings in the registry. ClassifyHost and ApplyOfficeAdjustment both reduce the path
 * to an upper-case file name and compare it whole. Some flags are worked out afresh on each
 * ClassifyHost call while others are only raised or keep their value, so the outcome can depend on
 * earlier calls.
 */
#include "core/host_flags.h"

#include <cstdio>

int32_t g_bOfficeHost = 0;
int32_t g_bAlignWidthHost = 0;
int32_t g_bGeometryFirstHost = 0;
int32_t g_bPhotoshopHost = 0;
int32_t g_bPhotoshopTopMost = 0;
int32_t g_bPhotoshopCS2 = 0;
int32_t g_bTwainClientHost = 0;
int32_t g_bToolboxHost = 0;
int32_t g_bIEditHost = 0;
int32_t g_bIEditUnderscoreHost = 0;

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string AfterLastBackslash(const std::string& s) {
  size_t at = s.rfind('\\');
  return at == std::string::npos ? s : s.substr(at + 1);
}

// The comparison is exact, so names in the lists must be written in upper case to match what
// HostNameFromPath returns.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

std::string HostNameFromPath(const std::string& path) { return UpperAscii(AfterLastBackslash(path)); }

std::string PhotoshopVersionText(const std::string& path) {
  // The argument is a set of characters, not a suffix. For C:\Adobe\Photoshop CS2\Photoshop.exe
  // the search stops at the 2, leaving C:\Adobe\Photoshop CS2 and so the text PHOTOSHOP CS2.
  size_t end = path.find_last_not_of("\\Photoshop.exe");
  std::string trimmed = end == std::string::npos ? std::string() : path.substr(0, end + 1);
  return UpperAscii(AfterLastBackslash(trimmed));
}

bool IsOfficeHostName(const std::string& hostName) {
  return IsOneOf(hostName, {"POWERPNT.EXE", "EXCEL.EXE", "WINWORD.EXE", "FRONTPG.EXE", "VISIO.EXE", "OUTLOOK.EXE",
                            "MSPUB.EXE", "MSTORE.EXE", "ONENOTE.EXE"});
}

void ClassifyHost(const std::string& hostPath) {
  const std::string name = HostNameFromPath(hostPath);
  g_bPhotoshopHost = 0;
  g_bAlignWidthHost = IsOneOf(name, {"MSTORE.EXE", "EXCEL.EXE", "ACDSEE10.EXE", "WINWORD.EXE", "UTWAINEXE.EXE"});
  g_bGeometryFirstHost = IsOneOf(name, {"ACDSEE10.EXE", "PHOTOSTUDIO.EXE"});
  if (name == "PHOTOSHOP.EXE") {
    const std::string version = PhotoshopVersionText(hostPath);
    g_bPhotoshopHost = 1;
    // This flag and the next are written for a Photoshop host only; for other hosts they keep
    // their last values and just g_bPhotoshopHost is cleared.
    g_bPhotoshopTopMost = version.find("CS4") == std::string::npos;
    g_bPhotoshopCS2 = version.find("CS2") != std::string::npos;
  }
  g_bTwainClientHost = name == "TWAINCLIENTU.EXE";
  if (name == "ZEVEZURAVIVO.EXE") g_bToolboxHost = 1;
  // Each IEDIT flag keeps its value for the other variant's names.
  if (name == "IEDIT.EXE" || name == "IEDIT_.DAT") {
    g_bIEditHost = 1;
  } else if (name != "IEDIT_.EXE") {
    g_bIEditHost = 0;
  }
  // IEDIT.EXE followed by IEDIT_.EXE leaves both flags at 1; a name outside the three clears both.
  if (name == "IEDIT_.EXE") {
    g_bIEditUnderscoreHost = 1;
  } else if (name != "IEDIT.EXE" && name != "IEDIT_.DAT") {
    g_bIEditUnderscoreHost = 0;
  }
  // Raised but not lowered here, so a later host of another name leaves it set.
  if (IsOfficeHostName(name)) g_bOfficeHost = 1;
}

namespace {

// ORs `bits` into the value when it is a REG_DWORD; anything else is left
// as it is, whatever its size.
void OrDwordValue(CRegistryAccess& registry, void* key, const std::string& name, uint32_t bits) {
  uint32_t value = 0, type = 0, size = sizeof value;
  if (!registry.QueryValue(key, name, &type, &value, &size)) return;
  // A string or binary value of four bytes would also fit the buffer, so the size alone does not
  // prove a number.
  if (type != kRegDword || size != sizeof value) return;
  value |= bits;
  registry.SetValue(key, name, kRegDword, &value, sizeof value);
}

}  // namespace

// Bits are only added, so a second run leaves the values as they are: 0x20 in FLAGS0 becomes 0x2F
// and stays so.
void AdjustOfficeScanFlags(CRegistryAccess& registry) {
  for (int version = 9; version <= 29; ++version) {
    char path[64];
    std::snprintf(path, sizeof path, "Software\\Microsoft\\Office\\%d.0\\Common\\Scan", version);
    void* key = registry.OpenKey(RegRoot::CurrentUser, path, true);
    if (!key) continue;
    for (int n = 0; n <= 9; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "FLAGS%d", n);
      OrDwordValue(registry, key, name, 0xF);
    }
    OrDwordValue(registry, key, "Resolution", 0xF0000);
    registry.CloseKey(key);
  }
}

void ApplyOfficeAdjustment(const std::string& hostPath, CRegistryAccess& registry) {
  // Works from the path alone and does not need ClassifyHost to have run; the other host flags are
  // not touched.
  if (!IsOfficeHostName(HostNameFromPath(hostPath))) return;
  g_bOfficeHost = 1;
  AdjustOfficeScanFlags(registry);
}
