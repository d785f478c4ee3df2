// Placeholder until the lists are written: nothing is registered, every
// job takes the record it came with.
#include "core/job_lists.h"

namespace rm {

int32_t SetJobManageHandle(void*) { return 0; }
void* InitJobManage() { return nullptr; }
int32_t EnterAJobInfo(const void*) { return 0; }
int32_t SetQueueManageHandle(void*) { return 0; }
void* InitQueueManage() { return nullptr; }
int32_t EnterQueue(const void*) { return 0; }
int JobListEmpty() { return 1; }
int TakeNextJobInfo(uint8_t*) { return -1; }
void FreeJobList() {}

}  // namespace rm
