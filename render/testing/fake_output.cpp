/*
 * Plays the printer, the spooler, the printing library and the host for the render module, so that
 * a test can run a whole job and look at what came out. Constructing a FakeOutput points the
 * platform seams here; the module then loads its library through LoadLib and FindSym and gets the
 * Z functions below, which either hand over to g_engine (standInLibrary) or write short markers
 * through the module's own write callback. Those functions have no object argument, so they reach
 * the test's settings and records through FakeOutput::current, which must be set while a job runs.
 * Host jobs are served from g_hostStream in blocks that stop at the test's pauses.
 */
#include "fake_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/host_interface.h"
#include "fm_engine.h"
#include "job/fm_interface.h"
#include "job/printer_writer.h"
#include "job/render_exports.h"
#include "printer_pages.h"

namespace rmtest {

FakeOutput* FakeOutput::current = nullptr;

namespace {

// Set by ZStartDocEx only when standInLibrary is off; with it on, the engine gets the callback
// instead. Null until then, which makes Emit do nothing.
fm::WriteCallback g_out = nullptr;
bool g_inPage = false;
// The line the next strip must start at: 0 after ZStartPage, then the end of the strip before.
uint32_t g_nextLine = 0;

FakeOutput& F() { return *FakeOutput::current; }

fmstandin::Engine g_engine;
std::thread::id g_jobThread;
std::mutex g_callsLock;  // the keep-alive thread writes too

// Tries locks from a thread of its own, one request at a time.
class LockProbe {
 public:
  // The probing needs a second thread: a std::mutex may not be tried by the thread that already
  // owns it, and a recursive one would let its owner in.
  LockProbe() : thread_([this] { Serve(); }) {}
  ~LockProbe() {
    {
      // Set under m_, so that Serve cannot miss the wake-up between testing its condition and
      // going to sleep.
      std::lock_guard<std::mutex> guard(m_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // True when another thread holds `m` (the probe cannot take it).
  template <class Mutex>
  bool HeldElsewhere(Mutex& m) {
    // Held for the whole request, so that job_, done_ and held_ belong to one caller at a time; m_
    // cannot do that, as the wait below releases it.
    std::lock_guard<std::mutex> one(requests_);
    std::unique_lock<std::mutex> lock(m_);
    // Takes `m` by reference, which is sound because the caller stays here until done_ is set. A
    // lock that was free is given back at once.
    job_ = [&m] {
      if (!m.try_lock()) return true;
      m.unlock();
      return false;
    };
    done_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return done_; });
    return held_;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      // Both sides sleep on the one condition variable, so each wait has a condition of its own
      // and each wake-up goes to all.
      cv_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      held_ = job_();
      // Cleared before the next wait, or the same request would be served again.
      job_ = nullptr;
      done_ = true;
      cv_.notify_all();
    }
  }
  std::mutex requests_, m_;
  std::condition_variable cv_;
  std::function<bool()> job_;
  bool held_ = false, done_ = false, quit_ = false;
  // Declared last: members are built in this order, and Serve uses the mutex, the condition
  // variable and the flags as soon as the thread starts.
  std::thread thread_;
};

// True also when the caller itself holds `m`, since "another" is meant from the probe's thread.
// There is one probe for each mutex type.
template <class Mutex>
bool HeldByAnotherThread(Mutex& m) {
  static LockProbe* probe = new LockProbe;  // lives to the end of the process
  return probe->HeldElsewhere(m);
}

// Does not look at keepRecords: the entries beginning with "!" must reach `calls` even when the
// ordinary ones are left out.
void Note(const std::string& call) {
  std::lock_guard<std::mutex> guard(g_callsLock);
  F().calls.push_back(call);
}

// Whether the calls and printer data are recorded (keepRecords): the
// frequent calls build their text only then.
bool Recording() { return F().keepRecords; }

// Library entries and printer writes must hold the printer-write lock.
void CheckLocked(const char* what) {
  if (F().checkLocks && !HeldByAnotherThread(rm::PrinterWriteLock())) Note(std::string("!unlocked ") + what);
}

void Emit(const std::string& s, uint8_t kind) {
  if (g_out) g_out(s.data(), static_cast<uint32_t>(s.size()), kind);
}

int16_t FM_CALL ZStartJob() {
  if (Recording()) Note("ZStartJob");
  CheckLocked("ZStartJob");
  // The failStart counters are used up one call at a time: with 2, the first two calls fail and
  // the third succeeds. They are tested before the engine is called, so a refused call leaves its
  // state alone.
  if (F().failStartJob > 0) {
    --F().failStartJob;
    return 0;
  }
  if (F().standInLibrary) return g_engine.StartJob();
  return 1;
}
int16_t FM_CALL ZStartDocEx(fm::WriteCallback out, const void* block, uint16_t len) {
  if (Recording()) Note("ZStartDocEx " + std::to_string(len));
  CheckLocked("ZStartDocEx");
  if (F().failStartDoc > 0) {
    --F().failStartDoc;
    return 0;
  }
  if (F().standInLibrary) return g_engine.StartDocEx(out, block, len);
  g_out = out;
  Emit("[HDR]", fm::kJobHeader);
  return 1;
}
int16_t FM_CALL ZStartPage(uint32_t width, uint16_t length, uint8_t paper, uint8_t media, uint8_t o24, uint8_t o25,
                           const uint8_t* job, uint16_t copies, uint16_t cw, uint16_t cl) {
  if (Recording())
    Note("ZStartPage " + std::to_string(width) + "x" + std::to_string(length) +
                      " paper=" + std::to_string(paper) + " media=" + std::to_string(media) +
                      " copies=" + std::to_string(copies));
  CheckLocked("ZStartPage");
  if (F().failStartPage > 0) {
    --F().failStartPage;
    return 0;
  }
  if (F().standInLibrary) return g_engine.StartPage(width, length, paper, media, o24, o25, job, copies, cw, cl);
  FakePage p;
  p.width = width;
  p.length = length;
  // One bit a pixel, width / 8 bytes a line: a page 4960 wide takes 620 bytes a line.
  if (F().keepRows) p.rows.assign(static_cast<size_t>(width / 8) * length, 0);
  F().pages.push_back(std::move(p));
  g_inPage = true;
  g_nextLine = 0;
  Emit("[PAGE]", fm::kPageData);
  return 1;
}
int16_t FM_CALL ZOutputStrip(const uint8_t* rows, uint16_t first, uint32_t lines, uint32_t) {
  if (Recording()) Note("ZOutputStrip " + std::to_string(first) + " " + std::to_string(lines));
  CheckLocked("ZOutputStrip");
  if (F().standInLibrary) return g_engine.OutputStrip(rows, first, lines, 0);
  if (!g_inPage || F().pages.empty()) return 0;
  FakePage& p = F().pages.back();
  if (first != g_nextLine || first + lines > p.length) {
    Note("!strip out of order or bounds");
    return 0;
  }
  if (F().keepRows)
    std::memcpy(p.rows.data() + static_cast<size_t>(first) * (p.width / 8), rows,
                static_cast<size_t>(lines) * (p.width / 8));
  g_nextLine = first + lines;
  // Two writes, so that anything landing between them shows.
  Emit("[STRIP", fm::kPageData);
  if (F().insideStrip) F().insideStrip();
  Emit("]", fm::kPageData);
  return 1;
}
int16_t FM_CALL ZEndPage() {
  if (Recording()) Note("ZEndPage");
  CheckLocked("ZEndPage");
  if (F().standInLibrary) return g_engine.EndPage();
  g_inPage = false;
  return 1;
}
int16_t FM_CALL ZEndDoc() {
  if (Recording()) Note("ZEndDoc");
  CheckLocked("ZEndDoc");
  if (F().standInLibrary) {
    // Here the failure comes before the engine sees the call; without the engine, below, the tail
    // has already been written when the call fails.
    if (F().failEndDoc > 0) {
      --F().failEndDoc;
      return 0;
    }
    return g_engine.EndDoc();
  }
  Emit(F().tail, fm::kJobTail);
  if (F().failEndDoc > 0) {
    --F().failEndDoc;
    return 0;
  }
  return 1;
}
int16_t FM_CALL ZEndJob() {
  if (Recording()) Note("ZEndJob");
  CheckLocked("ZEndJob");
  if (F().standInLibrary) return g_engine.EndJob();
  return 1;
}
int16_t FM_CALL ZNothing() { return 1; }

// Only the addresses of these two are used, as handles that are not null.
int g_libraryToken;
int g_printerToken;

void* LoadLib(const char* path) {
  // The library's path is cut down to its bare name, so that the recorded call does not depend on
  // the directory.
  if (Recording()) Note(std::string("load ") + (std::strstr(path, "MOLBYfm") ? "MOLBYfm" : path));
  return F().libraryMissing ? nullptr : &g_libraryToken;
}
void* FindSym(void*, const char* name) {
  for (const auto& m : F().missingEntries)
    if (m == name) return nullptr;
  struct { const char* n; void* f; } table[] = {
      {"ZStartJob", reinterpret_cast<void*>(ZStartJob)},     {"ZStartDocEx", reinterpret_cast<void*>(ZStartDocEx)},
      {"ZStartPage", reinterpret_cast<void*>(ZStartPage)},   {"ZOutputStrip", reinterpret_cast<void*>(ZOutputStrip)},
      {"ZEndPage", reinterpret_cast<void*>(ZEndPage)},       {"ZEndDoc", reinterpret_cast<void*>(ZEndDoc)},
      {"ZEndJob", reinterpret_cast<void*>(ZEndJob)},         {"ZStartDoc", reinterpret_cast<void*>(ZNothing)},
      {"ZAbortJob", reinterpret_cast<void*>(ZNothing)},      {"ZGetLastError", reinterpret_cast<void*>(ZNothing)},
      {"ZQueryPrintStatus", reinterpret_cast<void*>(ZNothing)},
  };
  // Lengths first: a job binds all eleven names, each once, and most
  // entries differ in length.
  const size_t length = std::strlen(name);
  for (auto& e : table)
    if (std::strlen(e.n) == length && std::memcmp(e.n, name, length) == 0) return e.f;
  return nullptr;
}
void FreeLib(void*) {
  if (Recording()) Note("unload");
}
bool ModuleFile(void*, std::string* path) {
  *path = "/fake/VelmoraRP";
  return true;
}
void* OpenPrinter(const char*) { return &g_printerToken; }
void ClosePrinter(void*) {}
int32_t DeleteJob(void*, uint32_t) {
  ++F().deletedJobs;
  return 1;
}
bool WriteFails(const void* data, uint32_t length) {
  if (F().printerWriteFails) return true;
  // Only a write of exactly the keep-alive command fails; the same bytes within a longer write go
  // through.
  return F().keepAliveWriteFails && length == sizeof rm::KeepAliveCommand &&
         std::memcmp(data, rm::KeepAliveCommand, length) == 0;
}
// A write to the printer, through the spooler seam or the host's writer:
// at most writeLimit bytes taken, as the printer data.
int TakePrinterData(const void* data, uint32_t length, uint32_t* written) {
  CheckLocked("write");
  if (WriteFails(data, length)) return 0;
  // A short write still succeeds: with writeLimit 100, a write of 250 bytes records 100, reports
  // 100 and returns 1. A limit of 0 means none.
  if (F().writeLimit && length > F().writeLimit) length = F().writeLimit;
  if (Recording()) F().printerData.append(static_cast<const char*>(data), length);
  if (written) *written = length;
  return 1;
}
int WritePrinter(void*, const void* data, uint32_t length, uint32_t* written) {
  return TakePrinterData(data, length, written);
}
bool WarningBox(const char16_t*, const char16_t*) {
  // The interpreter may show its box inside a write of its own; any other
  // thread must show it with no lock held.
  if (F().checkLocks && std::this_thread::get_id() != g_jobThread &&
      (HeldByAnotherThread(rm::PrinterWriteLock()) || HeldByAnotherThread(rm::CurrentJob().writer.KeepAliveLock)))
    Note("!box under a lock");
  ++F().warningBoxes;
  return F().userAnswersOk;
}
bool FreeDisk(const char*, uint64_t* bytes) {
  if (F().diskQueryFails) return false;
  *bytes = F().freeDiskBytes;
  return true;
}
bool NoDriverDir(std::string*) { return false; }

// Host-mode serving.
std::vector<uint8_t> g_hostStream;
// Counts from the start of g_hostStream, job record included, while the pauses count from the
// start of the stream; g_recordBytes converts between the two.
size_t g_hostPos = 0;
size_t g_recordBytes = 0;  // the job record ahead of the stream
uint32_t g_chunk = 0;

// Bytes the next block may hold: a chunk, up to the next pause.
size_t NextBlock(size_t capacity) {
  // With a record of 100 bytes, a pause at 50 and a chunk of 1024, the first block ends at 150,
  // exactly on the pause. Only the front pause is looked at, so they must be in ascending order.
  size_t n = std::min<size_t>({g_hostStream.size() - g_hostPos, g_chunk, capacity});
  auto& pauses = F().pauses;
  if (!pauses.empty() && g_recordBytes + pauses.front() >= g_hostPos)
    n = std::min(n, g_recordBytes + pauses.front() - g_hostPos);
  return n;
}

int32_t RM_CALL HostRead(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  auto& pauses = F().pauses;
  // The module asks for more only here, so onPause runs after all bytes before the pause were
  // handed out and before any after it. A pause already behind the position is dropped without a
  // call.
  while (!pauses.empty() && g_recordBytes + pauses.front() <= g_hostPos) {
    const size_t at = pauses.front();
    pauses.erase(pauses.begin());
    if (g_recordBytes + at == g_hostPos && F().onPause) F().onPause(at);
  }
  // At the end of the stream this is 0, and the read succeeds with a length of 0.
  size_t n = NextBlock(capacity);
  std::memcpy(buffer, g_hostStream.data() + g_hostPos, n);
  g_hostPos += n;
  *length = static_cast<uint32_t>(n);
  return 1;
}
int32_t RM_CALL HostWrite(const void* data, uint32_t length, uint32_t* written) {
  const int ok = TakePrinterData(data, length, written);
  // Changes only the count reported to the module, not the data recorded; a negative hostCountSaid
  // leaves the true count.
  if (ok && written && F().hostCountSaid >= 0) *written = static_cast<uint32_t>(F().hostCountSaid);
  return ok;
}

}  // namespace

// Counts the set bits, a set bit being a black dot. The count is 0 when the rows were not kept.
size_t FakePage::BlackCount() const {
  size_t n = 0;
  for (uint8_t b : rows) n += static_cast<size_t>(__builtin_popcount(b));
  return n;
}

FakeOutput::FakeOutput() {
  // The newest object takes over the seams and the file's shared state, so one FakeOutput at a
  // time can be in use.
  current = this;
  rm::ResetPlatform();
  rm::g_platform.loadLibrary = LoadLib;
  rm::g_platform.findSymbol = FindSym;
  rm::g_platform.freeLibrary = FreeLib;
  rm::g_platform.moduleFileName = ModuleFile;
  rm::g_platform.openPrinter = OpenPrinter;
  rm::g_platform.closePrinter = ClosePrinter;
  rm::g_platform.deleteSpoolerJob = DeleteJob;
  rm::g_platform.writePrinter = WritePrinter;
  rm::g_platform.warningBoxOk = WarningBox;
  rm::g_platform.freeDiskBytes = FreeDisk;
  rm::g_platform.printerDriverDirectory = NoDriverDir;
  g_out = nullptr;
  g_engine.Reset();
  // WarningBox treats the constructing thread as the interpreter's, so the job has to be run from
  // it.
  g_jobThread = std::this_thread::get_id();
}

FakeOutput::~FakeOutput() {
  // Done while `current` is still set, because the functions installed in the platform dereference
  // it.
  rm::ResetPlatform();
  current = nullptr;
}

// Matches by prefix, so "ZStartDoc" also counts the "ZStartDocEx" calls.
size_t FakeOutput::Count(const std::string& prefix) const {
  size_t n = 0;
  for (const auto& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// Replaces `pages` with those split out of printerData, which is filled only while keepRecords is
// set. On an error the result is false, and pages delivered before it remain.
bool FakeOutput::SheetsFromPrinterData() {
  pages.clear();
  auto split = renderhost::SplitPrinterData(printerData, [&](const renderhost::PageImage& image) {
    FakePage p;
    p.width = image.width;
    p.length = image.height;
    p.rows = image.rows;
    pages.push_back(std::move(p));
    return true;
  });
  return split.error.empty();
}

std::string KeepAliveBytes() {
  return std::string(reinterpret_cast<const char*>(rm::KeepAliveCommand), sizeof rm::KeepAliveCommand);
}

// Overlapping matches count too, as the search resumes one character on: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

uint32_t FakeOutput::RunHostJob(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& jobInfo,
                                uint32_t chunk) {
  // The host sends the record from kHostRecordStart on, directly followed by the stream, so
  // jobInfo must be at least that long.
  g_hostStream.assign(jobInfo.begin() + rm::job::kHostRecordStart, jobInfo.end());
  g_hostStream.insert(g_hostStream.end(), stream.begin(), stream.end());
  g_recordBytes = jobInfo.size() - rm::job::kHostRecordStart;
  // A chunk of 0 would make every block empty, and the job would never get on.
  g_chunk = chunk ? chunk : 1;
  g_hostPos = 0;
  size_t first = NextBlock(g_hostStream.size());
  // The first block goes to PostHostJob as an argument, so HostRead must carry on behind it. The
  // run uses up `pauses`; set them again before another.
  g_hostPos = first;
  hostResult = rm::PostHostJob(HostRead, HostWrite, g_hostStream.data(), static_cast<uint32_t>(first));
  return JobOutcome(hostResult);
}

// A job can complete for the host and still have recorded an XL error; that case is turned into
// kJobFailed. Other results pass unchanged.
uint32_t JobOutcome(uint32_t hostResult) {
  rm::XlJobError error;
  if (hostResult == rm::kJobCompleted && rm::GetJobError(&error)) return kJobFailed;
  return hostResult;
}

int32_t FakeOutput::RunFileJob(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& jobInfo) {
  char path[] = "rmtest-spool-XXXXXX";
  // The object's address keeps the names of FakeOutputs living side by side in one process apart.
  // The file is made in the current directory.
  std::string name = std::string("rmtest-spool-") + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".pxl";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return -100;
  if (!stream.empty()) std::fwrite(stream.data(), 1, stream.size(), f);
  // Closed before the job is posted, so that the buffered bytes are in the file when the module
  // opens it.
  std::fclose(f);
  (void)path;
  int32_t r = PostFileJob(name, jobInfo);
  std::remove(name.c_str());
  return r;
}

// Leaves the spool file to the caller. Only a pointer to the record is passed, without a length,
// so jobInfo has to be a full record such as JobRecord makes.
int32_t FakeOutput::PostFileJob(const std::string& spoolPath, const std::vector<uint8_t>& jobInfo) {
  return rm::PostFileJob(&g_printerToken, spoolPath.c_str(), jobInfo.data());
}

// Fields not set here stay zero. The values are copied bytewise to their offsets in the record.
std::vector<uint8_t> JobRecord(int32_t copies, int32_t collate) {
  std::vector<uint8_t> r(rm::job::kSize, 0);
  std::memcpy(r.data() + rm::job::kCopies, &copies, 4);
  std::memcpy(r.data() + rm::job::kCollate, &collate, 4);
  std::strcpy(reinterpret_cast<char*>(r.data() + rm::job::kPrinterName), "Test Printer");
  return r;
}

}  // namespace rmtest
