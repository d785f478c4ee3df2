// Resource strings in the language the system chooses (FindResource
// without a language): CString::LoadString and AfxLoadString.
#include "afxwin.h"
#include "string_block.h"

namespace {

// String `id` of `module` into `buffer` (count units); see string_block.h.
int LoadModuleString(HMODULE module, UINT id, WCHAR* buffer, int count) noexcept {
  if (!buffer || count <= 0) return 0;
  buffer[0] = L'\0';
  if (id > kMaxStringId) return 0;
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(StringBlockOf(id)), MAKEINTRESOURCEW(6) /* RT_STRING */);
  if (!res) return 0;
  HGLOBAL loaded = LoadResource(module, res);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return 0;
  return CopyStringFromBlock(data, SizeofResource(module, res), StringIndexOf(id), buffer, count);
}

}  // namespace

int AfxLoadString(UINT id, LPWSTR buffer, int count) noexcept {
  return LoadModuleString(AfxGetResourceHandle(), id, buffer, count);
}

template <>
BOOL CStringT<wchar_t>::LoadString(UINT id) {
  // A string-table entry holds at most 65535 units.
  WCHAR* p = GetBufferSetLength(65536);
  int n = LoadModuleString(AfxGetResourceHandle(), id, p, 65536);
  ReleaseBuffer(n);
  return n > 0;
}

template <>
BOOL CStringT<char>::LoadString(UINT id) {
  CStringW wide;
  if (!wide.LoadString(id)) {
    Empty();
    return FALSE;
  }
  int n = WideCharToMultiByte(CP_ACP, 0, wide, wide.GetLength(), nullptr, 0, nullptr, nullptr);
  char* p = GetBufferSetLength(n);
  WideCharToMultiByte(CP_ACP, 0, wide, wide.GetLength(), p, n, nullptr, nullptr);
  ReleaseBuffer(n);
  return n > 0;
}
