// The native build's form of the seam: there is no registry and no debug
// channel; named events live within the process, which is all the lock needs
// for tests of one process.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "devmon/platform.h"

namespace dm {
namespace {

struct NamedEvent {
  std::string name;
};

std::mutex g_eventsLock;
std::map<std::string, int>& EventNames() {
  static std::map<std::string, int> names;  // name -> open handles
  return names;
}

void DebugOut(const char*) {}

int32_t QuerySetting(const char*, void*, uint32_t) { return kSettingNoKey; }

bool ModuleFile(void*, std::string* path) {
  char buf[1024];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return false;
  path->assign(buf, static_cast<size_t>(n));
  return true;
}

void* LoadLib(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* FindSym(void* lib, const char* name) { return dlsym(lib, name); }
void FreeLib(void* lib) {
  if (lib) dlclose(lib);
}

void* CreateNamed(const char* name, bool* existed, uint32_t* error) {
  std::lock_guard<std::mutex> hold(g_eventsLock);
  int& count = EventNames()[name];
  *existed = count > 0;
  *error = *existed ? 183 : 0;  // the Windows code for "already exists"
  ++count;
  return new NamedEvent{name};
}

bool SetEv(void*) { return true; }

bool CloseH(void* handle) {
  if (!handle) return false;
  auto* ev = static_cast<NamedEvent*>(handle);
  {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    auto it = EventNames().find(ev->name);
    if (it != EventNames().end() && --it->second == 0) EventNames().erase(it);
  }
  delete ev;
  return true;
}

uint32_t LastErr() { return 0; }

uint64_t Monotonic() {
  using namespace std::chrono;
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

const PlatformOps kPosix = {
    DebugOut, QuerySetting, ModuleFile, LoadLib,   FindSym,  FreeLib,   CreateNamed,
    SetEv,    CloseH,       LastErr,    Monotonic, SleepFor, LocalTime,
};

}  // namespace

PlatformOps g_platform = kPosix;
const PlatformOps& DefaultPlatform() { return kPosix; }
void* g_moduleHandle = nullptr;

}  // namespace dm
