// Encode and decode speed of the word delta-row codec on whole bands
// (5120 dots, 256 rows) of four kinds: blank, text-like, a halftoned picture
// and noise. Bands decode through a row buffer of four words more than a
// row, as the band store gives the decoder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/word_delta_rows.h"

namespace {

constexpr uint32_t kRowBytes = 640;
constexpr uint32_t kRowWords = kRowBytes / 4;
constexpr uint32_t kRows = 256;

enum Kind { kBlank, kText, kHalftone, kNoise };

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

// A picture with a white margin, its gray a few smooth waves and a little
// noise, halftoned by an 8 x 8 ordered-dither cell.
std::vector<uint8_t> HalftoneBand() {
  static const int kCell[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
                                  {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                  {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                  {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  std::vector<uint8_t> band(kRowBytes * kRows, 0);
  std::mt19937 rng(5);
  for (uint32_t y = 0; y < kRows; ++y) {
    for (uint32_t x = 600; x < kRowBytes * 8 - 300; ++x) {
      const double gray = 0.5 + 0.25 * std::sin(x / 190.0) * std::cos(y / 70.0) + 0.2 * std::sin((x + 2 * y) / 530.0) +
                          0.01 * (static_cast<double>(rng() % 1000) / 1000.0 - 0.5);
      if (gray * 64 > kCell[y % 8][x % 8] + 0.5) SetDot(band, x, y);
    }
  }
  return band;
}

std::vector<uint8_t> Band(Kind kind) {
  if (kind == kText) return TextBand();
  if (kind == kHalftone) return HalftoneBand();
  std::vector<uint8_t> band(kRowBytes * kRows, 0);
  if (kind == kNoise) {
    std::mt19937 rng(7);
    for (auto& b : band) b = static_cast<uint8_t>(rng());
  }
  return band;
}

const char* Name(Kind kind) {
  static const char* const kNames[] = {"blank", "text", "halftone", "noise"};
  return kNames[kind];
}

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
  std::vector<uint32_t> dest(kRowWords * kRows), row(kRowWords + 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rm::DecodeWordDeltaRows(coded.data(), coded.size(), dest.data(), kRowBytes, kRows,
                                                     row.data(), kRowWords + 4, kRowWords));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(dest.data(), band.data(), band.size()) != 0) state.SkipWithError("decoded band differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(band.size()));
  state.SetLabel(Name(kind));
}

BENCHMARK(BM_Encode)->Arg(kBlank)->Arg(kText)->Arg(kHalftone)->Arg(kNoise);
BENCHMARK(BM_Decode)->Arg(kBlank)->Arg(kText)->Arg(kHalftone)->Arg(kNoise);

}  // namespace
