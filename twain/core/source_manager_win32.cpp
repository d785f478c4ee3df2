#include <windows.h>

#include <string>

#include "core/module_path.h"
#include "core/source_manager.h"

namespace {

// The module that opened the source; it stays loaded while the source is
// open, since it loaded the source.
HMODULE g_openerModule = nullptr;

DSMENTRYPROC EntryOf(HMODULE module) {
  return module ? reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DSM_Entry")))
                : nullptr;
}

// Modules looked up hold no reference: they are the process's own. The one
// loaded from the system folder stays loaded, as the process's manager.
class CProcessModules : public CManagerModules {
 public:
  DSMENTRYPROC OpenerEntry() override { return EntryOf(g_openerModule); }
  DSMENTRYPROC LoadedEntry(const wchar_t* file) override { return EntryOf(GetModuleHandleW(file)); }
  DSMENTRYPROC LoadFromSystem(const wchar_t* file) override {
    std::wstring path;
    HMODULE module = nullptr;
    if (SystemFolderFile(file, &path)) module = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (!module && WindowsFolderFile(file, &path)) module = LoadLibraryExW(path.c_str(), nullptr, 0);
    return EntryOf(module);
  }
};

}  // namespace

void NoteSourceManagerCaller(const void* returnAddress) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(returnAddress), &module) &&
      EntryOf(module))
    g_openerModule = module;
}

bool SendToSourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) {
  CProcessModules modules;
  return SendToSourceManager(modules, own, app, msg);
}
