/*
 * Drives the job list and the print queue through their exported calls and checks the outcome both
 * in the return values and in the manager records and node chains themselves. The fixture
 * registers and initialises both records before each test, sends temporary files to a folder of
 * that test's own, and afterwards restores the heap and platform hooks before it frees what is
 * left. The records, g_heap, g_platform and the allocation counters are globals, so the tests
 * depend on running one after another within a process. Two tests go further: one runs a whole
 * render call, the other adds from several threads while it takes.
 */
#include "job/job_lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/host_interface.h"
#include "base/job_info.h"
#include "base/platform.h"
#include "fake_output.h"
#include "job/printer_writer.h"
#include "xl_stream.h"

namespace rm {
namespace {

namespace fs = std::filesystem;

// The host's two manager records live as long as the program: the module
// keeps pointers to the last ones registered.
alignas(16) unsigned char g_jobRecordMemory[kManageRecordBytes];
alignas(16) unsigned char g_queueRecordMemory[kManageRecordBytes];
// The header asserts that ManageRecord is exactly kManageRecordBytes long, so the cast covers the
// whole buffer and nothing beyond it.
ManageRecord* JobRec() { return reinterpret_cast<ManageRecord*>(g_jobRecordMemory); }
ManageRecord* QueueRec() { return reinterpret_cast<ManageRecord*>(g_queueRecordMemory); }

// The bytes from kDocBlock on depend on both position and tag, so a copy from the wrong offset or
// the wrong record shows up. The tag at +1200 and the two lengths are written after the pattern,
// because they would otherwise be overwritten where they fall inside it.
std::vector<uint8_t> Info(uint32_t tag, int32_t extraLength = 0) {
  std::vector<uint8_t> r(job::kSize, 0);
  for (size_t i = job::kDocBlock; i < job::kSize; ++i) r[i] = static_cast<uint8_t>(i * 31 + tag);
  std::memcpy(r.data() + 1200, &tag, 4);
  std::memcpy(r.data() + job::kExtraLength, &extraLength, 4);
  uint16_t docLength = 0;
  std::memcpy(r.data() + job::kDocBlockLength, &docLength, 2);
  return r;
}

// Reads back the four bytes that Info stores at +1200; both places must use the same offset.
uint32_t Tag(const uint8_t* info) {
  uint32_t t;
  std::memcpy(&t, info + 1200, 4);
  return t;
}

// The length field that does not apply gets 9999, so code that reads the wrong one is caught:
// "last" with last = 1 has blockLength 9999 and lastLength 4. The block only points at the
// string's bytes and owns nothing.
QueueBlock Block(uint16_t storage, const std::string& data, uint16_t last = 0) {
  QueueBlock b{};
  b.storage = storage;
  b.lastBlock = last;
  b.blockLength = last == 1 ? 9999 : static_cast<int32_t>(data.size());
  b.lastLength = last == 1 ? static_cast<int32_t>(data.size()) : 9999;
  b.data = data.data();
  return b;
}

// Directory order is unspecified, so callers may rely on the number of names and their form but
// not on which comes first.
std::vector<std::string> QueueFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// A heap that refuses chosen calls (counted from 1).
struct CountingHeap {
  // A test sets `calls` to 0 just before the call it examines, so that `refuse` counts from there.
  // A `refuse` of 0 refuses nothing, since the first call already compares 1.
  static inline int calls = 0;
  static inline int refuse = 0;
  // Exactly one call fails and later ones succeed again. Blocks from here can be freed by the
  // default heap after ResetHeapOps, so both must use compatible memory.
  static void* Alloc(size_t n) { return ++calls == refuse ? nullptr : std::malloc(n); }
  static void Free(void* p) { std::free(p); }
};

class JobLists : public ::testing::Test {
 protected:
  // The 0xEE fill comes first so that a field the initialisation forgets holds garbage rather than
  // a plausible zero. Registration must come before initialisation, which works on the registered
  // record.
  void SetUp() override {
    std::memset(g_jobRecordMemory, 0xEE, sizeof g_jobRecordMemory);
    std::memset(g_queueRecordMemory, 0xEE, sizeof g_queueRecordMemory);
    ASSERT_EQ(SetJobManageHandle(JobRec()), 1);
    ASSERT_EQ(SetQueueManageHandle(QueueRec()), 1);
    jobSentinel_ = InitJobManage();
    queueSentinel_ = InitQueueManage();
    // The object's address and the test's name together keep the folders of different tests apart.
    folder_ = fs::temp_directory_path() /
              ("vx_lists_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    tempFolder = folder_.string() + (folder_.string().back() == '/' ? "" : "/");
    g_platform.tempPath = [](std::string* f) {
      *f = tempFolder;
      return true;
    };
  }
  // The hooks go back first, so that the releases below run through the default heap and no later
  // test inherits a replacement.
  void TearDown() override {
    ResetHeapOps();
    ResetPlatform();
    FreeJobList();
    // The module never frees the queue itself; the host does.
    ReleaseQueueBlocks();
    // ReleaseQueueBlocks leaves the sentinel, the lock and the ready flag in place, so they are
    // released here. This has to follow it, because it still needs the lock and the sentinel.
    if (QueueRec()->ready == 1) {
      g_heap.free(QueueRec()->head);
      HostLockDelete(QueueRec()->lock);
      QueueRec()->ready = 0;
    }
    // The queue's files are closed by now, which matters on systems that cannot delete an open
    // file. The error code form keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // Static because the tempPath lambdas capture nothing and so cannot reach the fixture object.
  static inline std::string tempFolder;
  void* jobSentinel_ = nullptr;
  void* queueSentinel_ = nullptr;
  fs::path folder_;
};

TEST_F(JobLists, InitialisationFillsTheRecords) {
  struct Case {
    ManageRecord* r;
    void* sentinel;
    int32_t limit;
  } cases[] = {{JobRec(), jobSentinel_, kJobListLimit}, {QueueRec(), queueSentinel_, kQueueLimit}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.r->ready, 1u);
    ASSERT_NE(c.sentinel, nullptr);
    // Initialisation returns the record itself when the sentinel cannot be allocated, so a
    // non-null result alone does not prove success.
    EXPECT_NE(c.sentinel, c.r);
    EXPECT_EQ(c.r->head, c.sentinel);
    EXPECT_EQ(c.r->tail, c.sentinel);
    EXPECT_EQ(c.r->current, c.sentinel);
    EXPECT_EQ(c.r->count, 0);
    EXPECT_EQ(c.r->limit, c.limit);
    EXPECT_EQ(c.r->word80, 10000u);
    EXPECT_EQ(c.r->word84, 10u);
  }
  EXPECT_EQ(SetJobManageHandle(nullptr), 0);
  EXPECT_EQ(SetQueueManageHandle(nullptr), 0);
  EXPECT_EQ(JobManageRecord(), JobRec());  // a null pointer replaces nothing
  EXPECT_EQ(JobListEmpty(), 1);
}

// The list from SetUp is freed first, as initialising over it would lose its sentinel. The
// sentinel is then the first allocation, which is the one refused. Each call reports the unready
// list in its own way: 0 for an add, -1 for a take and 1 for the empty check.
TEST_F(JobLists, ASentinelThatCannotBeAllocatedLeavesTheRecordNotReady) {
  FreeJobList();
  CountingHeap::calls = 0;
  CountingHeap::refuse = 1;
  g_heap = {CountingHeap::Alloc, CountingHeap::Free};
  EXPECT_EQ(InitJobManage(), JobRec());
  ResetHeapOps();
  EXPECT_EQ(JobRec()->ready, 0u);
  const auto info = Info(1);
  EXPECT_EQ(EnterAJobInfo(info.data()), 0);
  uint8_t dest[job::kSize];
  EXPECT_EQ(TakeNextJobInfo(dest), -1);
  EXPECT_EQ(JobListEmpty(), 1);
}

TEST_F(JobLists, RecordsAreTakenInOrderWithTheirExtraBlocks) {
  // The three extra lengths cover none, a real block and a negative value. Only the positive one
  // gets a heap copy, while -5 is stored as given with a null pointer.
  const auto first = Info(1, 0), second = Info(2, 12), third = Info(3, -5);
  ASSERT_EQ(EnterAJobInfo(first.data()), 1);
  ASSERT_EQ(EnterAJobInfo(second.data()), 1);
  ASSERT_EQ(EnterAJobInfo(third.data()), 1);
  EXPECT_EQ(JobRec()->count, 3);
  auto* n1 = static_cast<JobInfoNode*>(jobSentinel_)->next;
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->extra, nullptr);
  JobInfoNode* n2 = n1->next;
  ASSERT_EQ(n2->extraLength, 12);
  EXPECT_EQ(std::memcmp(n2->extra, second.data() + job::kDocBlock, 12), 0);
  EXPECT_EQ(n2->next->extraLength, -5);
  EXPECT_EQ(n2->next->extra, nullptr);
  EXPECT_EQ(JobRec()->tail, n2->next);

  // The destination starts with a page count of its own, which each take must leave alone while it
  // replaces the rest of the record.
  std::vector<uint8_t> dest(job::kSize, 0x77);
  const uint16_t pages = 0x1234;
  std::memcpy(dest.data() + job::kPageCount, &pages, 2);
  for (uint32_t want : {1u, 2u, 3u}) {
    EXPECT_EQ(JobListEmpty(), 0);
    ASSERT_EQ(TakeNextJobInfo(dest.data()), 0);
    EXPECT_EQ(Tag(dest.data()), want);
    uint16_t kept;
    std::memcpy(&kept, dest.data() + job::kPageCount, 2);
    EXPECT_EQ(kept, pages);
    // With kDocBlock at 68 and tag 1 the sum is 2109, whose low byte is 61.
    EXPECT_EQ(dest[job::kDocBlock], static_cast<uint8_t>(job::kDocBlock * 31 + want));
  }
  EXPECT_EQ(JobListEmpty(), 1);
  // Taking the last record must move the tail back to the sentinel; otherwise the next add would
  // be linked to a freed node.
  EXPECT_EQ(JobRec()->tail, jobSentinel_);
  EXPECT_EQ(JobRec()->current, jobSentinel_);
  // Nothing waiting: the destination stays as it is.
  dest.assign(job::kSize, 0x55);
  EXPECT_EQ(TakeNextJobInfo(dest.data()), 0);
  EXPECT_EQ(dest, std::vector<uint8_t>(job::kSize, 0x55));
  // The tail went back to the sentinel, so a new record is found again.
  ASSERT_EQ(EnterAJobInfo(Info(4).data()), 1);
  ASSERT_EQ(TakeNextJobInfo(dest.data()), 0);
  EXPECT_EQ(Tag(dest.data()), 4u);
}

// A document block length of 65535 comes back cut to the bytes between kDocBlock and the end of
// the record, and the final 'x' comes back as 0. A reader that trusts the length or looks for a
// terminator therefore stays inside the record.
TEST_F(JobLists, ATakenRecordKeepsItsLengthsInsideTheRecord) {
  auto info = Info(9);
  const uint16_t hugeDocBlock = 0xFFFF;
  std::memcpy(info.data() + job::kDocBlockLength, &hugeDocBlock, 2);
  info[job::kSize - 1] = 'x';
  ASSERT_EQ(EnterAJobInfo(info.data()), 1);
  std::vector<uint8_t> dest(job::kSize);
  ASSERT_EQ(TakeNextJobInfo(dest.data()), 0);
  uint16_t docBlock;
  std::memcpy(&docBlock, dest.data() + job::kDocBlockLength, 2);
  EXPECT_EQ(docBlock, job::kSize - job::kDocBlock);
  EXPECT_EQ(dest[job::kSize - 1], 0);
}

TEST_F(JobLists, ExtraBlocksLargerThanTheRecordAreRefused) {
  // The cases are the largest length that fits, one byte more, a value that would overflow if an
  // offset were added to it in 32 bits, and a negative length, which counts as no extra block. The
  // result is also the expected growth of the count.
  struct Case {
    int32_t length;
    int32_t result;
  } cases[] = {{kMaxJobExtraLength, 1}, {kMaxJobExtraLength + 1, 0}, {0x7FFFFFFF, 0}, {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const int32_t before = JobRec()->count;
    // The record sits at the end of its allocation: ASan sees any read past it.
    auto info = std::make_unique<uint8_t[]>(job::kSize);
    const auto bytes = Info(5, c.length);
    std::memcpy(info.get(), bytes.data(), job::kSize);
    EXPECT_EQ(EnterAJobInfo(info.get()), c.result);
    EXPECT_EQ(JobRec()->count, before + c.result);
  }
  // The first node comes from the first case, so its copy must run right up to the record's last
  // byte.
  auto* n = static_cast<JobInfoNode*>(jobSentinel_)->next;
  ASSERT_EQ(n->extraLength, kMaxJobExtraLength);
  const auto bytes = Info(5, kMaxJobExtraLength);
  EXPECT_EQ(std::memcmp(n->extra, bytes.data() + job::kDocBlock, kMaxJobExtraLength), 0);
}

// The extra length of 40 makes an add need two allocations, and so does a queue block held in
// memory. Whichever of the two fails, the count must stay 0, and for the job list the tail must
// still be the sentinel.
TEST_F(JobLists, ShortMemoryLeavesTheListUnchanged) {
  g_heap = {CountingHeap::Alloc, CountingHeap::Free};
  const auto info = Info(6, 40);
  for (int refuse : {1, 2}) {  // the node, then its extra block
    CountingHeap::calls = 0;
    CountingHeap::refuse = refuse;
    EXPECT_EQ(EnterAJobInfo(info.data()), 0) << refuse;
    EXPECT_EQ(JobRec()->count, 0);
    EXPECT_EQ(JobRec()->tail, jobSentinel_);
  }
  const std::string data = "queued bytes";
  const QueueBlock memoryBlock = Block(1, data);
  for (int refuse : {1, 2}) {
    CountingHeap::calls = 0;
    CountingHeap::refuse = refuse;
    EXPECT_EQ(EnterQueue(&memoryBlock), 0) << refuse;
    EXPECT_EQ(QueueRec()->count, 0);
  }
  CountingHeap::refuse = 0;
  // With nothing refused any more, the same record goes in, so the failed attempts left the list
  // usable.
  EXPECT_EQ(EnterAJobInfo(info.data()), 1);
}

TEST_F(JobLists, FiveThousandRecordsFillTheJobList) {
  const auto info = Info(0);
  for (int i = 0; i < kJobListLimit; ++i) ASSERT_EQ(EnterAJobInfo(info.data()), 1) << i;
  EXPECT_EQ(EnterAJobInfo(info.data()), 0);
  EXPECT_EQ(JobRec()->count, kJobListLimit);
  std::vector<uint8_t> dest(job::kSize);
  // One take makes room for exactly one add: 5000 falls to 4999, rises to 5000 again, and the next
  // add is refused.
  ASSERT_EQ(TakeNextJobInfo(dest.data()), 0);
  EXPECT_EQ(EnterAJobInfo(info.data()), 1);
  EXPECT_EQ(EnterAJobInfo(info.data()), 0);
  // The queue's limit works the same way (the host's record says how many).
  QueueRec()->limit = 3;
  const std::string data = "x";
  const QueueBlock b = Block(1, data);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(EnterQueue(&b), 1);
  EXPECT_EQ(EnterQueue(&b), 0);
  // The count is 3 here, so a plain comparison of count with limit would refuse the block; 0 has
  // to be treated as a case of its own.
  QueueRec()->limit = 0;  // no limit
  EXPECT_EQ(EnterQueue(&b), 1);
}

TEST_F(JobLists, AFreedListRefusesLaterCallsCleanly) {
  ASSERT_EQ(EnterAJobInfo(Info(1, 20).data()), 1);
  ASSERT_EQ(EnterAJobInfo(Info(2).data()), 1);
  // One of the two waiting records has an extra block, so both kinds of node are freed. From here
  // on jobSentinel_ points to freed memory and must not be used in this test.
  FreeJobList();
  EXPECT_EQ(JobRec()->ready, 0u);
  EXPECT_EQ(JobRec()->head, nullptr);
  EXPECT_EQ(EnterAJobInfo(Info(3).data()), 0);
  std::vector<uint8_t> dest(job::kSize);
  EXPECT_EQ(TakeNextJobInfo(dest.data()), -1);
  EXPECT_EQ(JobListEmpty(), 1);
  FreeJobList();  // twice is harmless
  // The record stays registered after the release, so initialising again is enough. The add that
  // follows proves the list ready, which a non-null result does not.
  ASSERT_NE(InitJobManage(), nullptr);
  EXPECT_EQ(EnterAJobInfo(Info(4).data()), 1);
  ASSERT_EQ(TakeNextJobInfo(dest.data()), 0);
  EXPECT_EQ(Tag(dest.data()), 4u);
}

TEST_F(JobLists, QueueBlocksInMemory) {
  const std::string a = "first block", b = "last";
  // Storage 1 keeps a heap copy of the bytes; the storage 2 block is accepted too, but its node
  // holds no data.
  const QueueBlock blocks[] = {Block(1, a), Block(1, b, 1), Block(2, "")};
  for (const QueueBlock& blk : blocks) ASSERT_EQ(EnterQueue(&blk), 1);
  EXPECT_EQ(QueueRec()->count, 3);
  auto* n = static_cast<QueueNode*>(queueSentinel_)->next;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->lastBlock, 0u);
  EXPECT_EQ(n->file, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(n->data), n->length), a);
  n = n->next;
  EXPECT_EQ(n->lastBlock, 1u);
  EXPECT_EQ(n->length, 4);  // the last block's own length
  EXPECT_EQ(std::string(reinterpret_cast<char*>(n->data), n->length), b);
  n = n->next;
  EXPECT_EQ(n->data, nullptr);
  EXPECT_EQ(QueueRec()->tail, n);

  // Storage 1 with a length but no data pointer is refused, as is a null block, and neither
  // changes the count.
  QueueBlock noData = Block(1, a);
  noData.data = nullptr;
  EXPECT_EQ(EnterQueue(&noData), 0);
  EXPECT_EQ(EnterQueue(nullptr), 0);
  EXPECT_EQ(QueueRec()->count, 3);

  // Only the blocks go; the sentinel stays allocated, so queueSentinel_ may still be followed
  // afterwards.
  ReleaseQueueBlocks();
  EXPECT_EQ(QueueRec()->count, 0);
  EXPECT_EQ(QueueRec()->tail, queueSentinel_);
  EXPECT_EQ(static_cast<QueueNode*>(queueSentinel_)->next, nullptr);
  EXPECT_EQ(EnterQueue(&blocks[0]), 1);  // still ready
}

TEST_F(JobLists, QueueBlocksInTemporaryFilesAreRemovedAtJobEnd) {
  char* const copySpoolName = CurrentJob().writer.CopySpoolFileName;
  std::snprintf(copySpoolName, sizeof CurrentJob().writer.CopySpoolFileName, "%s", "copy spool name");
  // The second block is longer than 65535 bytes, so a length cut to 16 bits would show as 4464.
  const std::string a = "data kept in a file", b(70000, 'z');
  const QueueBlock first = Block(0, a), second = Block(0, b, 1);
  ASSERT_EQ(EnterQueue(&first), 1);
  ASSERT_EQ(EnterQueue(&second), 1);
  EXPECT_STREQ(copySpoolName, "copy spool name");  // the collate file's name is its own

  auto names = QueueFiles(folder_);
  ASSERT_EQ(names.size(), 2u);
  for (const auto& name : names) EXPECT_EQ(name.rfind("TOLMRIP", 0), 0u) << name;
  auto* n = static_cast<QueueNode*>(queueSentinel_)->next;
  ASSERT_NE(n->file, nullptr);
  EXPECT_EQ(n->data, nullptr);
  EXPECT_EQ(n->length, static_cast<int32_t>(a.size()));
  // The handle stays open for reading and writing.
  std::fseek(n->file, 0, SEEK_SET);
  std::string back(a.size(), '\0');
  ASSERT_EQ(std::fread(back.data(), 1, back.size(), n->file), a.size());
  EXPECT_EQ(back, a);
  EXPECT_EQ(n->next->length, static_cast<int32_t>(b.size()));

  // A render call ends: the files go with their blocks.
  {
    rmtest::FakeOutput out;
    // Set again after FakeOutput is made, so that the test's folder applies during the job
    // whatever that object put into g_platform.
    g_platform.tempPath = [](std::string* f) {
      *f = tempFolder;
      return true;
    };
    // A single empty page is enough, since only the end of the render call matters here.
    auto stream = rmtest::XlStream().beginSession().beginPage().endPage().endSession();
    out.RunHostJob(stream.bytes(), rmtest::JobRecord(), 1 << 20);
  }
  EXPECT_TRUE(QueueFiles(folder_).empty());
  EXPECT_EQ(QueueRec()->count, 0);
  // The name belongs to the current job context and not to the fixture, so TearDown would not
  // clear it.
  copySpoolName[0] = 0;
}

// A queue file can fail at two points: no file name can be made, or the folder's path is too long.
// Neither may leave a node or a stray file behind.
TEST_F(JobLists, AQueueFileThatCannotBeMadeIsRefused) {
  g_platform.tempFileName = [](const std::string&, const char*, std::string*) { return false; };
  const std::string a = "abc";
  const QueueBlock blk = Block(0, a);
  EXPECT_EQ(EnterQueue(&blk), 0);
  g_platform.tempPath = [](std::string* f) {
    *f = std::string(300, 'd');  // longer than a temporary folder may be
    return true;
  };
  // The real function is put back so that the overlong folder is the only reason left for a
  // refusal.
  g_platform.tempFileName = DefaultPlatform().tempFileName;
  EXPECT_EQ(EnterQueue(&blk), 0);
  EXPECT_EQ(QueueRec()->count, 0);
  EXPECT_TRUE(QueueFiles(folder_).empty());
}

// Two producers add 1500 records each while this thread takes them, and two more threads fill the
// queue. Tags run from 0 to 1499 and from 100000 to 101499, so a tag tells which producer it came
// from.
TEST_F(JobLists, ConcurrentAddsFromTwoThreads) {
  constexpr uint32_t kEach = 1500;
  auto producer = [](uint32_t base) {
    auto info = Info(0);
    for (uint32_t i = 0; i < kEach; ++i) {
      const uint32_t tag = base + i;
      std::memcpy(info.data() + 1200, &tag, 4);
      while (EnterAJobInfo(info.data()) != 1) std::this_thread::yield();  // full: wait for the reader
    }
  };
  auto queuer = [](uint16_t storage) {
    const std::string data(64, 'q');
    const QueueBlock b = Block(storage, data);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(EnterQueue(&b), 1);
  };
  std::thread t1(producer, 0u), t2(producer, 100000u), q1(queuer, 1), q2(queuer, 1);
  // The interpreter takes records while the host adds them.
  uint32_t next[2] = {0, 100000};
  std::vector<uint8_t> dest(job::kSize);
  uint32_t taken = 0;
  while (taken < 2 * kEach) {
    // This is the only thread that takes, so a list found non-empty still has a record when
    // TakeNextJobInfo runs.
    if (JobListEmpty()) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(TakeNextJobInfo(dest.data()), 0);
    const uint32_t tag = Tag(dest.data());
    // The two producers may interleave in any way, so order is checked for each one separately.
    uint32_t& expected = next[tag >= 100000 ? 1 : 0];
    ASSERT_EQ(tag, expected);  // each host thread's records in its own order
    ++expected;
    ++taken;
  }
  // The counts are read without the lock, so every adding thread must have finished first.
  t1.join();
  t2.join();
  q1.join();
  q2.join();
  EXPECT_EQ(JobRec()->count, 0);
  EXPECT_EQ(QueueRec()->count, 400);
}

}  // namespace
}  // namespace rm
