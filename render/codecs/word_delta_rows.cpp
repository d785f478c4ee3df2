#include "codecs/word_delta_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/allocator.h"
#include "base/byte_order.h"
#include "base/cpu_features.h"
#include "base/untraced.h"
#ifdef RM_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace rm {
namespace {

static_assert(std::endian::native == std::endian::little, "rows are coded as little-endian 16-bit words");

constexpr size_t kMaxFill = 256;
constexpr size_t kMaxLiteral = 512;
constexpr size_t kMaxWordValue = 0xFFFF;  // skip words, count words, repeat counts
constexpr size_t kInlineSkipLimit = 63;   // skips from here on take an extra word
constexpr size_t kFirstCandidate = 2;     // repeat periods looked at: 2..17 words
constexpr size_t kLastCandidate = 17;
constexpr size_t kScanStep = 4;           // words passed over when no period fits
// For each pattern of four changed-word bits whose bit 0 is set, the length
// of the literal that codes it as an edge: 1 for x001, 2 for 0011, else 0.
constexpr uint8_t kEdgeLiteral[16] = {0, 1, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

inline uint16_t LoadWord(const uint8_t* p, size_t index) {
  uint16_t v;
  std::memcpy(&v, p + 2 * index, 2);
  return v;
}

inline void StoreWord(uint8_t* p, size_t index, uint16_t v) { std::memcpy(p + 2 * index, &v, 2); }

// Copies `bytes` (even, at least 2) between buffers that do not overlap.
// Most literals are a few words: those are moved in two loads and two stores
// that may overlap, without a call; longer ones 16 bytes at a time, the
// last 16 ending at their end.
inline void CopyWords(uint8_t* to, const uint8_t* from, size_t bytes) {
  if (bytes > 16) {
#ifdef __SSE2__
    const auto move = [&](size_t at) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    };
    for (size_t at = 0; at < bytes - 16; at += 16) move(at);
    move(bytes - 16);
#else
    std::memcpy(to, from, bytes);
#endif
  } else if (bytes >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + bytes - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + bytes - 8, &b, 8);
  } else if (bytes >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + bytes - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + bytes - 4, &b, 4);
  } else {
    std::memcpy(to, from, 2);
  }
}

// ---------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------

#ifdef RM_VECTOR_PATHS
// The changed-word bits of the row's whole 64-word blocks, 32 words to a
// vector pair; returns the words done.
__attribute__((target("avx2"))) RM_UNTRACED size_t ChangedBlocksAvx2(const uint8_t* cur, const uint8_t* prev,
                                                                       size_t width, uint64_t* changed) {
  size_t k = 0;
  for (; k + 64 <= width; k += 64) {
    uint64_t same = 0;
    for (size_t half = 0; half < 64; half += 32) {
      const uint8_t* a = cur + 2 * (k + half);
      const uint8_t* b = prev + 2 * (k + half);
      const __m256i low = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
      const __m256i high = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32)));
      // The pack works within 128-bit lanes: its quarters come out in the
      // order low 0, high 0, low 1, high 1.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
      same |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(packed))) << half;
    }
    changed[k / 64] = ~same;
  }
  return k;
}

#endif

// Sets bit k % 64 of changed[k / 64] where word k of the row differs from
// the word above it; the bits from `width` on, to the end of the word after
// the row's last, are 0 (width / 64 + 2 words).
RM_UNTRACED_APART void ChangedWords(const uint8_t* cur, const uint8_t* prev, size_t width, uint64_t* changed,
                                    bool avx2) {
  size_t k = 0;
#ifdef RM_VECTOR_PATHS
  if (avx2) k = ChangedBlocksAvx2(cur, prev, width, changed);
#endif
#ifdef __SSE2__
  // A bit per word, set where the words are equal: eight words to a
  // vector, two vectors packed to one mask of sixteen.
  const auto sixteen = [&](size_t at) {
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const uint8_t* a = cur + 2 * at;
    const uint8_t* b = prev + 2 * at;
    const __m128i same =
        _mm_packs_epi16(_mm_cmpeq_epi16(load(a), load(b)), _mm_cmpeq_epi16(load(a + 16), load(b + 16)));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(same)));
  };
  for (; k + 64 <= width; k += 64)
    changed[k / 64] = ~(sixteen(k) | sixteen(k + 16) << 16 | sixteen(k + 32) << 32 | sixteen(k + 48) << 48);
  // The words after the last 64: sixteen at a time, then the sixteen that
  // end the row, those already looked at shifted out.
  uint64_t differ = 0;
  size_t t = k;
  for (; t + 16 <= width; t += 16) differ |= (~sixteen(t) & 0xFFFF) << (t - k);
  if (t < width && width >= 16) {
    const size_t from = width - 16;
    differ |= ((~sixteen(from) & 0xFFFF) >> (t - from)) << (t - k);
    t = width;
  }
#else
  for (; k + 64 <= width; k += 64) {
    uint64_t differ = 0;
    for (size_t t = 0; t < 64; ++t) differ |= static_cast<uint64_t>(LoadWord(cur, k + t) != LoadWord(prev, k + t)) << t;
    changed[k / 64] = differ;
  }
  uint64_t differ = 0;
  size_t t = k;
#endif
  for (; t < width; ++t) differ |= static_cast<uint64_t>(LoadWord(cur, t) != LoadWord(prev, t)) << (t - k);
  changed[k / 64] = differ;
  changed[k / 64 + 1] = 0;
}

class RowEncoder {
 public:
  // `changed` holds the changed-word bits of a row (see ChangedWords),
  // found with 256-bit vectors when `avx2`.
  RowEncoder(uint8_t* out, size_t capacityWords, uint64_t* changed, bool avx2)
      : out_(out), capacity_(capacityWords), changed_(changed), avx2_(avx2) {}

  // Codes one row of `width` words against `prev`; false when the output is
  // full or a count does not fit in a word.
  bool Row(const uint8_t* cur, const uint8_t* prev, size_t width);
  size_t WordsWritten() const { return used_; }

 private:
  uint16_t Cur(size_t i) const { return LoadWord(cur_, i); }

  // The changed-word bits of the words [i, i + 64) (0 past the row).
  uint64_t ChangedFrom(size_t i) const {
    const size_t w = i / 64, shift = i % 64;
    return changed_[w] >> shift | changed_[w + 1] << 1 << (63 - shift);
  }
  // The first changed word at or after `i`, or `width_`.
  size_t NextChange(size_t i) const {
    size_t w = i / 64;
    uint64_t bits = changed_[w] & ~uint64_t{0} << (i % 64);
    while (!bits) {
      if (++w * 64 >= width_) return width_;
      bits = changed_[w];
    }
    return w * 64 + static_cast<size_t>(std::countr_zero(bits));
  }

  bool Fits(size_t words) const { return words <= capacity_ - used_; }
  void Put(uint16_t w) { StoreWord(out_, used_++, w); }

  // The skip from the end of the last command to `pos`: its 6-bit field and
  // whether it needs the extra word; false when it exceeds a word.
  bool SkipTo(size_t pos, unsigned* field, bool* extra) const {
    const size_t skip = pos - lastEnd_;
    if (skip > kMaxWordValue) return false;
    *extra = skip >= kInlineSkipLimit;
    *field = static_cast<unsigned>(*extra ? kInlineSkipLimit : skip);
    return true;
  }

#ifdef __SSE2__
  // Bit k set: the period k + 2 from word r has at least two words equal to
  // the words one period earlier, or (its first word differing) at least
  // four bytes equal to the bytes 2 x period - 1 earlier. Reads the words r
  // to r + 18.
  unsigned RepeatCandidates(size_t r) const {
    const auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur_ + 2 * at)); };
    const auto splat = [](uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); };
    const __m128i first = splat(Cur(r)), second = splat(Cur(r + 1));
    uint16_t shiftedWords[2];
    std::memcpy(shiftedWords, cur_ + 2 * r + 1, 4);
    const __m128i shiftedFirst = splat(shiftedWords[0]), shiftedSecond = splat(shiftedWords[1]);
    const auto hitsFrom = [&](size_t s) {
      const __m128i a = load(s), b = load(s + 1);
      const __m128i same = _mm_cmpeq_epi16(a, first);
      const __m128i repeat = _mm_and_si128(same, _mm_cmpeq_epi16(b, second));
      const __m128i shifted = _mm_andnot_si128(
          same, _mm_and_si128(_mm_cmpeq_epi16(a, shiftedFirst), _mm_cmpeq_epi16(b, shiftedSecond)));
      return _mm_or_si128(repeat, shifted);
    };
    const __m128i lanes = _mm_packs_epi16(hitsFrom(r + kFirstCandidate), hitsFrom(r + kFirstCandidate + 8));
    return static_cast<unsigned>(_mm_movemask_epi8(lanes));
  }
#endif

  bool Fill(size_t pos, size_t length, uint16_t value);
  bool Literals(size_t pos, size_t length);
  // The command word of a literal of `n` words at `pos` (and the skip word
  // it needs), with room made for the words themselves.
  bool LiteralCommand(size_t pos, size_t n) {
    unsigned skip;
    bool extra;
    if (!SkipTo(pos, &skip, &extra) || !Fits(1 + extra + n)) return false;
    Put(static_cast<uint16_t>(0x8000u | skip << 9 | (n - 1)));
    if (extra) Put(static_cast<uint16_t>(pos - lastEnd_));
    return true;
  }
  // A literal of one or two words, coded in line. While there is room for
  // the longest (command, skip word and two words) all four are stored and
  // the count moved past those that belong: no branch on the skip or the
  // length.
  bool EdgeLiteral(size_t pos, size_t n) {
    const size_t skip = pos - lastEnd_;
    if (capacity_ - used_ < 4 || skip > kMaxWordValue) {
      if (!LiteralCommand(pos, n)) return false;
      Put(Cur(pos));
      if (n == 2) Put(Cur(pos + 1));
    } else {
      const size_t extra = skip >= kInlineSkipLimit;
      const size_t field = extra ? kInlineSkipLimit : skip;
      uint32_t words;
      std::memcpy(&words, cur_ + 2 * pos, 4);
      StoreWord(out_, used_, static_cast<uint16_t>(0x8000u | field << 9 | (n - 1)));
      StoreWord(out_, used_ + 1, static_cast<uint16_t>(skip));
      std::memcpy(out_ + 2 * (used_ + 1 + extra), &words, 4);
      used_ += 1 + extra + n;
    }
    lastEnd_ = pos + n;
    return true;
  }
  // Copies the row's n words from pos to the output. Where the row and the
  // output have room it moves whole 16-byte pieces, without a branch on n's
  // size for most literals; the words stored past the n are overwritten by
  // what follows or lie past the coded length.
  void CopyLiteral(size_t pos, size_t n) {
    uint8_t* to = out_ + 2 * used_;
    const uint8_t* from = cur_ + 2 * pos;
#ifdef __SSE2__
    const size_t whole = (n + 7) & ~size_t{7};
    if (whole <= width_ - pos && whole <= capacity_ - used_) {
      for (size_t k = 0; k < n; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * k)));
      return;
    }
#endif
    CopyWords(to, from, 2 * n);
  }
  bool Repeat(size_t pos, size_t period, size_t count, bool shifted);
  // Most stretches are too short to hold a repeat: their words go out as
  // literals at once.
  bool Stretch(size_t begin, size_t end) {
    return end - begin > kScanStep + 1 ? ScanStretch(begin, end) : Literals(begin, end - begin);
  }
  bool ScanStretch(size_t begin, size_t end);
  bool Segment(size_t begin, size_t last, size_t runStart, size_t runLength);

  uint8_t* out_;
  size_t capacity_;
  uint64_t* changed_;
  bool avx2_;
  size_t used_ = 0;
  const uint8_t* cur_ = nullptr;
  size_t width_ = 0;    // words of the row
  size_t lastEnd_ = 0;  // row position behind the last command's output
};

bool RowEncoder::Fill(size_t pos, size_t length, uint16_t value) {
  while (length) {
    const size_t n = std::min(length, kMaxFill);
    unsigned skip;
    bool extra;
    if (!SkipTo(pos, &skip, &extra) || !Fits(2 + extra)) return false;
    Put(static_cast<uint16_t>(skip << 8 | (n - 1)));
    if (extra) Put(static_cast<uint16_t>(pos - lastEnd_));
    Put(value);
    pos += n;
    length -= n;
    lastEnd_ = pos;
  }
  return true;
}

bool RowEncoder::Literals(size_t pos, size_t length) {
  while (length) {
    const size_t n = std::min(length, kMaxLiteral);
    if (!LiteralCommand(pos, n)) return false;
    CopyLiteral(pos, n);
    used_ += n;
    pos += n;
    length -= n;
    lastEnd_ = pos;
  }
  return true;
}

bool RowEncoder::Repeat(size_t pos, size_t period, size_t count, bool shifted) {
  unsigned skip;
  bool extra;
  const bool countWord = count - 2 >= 7;
  if (!SkipTo(pos, &skip, &extra) || !Fits(1 + extra + countWord + period)) return false;
  const unsigned r = countWord ? 7u : static_cast<unsigned>(count - 2);
  Put(static_cast<uint16_t>(0x4000u | (shifted ? 0x2000u : 0u) | skip << 7 | r << 4 | (period - 2)));
  if (extra) Put(static_cast<uint16_t>(pos - lastEnd_));
  if (countWord) Put(static_cast<uint16_t>(count));
  std::memcpy(out_ + 2 * used_, cur_ + 2 * pos, 2 * period);
  used_ += period;
  lastEnd_ = pos + period + count;
  return true;
}

// Repeats and literals over the words [begin, end).
bool RowEncoder::ScanStretch(size_t begin, size_t end) {
  size_t r = begin;
  size_t pending = begin;  // first word not yet coded
  while (end - r > kScanStep + 1) {  // more than four words after r
    bool coded = false;
    size_t firstCandidate = r + kFirstCandidate;
#ifdef __SSE2__
    if (r + kLastCandidate + 2 <= width_) {
      // Screen every period at once (those whose two words pass the
      // stretch's end do not count) and go on at the first that can start
      // a repeat.
      unsigned hits = RepeatCandidates(r);
      if (end - r < kLastCandidate + 2) hits &= (1u << (end - r - kFirstCandidate - 1)) - 1;
      if (!hits) {
        r += kScanStep;
        continue;
      }
      firstCandidate += static_cast<size_t>(std::countr_zero(hits));
    }
#endif
    const size_t lastCandidate = std::min(r + kLastCandidate, end - 1);
    for (size_t s = firstCandidate; s <= lastCandidate; ++s) {
      const size_t period = s - r;
      size_t count = 0;
      bool shifted = false;
      if (Cur(s) == Cur(r)) {
        // Words equal to the word one period earlier.
        size_t n = 1;
        while (s + n < end && Cur(s + n) == Cur(s + n - period)) ++n;
        if (n >= 2) count = n;
      } else if (cur_[2 * r + 1] == cur_[2 * s]) {
        // Bytes equal to the byte 2 x period - 1 bytes earlier, from the
        // low byte of word s on.
        const size_t from = 2 * s;
        const size_t back = 2 * period - 1;
        size_t n = 1;
        while (from + n < 2 * end && cur_[from + n] == cur_[from + n - back]) ++n;
        if (n > 3) {
          count = n / 2;
          shifted = true;
        }
      }
      if (count) {
        count = std::min(count, kMaxWordValue);
        if (!Literals(pending, r - pending) || !Repeat(r, period, count, shifted)) return false;
        r = s + count;
        pending = r;
        coded = true;
        break;
      }
    }
    if (!coded) r += kScanStep;
  }
  return Literals(pending, end - pending);
}

// A segment [begin, last] whose current run of equal words is
// [runStart, runStart + runLength); a run of three or more at its end is
// coded as fills.
bool RowEncoder::Segment(size_t begin, size_t last, size_t runStart, size_t runLength) {
  if (runLength >= 3 && runStart + runLength - 1 == last) {
    if (runStart > begin && !Stretch(begin, runStart)) return false;
    return Fill(runStart, runLength, Cur(runStart));
  }
  return Stretch(begin, last + 1);
}

// Bits of the words [at, at + 64) of the row (fewer at its end, the rest
// 0), set where a word equals the word before it (at >= 1). The bits are
// made without a branch on the words (untraced in the fuzz build: its
// callers branch on the masks).
RM_UNTRACED_APART uint64_t RepeatedWords(const uint8_t* cur, size_t at, size_t width) {
  uint64_t e = 0;
  size_t t = 0;
#ifdef __SSE2__
  const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // Sixteen words from `from`: bit k for word from + k.
  const auto sixteen = [&](size_t from) {
    const uint8_t* a = cur + 2 * from;
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_cmpeq_epi16(load(a), load(a - 2)), _mm_cmpeq_epi16(load(a + 16), load(a + 14))))));
  };
  for (; t < 64 && at + t + 16 <= width; t += 16) e |= sixteen(at + t) << t;
  if (t < 64 && at + t < width && width > 16) {
    // The row's last words: the sixteen that end it, those already looked
    // at shifted out.
    const size_t from = width - 16, passed = at + t - from;
    e |= (sixteen(from) >> passed) << t;
    t = width - at;
  }
#endif
  for (; t < 64 && at + t < width; ++t)
    e |= static_cast<uint64_t>(LoadWord(cur, at + t) == LoadWord(cur, at + t - 1)) << t;
  return e;
}

bool RowEncoder::Row(const uint8_t* cur, const uint8_t* prev, size_t width) {
  cur_ = cur;
  width_ = width;
  lastEnd_ = 0;
  if (!Fits(1)) return false;
  const size_t countAt = used_++;
  ChangedWords(cur, prev, width, changed_, avx2_);
  // The edge literals below are coded through a copy of the encoder, its
  // counters handed over on the way into their loop and back out of it: no
  // store to the output can change a local whose address is never taken,
  // so the copy's counters stay in registers (the encoder's own are
  // reloaded after every word stored).
  RowEncoder edges = *this;

  // The open segment: its first word, its last changed word and the run of
  // equal words its last word belongs to (counted from the segment's start
  // at most).
  bool open = false;
  size_t segStart = 0, lastChanged = 0, runStart = 0, runLength = 0;
  auto openAt = [&](size_t i) {
    open = true;
    segStart = lastChanged = runStart = i;
    runLength = 1;
  };
  // Closes the segment at its last changed word, the run cut back to it.
  auto closeAtLastChange = [&]() {
    open = false;
    const size_t runEnd = runStart + runLength - 1;
    if (runEnd > lastChanged) runLength = runStart > lastChanged ? 0 : lastChanged - runStart + 1;
    return Segment(segStart, lastChanged, runStart, runLength);
  };

  size_t maskAt = 0, maskWords = 0;
  uint64_t maskChanged = 0, maskRepeats = 0;
  size_t i = 0;
  while (i < width) {
    if (!open) {
      i = NextChange(i);
      if (i == width) break;
      // One or two changed words with two unchanged after them (the edge
      // of a shape, most often) are what their segment would code: a
      // literal of those words (no run of three fits in them). The changed
      // bits from i are kept for the next edges: `known` of them (the bits
      // after those are 0 for words not looked at, not for unchanged ones).
      edges.used_ = used_;
      edges.lastEnd_ = lastEnd_;
      uint64_t ahead = ChangedFrom(i);
      size_t known = 64;
      for (;;) {
        if (known < 4) {
          ahead = ChangedFrom(i);
          known = 64;
        }
        const size_t n = kEdgeLiteral[ahead & 15];
        if (!n || i + 3 >= width) {
          openAt(i++);
          break;
        }
        if (!edges.EdgeLiteral(i, n)) return false;
        const size_t done = n + 2;
        ahead >>= done;
        known -= done;
        i += done;
        if (!ahead) {
          i = NextChange(i);
          if (i == width) break;
          ahead = ChangedFrom(i);
          known = 64;
          continue;
        }
        const size_t t = static_cast<size_t>(std::countr_zero(ahead));
        ahead >>= t;
        known -= t;
        i += t;
      }
      used_ = edges.used_;
      lastEnd_ = edges.lastEnd_;
      continue;
    }
    // Up to 64 words at once. A segment ends at a second unchanged word in
    // a row (`quiet`) or at the first word after a run of three or more
    // (`runEnds`); the words before that only move the last change and the
    // run on.
    // The masks are made for 64 words and kept for the segments that open
    // within them.
    if (i < maskAt || i >= maskAt + maskWords) {
      maskChanged = ChangedFrom(i);
      maskRepeats = RepeatedWords(cur, i, width);
      maskAt = i;
      maskWords = std::min<size_t>(64, width - i);
    }
    const uint64_t changed = maskChanged >> (i - maskAt), repeats = maskRepeats >> (i - maskAt);
    const size_t n = maskAt + maskWords - i;
    const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    const uint64_t unchanged = ~changed & valid;
    uint64_t quiet = unchanged & (unchanged << 1);
    if (lastChanged + 1 < i) quiet |= unchanged & 1;
    uint64_t runEnds = ~repeats & (repeats << 1) & (repeats << 2);
    if (runLength >= 2) runEnds |= ~repeats & (repeats << 1) & 2;
    if (runLength >= 3) runEnds |= ~repeats & 1;
    const uint64_t events = (quiet | runEnds) & valid;
    const size_t t = events ? static_cast<size_t>(std::countr_zero(events)) : n;
    if (t) {
      const uint64_t passed = t == 64 ? ~uint64_t{0} : (uint64_t{1} << t) - 1;
      if (changed & passed) lastChanged = i + 63 - static_cast<size_t>(std::countl_zero(changed & passed));
      if (const uint64_t starts = ~repeats & passed) runStart = i + 63 - static_cast<size_t>(std::countl_zero(starts));
      runLength = i + t - runStart;
      i += t;
    }
    if (!events) continue;
    if ((quiet >> t) & 1) {
      // A second unchanged word in a row ends the segment.
      if (!closeAtLastChange()) return false;
      ++i;
      continue;
    }
    // A run of three or more ends here: code up to it.
    open = false;
    if (!Segment(segStart, i - 1, runStart, runLength)) return false;
    if ((changed >> t) & 1) openAt(i);
    ++i;
  }
  if (open && !closeAtLastChange()) return false;

  const size_t commandWords = used_ - countAt - 1;
  if (commandWords > kMaxWordValue) return false;
  StoreWord(out_, countAt, static_cast<uint16_t>(commandWords));
  return true;
}

// ---------------------------------------------------------------------------
// Decoder
// ---------------------------------------------------------------------------

#ifdef __SSE2__
// Bytes 16 - 2n to 31 - 2n: a mask that keeps all but the first n words of
// 16 bytes.
alignas(16) constexpr uint8_t kKeepAfter[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

class RowDecoder {
 public:
  RowDecoder(const uint8_t* in, size_t inWords, uint8_t* row, size_t rowWidth, size_t stored)
      : in_(in), inWords_(inWords), row_(row), width_(rowWidth), stored_(stored) {}

  // What the row buffer holds: part of the row (words past it are
  // dropped), the whole row, or the whole row and eight words more (room
  // for a store of sixteen bytes from any word of the row).
  enum Shape { kPart, kWhole, kRoomy };

  // Applies the next row's commands to the row buffer; false when the data
  // ends or a command leaves the row or the row's count.
  template <Shape kShape>
  bool Row();
  // The last row had no commands: it is the row above again.
  bool Repeated() const { return repeated_; }

 private:
  bool Next(size_t* w) {
    if (at_ >= end_) return false;
    *w = LoadWord(in_, at_++);
    return true;
  }
  // Moves on by the skip and tests for room for n words from there (the
  // position is at most a word's skip past the row, n at most a literal's
  // length: the sum cannot wrap).
  bool Skip(unsigned field, size_t n = 0) {
    size_t skip = field;
    if (field == kInlineSkipLimit && !Next(&skip)) return false;
    pos_ += skip;
    return pos_ + n <= width_;
  }
  // Room for n words at the position within the row.
  bool Room(size_t n) const { return n <= width_ - pos_; }
  // Puts a literal's (`data`) or a fill's (`value`) n words at the position
  // in one store of sixteen bytes, the row's words after them kept, when n
  // is at most 8 and the row buffer and the data have those bytes: no
  // branch on the length. False when it does not.
  template <Shape kShape>
  bool Merged(size_t n, const uint8_t* data, uint16_t value) {
#ifdef __SSE2__
    if (kShape == kPart || n > 8 || (kShape == kWhole && pos_ + 8 > width_)) return false;
    if (data && !inRoom_ && at_ + 8 > inWords_) return false;
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i words = data ? load(data) : _mm_set1_epi16(static_cast<short>(value));
    const __m128i keep = load(kKeepAfter + 16 - 2 * n);
    uint8_t* to = row_ + 2 * pos_;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_and_si128(keep, load(to)), _mm_andnot_si128(keep, words)));
    return true;
#else
    return false;
#endif
  }
  template <Shape kShape>
  void Store(size_t pos, uint16_t v) {
    if (kShape != kPart || pos < stored_) StoreWord(row_, pos, v);
  }

  const uint8_t* in_;
  size_t inWords_;
  size_t at_ = 0;
  size_t end_ = 0;
  uint8_t* row_;
  size_t width_;   // words of a row
  size_t stored_;  // words the row buffer keeps (the rest of a row is dropped)
  size_t pos_ = 0;
  bool inRoom_ = false;  // the data has sixteen bytes from any command word of the row
  bool repeated_ = false;
};


template <RowDecoder::Shape kShape>
bool RowDecoder::Row() {
  constexpr bool kWhole = kShape != kPart;
  const size_t stored = kWhole ? width_ : stored_;
  if (at_ >= inWords_) return false;
  const size_t count = LoadWord(in_, at_++);
  if (count > inWords_ - at_) return false;
  end_ = at_ + count;
  inRoom_ = end_ + 8 <= inWords_;
  pos_ = 0;
  repeated_ = count == 0;
  while (at_ < end_) {
    const uint16_t cmd = LoadWord(in_, at_++);
    if (cmd & 0x8000) {  // literal
      const size_t n = (cmd & 0x1FFu) + 1;
      if (!Skip(cmd >> 9 & 63, n) || n > end_ - at_) return false;
      if (!Merged<kShape>(n, in_ + 2 * at_, 0) && (kWhole || pos_ < stored))
        CopyWords(row_ + 2 * pos_, in_ + 2 * at_, 2 * (kWhole ? n : std::min(n, stored - pos_)));
      at_ += n;
      pos_ += n;
    } else if (cmd & 0x4000) {  // repeat
      const bool shifted = cmd & 0x2000;
      const unsigned r = cmd >> 4 & 7;
      const size_t period = (cmd & 15u) + 2;
      size_t repeat = r + 2;
      if (!Skip(cmd >> 7 & 63) || (r == 7 && !Next(&repeat)) || period > end_ - at_) return false;
      if (!Room(period) || repeat > width_ - pos_ - period) return false;
      uint8_t group[2 * (kLastCandidate + 1)];
      std::memcpy(group, in_ + 2 * at_, 2 * period);
      at_ += period;
      for (size_t k = 0; k < period; ++k) Store<kShape>(pos_ + k, LoadWord(group, k));
      pos_ += period;
      if (!shifted) {
        for (size_t k = 0, g = 0; k < repeat; ++k) {
          Store<kShape>(pos_ + k, LoadWord(group, g));
          g = g + 1 == period ? 0 : g + 1;
        }
      } else {
        // Each byte repeats the byte 2 x period - 1 bytes before it, so the
        // repeat cycles through the group's bytes 1 to 2 x period - 1 (its
        // first byte is never repeated).
        const size_t cycle = 2 * period - 1;
        size_t b = 1;
        for (size_t k = 0; k < repeat; ++k) {
          const uint8_t lo = group[b];
          b = b == cycle ? 1 : b + 1;
          const uint8_t hi = group[b];
          b = b == cycle ? 1 : b + 1;
          Store<kShape>(pos_ + k, static_cast<uint16_t>(hi << 8 | lo));
        }
      }
      pos_ += repeat;
    } else {  // fill
      const size_t n = (cmd & 0xFFu) + 1;
      size_t value;
      if (!Skip(cmd >> 8 & 63, n) || !Next(&value)) return false;
      if (!Merged<kShape>(n, nullptr, static_cast<uint16_t>(value))) {
        for (size_t k = pos_, last = kWhole ? pos_ + n : std::min(pos_ + n, stored); k < last; ++k)
          StoreWord(row_, k, static_cast<uint16_t>(value));
      }
      pos_ += n;
    }
  }
  return true;
}

}  // namespace

size_t EncodeWordDeltaRows(const void* bitmap, size_t totalBytes, void* output, uint32_t rowBytes,
                           size_t capacity, uint32_t* scratchRow) noexcept {
  if (!bitmap || !output || !scratchRow || rowBytes == 0) return 0;
  const size_t rows = totalBytes / rowBytes;
  const size_t rowWords = (static_cast<size_t>(rowBytes) + 3) / 4;
  const size_t paddedBytes = rowWords * 4;
  if (rows == 0 || paddedBytes > kLargestModuleRequest) return 0;
  std::memset(scratchRow, 0, paddedBytes);

  // A row that ends inside a 32-bit word is coded from a zero-padded copy, so
  // that the last row is never read past its end.
  uint8_t* padded = nullptr;
  if (paddedBytes != rowBytes) {
    padded = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(paddedBytes)));
    if (!padded) return 0;
    std::memset(padded, 0, paddedBytes);
  }
  // The changed-word bits of a row: on the stack for rows up to 4096 words.
  constexpr size_t kLocalChangeWords = 4096 / 64 + 2;
  uint64_t localChanged[kLocalChangeWords];
  const size_t changeWords = 2 * rowWords / 64 + 2;
  uint64_t* changed = localChanged;
  if (changeWords > kLocalChangeWords) {
    changed = static_cast<uint64_t*>(ModuleAlloc(static_cast<uint32_t>(changeWords * 8)));
    if (!changed) {
      if (padded) ModuleFree(padded);
      return 0;
    }
  }
  const auto* src = static_cast<const uint8_t*>(bitmap);
  auto* scratch = reinterpret_cast<uint8_t*>(scratchRow);
  const uint8_t* prev = scratch;  // the first row's: zeros
#ifdef RM_VECTOR_PATHS
  const bool avx2 = Cpu().avx2;
#else
  const bool avx2 = false;
#endif
  RowEncoder encoder(static_cast<uint8_t*>(output), capacity / 2, changed, avx2);
  bool ok = true;
  for (size_t r = 0; r < rows && ok; ++r) {
    const uint8_t* cur = src + r * rowBytes;
    if (padded) {
      std::memcpy(padded, cur, rowBytes);
      cur = padded;
    }
    ok = encoder.Row(cur, prev, 2 * rowWords);
    // Whole rows are coded against the bitmap's own row above; a padded
    // copy is kept in the scratch row.
    if (padded) {
      std::memcpy(scratch, cur, paddedBytes);
      prev = scratch;
    } else {
      prev = cur;
    }
  }
  if (padded) ModuleFree(padded);
  if (changed != localChanged) ModuleFree(changed);
  return ok ? 2 * encoder.WordsWritten() : 0;
}

uint32_t DecodeWordDeltaRows(const void* encoded, size_t encodedBytes, uint32_t* destination, uint32_t rowBytes,
                             uint32_t rows, uint32_t* rowBuffer, uint32_t rowBufferWords, uint32_t strideWords,
                             bool byteRaster) noexcept {
  if (!encoded || !destination || !rowBuffer || rowBufferWords == 0 || rowBytes == 0) return 0;
  const size_t rowWords = (static_cast<size_t>(rowBytes) + 3) / 4;
  const size_t copyWords = std::min<size_t>(rowBufferWords, rowWords);
  std::memset(rowBuffer, 0, static_cast<size_t>(rowBufferWords) * 4);
  RowDecoder decoder(static_cast<const uint8_t*>(encoded), encodedBytes / 2, reinterpret_cast<uint8_t*>(rowBuffer),
                     2 * rowWords, 2 * copyWords);
  const auto shape = copyWords < rowWords           ? RowDecoder::kPart
                     : rowBufferWords >= rowWords + 4 ? RowDecoder::kRoomy
                                                      : RowDecoder::kWhole;
  for (uint32_t r = 0; r < rows; ++r) {
    const bool decoded = shape == RowDecoder::kRoomy   ? decoder.Row<RowDecoder::kRoomy>()
                         : shape == RowDecoder::kWhole ? decoder.Row<RowDecoder::kWhole>()
                                                       : decoder.Row<RowDecoder::kPart>();
    if (!decoded) return r;
    uint32_t* to = destination + static_cast<size_t>(r) * strideWords;
    if (!byteRaster)
      std::memcpy(to, rowBuffer, copyWords * 4);
    else if (r > 0 && decoder.Repeated())
      std::memcpy(to, to - strideWords, copyWords * 4);  // swapped already
    else
      SwapBandBytes(to, rowBuffer, copyWords);
  }
  return rows;
}

}  // namespace rm
