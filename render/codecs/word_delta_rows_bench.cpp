// Encode and decode speed of the word delta-row codec on whole bands
// (5120 dots, 256 rows) of three kinds: blank, text-like and noise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/word_delta_rows.h"

namespace {

constexpr uint32_t kRowBytes = 640;
constexpr uint32_t kRowWords = kRowBytes / 4;
constexpr uint32_t kRows = 256;

enum Kind { kBlank, kText, kNoise };

void SetDot(std::vector<uint8_t>& band, uint32_t x, uint32_t y) {
  if (x < kRowBytes * 8 && y < kRows) band[y * kRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Lines of 10-point text at 600 dpi: glyph cells of 30 x 42 dots on a 50-dot
// line pitch, each glyph a few random stems, bars and dots.
std::vector<uint8_t> TextBand() {
  std::vector<uint8_t> band(kRowBytes * kRows, 0);
  std::mt19937 rng(42);
  for (uint32_t top = 8; top + 42 < kRows; top += 50) {
    for (uint32_t left = 120; left + 30 < kRowBytes * 8 - 120; left += 30) {
      if (rng() % 7 == 0) continue;  // a space
      for (int stroke = 2 + static_cast<int>(rng() % 3); stroke > 0; --stroke) {
        const uint32_t x = left + rng() % 24, y = top + rng() % 36;
        if (rng() % 2) {
          for (uint32_t dy = 0; dy < 6 + rng() % 30; ++dy)
            for (uint32_t dx = 0; dx < 4; ++dx) SetDot(band, x + dx, y + dy);  // a stem
        } else {
          for (uint32_t dx = 0; dx < 6 + rng() % 18; ++dx)
            for (uint32_t dy = 0; dy < 4; ++dy) SetDot(band, x + dx, y + dy);  // a bar
        }
      }
    }
  }
  return band;
}

std::vector<uint8_t> Band(Kind kind) {
  if (kind == kText) return TextBand();
  std::vector<uint8_t> band(kRowBytes * kRows, 0);
  if (kind == kNoise) {
    std::mt19937 rng(7);
    for (auto& b : band) b = static_cast<uint8_t>(rng());
  }
  return band;
}

const char* Name(Kind kind) { return kind == kBlank ? "blank" : kind == kText ? "text" : "noise"; }

void BM_Encode(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto band = Band(kind);
  std::vector<uint8_t> out(band.size() * 2 + 4096);
  std::vector<uint32_t> scratch(kRowWords);
  size_t n = 0;
  for (auto _ : state) {
    n = rm::EncodeWordDeltaRows(band.data(), band.size(), out.data(), kRowBytes, out.size(), scratch.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(band.size()));
  state.SetLabel(std::string(Name(kind)) + ", coded " + std::to_string(n) + " of " + std::to_string(band.size()) +
                 " bytes");
}

void BM_Decode(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto band = Band(kind);
  std::vector<uint8_t> coded(band.size() * 2 + 4096);
  std::vector<uint32_t> scratch(kRowWords);
  const size_t n =
      rm::EncodeWordDeltaRows(band.data(), band.size(), coded.data(), kRowBytes, coded.size(), scratch.data());
  coded.resize(n);
  std::vector<uint32_t> dest(kRowWords * kRows), row(kRowWords);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rm::DecodeWordDeltaRows(coded.data(), coded.size(), dest.data(), kRowBytes, kRows,
                                                     row.data(), kRowWords, kRowWords));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(dest.data(), band.data(), band.size()) != 0) state.SkipWithError("decoded band differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(band.size()));
  state.SetLabel(Name(kind));
}

BENCHMARK(BM_Encode)->Arg(kBlank)->Arg(kText)->Arg(kNoise);
BENCHMARK(BM_Decode)->Arg(kBlank)->Arg(kText)->Arg(kNoise);

}  // namespace
