/*
 * Checks how a host program's path becomes the global host flags, and how the Office scan flags in
 * the registry are adjusted for Office hosts. The flags are process-wide and some outlive a later
 * classification, so tests that read them start from ResetDsGlobals and compare either a snapshot
 * of all of them or single globals. The registry tests fill a CFakeRegistry, run the adjustment
 * and read the values back, along with its counts of writes and open keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/host_flags.h"
#include "testing/ds_fakes.h"

namespace {

// The field order is a contract: Flags() and the rows of the case table fill this struct by
// position, so a new flag must go to the same place in all of them and in the stream operator.
struct HostFlags {
  int office, alignWidth, geometryFirst, photoshop, topMost, cs2, twainClient, toolbox, iedit, ieditUnderscore;
  bool operator==(const HostFlags&) const = default;
};

HostFlags Flags() {
  return {g_bOfficeHost,     g_bAlignWidthHost,   g_bGeometryFirstHost, g_bPhotoshopHost, g_bPhotoshopTopMost,
          g_bPhotoshopCS2,   g_bTwainClientHost,  g_bToolboxHost,       g_bIEditHost,     g_bIEditUnderscoreHost};
}

// Lets a failed EXPECT_EQ print the flags as a row of digits in field order. Word's flags, for
// example, print as 1100000000.
std::ostream& operator<<(std::ostream& os, const HostFlags& f) {
  return os << f.office << f.alignWidth << f.geometryFirst << f.photoshop << f.topMost << f.cs2 << f.twainClient
            << f.toolbox << f.iedit << f.ieditUnderscore;
}

TEST(HostFlags, HostPathToFlags) {
  struct Case {
    const char* path;
    HostFlags flags;
  } cases[] = {
      {"C:\\Docs\\winword.exe", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"D:\\Office\\EXCEL.EXE", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\x\\MsTore.exe", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\x\\OneNote.exe", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\x\\POWERPNT.EXE", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\ACDSee\\ACDSee10.exe", {0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\x\\UTwainExe.exe", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\x\\PhotoStudio.exe", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"C:\\Adobe\\Adobe Photoshop CS4\\photoshop.exe", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"C:\\Adobe\\Adobe Photoshop CS2\\Photoshop.exe", {0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
      {"C:\\Adobe\\Photoshop 7\\Photoshop.exe", {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"C:\\x\\TwainClientU.exe", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"C:\\x\\ZevezuraVivo.exe", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"C:\\x\\iedit.exe", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"C:\\x\\IEDIT_.DAT", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"C:\\x\\iedit_.exe", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"C:\\x\\winword.exe.bak", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"winword.exe", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},  // no folder at all
      {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},             // name unknown: none of them
  };
  for (const Case& c : cases) {
    // Without this reset a flag that ClassifyHost leaves standing would leak from one row into the
    // next, and the result would depend on the order of the rows.
    ResetDsGlobals();
    ClassifyHost(c.path);
    EXPECT_EQ(Flags(), c.flags) << c.path;
  }
}

// Flags the table marks as never (or only partly) cleared keep their value
// when the next open comes from another host of the same process.
TEST(HostFlags, StickyFlags) {
  // Three hosts in a row: the toolbox flag from the first and the Office flag from the second
  // survive the third, while the align-width flag that WINWORD.EXE sets is cleared again.
  ResetDsGlobals();
  ClassifyHost("C:\\x\\ZEVEZURAVIVO.EXE");
  ClassifyHost("C:\\x\\WINWORD.EXE");
  ClassifyHost("C:\\x\\other.exe");
  EXPECT_EQ(g_bToolboxHost, 1);
  EXPECT_EQ(g_bOfficeHost, 1);
  EXPECT_EQ(g_bAlignWidthHost, 0);

  ResetDsGlobals();
  ClassifyHost("C:\\x\\IEDIT.EXE");
  // Both flags stand after this call, a state that no single path in the table above produces.
  ClassifyHost("C:\\x\\IEDIT_.EXE");  // keeps the IEDIT flag
  EXPECT_EQ(g_bIEditHost, 1);
  EXPECT_EQ(g_bIEditUnderscoreHost, 1);
  ClassifyHost("C:\\x\\IEDIT_.DAT");  // keeps the IEDIT_ flag
  EXPECT_EQ(g_bIEditUnderscoreHost, 1);
  // An unrelated name clears both flags, so each is kept only across the particular names used
  // above.
  ClassifyHost("C:\\x\\paint.exe");
  EXPECT_EQ(g_bIEditHost, 0);
  EXPECT_EQ(g_bIEditUnderscoreHost, 0);

  ResetDsGlobals();
  ClassifyHost("C:\\Adobe\\Photoshop CS2\\Photoshop.exe");
  ClassifyHost("C:\\x\\other.exe");  // Photoshop cleared, its two marks kept
  EXPECT_EQ(g_bPhotoshopHost, 0);
  EXPECT_EQ(g_bPhotoshopTopMost, 1);
  EXPECT_EQ(g_bPhotoshopCS2, 1);
  ResetDsGlobals();
}

TEST(HostFlags, PhotoshopVersionTextTrimsACharacterSet) {
  // Trimming from the right stops at the first character outside the set, here the 4 of CS4, and
  // the last folder name remains in upper case. In the next case the space after Adobe is what
  // stops it.
  EXPECT_EQ(PhotoshopVersionText("C:\\Adobe\\Adobe Photoshop CS4\\Photoshop.exe"), "ADOBE PHOTOSHOP CS4");
  // The set of "\Photoshop.exe" eats into a folder name ending in its letters.
  EXPECT_EQ(PhotoshopVersionText("C:\\Adobe\\Adobe Photoshop\\Photoshop.exe"), "ADOBE ");
  // Upper-case file names are not trimmed: the set is case-sensitive.
  EXPECT_EQ(PhotoshopVersionText("C:\\PS CS4\\PHOTOSHOP.EXE"), "PHOTOSHOP.EXE");
  // Each character of this path belongs to the set, so nothing remains.
  EXPECT_EQ(PhotoshopVersionText("Photoshop.exe"), "");
}

const std::string kScan16 = "Software\\Microsoft\\Office\\16.0\\Common\\Scan";

TEST(OfficeAdjustment, SetsScanBitsOfDwordValuesOnly) {
  CFakeRegistry registry;
  // The low four bits are added to what is there: 0x20 becomes 0x2F, and 0xFFFFFFF0 below becomes
  // 0xFFFFFFFF.
  registry.SetDword(RegRoot::CurrentUser, kScan16, "FLAGS3", 0x20);
  registry.SetDword(RegRoot::CurrentUser, kScan16, "FLAGS9", 0xFFFFFFF0);
  registry.SetDword(RegRoot::CurrentUser, kScan16, "FLAGS10", 0x20);  // beyond FLAGS9: untouched
  // Resolution gets other bits than the FLAGS values: 0x12 is kept and bits 16 to 19 are set,
  // which gives 0xF0012.
  registry.SetDword(RegRoot::CurrentUser, kScan16, "Resolution", 0x12);
  registry.SetValue(RegRoot::CurrentUser, kScan16, "FLAGS4", kRegSz, {'a', 'b', 'c', 0});
  // Four bytes long like a DWORD, but of binary type: the type must decide, not the length.
  registry.SetValue(RegRoot::CurrentUser, kScan16, "FLAGS5", kRegBinary, {0x20, 0, 0, 0});
  registry.SetValue(RegRoot::CurrentUser, kScan16, "FLAGS6", kRegBinary, {0x20, 0});

  AdjustOfficeScanFlags(registry);

  EXPECT_EQ(registry.Dword(RegRoot::CurrentUser, kScan16, "FLAGS3"), 0x2F);
  EXPECT_EQ(registry.Dword(RegRoot::CurrentUser, kScan16, "FLAGS9"), 0xFFFFFFFF);
  EXPECT_EQ(registry.Dword(RegRoot::CurrentUser, kScan16, "FLAGS10"), 0x20);
  EXPECT_EQ(registry.Dword(RegRoot::CurrentUser, kScan16, "Resolution"), 0xF0012);
  EXPECT_EQ(registry.Find(RegRoot::CurrentUser, kScan16, "FLAGS4")->data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(registry.Find(RegRoot::CurrentUser, kScan16, "FLAGS5")->data, (std::vector<uint8_t>{0x20, 0, 0, 0}));
  EXPECT_EQ(registry.Find(RegRoot::CurrentUser, kScan16, "FLAGS6")->data, (std::vector<uint8_t>{0x20, 0}));
  EXPECT_EQ(registry.Find(RegRoot::CurrentUser, kScan16, "FLAGS0"), nullptr);  // nothing is created
  // The three writes are FLAGS3, FLAGS9 and Resolution. A rewrite of an unchanged value would show
  // up here, and a key left open in the next check.
  EXPECT_EQ(registry.writes, 3);
  EXPECT_EQ(registry.openKeys, 0);
}

TEST(OfficeAdjustment, VersionsNineToTwentyNine) {
  CFakeRegistry registry;
  // 8 and 30 lie just outside the range and 9 and 29 are its ends, so a bound that is off by one
  // fails.
  for (int v : {8, 9, 29, 30}) {
    registry.SetDword(RegRoot::CurrentUser, "Software\\Microsoft\\Office\\" + std::to_string(v) + ".0\\Common\\Scan",
                      "FLAGS0", 0);
  }
  registry.SetDword(RegRoot::LocalMachine, kScan16, "FLAGS0", 0);  // another root
  AdjustOfficeScanFlags(registry);
  auto flags0 = [&](int v) {
    return registry.Dword(RegRoot::CurrentUser, "Software\\Microsoft\\Office\\" + std::to_string(v) + ".0\\Common\\Scan",
                          "FLAGS0");
  };
  EXPECT_EQ(flags0(8), 0);
  EXPECT_EQ(flags0(9), 0xF);
  EXPECT_EQ(flags0(29), 0xF);
  EXPECT_EQ(flags0(30), 0);
  EXPECT_EQ(registry.Dword(RegRoot::LocalMachine, kScan16, "FLAGS0"), 0);
}

TEST(OfficeAdjustment, OnlyForOfficeHosts) {
  CFakeRegistry registry;
  registry.SetDword(RegRoot::CurrentUser, kScan16, "FLAGS1", 0);
  ResetDsGlobals();
  // ApplyOfficeAdjustment classifies the path itself, as the test never calls ClassifyHost. For a
  // host outside Office the registry value must stay 0.
  ApplyOfficeAdjustment("C:\\Tools\\scanapp.exe", registry);
  EXPECT_EQ(g_bOfficeHost, 0);
  EXPECT_EQ(registry.Dword(RegRoot::CurrentUser, kScan16, "FLAGS1"), 0);
  ApplyOfficeAdjustment("C:\\Office\\Visio.exe", registry);
  EXPECT_EQ(g_bOfficeHost, 1);
  EXPECT_EQ(registry.Dword(RegRoot::CurrentUser, kScan16, "FLAGS1"), 0xF);
  // Leaves no Office flag behind for tests that run later in the same process.
  ResetDsGlobals();
}

}  // namespace
