// Jobs posted on several threads at once, through both entries: each waits
// for the job in progress, and every page of every job comes out as it does
// when the job runs alone. Each job writes to a printer of its own (a file
// job's printer handle, a host job's own write callback), so a page can only
// be wrong through the module, not through the test's plumbing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "printer_pages.h"
#include "test_paths.h"
#include "xl_scan.h"

namespace rm {
namespace {

using rmtest::FakeOutput;

// The printer data of one job and the stream a host job serves.
struct JobPrinter {
  std::string data;
  std::vector<uint8_t> input;
  size_t read = 0;
};

int WriteToJobPrinter(void* printer, const void* data, uint32_t length, uint32_t* written) {
  static_cast<JobPrinter*>(printer)->data.append(static_cast<const char*>(data), length);
  if (written) *written = length;
  return 1;
}

// Host callbacks carry no context: one pair of functions per slot.
constexpr int kSlots = 4;
JobPrinter g_hostPrinters[kSlots];

template <int N>
int32_t RM_CALL SlotRead(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  JobPrinter& p = g_hostPrinters[N];
  const size_t n = std::min<size_t>({capacity, p.input.size() - p.read, 64 * 1024});
  std::memcpy(buffer, p.input.data() + p.read, n);
  p.read += n;
  *length = static_cast<uint32_t>(n);
  return 1;
}
template <int N>
int32_t RM_CALL SlotWrite(const void* data, uint32_t length, uint32_t* written) {
  return WriteToJobPrinter(&g_hostPrinters[N], data, length, written);
}
template <int... N>
constexpr HostReadFn kSlotReads[] = {SlotRead<N>...};
template <int... N>
constexpr HostWriteFn kSlotWrites[] = {SlotWrite<N>...};
const HostReadFn* const Reads = kSlotReads<0, 1, 2, 3>;
const HostWriteFn* const Writes = kSlotWrites<0, 1, 2, 3>;

const std::vector<uint8_t>& Stream(int which) {
  // Fills through a clip region, and the paths-and-grays job without its
  // stroke and text operators (its paths and fills are work enough for the
  // threads to overlap).
  static const std::vector<uint8_t> fills =
      rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/pages/fill-rules.pxl");
  static const std::vector<uint8_t> paths = rmtest::KeepOperators(
      rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/ghostscript_paths.pxl"), [](uint8_t op) {
        switch (op) {
          case 0x86: case 0xA0: case 0x96: case 0x98: case 0x9E: case 0xA2:
          case 0x4F: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x6F: case 0xA8: case 0xA9:
            return false;
          default:
            return true;
        }
      });
  return which == 0 ? fills : paths;
}

struct Job {
  int stream;
  bool host;
};

// Runs `job` on the calling thread; `slot` picks its host callbacks or its
// spool file. The job's sheets, or the reason there are none.
struct Printed {
  uint32_t result = 0;
  std::vector<renderhost::PageImage> sheets;
  std::string error;
};

Printed RunJob(const Job& job, int slot) {
  Printed out;
  const std::vector<uint8_t> record = rmtest::JobRecord();
  JobPrinter own;
  JobPrinter* printer = &own;
  if (job.host) {
    printer = &g_hostPrinters[slot];
    *printer = JobPrinter{};
    printer->input.assign(record.begin() + job::kHostRecordStart, record.end());
    printer->input.insert(printer->input.end(), Stream(job.stream).begin(), Stream(job.stream).end());
    const uint32_t first = 4096;
    printer->read = first;
    out.result = PostHostJob(Reads[slot], Writes[slot], printer->input.data(), first);
  } else {
    const std::string name = "rmtest-one-job-" + std::to_string(slot) + ".pxl";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) {
      out.error = "spool file " + name;
      return out;
    }
    std::fwrite(Stream(job.stream).data(), 1, Stream(job.stream).size(), f);
    std::fclose(f);
    out.result = static_cast<uint32_t>(PostFileJob(printer, name.c_str(), record.data()));
    std::remove(name.c_str());
  }
  const auto split = renderhost::SplitPrinterData(printer->data, [&](const renderhost::PageImage& page) {
    out.sheets.push_back(page);
    return true;
  });
  if (!split.error.empty()) out.error = split.error;
  return out;
}

bool SameSheets(const Printed& a, const Printed& b) {
  if (a.sheets.size() != b.sheets.size()) return false;
  for (size_t i = 0; i < a.sheets.size(); ++i)
    if (a.sheets[i].width != b.sheets[i].width || a.sheets[i].height != b.sheets[i].height ||
        a.sheets[i].rows != b.sheets[i].rows)
      return false;
  return true;
}

TEST(OneJobAtATime, JobsFromSeveralThreadsPrintAsTheyDoAlone) {
  FakeOutput fake;
  fake.standInLibrary = true;  // sheets through the printer data
  g_platform.writePrinter = WriteToJobPrinter;

  // Both entries, both jobs, on every thread.
  const Job jobs[kSlots][2] = {{{0, false}, {1, true}},
                               {{1, false}, {0, true}},
                               {{0, true}, {1, false}},
                               {{1, true}, {0, false}}};
  Printed alone[2][2];  // by stream and entry
  for (int stream = 0; stream < 2; ++stream)
    for (int host = 0; host < 2; ++host) {
      alone[stream][host] = RunJob({stream, host != 0}, 0);
      const Printed& p = alone[stream][host];
      ASSERT_TRUE(p.error.empty()) << p.error;
      ASSERT_EQ(p.result, 0u) << "stream " << stream << " host " << host;
      ASSERT_EQ(p.sheets.size(), stream == 0 ? 2u : 3u);
    }
  ASSERT_TRUE(SameSheets(alone[0][0], alone[0][1]));
  fake.calls.clear();

  Printed together[kSlots][2];
  std::vector<std::thread> threads;
  for (int t = 0; t < kSlots; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 2; ++k) together[t][k] = RunJob(jobs[t][k], t);
    });
  for (auto& t : threads) t.join();

  for (int t = 0; t < kSlots; ++t)
    for (int k = 0; k < 2; ++k) {
      const Job& job = jobs[t][k];
      const Printed& p = together[t][k];
      SCOPED_TRACE("thread " + std::to_string(t) + " job " + std::to_string(k));
      EXPECT_TRUE(p.error.empty()) << p.error;
      EXPECT_EQ(p.result, 0u);
      EXPECT_TRUE(SameSheets(p, alone[job.stream][job.host ? 1 : 0]));
    }
  // The output library saw one job after another, never two at once.
  int open = 0;
  for (const std::string& c : fake.calls) {
    if (c == "ZStartJob") {
      EXPECT_EQ(open++, 0) << "a job started inside another";
    } else if (c == "ZEndJob") {
      --open;
    }
  }
  EXPECT_EQ(open, 0);
  EXPECT_EQ(fake.Count("ZStartJob"), 2u * kSlots);
}

}  // namespace
}  // namespace rm
