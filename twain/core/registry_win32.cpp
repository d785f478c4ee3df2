/*
 * Carries the core's registry calls to the ANSI Win32 functions, passing an HKEY through the seam
 * as an opaque pointer. Nothing here closes a key by itself, so each successful OpenKey needs a
 * CloseKey.
 */
#include <windows.h>

#include "core/registry_win32.h"

namespace {

class CWin32Registry : public CRegistryAccess {
 public:
  void* OpenKey(RegRoot root, const std::string& path, bool forSetting) override {
    HKEY key = nullptr;
    // The right to set values is asked for only on request, so a key the user may only read still
    // opens for querying.
    REGSAM access = KEY_QUERY_VALUE | (forSetting ? KEY_SET_VALUE : 0);
    HKEY base = root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (RegOpenKeyExA(base, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return key;
  }
  bool QueryValue(void* key, const std::string& name, uint32_t* type, void* data, uint32_t* size) override {
    DWORD t = 0, n = *size;
    // `n` goes in as the buffer's capacity and comes back as the value's size. A value that is too
    // large gives ERROR_MORE_DATA, hence false, yet type and size are still handed back.
    LONG r = RegQueryValueExA(static_cast<HKEY>(key), name.c_str(), nullptr, &t, static_cast<BYTE*>(data), &n);
    *type = t;
    *size = n;
    return r == ERROR_SUCCESS;
  }
  bool SetValue(void* key, const std::string& name, uint32_t type, const void* data, uint32_t size) override {
    return RegSetValueExA(static_cast<HKEY>(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
  }
  void CloseKey(void* key) override { RegCloseKey(static_cast<HKEY>(key)); }
};

}  // namespace

CRegistryAccess& SystemRegistry() {
  static CWin32Registry registry;
  return registry;
}
