// The scanner models the library accepts, as rows of one table, and the rule
// that derives the model prefix from the library's own file name.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace dm {

// One row, 300 bytes.
struct ModelEntry {
  char name[32];      // the model's file-name prefix, NUL-terminated
  uint16_t vendorId;  // USB ids
  uint16_t productId;
  uint8_t sensorKind;  // 1 or 2; only logged ("Model_CIS")
  uint8_t reserved[3];
  int32_t snmpSearchMode;  // network discovery mode
  char oids[256];          // one or two NUL-terminated device OID texts
};
static_assert(sizeof(ModelEntry) == 300, "ModelEntry is 300 bytes");

constexpr int kModelRows = 49;
constexpr int kNoModel = kModelRows;  // index when no row matches
constexpr int kDefaultModelRow = 0;   // kuvra
constexpr int kVexorRow = 47;         // rows 47 and 48 are this system's scanner

extern const std::array<ModelEntry, kModelRows> kModelTable;

// The row of an index, or null for an index outside 0 to 48.
const ModelEntry* ModelRow(int index);

// The first row, from row 0 on, whose name equals the text regardless of
// case; kNoModel when none does.
int FindModel(const std::string& name);

enum class Build { k32, k64 };
constexpr Build kThisBuild = sizeof(void*) == 8 ? Build::k64 : Build::k32;

struct ModelPath {
  std::string prefix;        // model prefix, "kuvra" when the file name names none
  std::string prefixPath;    // the module's folder with its last backslash, then the prefix
  int index = kNoModel;      // first matching row, kNoModel when none
  bool folderKnown = false;  // false when the module's file name could not be read whole
};

// Derives the model path from the library's full file name. nameRead is false
// when the platform could not give the name whole (missing or cut short):
// then the default prefix is used and the folder is unknown, so that no
// companion is loaded from a cut path. Logs as the library does.
ModelPath ModelPathName(bool nameRead, const std::string& moduleFileName, Build build = kThisBuild);

// The same for the running library itself, through the platform seam.
ModelPath OwnModelPath();

}  // namespace dm
