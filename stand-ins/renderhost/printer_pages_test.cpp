#include "printer_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fm_format.h"

namespace renderhost {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;

const std::string kHeader(fmstandin::kJobHeader);
const std::string kTail(fmstandin::kJobTail);
const std::string kKeepAlive = "\x1B\x4C\x48\x40\x6E\x6C"s + std::string(57, '\0') + "\x5D";

std::string Image(uint32_t width, uint32_t height, char fill) {
  return "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
         std::string(size_t((width + 7) / 8) * height, fill);
}

struct Split {
  std::vector<PageImage> pages;
  SplitResult result;
};

Split SplitAll(const std::string& data) {
  Split s;
  s.result = SplitPrinterData(data, [&](const PageImage& p) {
    s.pages.push_back(p);
    return true;
  });
  return s;
}

TEST(SplitPrinterData, FindsEverySheetBetweenHeadersTailsAndKeepAlives) {
  // Two documents (sessions); the second page has a keep-alive between two of
  // its rows, and one comes between documents.
  std::string page2 = Image(16, 3, '\x11');
  page2.insert(page2.size() - 2, kKeepAlive);
  std::string data = kHeader + Image(5100, 2, '\xFF') + kKeepAlive + page2 + kTail + kKeepAlive + kHeader +
                     Image(8, 1, '\x80') + kTail;
  Split s = SplitAll(data);
  EXPECT_EQ(s.result.error, "");
  ASSERT_EQ(s.pages.size(), 3u);
  EXPECT_EQ(s.pages[0].width, 5100u);
  EXPECT_EQ(s.pages[0].height, 2u);
  EXPECT_EQ(s.pages[0].rows, std::vector<uint8_t>(638 * 2, 0xFF));
  EXPECT_EQ(s.pages[1].rows, std::vector<uint8_t>(6, 0x11));
  EXPECT_EQ(PbmFile(s.pages[2]), "P4\n8 1\n\x80");
  EXPECT_EQ(SplitAll(Image(8, 2, 'x') + Image(8, 2, 'y')).pages.size(), 2u) << "no header or tail";
  EXPECT_EQ(SplitAll("").pages.size(), 0u);
}

TEST(SplitPrinterData, ReportsDataThatIsNoSheet) {
  struct Case {
    const char* name;
    std::string data;
    size_t pages;
    const char* error;
  };
  const Case cases[] = {
      {"page cut short", kHeader + Image(8, 4, 'a').substr(0, 10), 0, "page cut short at byte 12"},
      {"keep-alive eating the last row", Image(8, 4, 'a').substr(0, 10) + kKeepAlive, 0, "page cut short"},
      {"bytes between sheets", Image(8, 1, 'a') + "garbage" + Image(8, 1, 'b'), 1, "unexpected printer data at byte 8"},
      {"header without size", "P4\n\n", 0, "unreadable page header at byte 0"},
      {"width 0", "P4\n0 5\n", 0, "unreadable page header"},
      {"huge height", "P4\n8 99999999999\n", 0, "unreadable page header"},
      {"no whitespace before the rows", "P4\n8 1x", 0, "unreadable page header"},
      {"another format", "P1\n8 1\n0 0 0 0 0 0 0 0\n", 0, "unexpected printer data at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Split s = SplitAll(c.data);
    EXPECT_EQ(s.pages.size(), c.pages);
    EXPECT_EQ(s.result.pages, c.pages);
    EXPECT_THAT(s.result.error, HasSubstr(c.error));
  }
}

TEST(SplitPrinterData, StopsWhenASheetCannotBeKept) {
  SplitResult r = SplitPrinterData(Image(8, 1, 'a') + Image(8, 1, 'b'), [](const PageImage&) { return false; });
  EXPECT_EQ(r.pages, 0u);
  EXPECT_EQ(r.error, "page 1 could not be kept");
}

}  // namespace
}  // namespace renderhost
