/*
 * Loads libraries through the Windows API, by a full path built from the module's own folder. A
 * failure at any step gives null or false, so callers need no Windows error handling.
 */
#include <windows.h>

#include "afxwin.h"
#include "core/library_loader.h"
#include "core/module_path.h"

namespace {
class CWin32Libraries : public CLibraryLoader {
 public:
  void* LoadBesideSource(const std::string& fileName) override {
    std::wstring folder, path;
    if (!GetModuleFolder(AfxGetInstanceHandle(), &folder)) return nullptr;
    const std::wstring wide(fileName.begin(), fileName.end());  // the names are ASCII
    if (!LibraryPathBeside(folder, wide, &path)) return nullptr;
    // With this flag and a full path, Windows looks for the library's own dependencies in that
    // library's folder instead of the application's.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  void* Find(void* library, const char* name) override {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
  }
  void Free(void* library) override {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
  }
  bool SystemFolder(std::string* folder) override {
    char buffer[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryA(buffer, MAX_PATH + 1);
    // 0 means failure; a result above MAX_PATH is the size needed, with no path in the buffer.
    if (n == 0 || n > MAX_PATH) return false;
    folder->assign(buffer, n);
    return true;
  }
};
}  // namespace

CLibraryLoader& DefaultLibraryLoader() {
  // Never destroyed: the bindings free their libraries from static
  // destructors, after function-local statics would be gone.
  static CWin32Libraries* loader = new CWin32Libraries;
  return *loader;
}
