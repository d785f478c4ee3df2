#include "job_preamble.h"

#include <gtest/gtest.h>

#include <string>

namespace renderhost {
namespace {

using namespace std::string_literals;

const std::string kUel = "\x1B%-12345X";
// A bare stream: BeginSession with attributes, an embedded UEL inside data,
// EndSession.
const std::string kBody = "\xC0\x00\xF8\x86"s + kUel + "\xC1\x02\x00\x41\x42"s;
const std::string kPjl = "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE = PCLXL\n";
const std::string kHeader = ") HP-PCL XL;1;1;Comment test\0\n"s;

TEST(FindStreamBody, CutsWhatWrapsTheBareStream) {
  struct Case {
    const char* name;
    std::string before, after;
    bool cutPreamble, cutTrailer;
  };
  const Case cases[] = {
      {"no preamble", "", "", false, false},
      {"Ghostscript's preamble and trailing UEL", kUel + kPjl + kHeader, kUel, true, true},
      {"preamble without a header line", kUel + kPjl, kUel, true, true},
      {"preamble with CR LF and blank lines", kUel + "@PJL JOB\r\n\r\n@PJL ENTER LANGUAGE = PCLXL\r\n" + kHeader, "",
       true, false},
      {"header line alone", kHeader, "", true, false},
      {"UEL alone", kUel, "", true, false},
      {"trailing UEL only", "", kUel, false, true},
      {"trailing UEL, PJL and UEL", kUel + kPjl + kHeader, kUel + "@PJL EOJ\r\n" + kUel, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string job = c.before + kBody + c.after;
    StreamBody body = FindStreamBody(job);
    EXPECT_EQ(body.error, "");
    EXPECT_EQ(job.substr(body.offset, body.length), kBody);
    EXPECT_EQ(body.cutPreamble, c.cutPreamble);
    EXPECT_EQ(body.cutTrailer, c.cutTrailer);
  }
}

TEST(FindStreamBody, KeepsStreamBytesThatOnlyLookLikeATrailer) {
  // A UEL followed by binary data is stream data, not a trailer.
  std::string job = kBody + kUel + "\x00\x42"s;
  StreamBody body = FindStreamBody(job);
  EXPECT_EQ(body.offset, 0u);
  EXPECT_EQ(body.length, job.size());
  EXPECT_EQ(FindStreamBody("").length, 0u);
}

TEST(FindStreamBody, RefusesAJobCutShortInItsPreamble) {
  for (const std::string& job : {kUel + kPjl + ") HP-PCL XL;1;1;Comm", kUel + kPjl + ") HP-P",
                                 kUel + "@PJL ENTER LANGUAGE = PCLXL", ") HP-PCL XL;"s}) {
    SCOPED_TRACE(job);
    StreamBody body = FindStreamBody(job);
    EXPECT_NE(body.error, "");
    EXPECT_EQ(body.length, 0u);
  }
}

}  // namespace
}  // namespace renderhost
