// Stands in for the operating system below the device monitor: captures the
// debug-output lines, serves registry values from a map, names the library's
// module file, makes sleeps instant on a fake clock. Named events stay the
// platform's own (real ones under Wine), with failures that can be switched
// on. One instance at a time; the destructor restores the platform.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dmtest {

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Debug-output lines, in order.
  std::vector<std::string> lines;
  size_t count(const std::string& part) const;  // lines that contain the text
  bool logged(const std::string& part) const { return count(part) > 0; }
  std::string joined() const;  // every line, one per line

  // Registry values under the device monitor's key; keyPresent false makes
  // every read fail as "the key cannot be opened".
  bool keyPresent = true;
  std::map<std::string, std::vector<uint8_t>> settings;
  void setSwitch(const std::string& name, uint8_t value) { settings[name] = {value, 0, 0, 0}; }

  // The library's module file name; nameRead false: it cannot be read whole.
  std::string moduleName;
  bool nameRead = true;

  // Time: sleeps advance the clock at once; onSleep runs after each one.
  uint64_t clockMs = 0;
  std::vector<uint32_t> sleeps;
  std::function<void()> onSleep;

  // Named events: the names asked for, and switches that make the calls fail.
  std::vector<std::string> eventNames;
  bool failCreate = false;
  bool failClose = false;
  std::vector<void*> refusedCloses;  // closed for real when the fake goes

  static FakePlatform* current;
};

}  // namespace dmtest
