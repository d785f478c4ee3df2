// Span and blit speed on whole bands (4800 dots, 256 rows, 153,600 bytes)
// next to memset and memcpy of the same band, the memory-bandwidth floor.
//
// Fills by class of raster operation: results that ignore D (stored), that
// change D (read, combine, store), patterned (one-word, three-word and
// 40-pixel cells), the per-word reference path, and the whole player on one
// band-sized rectangle. Blits by shift, for a source-only code and one that
// reads D. Bytes/s count the band's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "band_lists.h"
#include "base/job_context.h"
#include "raster/band_renderer.h"
#include "raster/span.h"

namespace {

using namespace rm;

constexpr uint32_t kRowWords = 150;
constexpr uint32_t kRows = 256;
constexpr size_t kBandBytes = kRowWords * 4 * kRows;

std::vector<uint32_t> RandomWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(n);
  for (uint32_t& w : v) w = rng();
  return v;
}

void BM_Memset(benchmark::State& state) {
  std::vector<uint32_t> band(kRowWords * kRows);
  for (auto _ : state) {
    std::memset(band.data(), 0xFF, kBandBytes);
    benchmark::DoNotOptimize(band.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_Memset);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> band(kRowWords * kRows), source = RandomWords(kRowWords * kRows, 1);
  for (auto _ : state) {
    std::memcpy(band.data(), source.data(), kBandBytes);
    benchmark::DoNotOptimize(band.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_Memcpy);

enum FillClass { kStore, kCombine, kPattern1, kPattern3, kPattern40, kReference };

// Fills every row of the band from column 0 to the last.
void BM_FillBand(benchmark::State& state) {
  const auto kind = static_cast<FillClass>(state.range(0));
  std::vector<uint32_t> band = RandomWords(kRowWords * kRows, 2);
  static const uint32_t cell1[1] = {0x88442211u};
  static const uint32_t cell3[3] = {0x11111111u, 0x22222222u, 0x44444444u};
  static const uint32_t cell40[2] = {0xF0F0F0F0u, 0xA5000000u};
  const uint8_t code = kind == kCombine ? 0x5A : 0xC0;  // P xor D; P and S
  const RopTarget t{&StoreRopPattern, StoreRopFunctions[code], kind == kReference};
  StoreRopPattern = 0xFFFFFFFFu;
  const int32_t xb = kRowWords * 32 - 1;
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; ++r) {
      uint32_t* row = band.data() + r * kRowWords;
      switch (kind) {
        case kPattern1: RopSpanPattern(t, row, 0, xb, cell1, 1, 5); break;
        case kPattern3: RopSpanPattern(t, row, 0, xb, cell3, 3, 5); break;
        case kPattern40: RopSpanPatternPx(t, row, 0, xb, cell40, 40, 5); break;
        default: RopSpanSolid(t, row, 0, xb); break;
      }
    }
    benchmark::DoNotOptimize(band.data());
    benchmark::ClobberMemory();
  }
  static const char* names[] = {"store", "combine", "pattern 1 word", "pattern 3 words", "pattern 40 px", "reference"};
  state.SetLabel(names[kind]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_FillBand)->DenseRange(kStore, kReference);

// Trapezoid pieces' lines under a black brush, as wide strokes make them:
// pieces of 48 lines, 40 to 160 dots wide, their edges sloping by up to
// two dots a line, spread over the band (most lines share their words with
// the line before). Items count the lines.
void BM_PieceLines(benchmark::State& state) {
  std::vector<uint32_t> band(kRowWords * kRows);
  constexpr uint32_t kLines = 48, kPieces = 400;
  std::mt19937 rng(5);
  std::vector<int32_t> xa(kPieces * kLines), xb(kPieces * kLines);
  std::vector<uint32_t> top(kPieces);
  for (uint32_t p = 0; p < kPieces; ++p) {
    top[p] = rng() % (kRows - kLines);
    const double slope = (static_cast<int>(rng() % 801) - 400) / 200.0, width = 40 + rng() % 120;
    const double left = 100 + rng() % (kRowWords * 32 - 400);
    for (uint32_t i = 0; i < kLines; ++i) {
      xa[p * kLines + i] = static_cast<int32_t>(left + slope * i);
      xb[p * kLines + i] = static_cast<int32_t>(left + slope * i + width);
    }
  }
  const RopTarget t{&StoreRopPattern, StoreRopFunctions[0xF0], false};  // P: black under a black brush
  StoreRopPattern = 0xFFFFFFFFu;
  for (auto _ : state) {
    for (uint32_t p = 0; p < kPieces; ++p)
      RopSpanLinesSolid(t, band.data() + top[p] * kRowWords, kRowWords, kLines, xa.data() + p * kLines,
                        xb.data() + p * kLines);
    benchmark::DoNotOptimize(band.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPieces * kLines);
}
BENCHMARK(BM_PieceLines);

// The player on one rectangle covering the band, black brush.
void BM_PlayBandRectangle(benchmark::State& state) {
  std::vector<uint32_t> band(kRowWords * kRows);
  rmtest::TestList list;
  list.Add({rmtest::Cmd(kOpRectangle, kBrushBlack), rmtest::Pt(0, 0), rmtest::Pt(kRowWords * 32, kRows)});
  const BandBlock* first = list.Blocks();
  for (auto _ : state) {
    CurrentJob().renderers.store.PlayBandList(0, 255, 0, kRowWords * 32, kRowWords, list.count(), first, band.data(),
                                              nullptr, nullptr);
    benchmark::DoNotOptimize(band.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_PlayBandRectangle);

// A bitmap as wide as the band, at the given shift, onto every row.
void BM_BlitBand(benchmark::State& state) {
  const uint32_t shift = static_cast<uint32_t>(state.range(0));
  const uint8_t code = static_cast<uint8_t>(state.range(1));
  std::vector<uint32_t> band = RandomWords(kRowWords * kRows, 3);
  const std::vector<uint32_t> source = RandomWords((kRowWords + 1) * kRows, 4);
  const RopTarget t{&StoreRopPattern, StoreRopFunctions[code], false};
  StoreRopPattern = 0xFFFFFFFFu;
  const int32_t xa = static_cast<int32_t>(shift), xb = kRowWords * 32 - 1;
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; ++r)
      RopBlitSolid(t, band.data() + r * kRowWords, xa, xb, shift, source.data() + r * (kRowWords + 1));
    benchmark::DoNotOptimize(band.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(code == 0xCC ? "source" : "source and destination");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_BlitBand)->ArgsProduct({{0, 1, 7, 16, 31}, {0xCC, 0x88}});

}  // namespace
