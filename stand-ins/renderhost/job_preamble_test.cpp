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

// Jobs one after the other: each UEL that PJL and a stream header line
// follow starts the next job; PJL after the last one is its trailer.
TEST(FindJobs, SplitsAFileAtEachJobsPreamble) {
  const std::string second = "\xC0\x01\xF8\x86\x42"s;
  const std::string job1 = kUel + kPjl + kHeader + kBody, job2 = kUel + "@PJL JOB\r\n\r\n" + kPjl + kHeader + second;
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> streams;
  };
  const Case cases[] = {
      {"two jobs", job1 + job2 + kUel, {kBody, second}},
      {"two jobs, UELs and PJL between and after", job1 + kUel + kUel + "@PJL EOJ\n" + job2 + kUel + "@PJL EOJ\n",
       {kBody, second}},
      {"a bare stream, then a job", kBody + job2, {kBody, second}},
      {"a header without PJL after the UEL", job1 + kUel + kHeader + second, {kBody, second}},
      {"the next job's UEL across the edge of a block read",
       kUel + kPjl + kHeader + std::string(262144 - 4, 'x') + kUel + kHeader + second,
       {std::string(262144 - 4, 'x'), second}},
      {"PJL then binary data after the UEL: one stream", job1 + kUel + kPjl + second, {kBody + kUel + kPjl + second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StreamBody> jobs = FindJobs(c.file);
    ASSERT_EQ(jobs.size(), c.streams.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].error, "");
      EXPECT_EQ(c.file.substr(jobs[i].offset, jobs[i].length), c.streams[i]) << i;
    }
  }
  // A later job cut short in its preamble ends the list with its error.
  std::vector<StreamBody> jobs = FindJobs(job1 + kUel + kPjl + ") HP-PCL XL;1;1;Comm");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].error, "");
  EXPECT_NE(jobs[1].error, "");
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
      // Several jobs, the second's PJL longer than the first window.
      kUel + kPjl + kHeader + bigBody + kUel + longPjl + kHeader + kBody + kUel,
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
    std::FILE* again = std::tmpfile();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(std::fwrite(job.data(), 1, job.size(), again), job.size());
    std::vector<StreamBody> all = FindJobs(job), allRead = FindJobsOfFile(again, job.size());
    std::fclose(again);
    ASSERT_EQ(allRead.size(), all.size());
    for (size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(allRead[k].offset, all[k].offset) << k;
      EXPECT_EQ(allRead[k].length, all[k].length) << k;
      EXPECT_EQ(allRead[k].error, all[k].error) << k;
    }
  }
}

}  // namespace
}  // namespace renderhost
