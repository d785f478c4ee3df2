#include <windows.h>

#include <string>

#include "core/module_path.h"
#include "core/source_manager.h"

namespace {

constexpr const wchar_t* kManagerFile = L"TWAIN_32.DLL";

// A counted reference to the source manager (free it with FreeLibrary).
HMODULE FindSourceManager() {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(0, kManagerFile, &module)) return module;
  std::wstring path;
  if (SystemFolderFile(kManagerFile, &path) && (module = LoadLibraryExW(path.c_str(), nullptr, 0))) return module;
  if (WindowsFolderFile(kManagerFile, &path) && (module = LoadLibraryExW(path.c_str(), nullptr, 0))) return module;
  return nullptr;
}

}  // namespace

bool SendToSourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) {
  HMODULE manager = FindSourceManager();
  if (!manager) return false;
  auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(manager, "DSM_Entry")));
  if (entry) entry(own, app, DG_CONTROL, DAT_NULL, msg, nullptr);
  FreeLibrary(manager);
  return entry != nullptr;
}
