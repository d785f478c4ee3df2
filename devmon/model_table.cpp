#include "devmon/model_table.h"

#include <array>

#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/text_util.h"

namespace dm {
namespace {

constexpr char kDefaultPrefix[] = "kuvra";

// ---------------------------------------------------------------------------
// PLACEHOLDER VALUES. The USB ids and OID texts of every row, and the names of
// rows 1 to 46 (other scanner models of the same family), are configuration
// data that has not been supplied. Until it is, the rows carry these values:
//   vendor id 0xFFF0 (not an assigned vendor) on every row;
//   product id 0x0100 + row (row 47: 0x012F, row 48: 0x0130);
//   OID text "1.3.6.1.4.1.0.<row>" (rows 47 and 48 share row 47's, as the two
//   rows of one scanner share its vendor's OID);
//   rows 1 to 46 named "MODEL01" to "MODEL46", sensor kind 1, search mode -1.
// Rows 0 (kuvra), 47 and 48 (VEXOR) have their given names, sensor kinds and
// search modes. A scanner simulator must report vendor 0xFFF0 and product
// 0x012F or 0x0130 to pass as this system's scanner.
constexpr uint16_t kPlaceholderVendorId = 0xFFF0;
constexpr uint16_t kPlaceholderProductBase = 0x0100;
// ---------------------------------------------------------------------------

constexpr void CopyText(char* out, size_t capacity, const char* text) {
  for (size_t i = 0; i + 1 < capacity && text[i]; ++i) out[i] = text[i];
}

constexpr ModelEntry Row(const char* name, int row, uint8_t sensorKind, int32_t searchMode, int oidRow) {
  ModelEntry e{};
  CopyText(e.name, sizeof e.name, name);
  e.vendorId = kPlaceholderVendorId;
  e.productId = static_cast<uint16_t>(kPlaceholderProductBase + row);
  e.sensorKind = sensorKind;
  e.snmpSearchMode = searchMode;
  constexpr char kOidBase[] = "1.3.6.1.4.1.0.";
  size_t n = 0;
  for (; kOidBase[n]; ++n) e.oids[n] = kOidBase[n];
  if (oidRow >= 10) e.oids[n++] = static_cast<char>('0' + oidRow / 10);
  e.oids[n] = static_cast<char>('0' + oidRow % 10);
  return e;
}

constexpr std::array<ModelEntry, kModelRows> BuildTable() {
  std::array<ModelEntry, kModelRows> t{};
  t[0] = Row(kDefaultPrefix, 0, 1, -1, 0);
  for (int r = 1; r <= 46; ++r) {
    char name[] = "MODEL00";
    name[5] = static_cast<char>('0' + r / 10);
    name[6] = static_cast<char>('0' + r % 10);
    t[r] = Row(name, r, 1, -1, r);
  }
  t[47] = Row("VEXOR", 47, 2, 0, 47);
  t[48] = Row("VEXOR", 48, 2, 0, 47);
  return t;
}

}  // namespace

constinit const std::array<ModelEntry, kModelRows> kModelTable = BuildTable();

const ModelEntry* ModelRow(int index) { return index >= 0 && index < kModelRows ? &kModelTable[index] : nullptr; }

int FindModel(const std::string& name) {
  for (int r = 0; r < kModelRows; ++r)
    if (EqualsNoCase(name, kModelTable[r].name)) return r;
  return kNoModel;
}

ModelPath ModelPathName(bool nameRead, const std::string& moduleFileName, Build build) {
  ModelPath mp;
  if (nameRead) {
    const size_t slash = moduleFileName.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : moduleFileName.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? moduleFileName : moduleFileName.substr(slash + 1);
    const std::string_view longSuffix = build == Build::k64 ? "devmon64.dll" : "devmon.dll";
    const std::string_view shortSuffix = build == Build::k64 ? "dm64.dll" : "dm.dll";
    if (EndsWithNoCase(fileName, longSuffix)) {
      mp.prefix = fileName.substr(0, fileName.size() - longSuffix.size());
    } else if (EndsWithNoCase(fileName, shortSuffix)) {
      mp.prefix = fileName.substr(0, fileName.size() - shortSuffix.size());
    } else {
      mp.prefix = kDefaultPrefix;
      Log("***ModelPathName Error:%s and set as default", fileName.c_str());
    }
    mp.prefixPath = folder + mp.prefix;
    mp.folderKnown = true;
  } else {
    // Never work on a cut name: the prefix falls back to the default and the
    // folder stays unknown.
    mp.prefix = kDefaultPrefix;
    Log("***ModelPathName Error:%s and set as default", "(module file name unreadable or too long)");
  }
  mp.index = FindModel(mp.prefix);
  Log("ModelPathName ModelID=%d(%d):Name=%s", mp.index, kNoModel, mp.prefix.c_str());
  return mp;
}

ModelPath OwnModelPath() {
  std::string path;
  const bool nameRead = g_platform.moduleFileName(g_moduleHandle, &path);
  return ModelPathName(nameRead, path);
}

}  // namespace dm
