/*
 * Checks how a library file name becomes a model prefix, a path and a table row, and that the
 * table's rows can be told apart. The path tests run against a fake platform, which supplies the
 * module name and records the log lines; the table test reads the constant rows directly.
 */
#include "devmon/model_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_platform.h"

namespace dm {
namespace {

TEST(ModelPathName, PrefixFromTheLibrarysFileName) {
  const struct {
    Build build;
    const char* file;
    const char* prefix;
    const char* prefixPath;
    int index;
    // Tells a fallback to the default from a real match: "other.dll" and "kuvradm64.dll" both end
    // at prefix kuvra and row 0, but only the first logs an error.
    bool error;
  } cases[] = {
      {Build::k64, "C:\\x\\xyzdm64.dll", "xyz", "C:\\x\\xyz", kNoModel, false},
      {Build::k64, "C:\\x\\XYZDEVMON64.DLL", "XYZ", "C:\\x\\XYZ", kNoModel, false},
      {Build::k64, "C:\\x\\other.dll", "kuvra", "C:\\x\\kuvra", 0, true},
      {Build::k64, "C:\\Prog\\VEXORdm64.dll", "VEXOR", "C:\\Prog\\VEXOR", 47, false},
      {Build::k64, "C:\\Prog\\vexordevmon64.dll", "vexor", "C:\\Prog\\vexor", 47, false},
      {Build::k64, "C:\\Prog\\MODEL05Dm64.dll", "MODEL05", "C:\\Prog\\MODEL05", 5, false},
      {Build::k64, "C:\\Prog\\kuvradm64.dll", "kuvra", "C:\\Prog\\kuvra", 0, false},
      {Build::k64, "C:\\Prog\\dm64.dll", "", "C:\\Prog\\", kNoModel, false},       // nothing before the suffix
      {Build::k64, "C:\\Prog\\m64.dll", "kuvra", "C:\\Prog\\kuvra", 0, true},      // shorter than the suffix
      {Build::k64, "C:\\Prog\\VEXORdm.dll", "kuvra", "C:\\Prog\\kuvra", 0, true},  // the 32-bit name
      {Build::k64, "VEXORdm64.dll", "VEXOR", "VEXOR", 47, false},                  // no folder
      {Build::k32, "C:\\Prog\\VEXORdm.dll", "VEXOR", "C:\\Prog\\VEXOR", 47, false},
      {Build::k32, "C:\\Prog\\XYZDEVMON.DLL", "XYZ", "C:\\Prog\\XYZ", kNoModel, false},
      {Build::k32, "C:\\Prog\\VEXORdm64.dll", "kuvra", "C:\\Prog\\kuvra", 0, true},
      {Build::k32, "C:\\Prog\\m.dll", "kuvra", "C:\\Prog\\kuvra", 0, true},
  };
  for (const auto& c : cases) {
    // Made anew for each case, because the check below also expects the error line to be absent:
    // one left over from "other.dll" would fail the VEXOR case after it.
    dmtest::FakePlatform platform;
    ModelPath mp = ModelPathName(true, c.file, c.build);
    EXPECT_EQ(mp.prefix, c.prefix) << c.file;
    EXPECT_EQ(mp.prefixPath, c.prefixPath) << c.file;
    EXPECT_EQ(mp.index, c.index) << c.file;
    EXPECT_TRUE(mp.folderKnown);
    EXPECT_EQ(platform.logged("***ModelPathName Error:"), c.error) << c.file;
    const char* slash = std::strrchr(c.file, '\\');
    if (c.error) {
      EXPECT_TRUE(platform.logged(std::string("Error:") + (slash ? slash + 1 : c.file) + " and set as default"));
    }
    // The number in brackets is kNoModel, printed on success too, so VEXOR logs "ModelID=47(49)"
    // and an unknown xyz logs "ModelID=49(49)".
    EXPECT_TRUE(platform.logged("ModelPathName ModelID=" + std::to_string(c.index) + "(49):Name=" + c.prefix));
  }
}

TEST(ModelPathName, ACutNameIsNeverUsed) {
  dmtest::FakePlatform platform;
  platform.nameRead = false;  // the platform found the name longer than its buffer
  platform.moduleName = "C:\\very\\long\\path\\VEXO";
  ModelPath mp = OwnModelPath();
  EXPECT_EQ(mp.prefix, "kuvra");
  EXPECT_EQ(mp.index, 0);
  // The index is 0 here just as for a genuine kuvra library, so folderKnown is what tells a caller
  // that prefixPath can't be used.
  EXPECT_FALSE(mp.folderKnown);
  EXPECT_EQ(mp.prefixPath, "");
  EXPECT_TRUE(platform.logged("***ModelPathName Error:"));
}

TEST(ModelTable, RowsAndTheirLookups) {
  EXPECT_STREQ(kModelTable[0].name, "kuvra");
  EXPECT_EQ(kModelTable[0].sensorKind, 1);
  EXPECT_EQ(kModelTable[0].snmpSearchMode, -1);
  for (int r : {47, 48}) {
    EXPECT_STREQ(kModelTable[r].name, "VEXOR");
    EXPECT_EQ(kModelTable[r].sensorKind, 2);
    EXPECT_EQ(kModelTable[r].snmpSearchMode, 0);
  }
  EXPECT_EQ(kModelTable[47].vendorId, kModelTable[48].vendorId);
  EXPECT_NE(kModelTable[47].productId, kModelTable[48].productId);
  // Compares up to the first NUL, so only the first OID text of each row is covered.
  EXPECT_STREQ(kModelTable[47].oids, kModelTable[48].oids);
  // Every row's USB ids are its own, so that a device names one row.
  for (int a = 0; a < kModelRows; ++a)
    for (int b = a + 1; b < kModelRows; ++b)
      EXPECT_FALSE(kModelTable[a].vendorId == kModelTable[b].vendorId &&
                   kModelTable[a].productId == kModelTable[b].productId)
          << a << " " << b;
  // Rows 47 and 48 both match; the search runs upwards and stops at 47, so a lookup by name never
  // yields 48.
  EXPECT_EQ(FindModel("vexor"), 47);
  EXPECT_EQ(FindModel("KUVRA"), 0);
  // The whole name has to match, not just its beginning.
  EXPECT_EQ(FindModel("VEXO"), kNoModel);
  EXPECT_EQ(ModelRow(-1), nullptr);
  // 49 is also what FindModel returns for no match, so passing that result straight on gives null,
  // which LockName relies on for its fallback.
  EXPECT_EQ(ModelRow(49), nullptr);
  EXPECT_EQ(ModelRow(48), &kModelTable[48]);
}

}  // namespace
}  // namespace dm
