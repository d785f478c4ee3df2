// The list exports as the rendering host reaches them: through the DLL's
// export table, by ordinal.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/host_interface.h"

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

}  // namespace
}  // namespace rm
