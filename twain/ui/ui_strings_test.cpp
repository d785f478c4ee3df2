/*
 * Checks the list loading, the edge-width texts and the font choice against two fake loaders, then
 * reads the resource scripts in the source tree to see that the languages have the texts the
 * interface needs. For the scripts, ResourceNames first turns the header's defines into a
 * name-to-id map, ReadTable uses it to resolve the keys of each script, and the last test compares
 * the tables. The name lists are globals that keep their contents between tests, so a test loads
 * them before it reads them.
 */
#include "ui/ui_strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <set>
#include <string>

#include "core/lang_rules.h"
#include "test_paths.h"

namespace {

// Answers "<id>" for every id but the textless ones, cut to the buffer.
int FakeLoad(uint32_t id, wchar_t* buffer, int count) {
  buffer[0] = 0;
  if (id == 17 || id == 18 || count < 1) return 0;
  std::wstring text = L"s" + std::to_wstring(id);
  // One unit is kept for the terminator, which the returned length leaves out, as the
  // UiStringLoader contract asks.
  int n = static_cast<int>(text.size()) < count - 1 ? static_cast<int>(text.size()) : count - 1;
  text.copy(buffer, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// Fills whatever room it is offered: a count of 261 gives 260 characters and the terminator, which
// shows where the caller's limit lies.
int LongLoad(uint32_t, wchar_t* buffer, int count) {
  int n = count - 1;
  for (int i = 0; i < n; ++i) buffer[i] = L'x';
  buffer[n] = 0;
  return n;
}

}  // namespace

TEST(UiStringLists, EveryListTakesItsStrings) {
  // Stale text planted in a slot that has no string id; the load has to clear it.
  g_glassPaperNames[6] = L"left over";
  LoadStringLists(FakeLoad, false);
  EXPECT_EQ(g_sourceNames[1], L"s7");
  // The first label has its own id, 39 instead of 9, while the other two share their ids with the
  // plain names.
  EXPECT_EQ(g_imageTypeLabels[0], L"s39");
  EXPECT_EQ(g_imageTypeLabels[2], L"s11");
  EXPECT_EQ(g_glassPaperNames[5], L"s190");
  EXPECT_EQ(g_glassPaperNames[6], L"");
  EXPECT_EQ(g_glassPaperNames[7], L"");
  EXPECT_EQ(g_feederPaperNames[4], L"s19");
  EXPECT_EQ(g_feederPaperNames[5], L"");  // no text for 8.5 x 13 in
  EXPECT_EQ(g_feederPaperNames[6], L"");
  EXPECT_EQ(g_feederPaperNames[7], L"s190");
  EXPECT_EQ(g_descreenNames[3], L"s88");
  EXPECT_EQ(g_rotationNames[3], L"s93");
  EXPECT_EQ(g_channelNames[0], L"s51");
  EXPECT_EQ(g_portNames[0], L"s210");
  EXPECT_EQ(g_portNames[2], L"s204");
  EXPECT_EQ(g_unitNames[2], L"s25");
  EXPECT_EQ(g_edgeWidthNames[3], L"1.50mm (0.06\")");
  EXPECT_EQ(LabelText(FakeLoad, kUnitsLabelString), L"s21:");

  // The loader is offered 261 units and fills 260, so the longest text arrives at full length.
  LoadStringLists(LongLoad, false);
  EXPECT_EQ(g_sharpnessNames[0].size(), 260u);
}

// Covers both ends of the range, 0 and 20, and a value that rounds: 1.5 mm is 0.059 in, shown as
// 0.06.
TEST(UiStringLists, EdgeWidthTexts) {
  struct Case {
    int index;
    bool rtl;
    const wchar_t* text;
  } cases[] = {
      {0, false, L"0.00mm (0.00\")"},
      {3, false, L"1.50mm (0.06\")"},
      {20, false, L"10.00mm (0.39\")"},
      {3, true, L"(\"1.50mm (0.06"},
  };
  for (const Case& c : cases) EXPECT_EQ(EdgeWidthText(c.index, c.rtl), c.text);
  LoadStringLists(FakeLoad, true);  // an Arabic or Urdu interface
  EXPECT_EQ(g_edgeWidthNames[20], L"(\"10.00mm (0.39");
}

// The height does not simply follow the scale: 1033 goes from 14 at 1.0 to 25 at 2.0, not 28. 1081
// starts higher, at 16, and 1041 is the one case here with another face and character set.
TEST(UiLanguage, FontsAndReadingOrder) {
  struct Case {
    uint32_t lang;
    float scale;
    int height;
    int charset;
    const wchar_t* face;
  } cases[] = {
      {1033, 1.0f, 14, 0, L"MS Shell Dlg"}, {1081, 1.0f, 16, 0, L"MS Shell Dlg"},
      {1093, 1.5f, 21, 0, L"MS Shell Dlg"}, {1041, 1.0f, 14, 128, L"MS UI Gothic"},
      {1042, 1.0f, 14, 0, L"MS Shell Dlg"}, {1033, 2.0f, 25, 0, L"MS Shell Dlg"},
      {1033, 0.5f, 7, 0, L"MS Shell Dlg"},
  };
  for (const Case& c : cases) {
    DialogFontSpec f = DialogFontForLanguage(c.lang, c.scale);
    EXPECT_EQ(f.height, c.height) << c.lang << " at " << c.scale;
    EXPECT_EQ(f.charset, c.charset) << c.lang;
    // Wrapped in a wstring so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::wstring(f.face), c.face) << c.lang;
    EXPECT_EQ(f.weight, 100);
    EXPECT_EQ(f.quality, 2);
    EXPECT_EQ(f.pitchAndFamily, 6);
  }
  EXPECT_EQ(DialogExStylesForLanguage(RtlFlagForLanguage(1025)), kExLayoutRtl | kExRtlReading);
  EXPECT_EQ(DialogExStylesForLanguage(RtlFlagForLanguage(1056)), kExLayoutRtl | kExRtlReading);
  EXPECT_EQ(DialogExStylesForLanguage(RtlFlagForLanguage(1037)), 0u);
}

// ---------------------------------------------------------------------------
// The string tables of every language, read from their sources.

namespace {

struct StringTable {
  uint32_t langId = 0;
  std::map<uint32_t, std::string> texts;
};

// The words of a line up to the first quote, and the quoted text.
std::vector<std::string> Words(const std::string& line, std::string* quoted) {
  std::vector<std::string> words;
  std::istringstream in(line.substr(0, line.find('"')));
  for (std::string w; in >> w;) words.push_back(w);
  // The closing quote is searched from the end, so quotes inside the text stay part of it, doubled
  // as the script writes them. A line with a single quote mark finds the same position twice and
  // gives an empty text.
  size_t open = line.find('"'), close = line.rfind('"');
  *quoted = open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : std::string();
  return words;
}

// Maps each defined name to its number, following quoted includes relative to the including
// header. Guards are not evaluated, so headers must not include each other in a circle. Values
// have to start with decimal digits, since stoul throws on anything else; a define without a value
// has two words and is passed over.
std::map<std::string, uint32_t> ResourceNames(const std::filesystem::path& header) {
  std::map<std::string, uint32_t> names;
  std::ifstream in(header);
  for (std::string line, quoted; std::getline(in, line);) {
    auto w = Words(line, &quoted);
    if (w.size() >= 3 && w[0] == "#define") names[w[1]] = static_cast<uint32_t>(std::stoul(w[2]));
    // The ids the header takes from another ("#include \"../core/string_ids.h\"").
    if (!w.empty() && w[0] == "#include" && !quoted.empty()) names.merge(ResourceNames(header.parent_path() / quoted));
  }
  return names;
}

// Takes two kinds of line: LANGUAGE with its two numbers, and a single key followed by a quoted
// text. The key must be set off by white space alone, because a comma after it would become part
// of the name.
StringTable ReadTable(const std::filesystem::path& file, const std::map<std::string, uint32_t>& names) {
  StringTable table;
  std::ifstream in(file);
  for (std::string line, quoted; std::getline(in, line);) {
    auto w = Words(line, &quoted);
    if (w.size() >= 3 && w[0] == "LANGUAGE") {
      unsigned primary = static_cast<unsigned>(std::stoul(w[1], nullptr, 16));
      unsigned sub = static_cast<unsigned>(std::stoul(w[2], nullptr, 16));
      // The sublanguage sits above the ten primary bits: primary 0x09 with sublanguage 0x01 gives
      // 9 + 1024 = 1033. stoul stops at the comma after the first number.
      table.langId = primary | sub << 10;
    } else if (w.size() == 1 && line.find('"') != std::string::npos) {
      const std::string& key = w[0];
      uint32_t id = 0;
      if (std::isdigit(static_cast<unsigned char>(key[0]))) {
        id = static_cast<uint32_t>(std::stoul(key));
      } else {
        auto it = names.find(key);
        EXPECT_NE(it, names.end()) << file << ": " << key;
        // An unknown name is reported and skipped, so one bad key does not hide faults further
        // down the script.
        if (it == names.end()) continue;
        id = it->second;
      }
      // Checked before the assignment, which would silently replace the earlier text.
      EXPECT_EQ(table.texts.count(id), 0u) << file << ": id " << id << " twice";
      table.texts[id] = quoted;
    }
  }
  return table;
}

}  // namespace

TEST(UiStringTables, EveryIdHasATextInEveryLanguage) {
  std::filesystem::path ui = std::filesystem::path(vxtest::SourceDir()) / "twain" / "ui";
  auto names = ResourceNames(ui / "resource.h");
  std::map<std::string, StringTable> tables;
  for (auto& e : std::filesystem::directory_iterator(ui / "strings")) {
    if (e.path().extension() == ".rc") tables[e.path().filename().string()] = ReadTable(e.path(), names);
  }
  // Stops the test on a wrong file count, before the loops could pass over too few tables.
  ASSERT_EQ(tables.size(), 29u);
  std::set<uint32_t> languages;
  for (auto& [file, table] : tables) {
    EXPECT_TRUE(HasStringTable(table.langId)) << file << " " << table.langId;
    languages.insert(table.langId);
  }
  // Two scripts that declare the same language collapse into one entry of the set and make this
  // count fall short.
  EXPECT_EQ(languages.size(), 29u);

  // What the interface reads, and everything the English table holds.
  std::set<uint32_t> needed = {kUnitsLabelString};
  int count = 0;
  const UiListEntry* entries = UiListEntries(&count);
  for (int i = 0; i < count; ++i) needed.insert(entries[i].stringId);
  for (const UiCaption& c : kMainDialogCaptions) needed.insert(c.stringId);
  // Erased before the English ids are added: a textless id that turned up in the English table
  // would be needed again, and would also fail the absence check below.
  for (uint32_t textless : kTextlessStringIds) needed.erase(textless);
  for (auto& [id, text] : tables.at("en.rc").texts) needed.insert(id);

  for (auto& [file, table] : tables) {
    for (uint32_t id : needed) {
      auto it = table.texts.find(id);
      // An entry with an empty text counts as lacking, just like an absent one.
      EXPECT_TRUE(it != table.texts.end() && !it->second.empty()) << file << " lacks string " << id;
    }
    for (uint32_t textless : kTextlessStringIds) EXPECT_EQ(table.texts.count(textless), 0u) << file;
  }
}
