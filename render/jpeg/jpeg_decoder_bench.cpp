// The image JPEG decoder next to libjpeg-turbo decoding the same JPEG into
// gray rows (the first component, accurate integer transform): a 600-dpi
// page image of 4800 x 6400 in grey, 4:2:0, 4:2:2 and 4:4:4 colour at
// quality 90, through the module's input hooks. Each benchmark runs five
// times; the closing table gives the medians and the speed ratio.
// libjpeg-turbo's scalar path unless VX_JPEG_BENCH_SIMD=1.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "graphics/color_state.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg/jpeg_lifecycle.h"
#include "jpeg_reference.h"
#include "../../jpegcore/testing/bench_ratio.h"

namespace {

struct Kind {
  const char* name;
  int components, h, v;
};
const Kind kKinds[] = {{"grey", 1, 1, 1}, {"4:2:0", 3, 2, 2}, {"4:2:2", 3, 2, 1}, {"4:4:4", 3, 1, 1}};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr int kWidth = 4800, kHeight = 6400;

const std::vector<uint8_t>& StreamOf(int which) {
  static std::map<int, std::vector<uint8_t>> streams;
  auto it = streams.find(which);
  if (it != streams.end()) return it->second;
  const Kind& k = kKinds[which];
  rmtest::JpegOptions o;
  o.components = k.components;
  o.h = k.h;
  o.v = k.v;
  o.quality = 90;
  return streams
      .emplace(which, rmtest::ReferenceEncode(rmtest::TestPicture(kWidth, kHeight, k.components, 5), kWidth, kHeight, o))
      .first->second;
}

void BM_ImageJpegDecoder(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& jpeg = StreamOf(which);
  rm::JobContext job;
  rm::JobScope scope(job);
  rm::CurrentJob().colorState.colorSpace = kKinds[which].components == 1 ? rm::kGraySpace : rm::kRgbSpace;
  for (auto _ : state) {
    rmtest::MemoryInput in(jpeg);
    rm::JpegDecoder d;
    rm::JpegOutput out{};
    bool ok = rm::JpegDecoderOpen(0, static_cast<uint32_t>(jpeg.size()), kWidth, kHeight, &d, &out, 1) != 0;
    while (ok && !d.ended) {
      ok = rm::JpegDecodeRows(0, &d) != 0;
      benchmark::DoNotOptimize(out.rows);
    }
    rm::JpegDecoderClose(1, &d);
    if (!ok) state.SkipWithError("the decoder failed");
  }
  rm::JpegFreeTables();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}
BENCHMARK(BM_ImageJpegDecoder)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Libjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = StreamOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::vector<uint8_t> image = rmtest::ReferenceDecodeGray(jpeg);
    if (image.size() != static_cast<size_t>(kWidth) * kHeight) state.SkipWithError("libjpeg failed");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}
BENCHMARK(BM_Libjpeg)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (const Kind& k : kKinds) names.push_back(std::string(k.name) + " 4800x6400 (600 dpi)");
  return jpegbench::RunAndCompare(argc, argv, "BM_ImageJpegDecoder", "BM_Libjpeg", "image dec.", names);
}
