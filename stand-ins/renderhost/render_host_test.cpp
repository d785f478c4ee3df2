// renderhost end to end, in this process, with the test-only render module
// (fake_module/): what the module receives through each entry and what comes
// back as sheets and exit status.
#include "render_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "printer_pages.h"
#include "test_paths.h"

namespace renderhost {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

#if defined(_WIN32)
constexpr char kFakeModule[] = "fake_render_module.dll";
#else
constexpr char kFakeModule[] = "fake_render_module.so";
#endif

struct Outcome {
  int status;
  std::string out, err;
};

class RenderHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vxtest::TempPath("renderhost-test-" +
                            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string OutDir() const { return Path("out"); }

  std::string WriteJob(const std::string& bytes) {
    std::string path = Path("job.pxl");
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }

  Outcome Run(const std::string& job, std::vector<std::string> options) {
    std::vector<std::string> args = {job, "-o", OutDir(), "--module", (fs::current_path() / kFakeModule).string()};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    int status = RunRenderHost(args, out, err);
    return {status, out.str(), err.str()};
  }

  PageImage Page(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.pbm", number);
    std::string file;
    EXPECT_TRUE(ReadWholeFile((fs::path(OutDir()) / name).string(), file)) << name;
    PageImage page;
    SplitPrinterData(file, [&](const PageImage& p) {
      page = p;
      return true;
    });
    return page;
  }

  // The job record as the fake module received it: sheet 1.
  std::vector<uint8_t> Record() const { return Page(1).rows; }

  fs::path dir_;
};

uint32_t U32(const std::vector<uint8_t>& r, size_t at) {
  return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}

// `size` bytes of data ending with EndSession (0x42), as a whole stream does.
std::string StreamOf(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = char(x >> 16);
  }
  if (size > 0) s.back() = '\x42';
  return s;
}

// Sheet 2 carries the stream, 64 bytes per row, padded with 0.
std::vector<uint8_t> AsSheet(const std::string& stream) {
  std::vector<uint8_t> rows(stream.begin(), stream.end());
  rows.resize((stream.size() + 63) / 64 * 64, 0);
  return rows;
}

TEST_F(RenderHost, HostModeHandsOverRecordAndStreamWhateverTheChunkSize) {
  struct Case {
    const char* chunk;
    size_t size;
  };
  const Case cases[] = {{"1", 3000}, {"7", 3000}, {"1048576", 2 * 1048576 + 123}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    std::string stream = StreamOf(c.size);
    Outcome r = Run(WriteJob(stream), {"--chunk", c.chunk});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "page 1: 64 x 338\npage 2: 512 x " + std::to_string((c.size + 63) / 64) + "\n");
    EXPECT_EQ(Page(2).rows, AsSheet(stream));
    std::vector<uint8_t> record = Record();
    ASSERT_EQ(record.size(), 2704u);
    EXPECT_EQ(U32(record, 32), 1u) << "one copy by default";
    EXPECT_EQ(U32(record, 36), 0u) << "not collated by default";
    EXPECT_TRUE(fs::exists(fs::path(OutDir()) / "printer.out"));
  }
  // The sheets alone: the printer data of the earlier run goes and none is written.
  Outcome r = Run(WriteJob(StreamOf(3000)), {"--sheets-only"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "page 1: 64 x 338\npage 2: 512 x 47\n");
  EXPECT_FALSE(fs::exists(fs::path(OutDir()) / "printer.out"));
}

TEST_F(RenderHost, OptionsReachTheJobRecord) {
  Outcome r = Run(WriteJob(std::string("\xC0\x00\xF8\x86\x42", 5)),
                  {"--copies", "3", "--collate", "--paper", "13", "--media-type", "4", "--res1200", "--duplex",
                   "259", "--skip-blank"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> record = Record();
  ASSERT_EQ(record.size(), 2704u);
  EXPECT_EQ(record[5], 1);
  EXPECT_EQ(U32(record, 16), 13u);
  EXPECT_EQ(U32(record, 20), 4u);
  EXPECT_EQ(U32(record, 32), 3u);
  EXPECT_EQ(U32(record, 36), 1u);
  EXPECT_EQ(record[1100], 3);
  EXPECT_EQ(record[1101], 1);
  EXPECT_EQ(record[1124], 1);
  EXPECT_EQ(record[1676], 0) << "no printer name in host mode";
}

TEST_F(RenderHost, GhostscriptJobReachesTheModuleAsTheBareStream) {
  std::string data = vxtest::SourceDir() + "/stand-ins/renderhost/testdata";
  std::string job;
  ASSERT_TRUE(ReadWholeFile(data + "/blank-letter.pxl", job));
  ASSERT_EQ(job.size(), 271u);
  Outcome r = Run(data + "/blank-letter.pxl", {});
  ASSERT_EQ(r.status, 0) << r.err;
  // UEL, PJL and the stream header line end at byte 158; the closing UEL
  // takes the last 9 bytes.
  EXPECT_EQ(Page(2).rows, AsSheet(job.substr(158, 271 - 9 - 158)));
}

TEST_F(RenderHost, FailedJobsExitWith1AndSayWhy) {
  struct Case {
    const char* stream;
    const char* message;
  };
  // Streams that end with EndSession (0x42), then ones cut short before it,
  // which says so beside the module's own report.
  const Case cases[] = {
      {"FAKE-ERROR\x42", "PCL XL error: IllegalTag subsystem KERNEL at operator 7\n"},
      {"FAKE-CANCEL\x42\n", "renderhost: the job was cancelled\n"},
      {"FAKE-QUIET\x42", "renderhost: the render module reported a failure (result 2)\n"},
      {"FAKE-REASON\x42", "renderhost: the job failed: output library refused the job\n"},
      {"FAKE-ERROR",
       "PCL XL error: IllegalTag subsystem KERNEL at operator 7; the job data ended before EndSession\n"},
      {"FAKE-QUIET\x42\xC0",
       "renderhost: the render module reported a failure (result 2); the job data ended before EndSession\n"},
      // The module ends a stream that runs dry between operators as a
      // finished job: the host says the data was cut.
      {"\xC1\x02\x03",
       "renderhost: the job data ended before EndSession; the module ended the job without an error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    Outcome r = Run(WriteJob(c.stream), {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "page 1: 64 x 338\npage 2: 512 x 1\n") << "what was printed is still written";
  }
}

#if defined(_WIN32)
// The Wine spooler's printer, set up by renderhost itself.
std::string FileModePrinter(const std::string&, Outcome& install) {
  const std::string name = "renderhost test printer";
  std::ostringstream out, err;
  install.status = RunRenderHost({"--install-printer", name}, out, err);
  install.err = err.str();
  return name;
}
#else
// Natively the printer is a file the job appends to; what was in it before
// is not the job's.
std::string FileModePrinter(const std::string& dir, Outcome& install) {
  std::string path = dir + "/printer-file";
  install.status = WriteWholeFile(path, "earlier job\n") ? 0 : 2;
  return path;
}
#endif

TEST_F(RenderHost, FileModeSpoolsTheStreamAndPassesTheFullRecord) {
  Outcome install{};
  std::string printer = FileModePrinter(dir_.string(), install);
  ASSERT_EQ(install.status, 0) << install.err;
  std::string stream = StreamOf(5000);
  Outcome r = Run(WriteJob(stream), {"--file-mode", printer, "--copies", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "page 1: 64 x 338\npage 2: 512 x 79\n");
  EXPECT_EQ(Page(2).rows, AsSheet(stream));
  std::vector<uint8_t> record = Record();
  ASSERT_EQ(record.size(), 2704u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[1676])), printer);
  EXPECT_EQ(U32(record, 32), 2u);

  Outcome failed = Run(WriteJob("FAKE-ERROR"), {"--file-mode", printer});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err,
            "PCL XL error: IllegalTag subsystem KERNEL at operator 7; the job data ended before EndSession\n");
}

// A file of several jobs, as a spooler may hand over: each job goes to the
// module in turn with its own preamble cut off, its sheets numbered after
// the last job's; a failed job is reported by number and the next one still
// prints.
TEST_F(RenderHost, EveryJobOfAFilePrintsInTurn) {
  const std::string uel = "\x1B%-12345X";
  auto wrapped = [&](const std::string& stream) {
    return uel + "@PJL ENTER LANGUAGE = PCLXL\n) HP-PCL XL;2;0;Comment job\n" + stream + uel;
  };
  // The first stream holds a UEL of its own inside its data.
  const std::string first = StreamOf(3000) + uel + std::string("\xC1\x02\x00\x42", 4), second = StreamOf(700) + "\x42";
  for (const char* mode : {"host", "file"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> options;
    if (std::string(mode) == "file") {
      Outcome install{};
      options = {"--file-mode", FileModePrinter(dir_.string(), install)};
      ASSERT_EQ(install.status, 0) << install.err;
    }
    Outcome r = Run(WriteJob(wrapped(first) + wrapped(second) + "@PJL EOJ\n" + uel), options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page 1: 64 x 338\npage 2: 512 x 48\npage 3: 64 x 338\npage 4: 512 x 11\n");
    EXPECT_EQ(Page(2).rows, AsSheet(first));
    EXPECT_EQ(Page(4).rows, AsSheet(second));

    r = Run(WriteJob(wrapped("FAKE-ERROR") + wrapped(second)), options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "job 1: PCL XL error: IllegalTag subsystem KERNEL at operator 7; the job data ended before EndSession\n");
    EXPECT_THAT(r.out, HasSubstr("page 4: 512 x 11\n"));
  }
}

TEST_F(RenderHost, HostProblemsExitWith2) {
  std::ostringstream out, err;
  EXPECT_EQ(RunRenderHost({WriteJob("x"), "-o", OutDir(), "--module", Path("no-such-module")}, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("cannot load"));

  Outcome r = Run(Path("no-such-job.pxl"), {});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("cannot read the job"));

  r = Run(WriteJob("\x1B%-12345X@PJL ENTER LANGUAGE = PCLXL\n) HP-PCL XL;1;1"), {});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("stream header line has no line feed"));

  r = Run(WriteJob("x"), {"--chunk", "0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("usage: renderhost"));
}

}  // namespace
}  // namespace renderhost
