// The built library as its callers load it: every entry by name, a job run
// through the table, and the call log.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devmon/colour_library.h"

namespace {

// Keeps everything up to and including the last backslash, so a file name can be appended
// directly: C:\bin\t.exe gives C:\bin\. With no backslash, npos + 1 wraps to 0 and the result is
// empty.
std::string BinFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, n);
  folder.resize(folder.find_last_of('\\') + 1);
  return folder;
}

template <class Fn>
Fn Proc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::vector<uint8_t> g_out;
// Grows g_out by one 3-byte pixel and returns its start. The resize may move the data, so a
// pointer from an earlier call must not be used after the next one.
uint8_t* Next() {
  g_out.resize(g_out.size() + 3);
  return g_out.data() + g_out.size() - 3;
}
uint32_t Advance() { return 3; }

TEST(ColourLibraryDll, EntriesByNameAndAJob) {
  HMODULE dll = LoadLibraryA((BinFolder() + "VEXORcl64.dll").c_str());
  ASSERT_NE(dll, nullptr) << GetLastError();
  for (const char* name : {"InitKORAX", "StartFilter", "StartFilterJob", "KORAX", "StartKORAX", "CreateKORAX",
                           "EndKORAX", "StartColorAdjust", "StartAdjustJob", "CreateRGBCurve", "StartAdjustCurveJob",
                           "StartCisInfoJob", "VexorCl_CallLog", "VexorCl_Reset"})
    EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;

  Proc<void(KORAX_CALL*)()>(dll, "VexorCl_Reset")();
  KoraxJobBlock b{};
  b.getReadPointer = Next;
  b.advanceReadPointer = Advance;
  b.inputWidth = 1;
  b.xScale = b.yScale = 10000;
  b.inputFormat = b.outputFormat = 2;
  const KoraxJob job = Proc<InitKORAXFn>(dll, "InitKORAX")(&b);
  EXPECT_EQ(job, 1u);
  Proc<CreateKORAXFn>(dll, "CreateKORAX")(job);
  const uint8_t rgb[3] = {7, 8, 9};
  Proc<KORAXFn>(dll, "KORAX")(job, rgb, 0, 1, 0);
  Proc<EndKORAXFn>(dll, "EndKORAX")(job);
  // Comparing the whole vector also shows that Next ran exactly once: a second call would have
  // left three more bytes.
  EXPECT_EQ(g_out, (std::vector<uint8_t>{7, 8, 9}));
  const std::string log = Proc<const char*(KORAX_CALL*)()>(dll, "VexorCl_CallLog")();
  // Searching for the three lines as one string checks that they follow each other directly, while
  // other lines may stand before or after them.
  EXPECT_NE(log.find("CreateKORAX(job=1) -> 0\nKORAX(job=1,0,lines=1,first=0) -> 1 lines\nEndKORAX(job=1) -> 0\n"),
            std::string::npos)
      << log;
  FreeLibrary(dll);
}

}  // namespace
