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

const std::string kStreamHeader(fmstandin::kJobHeader);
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

// Two documents (sessions); the second page has a keep-alive between two of
// its rows, and one comes between documents.
std::string TwoDocuments() {
  std::string page2 = Image(16, 3, '\x11');
  page2.insert(page2.size() - 2, kKeepAlive);
  return kStreamHeader + Image(5100, 2, '\xFF') + kKeepAlive + page2 + kTail + kKeepAlive + kStreamHeader +
         Image(8, 1, '\x80') + kTail;
}

TEST(SplitPrinterData, FindsEverySheetBetweenHeadersTailsAndKeepAlives) {
  Split s = SplitAll(TwoDocuments());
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

struct BadData {
  const char* name;
  std::string data;
  size_t pages;
  const char* error;
};

std::vector<BadData> BadDataCases() {
  return {
    {"page cut short", kStreamHeader + Image(8, 4, 'a').substr(0, 10), 0, "page cut short at byte 12"},
    {"keep-alive eating the last row", Image(8, 4, 'a').substr(0, 10) + kKeepAlive, 0, "page cut short"},
    {"bytes between sheets", Image(8, 1, 'a') + "garbage" + Image(8, 1, 'b'), 1, "unexpected printer data at byte 8"},
    {"header without size", "P4\n\n", 0, "unreadable page header at byte 0"},
    {"width 0", "P4\n0 5\n", 0, "unreadable page header"},
    {"huge height", "P4\n8 99999999999\n", 0, "unreadable page header"},
    {"no whitespace before the rows", "P4\n8 1x", 0, "unreadable page header"},
    {"another format", "P1\n8 1\n0 0 0 0 0 0 0 0\n", 0, "unexpected printer data at byte 0"},
  };
}

TEST(SplitPrinterData, ReportsDataThatIsNoSheet) {
  for (const BadData& c : BadDataCases()) {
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

// The printer data as the module writes it, in pieces of every size: the
// reader gives the pages and the error of the data read whole, however the
// pieces cut keep-alive commands, headers and rows; each page as soon as its
// last row is in.
TEST(SheetReader, GivesTheSameSheetsWhereverTheDataIsCut) {
  std::vector<std::pair<std::string, std::string>> inputs = {{"two documents", TwoDocuments()}};
  // A row that starts like a keep-alive command but is none, and a keep-alive
  // command right after a header.
  std::string lookalike = "\x1B\x4C\x48\x40" + std::string(60, '\0');
  inputs.push_back({"keep-alive lookalikes", "P4\n512 2\n" + kKeepAlive + lookalike + lookalike + kTail});
  inputs.push_back({"comment in a header", "P4 # made by hand\n16\n# height\n2\n" + std::string(4, '\x0F')});
  for (const BadData& c : BadDataCases()) inputs.push_back({c.name, c.data});
  for (const auto& [name, data] : inputs) {
    Split whole = SplitAll(data);
    for (size_t piece : {size_t(1), size_t(2), size_t(5), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
      SCOPED_TRACE(name + ", pieces of " + std::to_string(piece));
      std::vector<PageImage> pages;
      std::vector<size_t> pagesAt;  // bytes written when each page came
      size_t written = 0;
      SheetReader reader([&](const PageImage& p) {
        pages.push_back(p);
        pagesAt.push_back(written);
        return true;
      });
      for (size_t at = 0; at < data.size(); at += piece) {
        written = std::min(data.size(), at + piece);
        EXPECT_TRUE(reader.Write(std::string_view(data).substr(at, piece)));
      }
      SplitResult r = reader.Finish();
      EXPECT_EQ(r.error, whole.result.error);
      ASSERT_EQ(pages.size(), whole.pages.size());
      for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].width, whole.pages[i].width);
        EXPECT_EQ(pages[i].rows, whole.pages[i].rows);
      }
      if (name == "two documents") {
        // The first page is complete 12 + 10 + 1276 bytes in.
        EXPECT_EQ(pagesAt[0], std::min(data.size(), (1298 + piece - 1) / piece * piece));
      }
    }
  }
  Split lookalikes = SplitAll(inputs[1].second);
  ASSERT_EQ(lookalikes.pages.size(), 1u);
  const std::string rows = lookalike + lookalike;
  EXPECT_EQ(lookalikes.pages[0].rows, std::vector<uint8_t>(rows.begin(), rows.end()));
}

// A RowSink gets each image's rows as they come, in pieces, and ends only
// the images that are whole: one cut short, stopped by the sink or left by
// bad data after it is abandoned, with the error of the data read whole.
class RecordingSink final : public RowSink {
 public:
  bool Begin(uint32_t width, uint32_t height) override {
    open.push_back({width, height, {}});
    return refuseAt != open.size();
  }
  bool Rows(const uint8_t* bytes, size_t count) override {
    open.back().rows.insert(open.back().rows.end(), bytes, bytes + count);
    return true;
  }
  bool End() override {
    ended.push_back(open.back());
    return true;
  }
  void Abandon() override { ++abandoned; }

  size_t refuseAt = 0;  // Begin of this image (from 1) refuses
  std::vector<PageImage> open, ended;
  int abandoned = 0;
};

TEST(SheetReader, StreamsRowsToARowSinkAndAbandonsWhatDoesNotEnd) {
  std::vector<BadData> cases = BadDataCases();
  cases.push_back({"two documents", TwoDocuments(), 3, ""});
  for (const BadData& c : cases) {
    for (size_t piece : {size_t(1), size_t(7), size_t(1000)}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Split whole = SplitAll(c.data);
      RecordingSink sink;
      SheetReader reader(sink);
      for (size_t at = 0; at < c.data.size(); at += piece) reader.Write(std::string_view(c.data).substr(at, piece));
      SplitResult r = reader.Finish();
      EXPECT_EQ(r.error, whole.result.error);
      EXPECT_EQ(r.pages, whole.result.pages);
      ASSERT_EQ(sink.ended.size(), whole.pages.size());
      for (size_t i = 0; i < whole.pages.size(); ++i) {
        EXPECT_EQ(sink.ended[i].height, whole.pages[i].height);
        EXPECT_EQ(sink.ended[i].rows, whole.pages[i].rows);
      }
      EXPECT_EQ(sink.abandoned, sink.open.size() - sink.ended.size() ? 1 : 0);
    }
  }
  // The sink refusing the second image stops the reader there.
  RecordingSink sink;
  sink.refuseAt = 2;
  SheetReader reader(sink);
  reader.Write(TwoDocuments());
  SplitResult r = reader.Finish();
  EXPECT_EQ(r.pages, 1u);
  EXPECT_EQ(r.error, "page 2 could not be kept");
  EXPECT_EQ(sink.ended.size(), 1u);
  EXPECT_EQ(sink.abandoned, 1);
}

}  // namespace
}  // namespace renderhost
