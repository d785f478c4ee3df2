#include "fake_platform.h"

#include <cstring>

#include "devmon/model_table.h"
#include "devmon/platform.h"

namespace dmtest {
namespace {

void Capture(const char* line) { FakePlatform::current->lines.emplace_back(line); }

int32_t Setting(const char* name, void* buffer, uint32_t size) {
  FakePlatform& f = *FakePlatform::current;
  if (!f.keyPresent) return dm::kSettingNoKey;
  auto it = f.settings.find(name);
  if (it == f.settings.end() || it->second.size() > size) return dm::kSettingNoValue;
  std::memcpy(buffer, it->second.data(), it->second.size());
  return dm::kSettingRead;
}

bool ModuleName(void*, std::string* path) {
  FakePlatform& f = *FakePlatform::current;
  if (!f.nameRead) return false;
  *path = f.moduleName;
  return true;
}

void* CreateNamed(const char* name, bool* existed, uint32_t* error) {
  FakePlatform& f = *FakePlatform::current;
  f.eventNames.emplace_back(name);
  if (f.failCreate) {
    *existed = false;
    *error = 5;
    return nullptr;
  }
  return dm::DefaultPlatform().createNamedEvent(name, existed, error);
}

bool Close(void* handle) {
  if (FakePlatform::current->failClose) {
    FakePlatform::current->refusedCloses.push_back(handle);
    return false;
  }
  return dm::DefaultPlatform().closeHandle(handle);
}

uint64_t Clock() { return FakePlatform::current->clockMs; }

void Sleep(uint32_t ms) {
  FakePlatform& f = *FakePlatform::current;
  f.sleeps.push_back(ms);
  f.clockMs += ms;
  if (f.onSleep) f.onSleep();
}

}  // namespace

FakePlatform* FakePlatform::current = nullptr;

FakePlatform::FakePlatform() {
  moduleName = dm::kThisBuild == dm::Build::k64 ? "C:\\Program Files\\Vexor\\VEXORdm64.dll"
                                                : "C:\\Program Files\\Vexor\\VEXORdm.dll";
  current = this;
  dm::g_platform.debugOutput = Capture;
  dm::g_platform.queryMachineSetting = Setting;
  dm::g_platform.moduleFileName = ModuleName;
  dm::g_platform.createNamedEvent = CreateNamed;
  dm::g_platform.closeHandle = Close;
  dm::g_platform.monotonicMs = Clock;
  dm::g_platform.sleepMs = Sleep;
}

FakePlatform::~FakePlatform() {
  dm::ResetPlatform();
  for (void* h : refusedCloses) dm::DefaultPlatform().closeHandle(h);
  current = nullptr;
}

size_t FakePlatform::count(const std::string& part) const {
  size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

std::string FakePlatform::joined() const {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

}  // namespace dmtest
