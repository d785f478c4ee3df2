// The hand-written comparison pages of render/testing/pages: a PCL XL job
// (NAME.job.pxl) and the PostScript that draws the same pixels (NAME.ps),
// both made by a test from one description. The checked-in files must be
// what the builders make; VX_WRITE_PAGES=1 rewrites them.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_paths.h"
#include "xl_stream.h"

namespace rmtest {

// The stream inside the job's PJL brackets.
inline std::vector<uint8_t> WrapJob(const XlStream& s) {
  const std::string head = "\x1B%-12345X@PJL ENTER LANGUAGE = PCLXL\r\n) HP-PCL XL;2;0\r\n";
  std::vector<uint8_t> job(head.begin(), head.end());
  job.insert(job.end(), s.bytes().begin(), s.bytes().end());
  const std::string tail = "\x1B%-12345X";
  job.insert(job.end(), tail.begin(), tail.end());
  return job;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void CheckComparisonPage(const std::string& name, const std::vector<uint8_t>& job, const std::string& ps) {
  const std::string dir = vxtest::SourceDir() + "/render/testing/pages/";
  const std::string jobText(job.begin(), job.end());
  if (std::getenv("VX_WRITE_PAGES")) {
    std::ofstream(dir + name + ".job.pxl", std::ios::binary) << jobText;
    std::ofstream(dir + name + ".ps", std::ios::binary) << ps;
  }
  EXPECT_TRUE(ReadWholeFile(dir + name + ".job.pxl") == jobText) << name << ": rewrite with VX_WRITE_PAGES=1";
  EXPECT_TRUE(ReadWholeFile(dir + name + ".ps") == ps) << name << ": rewrite with VX_WRITE_PAGES=1";
}

}  // namespace rmtest
