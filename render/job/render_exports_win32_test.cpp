// The list exports as the rendering host reaches them: through the DLL's
// export table, by ordinal.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_state.h"
#include "base/host_interface.h"
#include "job/render_exports.h"

namespace rm {
namespace {

int32_t Count(const unsigned char* record) {
  int32_t n;
  std::memcpy(&n, record + 24, 4);
  return n;
}

TEST(RenderExports, ListExportsAnswerByOrdinal) {
  HMODULE dll = LoadLibraryA("VelmoraRP.dll");
  ASSERT_NE(dll, nullptr);
  auto byOrdinal = [&](int ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)));
  };
  const struct {
    int ordinal;
    const char* name;
  } exports[] = {{1, "InitQueueManage"},      {2, "EnterQueue"},          {4, "EnterAJobInfo"},
                 {5, "InitJobManage"},        {6, "SetQueueManageHandle"}, {7, "SetJobManageHandle"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(byOrdinal(e.ordinal), nullptr);
    EXPECT_EQ(byOrdinal(e.ordinal), reinterpret_cast<void*>(GetProcAddress(dll, e.name)));
  }
  auto setJobs = reinterpret_cast<SetManageHandleFn>(byOrdinal(7));
  auto initJobs = reinterpret_cast<InitManageFn>(byOrdinal(5));
  auto enterJob = reinterpret_cast<EnterAJobInfoFn>(byOrdinal(4));
  auto setQueue = reinterpret_cast<SetManageHandleFn>(byOrdinal(6));
  auto initQueue = reinterpret_cast<InitManageFn>(byOrdinal(1));
  auto enterQueue = reinterpret_cast<EnterQueueFn>(byOrdinal(2));

  // Before a record is registered there is nothing to initialise or fill.
  EXPECT_EQ(initJobs(), nullptr);
  EXPECT_EQ(initQueue(), nullptr);
  std::vector<uint8_t> info(job::kSize, 0);
  EXPECT_EQ(enterJob(info.data()), 0);

  alignas(16) static unsigned char jobs[kManageRecordBytes], queue[kManageRecordBytes];
  EXPECT_EQ(setJobs(nullptr), 0);
  EXPECT_EQ(setJobs(jobs), 1);
  void* sentinel = initJobs();
  EXPECT_NE(sentinel, nullptr);
  EXPECT_NE(sentinel, static_cast<void*>(jobs));
  EXPECT_EQ(enterJob(info.data()), 1);
  EXPECT_EQ(Count(jobs), 1);

  EXPECT_EQ(setQueue(queue), 1);
  EXPECT_NE(initQueue(), nullptr);
  const char data[] = "block";
  QueueBlock block{};
  block.storage = 1;
  block.blockLength = 5;
  block.data = data;
  EXPECT_EQ(enterQueue(&block), 1);
  EXPECT_EQ(Count(queue), 1);
}

// The host-mode stream: the job record's bytes 5..2703, then the job.
std::vector<uint8_t> g_hostInput;

int32_t RM_CALL NoMoreInput(uint8_t*, uint32_t, uint32_t* length) {
  *length = 0;
  return 1;
}
int32_t RM_CALL TakeAll(const void*, uint32_t length, uint32_t* written) {
  *written = length;
  return 1;
}

// What the render exports answer a host, through the DLL: the spooled-file
// entry the spool file's close result, the host entry whether printing was
// cancelled. A job that failed answers 0 all the same; its failure is read
// through PCLXL_GetJobError.
TEST(RenderExports, RenderExportsAnswerTheCloseResultAndWhetherTheJobWasCancelled) {
  HMODULE dll = LoadLibraryA("VelmoraRP.dll");
  ASSERT_NE(dll, nullptr);
  auto postFile = reinterpret_cast<PostToRenderModuleFn>(GetProcAddress(dll, MAKEINTRESOURCEA(3)));
  auto postHost = reinterpret_cast<PostToRenderModuleHostFn>(GetProcAddress(dll, MAKEINTRESOURCEA(8)));
  auto jobError = reinterpret_cast<int32_t(RM_CALL*)(XlJobError*)>(GetProcAddress(dll, "PCLXL_GetJobError"));
  ASSERT_NE(postFile, nullptr);
  ASSERT_NE(postHost, nullptr);
  ASSERT_NE(jobError, nullptr);
  EXPECT_EQ(postFile, reinterpret_cast<PostToRenderModuleFn>(GetProcAddress(dll, "PCLXL_PostToRenderModule")));
  EXPECT_EQ(postHost,
            reinterpret_cast<PostToRenderModuleHostFn>(GetProcAddress(dll, "xl_PCL6C_PostToRenderModule")));

  std::vector<uint8_t> record(job::kSize, 0);
  const int32_t copies = 1;
  std::memcpy(record.data() + job::kCopies, &copies, 4);
  // A job whose first operator is not BeginSession (an ubyte and an
  // attribute id, then SetCursor): refused, nothing printed.
  const uint8_t refused[] = {0xC0, 0x01, 0xF8, 0x4B, 0x7A};

  g_hostInput.assign(record.begin() + job::kHostRecordStart, record.end());
  g_hostInput.insert(g_hostInput.end(), refused, refused + sizeof refused);
  EXPECT_EQ(postHost(NoMoreInput, TakeAll, nullptr, nullptr, g_hostInput.data(),
                     static_cast<uint32_t>(g_hostInput.size())),
            0u)
      << "not cancelled";
  XlJobError e{};
  EXPECT_EQ(jobError(&e), 1) << "the failure is reported";

  // File mode: the close result. The output library lies beside the module,
  // so the job is interpreted and ends with the PCL XL error.
  const std::string spool = "render-exports-refused.pxl";
  FILE* f = std::fopen(spool.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(refused, 1, sizeof refused, f);
  std::fclose(f);
  EXPECT_EQ(postFile(nullptr, spool.c_str(), record.data()), 0);
  std::remove(spool.c_str());
  e = {};
  EXPECT_EQ(jobError(&e), 1);
  EXPECT_EQ(e.code, IllegalOperatorSequence) << e.name;
  EXPECT_STREQ(e.name, XlErrorName(IllegalOperatorSequence));
}

}  // namespace
}  // namespace rm
