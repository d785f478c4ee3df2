/*
 * Hands out the library loader in force, the replacement if one is set and otherwise the build's
 * own, and builds the full path a library is loaded by.
 */
#include "core/library_loader.h"

#include "core/library_names.h"

const char g_modulePrefix[] = "VEXOR";

namespace {
CLibraryLoader* g_loader = nullptr;
}  // namespace

CLibraryLoader& LibraryLoader() { return g_loader ? *g_loader : DefaultLibraryLoader(); }
void SetLibraryLoader(CLibraryLoader* loader) { g_loader = loader; }

bool LibraryPathBeside(const std::wstring& folder, const std::wstring& fileName, std::wstring* path) {
  if (folder.empty() || folder.back() != L'\\' || fileName.empty()) return false;
  // A separator or colon could lead out of the folder.
  if (fileName.find_first_of(L"\\/:") != std::wstring::npos) return false;
  if (folder.size() + fileName.size() > kLongestLibraryPath) return false;
  *path = folder + fileName;
  return true;
}
