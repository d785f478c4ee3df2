// The registry as the data source core reads and changes it: a thin seam
// whose Windows form is registry_win32.cpp (the key's natural view: 32-bit
// builds see the 32-bit view); tests give a fake.
#pragma once
#include <cstdint>
#include <string>

enum class RegRoot { LocalMachine, CurrentUser };

// Value types (the platform's REG_ codes).
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

class CRegistryAccess {
 public:
  virtual ~CRegistryAccess() = default;
  // Opens the key `path` (backslash-separated) for querying values, and
  // with `forSetting` also for setting them. Null when it does not open.
  virtual void* OpenKey(RegRoot root, const std::string& path, bool forSetting) = 0;
  // Reads the value `name`: its type and its data into `data`, which holds
  // *size bytes; *size becomes the value's size. False when the value is
  // missing or larger than the buffer.
  virtual bool QueryValue(void* key, const std::string& name, uint32_t* type, void* data, uint32_t* size) = 0;
  virtual bool SetValue(void* key, const std::string& name, uint32_t type, const void* data, uint32_t size) = 0;
  virtual void CloseKey(void* key) = 0;
};
