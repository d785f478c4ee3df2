/*
 * Builds full paths from what Windows reports and loads libraries by them. The module queries grow
 * their buffer until the whole path fits, the folder queries use one fixed buffer, and both answer
 * false rather than return a shortened path. LoadLibraryBesideModule builds on the folder query,
 * which in turn cuts the file path after its last backslash.
 */
#include "core/module_path.h"

namespace {

constexpr DWORD kLongestPath = 32768;

// A folder from one of the system's folder queries, which answer the
// length they need when the buffer is too small.
template <class Query>
bool FolderFile(Query query, const wchar_t* fileName, std::wstring* path) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = query(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return false;
  std::wstring folder(buffer, n);
  if (folder.back() != L'\\') folder += L'\\';
  *path = folder + fileName;
  return true;
}

}  // namespace

bool GetModuleFilePath(HMODULE module, std::wstring* path) {
  std::wstring buffer;
  // Tries 261, 522, 1044 characters and so on up to 16704; the next doubling, 33408, passes the
  // limit and ends in false.
  for (DWORD size = MAX_PATH + 1; size <= kLongestPath; size *= 2) {
    buffer.resize(size);
    DWORD n = GetModuleFileNameW(module, buffer.data(), size);
    if (n == 0) return false;
    if (n < size - 1) {  // n == size (or size - 1 without terminator): cut short
      buffer.resize(n);
      *path = buffer;
      return true;
    }
  }
  return false;
}

bool GetModuleFolder(HMODULE module, std::wstring* folder) {
  std::wstring path;
  if (!GetModuleFilePath(module, &path)) return false;
  size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) return false;
  *folder = path.substr(0, cut + 1);
  return true;
}

bool SystemFolderFile(const wchar_t* fileName, std::wstring* path) {
  return FolderFile([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); }, fileName, path);
}

bool WindowsFolderFile(const wchar_t* fileName, std::wstring* path) {
  return FolderFile([](wchar_t* b, UINT n) { return GetSystemWindowsDirectoryW(b, n); }, fileName, path);
}

HMODULE LoadLibraryBesideModule(HMODULE module, const wchar_t* fileName) {
  std::wstring folder;
  if (!fileName || !GetModuleFolder(module, &folder)) return nullptr;
  std::wstring path = folder + fileName;
  // With a full path, this flag makes the search for the library's own dependencies start in its
  // folder, not in the program's.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
