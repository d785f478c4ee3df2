#include "job_preamble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

// The job file read at its two ends gives what the whole job gives, also where
// the preamble or the trailer reaches past the first bytes read, or a UEL
// straddles their edge.
TEST(FindStreamBodyOfFile, ReadsAsMuchOfBothEndsAsItTakes) {
  const std::string longPjl = [] {
    std::string s;
    while (s.size() < 150000) s += "@PJL SET JOBNAME = \"" + std::string(70, 'x') + "\"\r\n";
    return s;
  }();
  const std::string bigBody = kBody + std::string(200000, '\x42') + kBody;
  std::vector<std::string> jobs = {
      kUel + kPjl + kHeader + kBody + kUel,
      kBody + kUel + "\x00\x42"s,
      kUel + kPjl + ") HP-P",
      "",
      kUel + longPjl + kHeader + bigBody + kUel,
      kUel + kPjl + kHeader + bigBody + kUel + longPjl + kUel + "@PJL EOJ\n",
      kUel + longPjl.substr(0, 65536 - 9 - 3) + "@PJL ENTER LANGUAGE = PCLXL",  // no line feed
  };
  // A trailing UEL that starts a few bytes before the last 64 KiB.
  for (size_t before : {1, 4, 8, 9, 10}) {
    std::string text = longPjl.substr(0, 65536 - (kUel.size() - before));
    jobs.push_back(kUel + kPjl + kHeader + bigBody + kUel + text);
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i));
    const std::string& job = jobs[i];
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(job.data(), 1, job.size(), f), job.size());
    StreamBody whole = FindStreamBody(job);
    StreamBody read = FindStreamBodyOfFile(f, job.size());
    std::fclose(f);
    EXPECT_EQ(read.error, whole.error);
    EXPECT_EQ(read.offset, whole.offset);
    EXPECT_EQ(read.length, whole.length);
    EXPECT_EQ(read.cutPreamble, whole.cutPreamble);
    EXPECT_EQ(read.cutTrailer, whole.cutTrailer);
  }
}

}  // namespace
}  // namespace renderhost
