/*
 * Does the folder's file work through Win32 calls, with no state kept between them. Large sizes
 * are split into pieces, and a failed or empty piece ends the loop: a read then returns what it
 * got, while a write reports failure. The settings folder is looked for under the user's
 * application data first.
 */
#include <windows.h>
#include <shlobj.h>

#include <system_error>

#include "core/data_folder.h"

int64_t ReadFileStart(const std::filesystem::path& path, void* data, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  size_t got = 0;
  while (got < size) {
    // The calls take a 32-bit count, so a piece stops at 0x10000000 bytes; 0x18000000 goes as
    // 0x10000000 and then 0x8000000.
    DWORD want = static_cast<DWORD>(size - got > 0x10000000 ? 0x10000000 : size - got), n = 0;
    if (!ReadFile(file, static_cast<char*>(data) + got, want, &n, nullptr) || n == 0) break;
    got += n;
  }
  CloseHandle(file);
  return static_cast<int64_t>(got);
}

bool WriteFileFlushed(const std::filesystem::path& path, const void* data, size_t size) {
  // Share mode 0 keeps others from opening the file while it is being written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t put = 0;
  while (put < size) {
    DWORD want = static_cast<DWORD>(size - put > 0x10000000 ? 0x10000000 : size - put), n = 0;
    if (!WriteFile(file, static_cast<const char*>(data) + put, want, &n, nullptr) || n == 0) break;
    put += n;
  }
  bool ok = put == size && FlushFileBuffers(file);
  return CloseHandle(file) && ok;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

uint64_t ProcessTag() { return GetCurrentProcessId(); }

std::filesystem::path SettingsFolder() {
  std::filesystem::path appData;
  WCHAR buffer[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    appData = buffer;
  std::filesystem::path temp;
  if (appData.empty()) {
    WCHAR tempBuffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, tempBuffer);
    // A result above MAX_PATH is a needed size, not a path, and leaves temp empty.
    if (n > 0 && n <= MAX_PATH) temp = tempBuffer;
  }
  std::filesystem::path folder = ChooseSettingsFolder(appData, temp);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}
