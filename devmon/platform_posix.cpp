// The native build's form of the seam: there is no registry and no debug
// channel; named events live within the process, which is all the lock needs
// for tests of one process. Unnamed events and threads are the C++ library's.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "devmon/platform.h"

namespace dm {
namespace {

// Every handle of this seam is one of these; closeHandle deletes it.
struct Handle {
  // The handles leave the seam as void pointers made from a Handle pointer. The virtual destructor
  // lets closeHandle delete any kind through the base, and makes the dynamic_casts below possible,
  // which tell an Event from a Thread.
  virtual ~Handle() = default;
};

// Holds one count on its name and carries no signal state.
struct NamedEvent final : Handle {
  explicit NamedEvent(std::string n) : name(std::move(n)) {}
  ~NamedEvent() override;
  std::string name;
};

// Stays signalled until ResetEv; signalled is read and written under lock.
struct Event final : Handle {
  std::mutex lock;
  std::condition_variable changed;
  bool signalled = false;
};

// The thread's end is kept apart from the handle, so that a handle closed
// before its thread has ended leaves the thread nothing freed to write to.
struct ThreadEnd {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

struct Thread final : Handle {
  // Destroying a std::thread that is still joinable would terminate the process, so it is joined
  // or detached first. Once done is set the body has returned and the join is brief. A body that
  // closes its own handle finds done still false and is detached, since joining itself could not
  // work.
  ~Thread() override {
    if (!thread.joinable()) return;
    bool done;
    {
      std::lock_guard<std::mutex> hold(end->lock);
      done = end->done;
    }
    if (done) {
      thread.join();
    } else {
      thread.detach();
    }
  }
  // Shared with the running thread, so it outlives whichever of the two goes first.
  std::shared_ptr<ThreadEnd> end = std::make_shared<ThreadEnd>();
  std::thread thread;
};

// Guards the name counts; CreateNamed and the NamedEvent destructor hold it around every use of
// the map.
std::mutex g_eventsLock;
std::map<std::string, int>& EventNames() {
  static std::map<std::string, int> names;  // name -> open handles
  return names;
}

NamedEvent::~NamedEvent() {
  std::lock_guard<std::mutex> hold(g_eventsLock);
  auto it = EventNames().find(name);
  // The name goes with its last handle. After two creations the count is 2; one close leaves 1 and
  // the name still exists, the second erases it and the next creation reports it as new.
  if (it != EventNames().end() && --it->second == 0) EventNames().erase(it);
}

void DebugOut(const char*) {}

int32_t QuerySetting(const char*, void*, uint32_t) { return kSettingNoKey; }

bool ModuleFile(void*, std::string* path) {
  char buf[1024];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminator and cuts a long name silently, so a result that fills all 1024
  // bytes is refused. The module argument plays no part: the answer is the program's path.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return false;
  path->assign(buf, static_cast<size_t>(n));
  return true;
}

// RTLD_NOW resolves the library's undefined functions here, so a missing one shows as a null
// result and not as a crash at a later call.
void* LoadLib(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* FindSym(void* lib, const char* name) { return dlsym(lib, name); }
void FreeLib(void* lib) {
  if (lib) dlclose(lib);
}

void* CreateNamed(const char* name, bool* existed, uint32_t* error) {
  std::lock_guard<std::mutex> hold(g_eventsLock);
  // A name not seen before is inserted with count 0, which is what makes existed false.
  int& count = EventNames()[name];
  *existed = count > 0;
  *error = *existed ? 183 : 0;  // the Windows code for "already exists"
  ++count;
  return static_cast<Handle*>(new NamedEvent{name});
}

bool SetEv(void* handle) {
  auto* ev = dynamic_cast<Event*>(static_cast<Handle*>(handle));
  if (!ev) return true;  // a named event is never waited on
  std::lock_guard<std::mutex> hold(ev->lock);
  ev->signalled = true;
  ev->changed.notify_all();
  return true;
}

bool CloseH(void* handle) {
  if (!handle) return false;
  delete static_cast<Handle*>(handle);
  return true;
}

uint32_t LastErr() { return 0; }

uint64_t Monotonic() {
  using namespace std::chrono;
  // steady_clock does not follow changes to the wall clock; its starting point is arbitrary, so
  // only differences between two readings mean anything.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepFor(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string LocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return buf;
}

void LocalDate(LocalDateTime* out) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  out->year = static_cast<uint16_t>(t.tm_year + 1900);
  out->month = static_cast<uint8_t>(t.tm_mon + 1);
  out->day = static_cast<uint8_t>(t.tm_mday);
  out->hour = static_cast<uint8_t>(t.tm_hour);
  out->minute = static_cast<uint8_t>(t.tm_min);
  // tm_gmtoff is in seconds east of UTC with daylight saving included: 7200 gives 120.
  out->utcOffsetMinutes = static_cast<int16_t>(t.tm_gmtoff / 60);
}

void* NewEvent() { return static_cast<Handle*>(new Event); }

bool ResetEv(void* handle) {
  auto* ev = dynamic_cast<Event*>(static_cast<Handle*>(handle));
  if (!ev) return false;
  std::lock_guard<std::mutex> hold(ev->lock);
  ev->signalled = false;
  return true;
}

bool WaitEv(void* handle, uint32_t ms) {
  auto* ev = dynamic_cast<Event*>(static_cast<Handle*>(handle));
  if (!ev) return false;
  std::unique_lock<std::mutex> hold(ev->lock);
  // The predicate is tested before sleeping, so an event already signalled answers at once, and
  // spurious wake-ups do not end the wait. The signal is not used up: further waits succeed until
  // ResetEv.
  return ev->changed.wait_for(hold, std::chrono::milliseconds(ms), [ev] { return ev->signalled; });
}

void* StartThread(ThreadBody body, void* argument) {
  auto* t = new Thread;
  // The thread captures its own copy of this pointer and never touches t, which the caller may
  // delete at any time.
  std::shared_ptr<ThreadEnd> end = t->end;
  try {
    t->thread = std::thread([body, argument, end] {
      body(argument);
      std::lock_guard<std::mutex> hold(end->lock);
      end->done = true;
      end->ended.notify_all();
    });
  } catch (...) {
    // The std::thread was never started, so it is not joinable and the destructor returns early.
    delete t;
    return nullptr;
  }
  return static_cast<Handle*>(t);
}

bool WaitThread(void* handle, uint32_t ms) {
  auto* t = dynamic_cast<Thread*>(static_cast<Handle*>(handle));
  if (!t) return false;
  std::unique_lock<std::mutex> hold(t->end->lock);
  // Waits for the flag and does not join, so it can be repeated, and the join or detach is left to
  // closeHandle.
  return t->end->ended.wait_for(hold, std::chrono::milliseconds(ms), [t] { return t->end->done; });
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp, so folder is never empty and back() is valid.
  // "/var/tmp" becomes "/var/tmp/".
  std::string folder = dir && *dir ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Read-only is a file without any write permission.
uint32_t FileAttr(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return kNoFile;
  return (st.st_mode & 0222) == 0 ? kReadOnly : kNormalFile;
}

bool SetFileAttr(const char* path, uint32_t attributes) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  // Read-only removes all three write bits (0644 becomes 0444); anything else gives write
  // permission back to the owner alone (0444 becomes 0644). Other attribute bits are ignored.
  const mode_t mode = (attributes & kReadOnly) ? (st.st_mode & ~0222) : (st.st_mode | 0200);
  return chmod(path, mode) == 0;
}

bool ColourDir(std::string* path) {
  *path = "/usr/share/color/icc";
  return true;
}

// Zero bytes are raised to one, so that null means only that memory was refused.
void* ZeroAlloc(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

// Filled by position, so the order must match the fields of PlatformOps. SetEv, CloseH and ResetEv
// share one signature, and a swap among them would still compile.
const PlatformOps kPosix = {
    DebugOut,   QuerySetting, ModuleFile, LoadLib,    FindSym,    FreeLib,     CreateNamed, SetEv,
    CloseH,     LastErr,      Monotonic,  SleepFor,   LocalTime,  LocalDate,   NewEvent,    ResetEv,
    WaitEv,     StartThread,  WaitThread, TempFolder, FileAttr,   SetFileAttr, ColourDir,   ZeroAlloc,
};

}  // namespace

// A changeable copy: replacing a call here leaves kPosix intact for ResetPlatform to restore.
PlatformOps g_platform = kPosix;
const PlatformOps& DefaultPlatform() { return kPosix; }
void* g_moduleHandle = nullptr;

}  // namespace dm
