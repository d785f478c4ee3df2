// The band decoder next to libjpeg-turbo decoding the same JPEG data into
// the same packed lines (accurate integer transform, no interpolating
// upsampling): scanner bands of 8 lines (16 for 4:2:0) at the device's line
// widths for 300 and 600 dpi, fed in the scanner's 32 KiB data blocks, in
// grey, 4:2:0, 4:2:2 and 4:4:4 colour at quality 90. Each benchmark runs
// five times; the closing table gives the medians and the speed ratio.
// libjpeg-turbo's scalar path unless VX_JPEG_BENCH_SIMD=1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "devmon/jpeg_band_decoder.h"
#include "jpeg_reference.h"
#include "jpegcore/testing/bench_ratio.h"

namespace {

// Times two decoders on identical JPEG bytes. An index into the table of kinds is the argument of
// both benchmarks; it selects a stream that is compressed once and then shared. The band decoder's
// loop takes that stream through reset, header step and band steps, while the libjpeg side decodes
// it whole in one call. Both report throughput in decoded bytes, so the closing comparison sets
// like against like.
struct Kind {
  const char* name;
  int width, height, components, h, v;
};
// The position here is the benchmark argument and also the place of the name in main. 1600 lines
// divide evenly into 200 bands of 8 or 100 bands of 16.
const Kind kKinds[] = {
    {"grey 2560 (300 dpi)", 2560, 1600, 1, 1, 1},    {"4:2:0 2560 (300 dpi)", 2560, 1600, 3, 2, 2},
    {"4:2:2 2560 (300 dpi)", 2560, 1600, 3, 2, 1},   {"4:4:4 2560 (300 dpi)", 2560, 1600, 3, 1, 1},
    {"grey 5120 (600 dpi)", 5120, 1600, 1, 1, 1},    {"4:2:0 5120 (600 dpi)", 5120, 1600, 3, 2, 2},
    {"4:2:2 5120 (600 dpi)", 5120, 1600, 3, 2, 1},   {"4:4:4 5120 (600 dpi)", 5120, 1600, 3, 1, 1},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr size_t kBlockBytes = 32768;

// Both benchmarks call this before their timed loop, so compression is not measured. The returned
// reference stays good when other kinds are added, since std::map does not move its elements.
const std::vector<uint8_t>& StreamOf(int which) {
  static std::map<int, std::vector<uint8_t>> streams;
  auto it = streams.find(which);
  if (it != streams.end()) return it->second;
  const Kind& k = kKinds[which];
  const dmtest::JpegMake make{k.width, k.height, k.components, k.h, k.v, 90, 0, 0};
  return streams.emplace(which, dmtest::CompressJpeg(make, dmtest::TestImage(make, 3))).first->second;
}

void BM_BandDecoder(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Kind& k = kKinds[which];
  const std::vector<uint8_t>& jpeg = StreamOf(which);
  dm::SetJpegTrace(nullptr);
  // For 4:2:0 at 2560 pixels: 7680 bytes x 16 lines, a band buffer of 122880 bytes. The same two
  // numbers are the frame limits given to the reset.
  const uint32_t line = static_cast<uint32_t>(k.width * k.components), lines = 8u * static_cast<uint32_t>(k.v);
  std::vector<uint8_t> band(static_cast<size_t>(line) * lines);
  for (auto _ : state) {
    dm::ResetJpegStream(1, {line, lines});
    size_t at = 0, received = 0;
    int32_t r = 0;
    // Starts with no bytes received; each answer of 6 releases one more block. That answer commits
    // nothing, so the step repeats from the same position.
    while (r == dm::kJpegOk || r == dm::kJpegSyntax || r == dm::kJpegSkipped || r == dm::kJpegNeedData) {
      if (r == dm::kJpegNeedData) {
        // Leaves r at 6, which the check after the loop reports as a failure.
        if (received == jpeg.size()) break;
        received = std::min(jpeg.size(), received + kBlockBytes);
      }
      int32_t consumed = 0, produced = 0;
      // Fetched anew for each call, because the current step changes from header to band.
      r = dm::JpegCurrentStep(1)(jpeg.data() + at, static_cast<int32_t>(received - at), &consumed, band.data(), 99999,
                                 &produced);
      at += static_cast<size_t>(consumed);
      benchmark::DoNotOptimize(band.data());
    }
    if (r != dm::kJpegLastBand) state.SkipWithError("the band decoder failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line) * k.height);
}
BENCHMARK(BM_BandDecoder)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Libjpeg(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Kind& k = kKinds[which];
  const std::vector<uint8_t>& jpeg = StreamOf(which);
  const size_t bytes = static_cast<size_t>(k.width) * k.height * k.components;
  for (auto _ : state) {
    const std::vector<uint8_t> image = dmtest::ReferenceDecode(jpeg);
    if (image.size() != bytes) state.SkipWithError("libjpeg failed");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
// DenseRange includes its upper end, hence the minus 1.
BENCHMARK(BM_Libjpeg)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (const Kind& k : kKinds) names.push_back(k.name);
  return jpegbench::RunAndCompare(argc, argv, "BM_BandDecoder", "BM_Libjpeg", "band dec.", names);
}
