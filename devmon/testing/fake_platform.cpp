/*
 * Replaces the function pointers of dm::g_platform for as long as a FakePlatform lives. The
 * replacements find the object through `current`, take their answers and failures from its fields,
 * and record there what was asked of them. Time is a counter that moves when code sleeps or a test
 * advances it, while events, threads and libraries other than the network and colour ones go on to
 * the default platform. Debug lines are kept apart by thread, so the owner's can be read without a
 * lock.
 */
#include "fake_platform.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "colourlib_exports.h"
#include "devmon/model_table.h"
#include "devmon/platform.h"
#include "devmon/text_util.h"

namespace dmtest {
namespace {

// The handle of the in-process colour library.
int g_colourLibraryToken;
// The handle of the network library the test scripts.
int g_netLibraryToken;

// Compares the end of the path with case respected: "C:\\x\\net64.dll" matches, "NET64.DLL" does
// not.
bool IsNetLibrary(const char* path) {
  const std::string p = path;
  auto ends = [&p](const std::string& tail) { return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0; };
  return ends("net64.dll") || ends("net.dll");
}

FakePlatform& F() { return *FakePlatform::current; }

// The owner thread's lines need no lock because no other thread touches that list. Lines from
// other threads go to a locked list, and the notification wakes waitThreadLine.
void Capture(const char* line) {
  FakePlatform& f = F();
  if (std::this_thread::get_id() == f.owner) {
    f.lines.emplace_back(line);
    return;
  }
  std::lock_guard<std::mutex> hold(f.threadLinesLock);
  f.otherThreadLines.emplace_back(line);
  f.threadLineAdded.notify_all();
}

// A value larger than the caller's buffer is answered like a missing one and nothing is copied: 5
// bytes stored and room for 4 gives kSettingNoValue.
int32_t Setting(const char* name, void* buffer, uint32_t size) {
  FakePlatform& f = F();
  if (!f.keyPresent) return dm::kSettingNoKey;
  auto it = f.settings.find(name);
  if (it == f.settings.end() || it->second.size() > size) return dm::kSettingNoValue;
  std::memcpy(buffer, it->second.data(), it->second.size());
  return dm::kSettingRead;
}

bool ModuleName(void*, std::string* path) {
  FakePlatform& f = F();
  if (!f.nameRead) return false;
  *path = f.moduleName;
  return true;
}

bool IsColourLibrary(const char* path) {
  return dm::EndsWithNoCase(path, "cl64.dll") || dm::EndsWithNoCase(path, "cl.dll");
}

// The path is recorded before any failure, so a refused load shows up too. The two played
// libraries get the address of a token as their handle, by which Find and Free recognise them, and
// a count of open loads that Free lowers again.
void* Load(const char* path) {
  FakePlatform& f = F();
  f.loadedLibraries.emplace_back(path);
  if (IsNetLibrary(path)) {
    if (f.netLoadFails) return nullptr;
    ++f.netLibrariesOpen;
    return &g_netLibraryToken;
  }
  if (!IsColourLibrary(path)) return dm::DefaultPlatform().loadLibrary(path);
  if (f.colourLoadFails) return nullptr;
  ++f.colourLibrariesOpen;
  return &g_colourLibraryToken;
}

// The handle decides where the name is looked up: the scripted network entries, the colour library
// linked in unless the test lists the name as missing, or the real library.
void* Find(void* library, const char* name) {
  if (library == &g_netLibraryToken) {
    auto it = F().netEntries.find(name);
    return it == F().netEntries.end() ? nullptr : it->second;
  }
  if (library != &g_colourLibraryToken) return dm::DefaultPlatform().findSymbol(library, name);
  if (F().missingColourEntries.count(name)) return nullptr;
  return vexorcl::EntryByName(name);
}

void Free(void* library) {
  if (library == &g_netLibraryToken) {
    --F().netLibrariesOpen;
    return;
  }
  if (library != &g_colourLibraryToken) return dm::DefaultPlatform().freeLibrary(library);
  --F().colourLibrariesOpen;
}

void* CreateNamed(const char* name, bool* existed, uint32_t* error) {
  FakePlatform& f = F();
  f.eventNames.emplace_back(name);
  if (f.failCreate) {
    *existed = false;
    *error = 5;
    return nullptr;
  }
  return dm::DefaultPlatform().createNamedEvent(name, existed, error);
}

bool Close(void* handle) {
  FakePlatform& f = F();
  if (f.failClose) {
    // The handle is still open in the system; it is kept so that the destructor can close it.
    f.refusedCloses.push_back(handle);
    return false;
  }
  f.unnamed.erase(handle);
  return dm::DefaultPlatform().closeHandle(handle);
}

// The reader thread sleeps too.
std::recursive_mutex g_clockLock;

// The callback runs before the time is read, so an advance it makes is included: at 100 ms, a
// callback that advances by 50 makes this return 150. The lock is recursive because advanceClock
// takes it again on the same thread.
uint64_t Clock() {
  std::lock_guard<std::recursive_mutex> hold(g_clockLock);
  FakePlatform& f = F();
  if (f.onClockRead) f.onClockRead();
  return f.clockMs;
}

}  // namespace

void FakePlatform::advanceClock(uint64_t ms) {
  std::lock_guard<std::recursive_mutex> hold(g_clockLock);
  clockMs += ms;
}

namespace {

// Returns without real delay. The clock moves first, so onSleep already sees the time after the
// sleep: 200 ms slept at 1000 reads as 1200.
void Sleep(uint32_t ms) {
  FakePlatform& f = F();
  std::lock_guard<std::recursive_mutex> hold(g_clockLock);
  f.sleeps.push_back(ms);
  f.clockMs += ms;
  if (f.onSleep) f.onSleep();
}

void Now(dm::LocalDateTime* now) { *now = F().now; }

void* NewEvent() {
  FakePlatform& f = F();
  if (f.failEvent) return nullptr;
  void* h = dm::DefaultPlatform().createEvent();
  // Close takes the handle out again, so what remains in the set has not been closed.
  if (h) f.unnamed.insert(h);
  return h;
}

bool SetEventHook(void* event) {
  FakePlatform& f = F();
  // Runs before the event is set, so a test can act while the waiting thread has not yet been
  // woken by it.
  if (f.onSetEvent) f.onSetEvent();
  return dm::DefaultPlatform().setEvent(event);
}

void* StartThread(dm::ThreadBody body, void* argument) {
  FakePlatform& f = F();
  if (f.failThread) return nullptr;
  void* h = dm::DefaultPlatform().startThread(body, argument);
  if (h) f.unnamed.insert(h);
  return h;
}

// A real wait, long enough for a slow machine: what a test counts is the
// number of steps, not the time.
bool WaitThread(void* thread, uint32_t ms) {
  FakePlatform& f = F();
  ++f.threadWaits;
  // Plays a thread that does not end: the wait fails at once and only the clock moves by the time
  // asked for.
  if (f.readerNeverEnds) {
    f.clockMs += ms;
    return false;
  }
  return dm::DefaultPlatform().waitThread(thread, 30000);
}

std::string TempFolder() { return F().tempFolder; }

uint32_t Attributes(const char* path) {
  auto it = F().files.find(path);
  return it == F().files.end() ? dm::kNoFile : it->second;
}

// A path the test did not list fails and leaves no record; a change is noted as "path=number",
// with the attributes in decimal.
bool SetAttributes(const char* path, uint32_t attributes) {
  FakePlatform& f = F();
  auto it = f.files.find(path);
  if (it == f.files.end()) return false;
  it->second = attributes;
  f.attributeChanges.push_back(std::string(path) + "=" + std::to_string(attributes));
  return true;
}

bool ColourDirectory(std::string* path) {
  if (!F().colourDirectoryKnown) return false;
  *path = F().colourDirectory;
  return true;
}

void* Alloc(size_t bytes) {
  FakePlatform& f = F();
  // Counted before the comparison, so failAllocationAt = 3 refuses just the third request and
  // later ones succeed again.
  if (++f.allocations == f.failAllocationAt) return nullptr;
  // Asks for at least one byte, since calloc of 0 may return null, which would look like a
  // failure.
  return std::calloc(bytes ? bytes : 1, 1);
}

}  // namespace

FakePlatform* FakePlatform::current = nullptr;

FakePlatform::FakePlatform() {
  moduleName = dm::kThisBuild == dm::Build::k64 ? "C:\\Program Files\\Vexor\\VEXORdm64.dll"
                                                : "C:\\Program Files\\Vexor\\VEXORdm.dll";
  // Set before the pointers are replaced, because the functions they lead to dereference it.
  current = this;
  VexorCl_Reset();
  dm::g_platform.debugOutput = Capture;
  dm::g_platform.queryMachineSetting = Setting;
  dm::g_platform.moduleFileName = ModuleName;
  dm::g_platform.loadLibrary = Load;
  dm::g_platform.findSymbol = Find;
  dm::g_platform.freeLibrary = Free;
  dm::g_platform.createNamedEvent = CreateNamed;
  dm::g_platform.closeHandle = Close;
  dm::g_platform.monotonicMs = Clock;
  dm::g_platform.sleepMs = Sleep;
  dm::g_platform.localDateTime = Now;
  dm::g_platform.createEvent = NewEvent;
  dm::g_platform.setEvent = SetEventHook;
  dm::g_platform.startThread = StartThread;
  dm::g_platform.waitThread = WaitThread;
  dm::g_platform.tempFolder = TempFolder;
  dm::g_platform.fileAttributes = Attributes;
  dm::g_platform.setFileAttributes = SetAttributes;
  dm::g_platform.colourDirectory = ColourDirectory;
  dm::g_platform.zeroAlloc = Alloc;
}

FakePlatform::~FakePlatform() {
  // The defaults come back before `current` is cleared, so that no platform call reaches a
  // replacement without an object. The refused handles go straight to the default close, as
  // failClose may still be set.
  dm::ResetPlatform();
  for (void* h : refusedCloses) dm::DefaultPlatform().closeHandle(h);
  current = nullptr;
}

// Returns a copy, which the caller can walk while other threads add lines.
std::vector<std::string> FakePlatform::threadLines() const {
  std::lock_guard<std::mutex> hold(threadLinesLock);
  return otherThreadLines;
}

bool FakePlatform::waitThreadLine(const std::string& part, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(threadLinesLock);
  // The condition is tested before waiting, so a line that arrived earlier counts too; false means
  // the time ran out.
  return threadLineAdded.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string& line : otherThreadLines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  });
}

size_t FakePlatform::count(const std::string& part) const {
  size_t n = 0;
  // Adds 1 for a line that contains the part, however often it occurs there; lines of other
  // threads are not counted.
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

std::string FakePlatform::joined() const {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

}  // namespace dmtest
