/*
 * Checks ParseOptions from both sides: command lines whose values must land in their fields or
 * fall back to defaults, and a table of lines that must each leave an error.
 */
#include "host_options.h"

#include <gtest/gtest.h>

namespace renderhost {
namespace {

TEST(ParseOptions, TakesEveryOption) {
  ParsedOptions p = ParseOptions({"job.pxl", "-o", "out", "--copies", "3", "--collate", "--paper", "13",
                                  "--media-type", "-1", "--res1200", "--duplex", "3", "--skip-blank", "--chunk",
                                  "7", "--module", "m.so", "--file-mode", "lp", "--sheets-only"});
  ASSERT_EQ(p.error, "");
  const HostOptions& o = p.options;
  EXPECT_EQ(o.jobPath, "job.pxl");
  EXPECT_EQ(o.outDir, "out");
  EXPECT_EQ(o.copies, 3);
  EXPECT_TRUE(o.collate);
  EXPECT_EQ(o.paper, 13);
  EXPECT_EQ(o.mediaType, -1);
  EXPECT_TRUE(o.res1200);
  EXPECT_EQ(o.duplex, 3);
  EXPECT_TRUE(o.skipBlank);
  EXPECT_EQ(o.chunk, 7u);
  EXPECT_EQ(o.modulePath, "m.so");
  EXPECT_TRUE(o.fileMode);
  EXPECT_EQ(o.printer, "lp");
  EXPECT_TRUE(o.sheetsOnly);

  // The shortest usable line, a job and a folder, shows the defaults.
  HostOptions d = ParseOptions({"job.pxl", "-o", "out"}).options;
  EXPECT_EQ(d.copies, 1);
  EXPECT_FALSE(d.collate);
  EXPECT_EQ(d.chunk, 1048576u);
  EXPECT_FALSE(d.fileMode);
  EXPECT_FALSE(d.sheetsOnly);
}

TEST(ParseOptions, RefusesUnusableCommandLines) {
  // The chunk sizes 0 and 1048577 lie just outside the two ends of the range, 70000 does not fit
  // the 16-bit duplex value, and the 1100-character printer name is longer than the record can
  // hold.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"job.pxl"},
      {"-o", "out"},
      {"job.pxl", "-o"},
      {"job.pxl", "-o", "out", "--chunk", "0"},
      {"job.pxl", "-o", "out", "--chunk", "1048577"},
      {"job.pxl", "-o", "out", "--copies", "three"},
      {"job.pxl", "-o", "out", "--copies", "-1"},
      {"job.pxl", "-o", "out", "--duplex", "70000"},
      {"job.pxl", "-o", "out", "--paper", "12x"},
      {"job.pxl", "-o", "out", "--frobnicate"},
      {"job.pxl", "other.pxl", "-o", "out"},
      {"job.pxl", "-o", "out", "--file-mode", std::string(1100, 'p')},
      {"--install-printer", "p", "job.pxl"},
  };
  for (const auto& args : cases) {
    std::string line;
    // Each argument is cut to 20 characters so that the long printer name does not swamp the
    // failure message.
    for (const auto& a : args) line += a.substr(0, 20) + " ";
    SCOPED_TRACE(line);
    EXPECT_NE(ParseOptions(args).error, "");
  }
  // These two modes need neither a job nor an output folder.
  EXPECT_EQ(ParseOptions({"--install-printer", "p"}).error, "");
  EXPECT_TRUE(ParseOptions({"--help"}).help);
}

}  // namespace
}  // namespace renderhost
