// The connection tool's seams over the system: language, strings, message
// boxes, settings, the address file and the network library.
#include "tool_win32.h"

#include <shlobj.h>

#include <cstring>
#include <vector>

#include "string_block.h"
#include "tool_rules.h"

namespace conn {

// Connects the dialogs and the search worker to Windows: registry values, string resources, the
// recorded address on disk and the network library loaded at run time. GetUiLanguage is read
// afresh by string loading, message box reading order and the dialog font, so these follow one
// setting. File-level variables hold the test overrides and the loaded library, without a lock;
// the dialog therefore calls LoadNetLibrary before it starts the worker, which then finds the
// handle already set.
const wchar_t kVersionText[] = L"1.0.1.1";
// RegisterToolWindowClass registers this name and a later start searches for it, so both ends of
// the one-instance check hang on the same string.
const wchar_t kWindowClass[] = L"ScanSettingsWindowClass_";
// The Global prefix puts the mutex in the namespace shared by all sessions, so a start in another
// user's session sees it too.
const wchar_t kInstanceMutexName[] = L"Global\\ScanSettings";

namespace {

constexpr wchar_t kProductKey[] = L"SOFTWARE\\ORVEX\\ORVEX LX 300SC\\Version";
// The device monitor's machine settings: the tool searches with the same
// community and device OID.
constexpr wchar_t kSettingKey[] = L"Software\\Drevlon\\Setting";
constexpr wchar_t ScannerAddressFile[] = L"LX300SC_IP";

MessageBoxFn g_messageBox = nullptr;
std::wstring g_addressFolder;
// Stays null after a failed load, so the next search tries again.
HMODULE g_netLibrary = nullptr;
std::wstring g_netLibraryPath;

// A DWORD value of exactly four bytes.
bool QueryDword(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name, DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  // A longer value already fails the query with ERROR_MORE_DATA; the size test catches a shorter
  // one. *value is left untouched on failure.
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

// A REG_SZ value of at most `maxChars` characters, as UTF-8.
bool QueryText(const wchar_t* name, size_t maxChars, std::string* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  std::vector<wchar_t> data(maxChars + 2, L'\0');
  DWORD type = 0, size = static_cast<DWORD>((maxChars + 1) * sizeof(wchar_t));
  LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ || size % sizeof(wchar_t) != 0) return false;
  // Registry strings may be stored without a terminator, so the length comes from the byte count
  // and trailing NULs are trimmed afterwards.
  std::wstring text(data.data(), size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  // An empty value or one with a NUL inside counts as absent, and ReadSearchSettings then uses its
  // default.
  if (text.empty() || text.find(L'\0') != std::wstring::npos) return false;
  return WideToUtf8(text, out);
}

bool AddressFilePath(std::wstring* path) {
  std::wstring folder = g_addressFolder;
  if (folder.empty()) {
    wchar_t buffer[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buffer))) return false;
    folder = buffer;
  }
  if (folder.empty()) return false;
  *path = folder + L"\\" + ScannerAddressFile;
  return true;
}

// Opens the address file without following a reparse point: false when
// it cannot be opened or is one.
HANDLE OpenAddressFile(const std::wstring& path, DWORD access, DWORD disposition) {
  // The flag opens a link itself instead of its target. The attributes are then read from the open
  // handle, not the path, so the object checked is the one later read or written.
  HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(file);
    return nullptr;
  }
  return file;
}

}  // namespace

// Returns false, with *out empty, when the text holds an unpaired surrogate. Empty text is handled
// first because the conversion call reports a zero length as an error.
bool WideToUtf8(const std::wstring& text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.c_str(), static_cast<int>(text.size()), out->data(), n,
                      nullptr, nullptr);
  return true;
}

// Unlike WideToUtf8, malformed input does not make the conversion fail, since no strict flag is
// passed.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The user's locale applies unless the product's 32-bit registry view holds a valid "language"
// value.
uint32_t GetUiLanguage() {
  DWORD lcid = GetUserDefaultLCID();
  DWORD value = 0;
  if (QueryDword(HKEY_LOCAL_MACHINE, kProductKey, KEY_WOW64_32KEY, L"language", &value)) lcid = value;
  return lcid;
}

// Affects the calling thread only, which is why the search worker calls it again for itself.
// Before major version 6 the thread locale selects resources; from then on the thread's UI
// language does.
void SetUiLanguage() {
  LCID lcid = GetUiLanguage();
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&version);
#pragma GCC diagnostic pop
  if (version.dwMajorVersion < 6)
    SetThreadLocale(lcid);
  else
    SetThreadUILanguage(LANGIDFROMLCID(lcid));
}

std::wstring LoadResourceString(unsigned id) {
  if (id > kMaxStringId) return std::wstring();
  HMODULE module = AfxGetResourceHandle();
  const LANGID wanted = LANGIDFROMLCID(GetUiLanguage());
  for (LANGID lang : {wanted, static_cast<LANGID>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))}) {
    // Windows stores strings sixteen to a block, with blocks numbered from 1: id 1010 is entry 2
    // of block 64.
    HRSRC res = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(StringBlockOf(id)), lang);
    if (!res) continue;
    HGLOBAL loaded = LoadResource(module, res);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) continue;
    // An entry's length prefix has 16 bits, so no string is longer than 65535 characters.
    std::vector<wchar_t> buffer(65536);
    int n = CopyStringFromBlock(data, SizeofResource(module, res), StringIndexOf(id), buffer.data(),
                                static_cast<int>(buffer.size()));
    // A missing or empty entry moves on to US English, and after that to an empty result.
    if (n > 0) return std::wstring(buffer.data(), static_cast<size_t>(n));
  }
  return std::wstring();
}

UINT RtlMessageFlags() { return IsRightToLeftLanguage(GetUiLanguage()) ? MB_RTLREADING : 0; }

void SetMessageBoxForTesting(MessageBoxFn fn) { g_messageBox = fn; }

int ToolMessageBox(HWND owner, unsigned stringId, UINT flags) {
  std::wstring text = LoadResourceString(stringId);
  flags |= RtlMessageFlags();
  if (g_messageBox) return g_messageBox(owner, text, flags);
  CWinApp* app = AfxGetApp();
  // A null caption would make MessageBoxW show its own default title, "Error".
  const wchar_t* caption = app && app->m_pszAppName ? app->m_pszAppName : L"";
  return MessageBoxW(owner, text.c_str(), caption, flags);
}

SearchSettings ReadSearchSettings() {
  SearchSettings settings;
  if (!QueryText(L"Community", 127, &settings.community)) settings.community = kDefaultCommunity;
  if (!QueryText(L"DeviceOid", 127, &settings.deviceOid)) settings.deviceOid = kDefaultDeviceOid;
  return settings;
}

bool ReadAddressFile(std::string* address) {
  std::wstring path;
  if (!AddressFilePath(&path)) return false;
  HANDLE file = OpenAddressFile(path, GENERIC_READ, OPEN_EXISTING);
  if (!file) return false;
  char buffer[kAddressBufferBytes] = {};
  DWORD got = 0;
  // Reads at most one byte less than the buffer holds; a longer file is cut there, and
  // RecordedAddress judges what was read.
  BOOL ok = ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr);
  CloseHandle(file);
  if (!ok) return false;
  std::optional<std::string> recorded = RecordedAddress(std::string(buffer, got));
  if (!recorded) return false;
  *address = *recorded;
  return true;
}

bool WriteAddressFile(const std::string& utf8) {
  std::wstring path;
  if (!AddressFilePath(&path)) return false;
  // OPEN_ALWAYS keeps existing content until OpenAddressFile has accepted the file; a truncating
  // open would empty it before that check.
  HANDLE file = OpenAddressFile(path, GENERIC_WRITE, OPEN_ALWAYS);
  if (!file) return false;
  DWORD written = 0;
  bool ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file) &&
            WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
            written == utf8.size();
  // CloseHandle stands first so that it runs even when the write has failed.
  ok = CloseHandle(file) && ok;
  return ok;
}

void SetAddressFolderForTesting(const std::wstring& folder) { g_addressFolder = folder; }

void SetNetLibraryPathForTesting(const std::wstring& path) {
  g_netLibraryPath = path;
  g_netLibrary = nullptr;  // loaded libraries stay loaded
}

HMODULE LoadNetLibrary() {
  if (g_netLibrary) return g_netLibrary;
  if (!g_netLibraryPath.empty()) return g_netLibrary = LoadLibraryW(g_netLibraryPath.c_str());
  std::vector<wchar_t> path(1040, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path too long for the buffer is reported as the full buffer size, so n equal to it means a
  // cut name.
  if (n == 0 || n >= path.size()) return nullptr;
  std::wstring full(path.data(), n);
  size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos) return nullptr;
  full.resize(slash);
  full += L"\\net.dll";
  // The full path ties net.dll to the program's own folder, and the flag makes the search for its
  // dependencies start there as well.
  g_netLibrary = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return g_netLibrary;
}

// An export that the library lacks leaves a null pointer in its slot; the helper functions below
// are set even when the library is null.
NetApi BindNetApi(HMODULE library) {
  NetApi api;
  if (library) {
    api.findAgents =
        reinterpret_cast<decltype(api.findAgents)>(reinterpret_cast<void*>(GetProcAddress(library, "FindSnmpAgentProEx2NBN")));
    api.physAddress =
        reinterpret_cast<decltype(api.physAddress)>(reinterpret_cast<void*>(GetProcAddress(library, "GetRemotePhysAddress")));
    api.physAddressDefault = reinterpret_cast<decltype(api.physAddressDefault)>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetRemotePhysAddressS")));
  }
  api.toWide = [](const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The count includes the terminator: "abc" gives 4 and a string of 3, while 1 is empty text
    // and 0 a failure.
    if (n <= 1) return std::wstring();
    std::wstring out(static_cast<size_t>(n - 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    return out;
  };
  api.toUtf8 = WideToUtf8;
  api.sleepMs = [](int ms) { Sleep(static_cast<DWORD>(ms)); };
  api.debugOutput = [](const wchar_t* line) { OutputDebugStringW(line); };
  return api;
}

// Copies the system dialog class under the tool's name, keeping its window procedure and extra
// bytes. An earlier registration counts as success, because registering the name twice would fail.
bool RegisterToolWindowClass(HINSTANCE instance) {
  WNDCLASSW dialogClass = {};
  if (!GetClassInfoW(nullptr, L"#32770", &dialogClass)) return false;
  WNDCLASSW existing = {};
  if (GetClassInfoW(instance, kWindowClass, &existing)) return true;
  dialogClass.hInstance = instance;
  dialogClass.lpszClassName = kWindowClass;
  return RegisterClassW(&dialogClass) != 0;
}

// Acts only for Japanese (1041). The font keeps the dialog's size and weight and changes character
// set and face; with no font to copy, the height is 11 pixels. Controls don't own a font set this
// way, so it must outlive them and is never deleted.
void UseLanguageFont(HWND dialog) {
  if (GetUiLanguage() != 1041 || !dialog) return;
  static HFONT japanese = nullptr;  // one for the process, shared by both dialogs
  if (!japanese) {
    LOGFONTW face = {};
    HFONT current = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (!current || !GetObjectW(current, sizeof face, &face)) face.lfHeight = -11;
    face.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpynW(face.lfFaceName, L"MS UI Gothic", LF_FACESIZE);
    japanese = CreateFontIndirectW(&face);
  }
  if (!japanese) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(japanese), TRUE);
}

}  // namespace conn
