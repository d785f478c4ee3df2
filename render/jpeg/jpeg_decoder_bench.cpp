// The image JPEG decoder next to libjpeg-turbo's scalar path (SIMD switched
// off, as for the device monitor's band decoder) decoding the same grey JPEG
// with the accurate integer transform: a 300-dpi page (2560 x 3300), quality
// 90, and a photo-like one at quality 75 with 4:2:0 colour (only its
// luminance is decoded into gray rows by both). The program prints the
// decoder's time over libjpeg's for each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/components.h"
#include "graphics/color_state.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg_reference.h"

namespace {

// Read by libjpeg-turbo when it first sets up its SIMD routines.
const int kScalarOnly = (setenv("JSIMD_FORCENONE", "1", 1), 0);

struct Page {
  int width, height, components;
  std::vector<uint8_t> jpeg;
};

const Page& PageOf(int which) {
  static std::map<int, Page> pages;
  auto it = pages.find(which);
  if (it != pages.end()) return it->second;
  Page p{2560, 3300, which == 0 ? 1 : 3, {}};
  rmtest::JpegOptions o;
  o.components = p.components;
  o.quality = which == 0 ? 90 : 75;
  o.h = o.v = which == 0 ? 1 : 2;
  p.jpeg = rmtest::ReferenceEncode(rmtest::TestPicture(p.width, p.height, p.components, 5), p.width, p.height, o);
  return pages.emplace(which, std::move(p)).first->second;
}

const char* kNames[] = {"grey", "colour_420"};

void BM_ImageJpegDecoder(benchmark::State& state) {
  (void)kScalarOnly;
  const Page& page = PageOf(static_cast<int>(state.range(0)));
  rm::g_colorState.colorSpace = page.components == 1 ? rm::kGraySpace : rm::kRgbSpace;
  for (auto _ : state) {
    rmtest::MemoryInput in(page.jpeg);
    rm::JpegDecoder d;
    rm::JpegOutput out{};
    bool ok = rm::JpegDecoderOpen(0, static_cast<uint32_t>(page.jpeg.size()), static_cast<uint16_t>(page.width),
                                  static_cast<uint16_t>(page.height), &d, &out, 1) != 0;
    while (ok && !d.ended) {
      ok = rm::JpegDecodeRows(0, &d) != 0;
      benchmark::DoNotOptimize(out.rows);
    }
    rm::JpegDecoderClose(1, &d);
    if (!ok) state.SkipWithError("the decoder failed");
  }
  rm::JpegFreeTables();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.width) * page.height);
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_ImageJpegDecoder)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_LibjpegScalar(benchmark::State& state) {
  const Page& page = PageOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::vector<uint8_t> image = rmtest::ReferenceDecodeGray(page.jpeg);
    if (image.size() != static_cast<size_t>(page.width) * page.height) state.SkipWithError("libjpeg failed");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.width) * page.height);
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_LibjpegScalar)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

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
  for (int i = 0; i < 2; ++i) {
    const std::string ours = "BM_ImageJpegDecoder/" + std::to_string(i), theirs = "BM_LibjpegScalar/" + std::to_string(i);
    if (reporter.times.count(ours) && reporter.times.count(theirs))
      std::printf("%s: image JPEG decoder takes %.2fx the time of libjpeg-turbo's scalar path (speed %.2fx)\n",
                  kNames[i], reporter.times[ours] / reporter.times[theirs], reporter.times[theirs] / reporter.times[ours]);
  }
  benchmark::Shutdown();
  return 0;
}
