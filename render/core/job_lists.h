// The host's job-information list and print queue.
#pragma once
#include <cstdint>

namespace rm {

int32_t SetJobManageHandle(void* record);
void* InitJobManage();
int32_t EnterAJobInfo(const void* jobInfo);
int32_t SetQueueManageHandle(void* record);
void* InitQueueManage();
int32_t EnterQueue(const void* block);

int JobListEmpty();
// Copies the next job record over `destination` (keeping its page count);
// 0, or -1 when the list is not ready.
int TakeNextJobInfo(uint8_t* destination);
void FreeJobList();

}  // namespace rm
