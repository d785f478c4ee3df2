// The band decoder next to libjpeg-turbo's scalar path (SIMD switched off)
// decoding the same JPEG data into the same packed lines: a page at 300 dpi
// (2560 x 3300) in colour (4:4:4 and 4:2:2) and in grey, quality 90. The
// program prints the decoder's time over libjpeg's for each image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "devmon/jpeg_band_decoder.h"
#include "jpeg_reference.h"

namespace {

// Read by libjpeg-turbo when it first sets up its SIMD routines.
const int kScalarOnly = (setenv("JSIMD_FORCENONE", "1", 1), 0);

struct Page {
  dmtest::JpegMake make;
  std::vector<uint8_t> jpeg;
};

const Page& PageOf(int which) {
  static std::map<int, Page> pages;
  auto it = pages.find(which);
  if (it != pages.end()) return it->second;
  Page p;
  p.make = dmtest::JpegMake{2560, 3300, which == 2 ? 1 : 3, which == 1 ? 2 : 1, 1, 90, 0, 0};
  p.jpeg = dmtest::CompressJpeg(p.make, dmtest::TestImage(p.make, 3));
  return pages.emplace(which, std::move(p)).first->second;
}

const char* kNames[] = {"colour_444", "colour_422", "grey"};

void BM_BandDecoder(benchmark::State& state) {
  (void)kScalarOnly;
  const Page& page = PageOf(static_cast<int>(state.range(0)));
  dm::SetJpegTrace(nullptr);
  const uint32_t line = static_cast<uint32_t>(page.make.width * page.make.components);
  std::vector<uint8_t> band(static_cast<size_t>(line) * 8);
  for (auto _ : state) {
    dm::ResetJpegStream(1, {line, 8});
    size_t at = 0;
    int32_t r = 0;
    while (r == dm::kJpegOk || r == dm::kJpegSyntax) {
      int32_t consumed = 0, produced = 0;
      r = dm::JpegCurrentStep(1)(page.jpeg.data() + at, static_cast<int32_t>(page.jpeg.size() - at), &consumed,
                                 band.data(), 99999, &produced);
      at += static_cast<size_t>(consumed);
      benchmark::DoNotOptimize(band.data());
    }
    if (r != dm::kJpegLastBand) state.SkipWithError("the band decoder failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line) * page.make.height);
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_BandDecoder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_LibjpegScalar(benchmark::State& state) {
  const Page& page = PageOf(static_cast<int>(state.range(0)));
  const size_t bytes = static_cast<size_t>(page.make.width) * page.make.height * page.make.components;
  for (auto _ : state) {
    const std::vector<uint8_t> image = dmtest::ReferenceDecode(page.jpeg);
    if (image.size() != bytes) state.SkipWithError("libjpeg failed");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_LibjpegScalar)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the closing ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 3; ++i) {
    const std::string ours = "BM_BandDecoder/" + std::to_string(i), theirs = "BM_LibjpegScalar/" + std::to_string(i);
    if (reporter.times.count(ours) && reporter.times.count(theirs))
      std::printf("%s: band decoder takes %.2fx the time of libjpeg-turbo's scalar path (speed %.2fx)\n", kNames[i],
                  reporter.times[ours] / reporter.times[theirs], reporter.times[theirs] / reporter.times[ours]);
  }
  benchmark::Shutdown();
  return 0;
}
