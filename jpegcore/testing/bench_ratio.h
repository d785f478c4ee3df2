// What both JPEG decoder benchmarks share: libjpeg-turbo's scalar path
// unless VX_JPEG_BENCH_SIMD=1 asks for its SIMD one, and a reporter that
// keeps the median CPU time of each benchmark's repetitions (wall time
// follows the machine's load) and prints, per stream,
// our time next to libjpeg-turbo's and the speed ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace jpegbench {

// libjpeg-turbo reads JSIMD_FORCENONE when it first sets up its SIMD
// routines: set before any decoding.
inline const char* ChooseLibjpegPath() {
  const char* simd = std::getenv("VX_JPEG_BENCH_SIMD");
  if (simd && std::strcmp(simd, "1") == 0) return "SIMD";
  setenv("JSIMD_FORCENONE", "1", 1);
  return "scalar";
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
        medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
  }
  std::map<std::string, double> medians;
};

// Runs the registered benchmarks and prints one line per stream name for
// the benchmark pair ours/i and theirs/i.
inline int RunAndCompare(int argc, char** argv, const char* ours, const char* theirs, const char* what,
                         const std::vector<std::string>& streams) {
  const char* path = ChooseLibjpegPath();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-24s %10s %12s %8s   (median CPU time of the repetitions, ms; libjpeg-turbo %s path)\n", "stream", what,
              "libjpeg", "speed", path);
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string a = std::string(ours) + "/" + std::to_string(i), b = std::string(theirs) + "/" + std::to_string(i);
    if (!reporter.medians.count(a) || !reporter.medians.count(b)) continue;
    const double x = reporter.medians[a], y = reporter.medians[b];
    std::printf("%-24s %10.2f %12.2f %7.2fx\n", streams[i].c_str(), x, y, y / x);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace jpegbench
