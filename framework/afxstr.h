// CString: the framework's string, one template over the character type.
// CStringW holds UTF-16 text on Windows (wchar_t) and is the CString of the
// data source; CStringA holds narrow text in the system code page.
//
// Values, not references: copies are independent (the storage is a standard
// string). GetBuffer/ReleaseBuffer give C-style access as in MFC:
//
//   CString s;
//   wchar_t* p = s.GetBuffer(260);   // room for 260 characters and a terminator
//   ...fill p...
//   s.ReleaseBuffer();               // the length becomes that of the text in p
//
// Format and AppendFormat use the C library's printf family: %d and the like
// behave as everywhere; for a wide string argument in portable code write
// %ls (Windows' %s also takes a wide string in a wide format, other C
// libraries' does not).
//
// Case mapping: CStringA maps ASCII letters only (independent of the C
// locale), CStringW maps through the C library's towupper/towlower.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

#include "afxdefs.h"

// The platform headers define LoadString as a macro; the member below owns
// the name (call LoadStringW for the Win32 function).
#ifdef LoadString
#undef LoadString
#endif

template <typename Ch>
class CStringT {
 public:
  using XCHAR = Ch;
  using PXSTR = Ch*;
  using PCXSTR = const Ch*;

  CStringT() = default;
  CStringT(PCXSTR text) : m_str(text ? text : EmptyText()) {}
  CStringT(PCXSTR text, int length) {
    if (text && length > 0) m_str.assign(text, static_cast<size_t>(length));
  }
  explicit CStringT(Ch ch, int repeat = 1) {
    if (repeat > 0) m_str.assign(static_cast<size_t>(repeat), ch);
  }
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(PCXSTR text) {
    m_str = text ? text : EmptyText();
    return *this;
  }
  CStringT& operator=(Ch ch) {
    m_str.assign(1, ch);
    return *this;
  }

  // Length and access.
  int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const noexcept { return m_str.empty(); }
  void Empty() noexcept { m_str.clear(); }
  Ch GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
  void SetAt(int index, Ch ch) { m_str.at(static_cast<size_t>(index)) = ch; }
  Ch operator[](int index) const { return GetAt(index); }
  operator PCXSTR() const noexcept { return m_str.c_str(); }
  PCXSTR GetString() const noexcept { return m_str.c_str(); }

  // Direct buffer access: room for at least `minLength` characters plus a
  // terminator; the text so far is kept.
  PXSTR GetBuffer(int minLength) {
    if (minLength > 0 && static_cast<size_t>(minLength) > m_str.size()) m_str.resize(static_cast<size_t>(minLength));
    return m_str.data();
  }
  PXSTR GetBuffer() { return m_str.data(); }
  PXSTR GetBufferSetLength(int length) {
    m_str.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return m_str.data();
  }
  // Ends direct access: the length becomes `newLength`, or with -1 that of
  // the terminated text in the buffer.
  void ReleaseBuffer(int newLength = -1) {
    size_t n = newLength < 0 ? std::char_traits<Ch>::length(m_str.c_str()) : static_cast<size_t>(newLength);
    if (n < m_str.size()) m_str.resize(n);
  }

  // Appending and concatenation.
  CStringT& operator+=(const CStringT& other) {
    m_str += other.m_str;
    return *this;
  }
  CStringT& operator+=(PCXSTR text) {
    if (text) m_str += text;
    return *this;
  }
  CStringT& operator+=(Ch ch) {
    m_str += ch;
    return *this;
  }
  friend CStringT operator+(CStringT left, const CStringT& right) { return left += right; }
  friend CStringT operator+(CStringT left, PCXSTR right) { return left += right; }
  friend CStringT operator+(PCXSTR left, const CStringT& right) { return CStringT(left) += right; }
  friend CStringT operator+(CStringT left, Ch right) { return left += right; }

  // Comparison: <0, 0, >0 by character values.
  int Compare(PCXSTR text) const noexcept { return m_str.compare(text ? text : EmptyText()); }
  int CompareNoCase(PCXSTR text) const noexcept {
    const Ch* a = m_str.c_str();
    const Ch* b = text ? text : EmptyText();
    for (;; ++a, ++b) {
      Ch ca = ToUpper(*a), cb = ToUpper(*b);
      if (ca != cb) return ca < cb ? -1 : 1;
      if (ca == Ch()) return 0;
    }
  }
  friend bool operator==(const CStringT& a, const CStringT& b) noexcept { return a.m_str == b.m_str; }
  friend bool operator==(const CStringT& a, PCXSTR b) noexcept { return a.Compare(b) == 0; }
  friend bool operator==(PCXSTR a, const CStringT& b) noexcept { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) noexcept { return !(a == b); }
  friend bool operator!=(const CStringT& a, PCXSTR b) noexcept { return !(a == b); }
  friend bool operator!=(PCXSTR a, const CStringT& b) noexcept { return !(a == b); }
  friend bool operator<(const CStringT& a, const CStringT& b) noexcept { return a.m_str < b.m_str; }

  // Parts. Counts and positions out of range are clamped, as in MFC.
  CStringT Left(int count) const { return Part(0, count); }
  CStringT Mid(int first) const { return Part(first, GetLength()); }
  CStringT Mid(int first, int count) const { return Part(first, count); }
  CStringT Right(int count) const {
    if (count < 0) count = 0;
    return Part(GetLength() - count, count);
  }

  // Searching: the position found, or -1.
  int Find(Ch ch, int start = 0) const noexcept { return Pos(start < 0 ? npos : m_str.find(ch, start)); }
  int Find(PCXSTR text, int start = 0) const noexcept {
    if (!text || start < 0) return -1;
    return Pos(m_str.find(text, static_cast<size_t>(start)));
  }
  int ReverseFind(Ch ch) const noexcept { return Pos(m_str.rfind(ch)); }
  int FindOneOf(PCXSTR set) const noexcept { return set ? Pos(m_str.find_first_of(set)) : -1; }

  // In-place changes.
  CStringT& MakeUpper() {
    for (Ch& c : m_str) c = ToUpper(c);
    return *this;
  }
  CStringT& MakeLower() {
    for (Ch& c : m_str) c = ToLower(c);
    return *this;
  }
  CStringT& TrimRight() {
    while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back();
    return *this;
  }
  CStringT& TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsSpace(m_str[i])) ++i;
    m_str.erase(0, i);
    return *this;
  }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  // Removes trailing (leading) characters that occur in `set`.
  CStringT& TrimRight(PCXSTR set) {
    if (set) m_str.erase(Bound(m_str.find_last_not_of(set) + 1));
    return *this;
  }
  CStringT& TrimLeft(PCXSTR set) {
    if (set) m_str.erase(0, Bound(m_str.find_first_not_of(set)));
    return *this;
  }
  // Number of replacements made.
  int Replace(Ch oldCh, Ch newCh) {
    int n = 0;
    for (Ch& c : m_str) {
      if (c == oldCh) {
        c = newCh;
        ++n;
      }
    }
    return n;
  }
  int Replace(PCXSTR oldText, PCXSTR newText) {
    if (!oldText || !*oldText) return 0;
    std::basic_string<Ch> from(oldText), to(newText ? newText : EmptyText());
    int n = 0;
    for (size_t at = m_str.find(from); at != npos; at = m_str.find(from, at + to.size())) {
      m_str.replace(at, from.size(), to);
      ++n;
    }
    return n;
  }
  int Remove(Ch ch) { return static_cast<int>(std::erase(m_str, ch)); }
  // New length.
  int Insert(int index, PCXSTR text) {
    if (text) m_str.insert(ClampPos(index), text);
    return GetLength();
  }
  int Insert(int index, Ch ch) {
    m_str.insert(ClampPos(index), 1, ch);
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    if (index >= 0 && count > 0 && static_cast<size_t>(index) < m_str.size()) m_str.erase(index, count);
    return GetLength();
  }

  // printf-style formatting (see the note at the top of this file).
  void Format(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
  }
  void AppendFormat(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    CStringT tail;
    tail.FormatV(format, args);
    va_end(args);
    m_str += tail.m_str;
  }
  void FormatV(PCXSTR format, va_list args);

#if defined(_WIN32)
  // The string `id` of the resource module's string table (AfxGetResourceHandle),
  // in the language the system chooses; FALSE and an empty string when missing.
  BOOL LoadString(UINT id);
#endif

 private:
  static constexpr size_t npos = std::basic_string<Ch>::npos;
  static PCXSTR EmptyText() noexcept {
    static const Ch empty[1] = {Ch()};
    return empty;
  }
  static int Pos(size_t p) noexcept { return p == npos ? -1 : static_cast<int>(p); }
  size_t Bound(size_t p) const noexcept { return p == npos || p > m_str.size() ? m_str.size() : p; }
  size_t ClampPos(int index) const noexcept {
    return index < 0 ? 0 : static_cast<size_t>(index) > m_str.size() ? m_str.size() : static_cast<size_t>(index);
  }
  CStringT Part(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0 || first >= GetLength()) return CStringT();
    CStringT r;
    r.m_str = m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count));
    return r;
  }
  static Ch ToUpper(Ch c) noexcept;
  static Ch ToLower(Ch c) noexcept;
  static bool IsSpace(Ch c) noexcept;

  std::basic_string<Ch> m_str;
};

template <>
inline char CStringT<char>::ToUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
template <>
inline char CStringT<char>::ToLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
template <>
inline bool CStringT<char>::IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
template <>
inline wchar_t CStringT<wchar_t>::ToUpper(wchar_t c) noexcept {
  return static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
}
template <>
inline wchar_t CStringT<wchar_t>::ToLower(wchar_t c) noexcept {
  return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
}
template <>
inline bool CStringT<wchar_t>::IsSpace(wchar_t c) noexcept {
  return std::iswspace(static_cast<std::wint_t>(c)) != 0;
}

template <>
inline void CStringT<char>::FormatV(const char* format, va_list args) {
  m_str.clear();
  if (!format) return;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return;
  m_str.resize(static_cast<size_t>(n));
  std::vsnprintf(m_str.data(), static_cast<size_t>(n) + 1, format, args);
}

template <>
inline void CStringT<wchar_t>::FormatV(const wchar_t* format, va_list args) {
  m_str.clear();
  if (!format) return;
  // vswprintf does not report the length it needs: grow until the text fits.
  for (size_t room = 256; room <= (size_t{1} << 24); room *= 2) {
    m_str.resize(room);
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(m_str.data(), room, format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < room) {
      m_str.resize(static_cast<size_t>(n));
      return;
    }
  }
  m_str.clear();
}

#if defined(_WIN32)
template <>
BOOL CStringT<wchar_t>::LoadString(UINT id);
template <>
BOOL CStringT<char>::LoadString(UINT id);
#endif

using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CString = CStringW;
