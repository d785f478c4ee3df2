#include "codecs/small_bitmap.h"

#include <bit>
#include <cstring>
#include <utility>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"

namespace rm {

namespace {

constexpr int kMaxStampSide = 32767;

// A run buffer from ModuleAlloc that starts with room for 512 runs and
// doubles when a row needs more.
class RunBuffer {
 public:
  ~RunBuffer() { ModuleFree(runs_); }
  bool Init() {
    capacity_ = 512;
    runs_ = static_cast<uint32_t*>(ModuleAlloc(capacity_ * sizeof(uint32_t)));
    return runs_ != nullptr;
  }
  bool Push(uint32_t run) {
    if (count_ == capacity_) {
      auto* bigger = static_cast<uint32_t*>(ModuleAlloc(capacity_ * 2 * sizeof(uint32_t)));
      if (!bigger) return false;
      std::memcpy(bigger, runs_, count_ * sizeof(uint32_t));
      ModuleFree(runs_);
      runs_ = bigger;
      capacity_ *= 2;
    }
    runs_[count_++] = run;
    return true;
  }
  void Clear() { count_ = 0; }
  void Pop() { --count_; }
  uint32_t count() const { return count_; }
  uint32_t operator[](uint32_t i) const { return runs_[i]; }
  void Swap(RunBuffer& other) {
    std::swap(runs_, other.runs_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  uint32_t* runs_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

// Runs of a row of `words` words: white, black, white, ...; a trailing white
// run is left out unless it is the only run.
bool RowRuns(const uint32_t* row, uint32_t words, RunBuffer* runs) {
  runs->Clear();
  const uint32_t bits = words * 32;
  uint32_t pos = 0, start = 0;
  bool black = false;
  while (pos < bits) {
    // The next column at or after pos whose colour differs from `black`.
    uint32_t next = bits;
    for (uint32_t w = pos / 32; w < words; ++w) {
      uint32_t v = black ? ~row[w] : row[w];
      if (w == pos / 32) v &= 0xFFFFFFFFu >> (pos % 32);
      if (v) {
        next = w * 32 + static_cast<uint32_t>(std::countl_zero(v));
        break;
      }
    }
    if (!runs->Push(next - start)) return false;
    start = pos = next;
    black = !black;
  }
  // The loop ends after the run that reaches the row's end; it is white when
  // the count is odd.
  if (runs->count() > 1 && (runs->count() & 1)) runs->Pop();
  return true;
}

class ByteSink {
 public:
  ByteSink(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(uint8_t b) {
    if (size_ < capacity_) out_[size_] = b;
    ++size_;
  }
  void Put16(uint32_t v) {
    Put(static_cast<uint8_t>(v));
    Put(static_cast<uint8_t>(v >> 8));
  }
  size_t size() const { return size_; }

 private:
  uint8_t* out_;
  size_t capacity_;
  size_t size_ = 0;
};

// A count in one of three forms: `shortByte` alone up to shortMax, `prefix`
// and the count up to byteMax, else `prefix`, 0 and the 16-bit count.
void PutCount(ByteSink& sink, uint32_t n, uint32_t shortMax, uint8_t shortByte, uint8_t prefix, uint32_t byteMax) {
  if (n <= shortMax) {
    sink.Put(shortByte);
  } else if (n <= byteMax) {
    sink.Put(prefix);
    sink.Put(static_cast<uint8_t>(n));
  } else {
    sink.Put(prefix);
    sink.Put(0);
    sink.Put16(n);
  }
}

void PutRepeat(ByteSink& sink, uint32_t count) {
  while (count > 0) {
    const uint32_t n = count > 0xFFFF ? 0xFFFF : count;
    PutCount(sink, n, 14, static_cast<uint8_t>(n << 4), 0xF0, 254);
    count -= n;
  }
}

void PutLiteral(ByteSink& sink, const RunBuffer& runs) {
  const uint32_t n = runs.count();
  PutCount(sink, n, 15, static_cast<uint8_t>(n), 0x00, 255);
  for (uint32_t i = 0; i < n; ++i) {
    if (runs[i] <= 254) {
      sink.Put(static_cast<uint8_t>(runs[i]));
    } else {
      sink.Put(255);
      sink.Put16(runs[i]);
    }
  }
}

// Codes the row as a delta of the reference row when every boundary moved by
// at most 7; false when it cannot.
bool PutDelta(ByteSink& sink, const RunBuffer& ref, const RunBuffer& runs) {
  const uint32_t n = runs.count();
  if (n == 0 || n != ref.count()) return false;
  int64_t oldEdge = 0, newEdge = 0;
  int32_t shifts[2];
  // First pass: check every boundary.
  for (uint32_t i = 0; i < n; ++i) {
    oldEdge += ref[i];
    newEdge += runs[i];
    int64_t d = newEdge - oldEdge;
    if (d < -7 || d > 7) return false;
  }
  oldEdge = newEdge = 0;
  for (uint32_t k = 0; 2 * k < n; ++k) {
    for (int j = 0; j < 2; ++j) {
      uint32_t i = 2 * k + j;
      if (i < n) {
        oldEdge += ref[i];
        newEdge += runs[i];
        shifts[j] = static_cast<int32_t>(newEdge - oldEdge);
      } else {
        shifts[j] = 0;  // past the last run: no boundary moves
      }
    }
    sink.Put(static_cast<uint8_t>((shifts[0] + 8) << 4 | (shifts[1] + 8)));
  }
  return true;
}

bool RowsEqual(const uint32_t* a, const uint32_t* b, uint32_t words) {
  return std::memcmp(a, b, words * sizeof(uint32_t)) == 0;
}
bool RowBlank(const uint32_t* a, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i)
    if (a[i]) return false;
  return true;
}

}  // namespace

int PackSmallBitmap(int width, int height, const uint32_t* rows, uint8_t* out, size_t capacity, size_t* size) {
  *size = 0;
  if (width < 1 || height < 1 || width > kMaxStampSide || height > kMaxStampSide || !rows) return 0;
  const uint32_t words = StampRowWords(width);
  RunBuffer runs, ref;
  if (!runs.Init() || !ref.Init()) return 0;
  ByteSink sink(out, out ? capacity : 0);
  uint32_t pending = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = rows + static_cast<size_t>(y) * words;
    if (y == 0 ? RowBlank(row, words) : RowsEqual(row, row - words, words)) {
      ++pending;
      continue;
    }
    PutRepeat(sink, pending);
    pending = 0;
    if (!RowRuns(row, words, &runs)) return 0;
    if (!PutDelta(sink, ref, runs)) PutLiteral(sink, runs);
    ref.Swap(runs);
  }
  PutRepeat(sink, pending);
  *size = sink.size();
  return sink.size() <= capacity && out ? 1 : 0;
}

namespace {

// Ones in n words: a stamp's runs cover few words, so short fills are two
// stores of equal size that may overlap rather than a call of the library's
// fill.
void FillOnes(uint32_t* p, uint32_t n) {
  constexpr uint64_t kPair = ~uint64_t{0};
  if (n > 8) {
    std::memset(p, 0xFF, static_cast<size_t>(n) * 4);
  } else if (n >= 4) {
    const uint64_t four[2] = {kPair, kPair};
    std::memcpy(p, four, 16);
    std::memcpy(p + n - 4, four, 16);
  } else if (n >= 2) {
    std::memcpy(p, &kPair, 8);
    std::memcpy(p + n - 2, &kPair, 8);
  } else if (n == 1) {
    p[0] = 0xFFFFFFFFu;
  }
}

// Sets columns [x0, x1) of a row (x0 < x1).
void SetColumns(uint32_t* row, uint32_t x0, uint32_t x1) {
  // Column c of a word is bit 31 - c: the first word from x0 % 32 on, the
  // last up to (x1 - 1) % 32, the words between whole.
  const uint32_t last = x1 - 1, a = x0 / 32, b = last / 32;
  const uint32_t left = 0xFFFFFFFFu >> (x0 % 32), right = ~(0x7FFFFFFFu >> (last % 32));
  if (a == b) {
    row[a] |= left & right;
    return;
  }
  row[a] |= left;
  FillOnes(row + a + 1, b - a - 1);
  row[b] |= right;
}

class CodeReader {
 public:
  CodeReader(const uint8_t* code, size_t size) : code_(code), size_(size) {}
  bool More() const { return pos_ < size_; }
  bool Byte(uint32_t* v) {
    if (pos_ >= size_) return false;
    *v = code_[pos_++];
    return true;
  }
  bool U16(uint32_t* v) {
    uint32_t lo, hi;
    if (!Byte(&lo) || !Byte(&hi)) return false;
    *v = lo | hi << 8;
    return true;
  }
  bool Run(uint32_t* v) {
    if (!Byte(v)) return false;
    return *v != 255 || U16(v);
  }

 private:
  const uint8_t* code_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

int DecodeSmallBitmap(const uint8_t* code, size_t codeBytes, int width, uint32_t* rows, int rowCapacity) {
  if (width < 1 || width > kMaxStampSide || rowCapacity < 0 || (!code && codeBytes)) return 0;
  const uint32_t words = StampRowWords(width);
  const uint32_t bits = words * 32;
  const uint32_t maxRuns = bits + 1;
  auto* ref = static_cast<int64_t*>(ModuleAlloc(maxRuns * sizeof(int64_t)));
  if (!ref) return 0;
  uint32_t refCount = 0;
  int next = 0;            // the next row to write
  int drawn = -1;          // the last row drawn (copied by repeats)
  CodeReader in(code, codeBytes);
  int ok = 1;

  // The reference runs as a new row, each run checked as it is drawn: none
  // negative, none past the row.
  auto draw = [&]() {
    if (next >= rowCapacity) return false;
    uint32_t* row = rows + static_cast<size_t>(next) * words;
    int64_t x = 0;
    for (uint32_t i = 0; i < refCount; ++i) {
      const int64_t r = ref[i];
      if (r < 0 || r > bits - x) return false;
      if ((i & 1) && r) SetColumns(row, static_cast<uint32_t>(x), static_cast<uint32_t>(x + r));
      x += r;
    }
    drawn = next++;
    return true;
  };

  while (ok && in.More()) {
    uint32_t b;
    in.Byte(&b);
    if (b <= 0x0F) {
      uint32_t n = b;
      if (b == 0) {
        if (!in.Byte(&n) || (n == 0 && !in.U16(&n))) { ok = 0; break; }
      }
      if (n == 0 || n > maxRuns) { ok = 0; break; }
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t r;
        if (!in.Run(&r)) { ok = 0; break; }
        ref[i] = r;
      }
      if (!ok) break;
      refCount = n;
      ok = draw();
    } else if ((b & 0x0F) == 0) {
      uint32_t count = b >> 4;
      if (b == 0xF0) {
        if (!in.Byte(&count) || (count == 0 && !in.U16(&count))) { ok = 0; break; }
      }
      if (count > static_cast<uint32_t>(rowCapacity - next)) { ok = 0; break; }
      if (drawn >= 0) {
        // The rows from the one drawn last up to `next` are all the same
        // (it is always the row before `next`): each copy takes as many of
        // them as there are, doubling the run.
        uint32_t left = count;
        while (left) {
          const uint32_t have = static_cast<uint32_t>(next - drawn), take = have < left ? have : left;
          std::memcpy(rows + static_cast<size_t>(next) * words, rows + static_cast<size_t>(drawn) * words,
                      static_cast<size_t>(take) * words * sizeof(uint32_t));
          next += static_cast<int>(take);
          left -= take;
        }
        if (count) drawn = next - 1;
      } else {
        next += static_cast<int>(count);
      }
    } else {
      if (refCount == 0) { ok = 0; break; }
      for (uint32_t k = 0; 2 * k < refCount; ++k) {
        uint32_t v = b;
        if (k > 0 && !in.Byte(&v)) { ok = 0; break; }
        const int64_t d1 = static_cast<int64_t>(v >> 4) - 8, d2 = static_cast<int64_t>(v & 0x0F) - 8;
        ref[2 * k] += d1;
        if (2 * k + 1 < refCount) ref[2 * k + 1] += d2 - d1;
        if (2 * k + 2 < refCount) ref[2 * k + 2] -= d2;
      }
      if (!ok) break;
      ok = draw();
    }
  }
  ModuleFree(ref);
  return ok;
}

uint32_t* UnpackSmallBitmap(const StampBitmap* stamp, int* fromScratch) {
  if (fromScratch) *fromScratch = 0;
  if (!stamp || stamp->width < 1 || stamp->height < 1) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  const uint32_t words = StampRowWords(stamp->width);
  const uint32_t bytes = (static_cast<uint32_t>(stamp->height) + 1) * words * 4;
  auto* rows = static_cast<uint32_t*>(ModuleAlloc(bytes));
  if (!rows) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  ClearBytes(rows, bytes);
  if (!DecodeSmallBitmap(StampBitmapData(stamp), stamp->codeBytes, stamp->width, rows, stamp->height + 1)) {
    ModuleFree(rows);
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  return rows;
}

}  // namespace rm
