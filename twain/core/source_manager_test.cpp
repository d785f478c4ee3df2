// The source manager the notifications go to, with two recording fake
// managers standing for the working group's and the legacy one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/source_manager.h"

namespace {

// Checks which source manager SendToSourceManager picks and what it passes on. Each case sets up a
// CFakeModules, sends two notifications through it, and reads back what WorkingGroupEntry and
// LegacyEntry appended to the two logs. The logs are globals because a DSMENTRYPROC is a plain
// function pointer with no room for a context, so every case has to clear them before it sends.
struct Received {
  TW_UINT32 from, to, dg;
  TW_UINT16 dat, msg;
};
std::vector<Received> g_workingGroup, g_legacy;

TW_UINT16 TW_CALLINGSTYLE WorkingGroupEntry(pTW_IDENTITY own, pTW_IDENTITY app, TW_UINT32 dg, TW_UINT16 dat,
                                            TW_UINT16 msg, TW_MEMREF) {
  g_workingGroup.push_back({own->Id, app->Id, dg, dat, msg});
  return TWRC_SUCCESS;
}

TW_UINT16 TW_CALLINGSTYLE LegacyEntry(pTW_IDENTITY own, pTW_IDENTITY app, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                      TW_MEMREF) {
  g_legacy.push_back({own->Id, app->Id, dg, dat, msg});
  return TWRC_SUCCESS;
}

// Stands in for the process's loaded modules. The flags say what a lookup finds; by default
// nothing is loaded and only the system folder has a manager.
class CFakeModules : public CManagerModules {
 public:
  DSMENTRYPROC OpenerEntry() override { return opener; }
  DSMENTRYPROC LoadedEntry(const wchar_t* file) override {
    // Copying into a wstring makes the comparisons below go by characters, not by pointer.
    const std::wstring name = file;
    if (name == kWorkingGroupManager) return workingGroupLoaded ? WorkingGroupEntry : nullptr;
    if (name == kLegacyManager) return legacyLoaded ? LegacyEntry : nullptr;
    return nullptr;
  }
  DSMENTRYPROC LoadFromSystem(const wchar_t* file) override {
    // Recorded before the answer is chosen, so a load that finds nothing is logged too.
    loads.push_back(file);
    return legacyInSystemFolder && std::wstring(file) == kLegacyManager ? LegacyEntry : nullptr;
  }

  DSMENTRYPROC opener = nullptr;
  bool workingGroupLoaded = false, legacyLoaded = false, legacyInSystemFolder = true;
  std::vector<std::wstring> loads;
};

TEST(SourceManager, NotificationsGoToTheManagerThatKnowsTheSession) {
  enum Expect { kWorkingGroup, kLegacy, kNone };
  struct Case {
    const char* name;
    DSMENTRYPROC opener;
    bool workingGroup, legacy, legacyInSystem;
    Expect to;
    // Counts the attempt, not its success: the row with nothing installed expects true here
    // although no manager receives anything.
    bool loadsLegacy;
  } cases[] = {
      {"only the working group's manager loaded", nullptr, true, false, true, kWorkingGroup, false},
      {"only the legacy manager loaded", nullptr, false, true, true, kLegacy, false},
      {"both loaded, the working group's opened the source", WorkingGroupEntry, true, true, true, kWorkingGroup, false},
      {"both loaded, the legacy one opened the source", LegacyEntry, true, true, true, kLegacy, false},
      {"both loaded, opener unknown", nullptr, true, true, true, kWorkingGroup, false},
      {"neither loaded", nullptr, false, false, true, kLegacy, true},
      {"neither loaded nor installed", nullptr, false, false, false, kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_workingGroup.clear();
    g_legacy.clear();
    CFakeModules modules;
    modules.opener = c.opener;
    modules.workingGroupLoaded = c.workingGroup;
    modules.legacyLoaded = c.legacy;
    modules.legacyInSystemFolder = c.legacyInSystem;
    TW_IDENTITY own = {}, app = {};
    own.Id = 11;
    app.Id = 7;
    // The fake doesn't mark a manager as loaded after LoadFromSystem, so the second send starts
    // from the same lookup answers as the first.
    EXPECT_EQ(SendToSourceManager(modules, &own, &app, MSG_XFERREADY), c.to != kNone);
    EXPECT_EQ(SendToSourceManager(modules, &own, &app, MSG_CLOSEDSREQ), c.to != kNone);
    // With kNone, got is the legacy log and other the working group's, so the two emptiness checks
    // together cover both.
    const std::vector<Received>& got = c.to == kWorkingGroup ? g_workingGroup : g_legacy;
    const std::vector<Received>& other = c.to == kWorkingGroup ? g_legacy : g_workingGroup;
    EXPECT_TRUE(other.empty());
    if (c.to == kNone) {
      EXPECT_TRUE(got.empty());
    } else {
      // ASSERT leaves the test on a wrong count, before got[0] and got[1] are indexed.
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].from, 11u);
      EXPECT_EQ(got[0].to, 7u);
      EXPECT_EQ(got[0].dg, TW_UINT32{DG_CONTROL});
      EXPECT_EQ(got[0].dat, DAT_NULL);
      EXPECT_EQ(got[0].msg, MSG_XFERREADY);
      EXPECT_EQ(got[1].msg, MSG_CLOSEDSREQ);
    }
    // Only whether a load was tried is compared, not how often, since two sends may each try one.
    EXPECT_EQ(!modules.loads.empty(), c.loadsLegacy);
    for (const std::wstring& file : modules.loads) EXPECT_EQ(file, kLegacyManager);
  }
}

}  // namespace
