// The host's job-information list and print queue.
//
// The host allocates one manager record for each list, registers it and has
// the module initialise it; from then on the host may add entries from any
// thread. Every list operation runs under the record's own lock, so adds,
// takes and the final release are serialised. Nodes come from the heap
// (g_heap), not from the job's memory budget: they outlive render calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/host_interface.h"
#include "job/host_lock.h"

namespace rm {

// JobManageRecord and QueueManageRecord (the host's memory).
struct ManageRecord {
  uint32_t ready;  // 1 after a successful initialisation
  uint32_t reserved;
  void* head;      // the sentinel node
  void* tail;      // the last node (the sentinel when empty)
  int32_t count;
  int32_t limit;   // 0 = none
  alignas(8) unsigned char lock[kHostLockBytes];
  void* current;
  uint32_t word80;  // 10000
  uint32_t word84;  // 10
};
static_assert(offsetof(ManageRecord, count) == 24 && offsetof(ManageRecord, limit) == 28 &&
              offsetof(ManageRecord, lock) == 32 && offsetof(ManageRecord, current) == 72 &&
              offsetof(ManageRecord, word84) == 84 && sizeof(ManageRecord) == kManageRecordBytes);

constexpr int32_t kJobListLimit = 5000;
constexpr int32_t kQueueLimit = 1000000;
// The largest extra block a job record can carry: the bytes from +68 to its end.
constexpr int32_t kMaxJobExtraLength = static_cast<int32_t>(job::kSize - job::kDocBlock);
// Name prefix of the queue's temporary files.
extern const char* const kQueueFilePrefix;

struct JobInfoNode {
  uint8_t info[job::kSize];
  uint32_t zero[3];
  int32_t extraLength;
  uint8_t* extra;  // heap copy of the extra block, null when the length is not positive
  JobInfoNode* next;
};
static_assert(sizeof(JobInfoNode) == 2736);

struct QueueNode {
  uint32_t lastBlock;
  FILE* file;  // the block's temporary file, or null
  uint32_t zero[3];
  int32_t length;
  uint8_t* data;  // heap copy of a memory block, or null
  QueueNode* next;
};
static_assert(sizeof(QueueNode) == 48);

// The six exports.
int32_t SetJobManageHandle(void* record);
// Initialises the registered record; returns its sentinel node, the record
// itself when the sentinel cannot be allocated (the record is then not
// ready), or null when no record is registered.
void* InitJobManage();
int32_t EnterAJobInfo(const void* jobInfo);
int32_t SetQueueManageHandle(void* record);
void* InitQueueManage();
int32_t EnterQueue(const void* block);

// 1 when no job record is waiting (or the list is not ready).
int JobListEmpty();
// Copies the next job record over `destination` (keeping its page count at
// +1102) and removes it; 0, or -1 when the list is not ready.
int TakeNextJobInfo(uint8_t* destination);
// End of a file-mode render call: frees every node and the sentinel, marks the
// record not ready and deletes its lock. The host initialises it again before
// adding more.
void FreeJobList();
// End of every render call: closes and removes the queue's temporary files and
// frees its blocks; the queue stays ready for new blocks.
void ReleaseQueueBlocks();

// The registered records (null before registration).
ManageRecord* JobManageRecord();
ManageRecord* QueueManageRecord();

}  // namespace rm
