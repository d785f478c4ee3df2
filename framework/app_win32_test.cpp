/*
 * Exercises loading of resource strings and the start and stop of an application object through
 * AfxDllMain. The string test reads ids as wide text, as narrow text and into a raw buffer. The
 * attach test drives a CTestApp whose switches decide how InitInstance ends and whose counters
 * record which hooks ran. Its objects live in inner scopes, so AfxGetApp can be checked after they
 * are gone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "afxwin.h"

namespace {

TEST(ResourceStrings, LoadFromTheResourceModule) {
  CStringW s;
  EXPECT_TRUE(s.LoadString(7));
  EXPECT_EQ(s, L"seven");
  EXPECT_TRUE(s.LoadString(23));
  EXPECT_EQ(s, L"Gr\u00f6\u00dfe: 23");
  // 4095 >> 4 is 255, so the id lies in block 256, and 4095 & 15 makes it the last entry there.
  EXPECT_TRUE(s.LoadString(4095));
  EXPECT_EQ(s, L"last of block 256");
  // Id 8 shares block 1 with id 7, so this covers an entry without text in a block that exists.
  // The text left from the previous load must be gone afterwards.
  EXPECT_FALSE(s.LoadString(8));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.LoadString(0xFFFFFFF5u));  // beyond the last block: no wrap-around

  CStringA narrow;
  EXPECT_TRUE(narrow.LoadString(7));
  EXPECT_EQ(narrow, "seven");

  wchar_t buf[4] = {L'?', L'?', L'?', L'#'};
  // A count of 3 leaves room for two units and the terminator, so "seven" is cut to "se" and
  // buf[3] keeps its marker.
  EXPECT_EQ(AfxLoadString(7, buf, 3), 2);
  EXPECT_STREQ(buf, L"se");
  EXPECT_EQ(buf[3], L'#');
  EXPECT_EQ(AfxLoadString(7, buf, 0), 0);
}

class CTestApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    // Counted before the throw, so a start-up that throws still shows up in inits.
    ++inits;
    if (throwOnInit) throw std::runtime_error("start-up");
    return startResult;
  }
  int ExitInstance() override {
    ++exits;
    return 0;
  }
  int inits = 0, exits = 0;
  BOOL startResult = TRUE;
  bool throwOnInit = false;
};

TEST(ApplicationObject, DllAttachAndDetach) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  {
    CTestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_TRUE(AfxDllMain(self, DLL_PROCESS_ATTACH));
    EXPECT_EQ(app.m_hInstance, self);
    EXPECT_EQ(AfxGetInstanceHandle(), self);
    EXPECT_TRUE(AfxDllMain(self, DLL_PROCESS_DETACH));
    EXPECT_EQ(app.inits, 1);
    EXPECT_EQ(app.exits, 1);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  {
    // A start-up that fails or throws makes the library fail to load, and
    // the detach that follows does not run ExitInstance.
    CTestApp app;
    app.startResult = FALSE;
    EXPECT_FALSE(AfxDllMain(self, DLL_PROCESS_ATTACH));
    EXPECT_TRUE(AfxDllMain(self, DLL_PROCESS_DETACH));
    app.throwOnInit = true;
    EXPECT_FALSE(AfxDllMain(self, DLL_PROCESS_ATTACH));
    EXPECT_TRUE(AfxDllMain(self, DLL_PROCESS_DETACH));
    EXPECT_EQ(app.inits, 2);
    EXPECT_EQ(app.exits, 0);
  }
  EXPECT_TRUE(AfxDllMain(self, DLL_PROCESS_ATTACH));  // no application object: nothing to start
}

}  // namespace
