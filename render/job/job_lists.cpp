// Module-wide here, and why: the two registered manager records. The host
// registers them once, before any job, adds entries from its own threads
// between render calls, and the records outlive every job.
#include "job/job_lists.h"

#include <atomic>
#include <cstring>
#include <string>

#include "base/allocator.h"
#include "base/job_info.h"
#include "base/platform.h"

namespace rm {

const char* const kQueueFilePrefix = "TOLMRIP";

namespace {

std::atomic<ManageRecord*> g_jobRecord{nullptr};
std::atomic<ManageRecord*> g_queueRecord{nullptr};

constexpr size_t kMaxTempFolder = 256;
constexpr size_t kQueueFileNameBytes = 320;

// A queue node whose block lives in a temporary file keeps the file's name
// behind the node, so that the file can be removed with it.
struct QueueFileNode {
  QueueNode node;
  char path[kQueueFileNameBytes];
};

// The ready flag is read outside the lock (as the host's own code may do)
// and written by initialisation and release.
std::atomic_ref<uint32_t> ReadyFlag(ManageRecord* r) { return std::atomic_ref<uint32_t>(r->ready); }
bool Ready(ManageRecord* r) { return r && ReadyFlag(r).load(std::memory_order_acquire) == 1; }

bool Full(const ManageRecord* r) { return r->limit != 0 && r->count >= r->limit; }

void* HeapZeroed(size_t bytes) {
  void* p = g_heap.alloc(bytes);
  if (p) std::memset(p, 0, bytes);
  return p;
}

void* InitManage(ManageRecord* r, int32_t limit, size_t sentinelBytes) {
  if (!r) return nullptr;
  ReadyFlag(r).store(0, std::memory_order_relaxed);
  r->head = r->tail = r->current = nullptr;
  r->count = 0;
  r->limit = limit;
  r->word80 = 10000;
  r->word84 = 10;
  HostLockInit(r->lock);
  void* sentinel = HeapZeroed(sentinelBytes);
  if (!sentinel) {
    HostLockDelete(r->lock);
    return r;
  }
  r->head = r->tail = r->current = sentinel;
  ReadyFlag(r).store(1, std::memory_order_release);
  return sentinel;
}

int32_t Register(std::atomic<ManageRecord*>& slot, void* record) {
  if (!record) return 0;
  slot.store(static_cast<ManageRecord*>(record), std::memory_order_release);
  return 1;
}

template <typename Node>
void Append(ManageRecord* r, Node* n) {
  static_cast<Node*>(r->tail)->next = n;
  r->tail = n;
  ++r->count;
}

// Frees `first` and every node behind it.
template <typename Node>
void FreeChain(Node* first, void (*freeNode)(Node*)) {
  while (first) {
    Node* next = first->next;
    freeNode(first);
    first = next;
  }
}

void FreeJobNode(JobInfoNode* n) {
  if (n->extraLength > 0 && n->extra) g_heap.free(n->extra);
  g_heap.free(n);
}

void FreeQueueNode(QueueNode* n) {
  if (n->file) {
    std::fclose(n->file);
    std::remove(reinterpret_cast<QueueFileNode*>(n)->path);
  }
  if (n->data) g_heap.free(n->data);
  g_heap.free(n);
}

// A temporary file holding the block's bytes, its name in the node; false
// (nothing left behind) when the file cannot be made or written.
bool StoreInTempFile(QueueFileNode* n, const void* data, int32_t length) {
  std::string folder, name;
  if (!g_platform.tempPath(&folder) || folder.size() > kMaxTempFolder ||
      !g_platform.tempFileName(folder, kQueueFilePrefix, &name))
    return false;
  if (name.size() >= sizeof n->path) {
    std::remove(name.c_str());
    return false;
  }
  std::memcpy(n->path, name.c_str(), name.size() + 1);
  FILE* f = std::fopen(n->path, "w+b");  // created anew, shared for reading and writing
  bool ok = f != nullptr;
  if (ok && length > 0) ok = std::fwrite(data, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
  if (ok) ok = std::fflush(f) == 0;
  if (!ok) {
    if (f) std::fclose(f);
    std::remove(n->path);
    return false;
  }
  n->node.file = f;
  return true;
}

}  // namespace

ManageRecord* JobManageRecord() { return g_jobRecord.load(std::memory_order_acquire); }
ManageRecord* QueueManageRecord() { return g_queueRecord.load(std::memory_order_acquire); }

int32_t SetJobManageHandle(void* record) { return Register(g_jobRecord, record); }
int32_t SetQueueManageHandle(void* record) { return Register(g_queueRecord, record); }

void* InitJobManage() { return InitManage(JobManageRecord(), kJobListLimit, sizeof(JobInfoNode)); }
void* InitQueueManage() { return InitManage(QueueManageRecord(), kQueueLimit, sizeof(QueueNode)); }

int32_t EnterAJobInfo(const void* jobInfo) {
  ManageRecord* r = JobManageRecord();
  if (!jobInfo || !Ready(r)) return 0;
  const auto* info = static_cast<const uint8_t*>(jobInfo);
  int32_t extraLength;
  std::memcpy(&extraLength, info + job::kExtraLength, 4);
  // The extra block is read from the record itself: no more than it holds.
  if (extraLength > kMaxJobExtraLength) return 0;

  HostLockGuard guard(r->lock);
  if (!Ready(r) || Full(r)) return 0;
  auto* n = static_cast<JobInfoNode*>(HeapZeroed(sizeof(JobInfoNode)));
  if (!n) return 0;
  std::memcpy(n->info, info, job::kSize);
  if (extraLength > 0) {
    n->extra = static_cast<uint8_t*>(g_heap.alloc(static_cast<size_t>(extraLength)));
    if (!n->extra) {
      g_heap.free(n);
      return 0;
    }
    std::memcpy(n->extra, info + job::kDocBlock, static_cast<size_t>(extraLength));
  }
  n->extraLength = extraLength;
  Append(r, n);
  return 1;
}

int JobListEmpty() {
  ManageRecord* r = JobManageRecord();
  if (!Ready(r)) return 1;
  HostLockGuard guard(r->lock);
  return r->count == 0 ? 1 : 0;
}

int TakeNextJobInfo(uint8_t* destination) {
  ManageRecord* r = JobManageRecord();
  if (!destination || !Ready(r)) return -1;
  HostLockGuard guard(r->lock);
  auto* sentinel = static_cast<JobInfoNode*>(r->head);
  JobInfoNode* n = sentinel->next;
  if (!n) return 0;
  uint16_t pageCount;
  std::memcpy(&pageCount, destination + job::kPageCount, 2);
  std::memcpy(destination, n->info, job::kSize);
  std::memcpy(destination + job::kPageCount, &pageCount, 2);
  SanitiseJobRecord(destination);
  sentinel->next = n->next;
  if (r->current == n) r->current = sentinel;
  if (r->tail == n) r->tail = sentinel;
  FreeJobNode(n);
  --r->count;
  return 0;
}

void FreeJobList() {
  ManageRecord* r = JobManageRecord();
  if (!Ready(r)) return;
  {
    HostLockGuard guard(r->lock);
    // Not ready before the lock goes: a later add fails instead of entering
    // a deleted lock.
    ReadyFlag(r).store(0, std::memory_order_release);
    FreeChain(static_cast<JobInfoNode*>(r->head), FreeJobNode);
    r->head = r->tail = r->current = nullptr;
    r->count = 0;
  }
  HostLockDelete(r->lock);
}

int32_t EnterQueue(const void* blockRecord) {
  ManageRecord* r = QueueManageRecord();
  if (!blockRecord || !Ready(r)) return 0;
  QueueBlock block;
  std::memcpy(&block, blockRecord, sizeof block);
  const int32_t length = block.lastBlock == 1 ? block.lastLength : block.blockLength;
  if (length > 0 && !block.data) return 0;

  HostLockGuard guard(r->lock);
  if (!Ready(r) || Full(r)) return 0;
  QueueNode* n;
  if (block.storage == 0) {
    auto* fileNode = static_cast<QueueFileNode*>(HeapZeroed(sizeof(QueueFileNode)));
    if (!fileNode) return 0;
    if (!StoreInTempFile(fileNode, block.data, length)) {
      g_heap.free(fileNode);
      return 0;
    }
    n = &fileNode->node;
  } else {
    n = static_cast<QueueNode*>(HeapZeroed(sizeof(QueueNode)));
    if (!n) return 0;
    if (length > 0) {
      n->data = static_cast<uint8_t*>(g_heap.alloc(static_cast<size_t>(length)));
      if (!n->data) {
        g_heap.free(n);
        return 0;
      }
      std::memcpy(n->data, block.data, static_cast<size_t>(length));
    }
  }
  n->lastBlock = block.lastBlock;
  n->length = length;
  Append(r, n);
  return 1;
}

void ReleaseQueueBlocks() {
  ManageRecord* r = QueueManageRecord();
  if (!Ready(r)) return;
  HostLockGuard guard(r->lock);
  auto* sentinel = static_cast<QueueNode*>(r->head);
  FreeChain(sentinel->next, FreeQueueNode);
  sentinel->next = nullptr;
  r->tail = r->current = sentinel;
  r->count = 0;
}

}  // namespace rm
