// Packing and unpacking whole bands (4800 dots, 256 rows) of three kinds,
// blank, text-like and noise, in PackedBandFormat, next to memcpy of the same
// band. (The other stored form has its own benchmark, word_delta_rows_bench.)
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/packed_band.h"

namespace {

constexpr uint32_t kRowBytes = 600;
constexpr uint32_t kRows = 256;
// 600 * 256 = 153600 bytes, or 610 chunks, the last one short.
constexpr size_t kBandBytes = kRowBytes * kRows;

// The benchmarks run from kBlank to kNoise by value, so a new kind must lie between them to be
// measured.
enum Kind { kBlank, kText, kNoise };

// The leftmost dot is the top bit: x = 10 sets 0x20 in byte 1 of its row. Dots outside the band
// are dropped, which Band relies on for strokes that run past the last row.
void SetDot(std::vector<uint8_t>& band, uint32_t x, uint32_t y) {
  if (x < kRowBytes * 8 && y < kRows) band[y * kRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Lines of 10-point text at 600 dpi: glyph cells of 30 x 42 dots on a 50-dot
// pitch, each glyph a few stems and bars.
std::vector<uint8_t> Band(Kind kind) {
  std::vector<uint8_t> band(kBandBytes, 0);
  // The fixed seed gives the same band in each run, so timings and packed sizes can be compared.
  std::mt19937 rng(42);
  if (kind == kNoise) {
    for (auto& b : band) b = static_cast<uint8_t>(rng());
  } else if (kind == kText) {
    // Five lines fit, with tops at 8, 58, 108, 158 and 208.
    for (uint32_t top = 8; top + 42 < kRows; top += 50)
      for (uint32_t left = 120; left + 30 < kRowBytes * 8 - 120; left += 30) {
        if (rng() % 7 == 0) continue;
        for (int stroke = 2 + static_cast<int>(rng() % 3); stroke > 0; --stroke) {
          const uint32_t x = left + rng() % 24, y = top + rng() % 36;
          const bool stem = rng() % 2;
          // Stems are 6 to 35 dots long, bars 6 to 23, and both are 4 thick; they may reach into
          // the next cell, where the dots are simply merged.
          const uint32_t n = stem ? 6 + rng() % 30 : 6 + rng() % 18;
          for (uint32_t a = 0; a < n; ++a)
            for (uint32_t b = 0; b < 4; ++b) stem ? SetDot(band, x + b, y + a) : SetDot(band, x + a, y + b);
        }
      }
  }
  return band;
}

const char* Name(Kind kind) { return kind == kBlank ? "blank" : kind == kText ? "text" : "noise"; }

void BM_MemcpyBand(benchmark::State& state) {
  const auto band = Band(kNoise);
  std::vector<uint8_t> out(kBandBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), band.data(), kBandBytes);
    // Without this and the clobber the compiler could drop the copy, as nothing reads it.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_MemcpyBand);

void BM_PackBand(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto band = Band(kind);
  // Sized for the worst case, so that noise, which hardly packs, does not make the packer give up
  // and return 0.
  std::vector<uint8_t> out(rm::PackedBandBound(kBandBytes));
  size_t size = 0;
  for (auto _ : state) {
    size = rm::PackBandBitmap(out.data(), out.size(), band.data(), kBandBytes, 1);
    benchmark::DoNotOptimize(size);
  }
  state.SetLabel(std::string(Name(kind)) + ", " + std::to_string(size) + " bytes");
  // Counts unpacked bytes, so the rate compares directly with the memcpy one.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_PackBand)->DenseRange(kBlank, kNoise);

void BM_UnpackBand(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto band = Band(kind);
  std::vector<uint8_t> packed(rm::PackedBandBound(kBandBytes)), out(kBandBytes);
  // Packed once, outside the timed loop; the decoder is given this size, not that of the larger
  // buffer.
  const size_t size = rm::PackBandBitmap(packed.data(), packed.size(), band.data(), kBandBytes, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rm::UnpackBandBitmap(out.data(), out.size(), packed.data(), size));
    benchmark::ClobberMemory();
  }
  state.SetLabel(Name(kind));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes);
}
BENCHMARK(BM_UnpackBand)->DenseRange(kBlank, kNoise);

}  // namespace
