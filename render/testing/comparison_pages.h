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

// A file of the source tree that a test makes (a comparison page, a sweep
// job, a fuzz seed): it must hold `content`; VX_WRITE_PAGES=1 rewrites it.
inline void CheckMadeFile(const std::string& relative, const std::string& content) {
  const std::string path = vxtest::SourceDir() + "/" + relative;
  if (std::getenv("VX_WRITE_PAGES")) std::ofstream(path, std::ios::binary) << content;
  EXPECT_TRUE(ReadWholeFile(path) == content) << relative << ": rewrite with VX_WRITE_PAGES=1";
}
inline void CheckMadeFile(const std::string& relative, const std::vector<uint8_t>& content) {
  CheckMadeFile(relative, std::string(content.begin(), content.end()));
}

inline void CheckComparisonPage(const std::string& name, const std::vector<uint8_t>& job, const std::string& ps) {
  const std::string dir = "render/testing/pages/";
  CheckMadeFile(dir + name + ".job.pxl", job);
  CheckMadeFile(dir + name + ".ps", ps);
}

}  // namespace rmtest
