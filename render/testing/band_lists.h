// Hand-built band lists for renderer tests: command words chained into
// band blocks as the recorder would store them, and bitmaps read back as sets
// of black pixels.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "raster/band_command.h"
#include "raster/band_list.h"

namespace rmtest {

class TestList {
 public:
  // One top-level command of any number of words.
  TestList& Add(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) words_.push_back(w);
    ++count_;
    return *this;
  }
  // Words that are not a command of their own (pieces, body words).
  TestList& Words(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) words_.push_back(w);
    return *this;
  }
  TestList& Pointer(const void* p) {
    uint32_t w[2];
    rm::SplitPointer(p, w);
    words_.push_back(w[0]);
    words_.push_back(w[1]);
    return *this;
  }
  int32_t count() const { return count_; }
  size_t size() const { return words_.size(); }

  // The words chained into blocks; valid until the next call.
  const rm::BandBlock* Blocks() {
    blocks_.clear();
    size_t at = 0;
    rm::BandBlock* prev = nullptr;
    do {
      auto block = std::make_unique<rm::BandBlock>();
      *block = rm::BandBlock{};
      for (int i = 0; i < rm::kBandBlockWords && at < words_.size(); ++i) block->words[i] = words_[at++];
      if (prev) prev->next = block.get();
      prev = block.get();
      blocks_.push_back(std::move(block));
    } while (at < words_.size());
    return blocks_.front().get();
  }

 private:
  std::vector<uint32_t> words_;
  int32_t count_ = 0;
  std::vector<std::unique_ptr<rm::BandBlock>> blocks_;
};

constexpr uint32_t Pt(int x, int y) { return rm::PointWord(x, y); }
constexpr uint32_t Cmd(uint32_t op, uint32_t operand) { return rm::CommandWord(op, operand); }

using Pixel = std::pair<int, int>;  // line, column

struct PixelRun {
  int line, xa, xb;
};

inline std::set<Pixel> PixelsOf(const std::vector<PixelRun>& runs) {
  std::set<Pixel> out;
  for (const PixelRun& r : runs)
    for (int x = r.xa; x <= r.xb; ++x) out.insert({r.line, x});
  return out;
}

// The black pixels of a band bitmap whose first row is line `top`.
inline std::set<Pixel> BlackPixels(const std::vector<uint32_t>& bitmap, uint32_t rowWords, int top) {
  std::set<Pixel> out;
  for (size_t r = 0; r < bitmap.size() / rowWords; ++r)
    for (uint32_t c = 0; c < rowWords * 32; ++c)
      if ((bitmap[r * rowWords + c / 32] >> (31 - c % 32)) & 1) out.insert({top + static_cast<int>(r), static_cast<int>(c)});
  return out;
}

inline std::string Describe(const std::set<Pixel>& pixels, size_t limit = 24) {
  std::string s;
  size_t n = 0;
  for (const Pixel& p : pixels) {
    if (n++ == limit) return s + " ...";
    s += " (" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
  }
  return s.empty() ? " none" : s;
}

}  // namespace rmtest
