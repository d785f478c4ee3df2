/*
 * Checks the CString template through both its narrow and wide forms, comparing each result with a
 * literal. The cases cover direct buffer access, clamped substrings, searching, in-place edits,
 * formatting and concatenation. Each test builds its own strings, but within a test later
 * expectations often depend on the text left by earlier calls, so the order of statements matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "afxstr.h"

namespace {

TEST(CString, BufferAccessKeepsAndTrimsText) {
  CStringA s("abc");
  char* p = s.GetBuffer(10);
  EXPECT_STREQ(p, "abc");
  std::strcpy(p, "hello");
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_EQ(s, "hello");
  // Zero asks for no extra room, so the text stays "hello"; the terminator written at index 2
  // makes ReleaseBuffer measure a length of 2.
  p = s.GetBuffer(0);
  p[2] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "he");
  s.GetBufferSetLength(4);
  s.ReleaseBuffer(1);
  EXPECT_EQ(s, "h");
}

TEST(CString, PartsClampLikeTheFramework) {
  CStringW s(L"PHOTOSHOP");
  EXPECT_EQ(s.Left(5), L"PHOTO");
  EXPECT_EQ(s.Left(50), L"PHOTOSHOP");
  EXPECT_EQ(s.Left(-1), L"");
  EXPECT_EQ(s.Mid(5), L"SHOP");
  // A negative start moves to 0 without shortening the count, so two characters still come back.
  EXPECT_EQ(s.Mid(-3, 2), L"PH");
  EXPECT_EQ(s.Mid(20), L"");
  EXPECT_EQ(s.Right(4), L"SHOP");
  EXPECT_EQ(s.Right(40), L"PHOTOSHOP");
  EXPECT_EQ(s.Right(-2), L"");
}

TEST(CString, SearchingAndTrimming) {
  CStringA path("C:\\Apps\\Tool CS2\\Photoshop.exe");
  EXPECT_EQ(path.ReverseFind('\\'), 16);
  EXPECT_EQ(path.Find("CS2"), 13);
  EXPECT_EQ(path.Find("CS2", 14), -1);
  EXPECT_EQ(path.Find('q'), -1);
  EXPECT_EQ(path.Find('A', -1), -1);
  EXPECT_EQ(path.FindOneOf("xyz."), 26);

  CStringA trimmed = path;
  trimmed.TrimRight("\\Photoshop.exe");  // a set of characters, not a suffix
  EXPECT_EQ(trimmed, "C:\\Apps\\Tool CS2");
  CStringA all("aaa");
  // No character lies outside the set, so the search yields npos; adding 1 wraps it to 0 and
  // everything is erased.
  all.TrimRight("a");
  EXPECT_TRUE(all.IsEmpty());
  CStringA left("xxyz");
  left.TrimLeft("x");
  EXPECT_EQ(left, "yz");
  CStringW spaced(L" \t text \r\n");
  EXPECT_EQ(spaced.Trim(), L"text");
}

TEST(CString, ChangesInPlace) {
  CStringA s("a-b-c");
  EXPECT_EQ(s.Replace('-', '+'), 2);
  EXPECT_EQ(s, "a+b+c");
  EXPECT_EQ(s.Replace("+", "<>"), 2);
  EXPECT_EQ(s, "a<>b<>c");
  EXPECT_EQ(s.Replace("<>", "<><>"), 2);  // replacement text is not searched again
  EXPECT_EQ(s, "a<><>b<><>c");
  EXPECT_EQ(s.Remove('<'), 4);
  EXPECT_EQ(s, "a>>b>>c");
  // Index 100 is clamped to the end, so "!" is appended to the seven characters.
  EXPECT_EQ(s.Insert(100, "!"), 8);
  EXPECT_EQ(s.Delete(1, 2), 6);
  EXPECT_EQ(s, "ab>>c!");
  EXPECT_EQ(CStringA("winword.exe").MakeUpper(), "WINWORD.EXE");
  EXPECT_EQ(CStringW(L"MSPUB.EXE").MakeLower(), L"mspub.exe");
  EXPECT_EQ(CStringA("abc").CompareNoCase("ABD"), -1);
  EXPECT_EQ(CStringA("Excel.EXE").CompareNoCase("EXCEL.exe"), 0);
}

TEST(CString, Formatting) {
  CStringA a;
  a.Format("FLAGS%d", 7);
  EXPECT_EQ(a, "FLAGS7");
  a.AppendFormat(" %s=%u", "x", 12u);
  EXPECT_EQ(a, "FLAGS7 x=12");
  CStringW w;
  w.Format(L"Software\\Microsoft\\Office\\%d.0\\%ls", 16, L"Common");
  EXPECT_EQ(w, L"Software\\Microsoft\\Office\\16.0\\Common");
  CStringW longText;
  // Room grows from 256 to 512 to 1024, where the 600 characters and their terminator fit.
  longText.Format(L"%0600d", 1);  // longer than the first try of the wide formatter
  EXPECT_EQ(longText.GetLength(), 600);
  EXPECT_EQ(longText.Right(2), L"01");
}

TEST(CString, ConcatenationAndComparison) {
  CStringW s = CStringW(L"VEXOR") + L"deu" + L'x' + CStringW(L"twn.chm");
  EXPECT_EQ(s, L"VEXORdeuxtwn.chm");
  EXPECT_TRUE(L"a" + CStringW(L"b") == L"ab");
  EXPECT_TRUE(CStringW(L"a") < CStringW(L"b"));
  // A null pointer is taken as empty text.
  EXPECT_EQ(CStringA(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CStringA("abcdef", 3), "abc");
  EXPECT_EQ(CStringA('z', 3), "zzz");
}

}  // namespace
