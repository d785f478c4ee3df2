#include "images/image_bands.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "base/cpu_features.h"
#ifdef RM_VECTOR_PATHS
#include <tmmintrin.h>
#endif

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "base/untraced.h"
#include "graphics/clip_region.h"
#include "graphics/span_sink.h"
#include "images/image_operators.h"
#include "raster/band_list.h"
#include "raster/band_store.h"
#include "raster/band_tables.h"
#include "raster/bit_copy.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder.h"
#include "raster/span.h"

namespace rm {

namespace {

uint32_t BandLines(const ImageBandBuffer& b) { return static_cast<uint32_t>(b.lastLine - b.firstLine + 1); }
uint32_t RawBytes(const ImageBandBuffer& b) {
  return static_cast<uint32_t>(CurrentJob().images.bands.words) * BandLines(b) * 4;
}

uint32_t* AllocateRaw(const ImageBandBuffer& b) {
  const uint32_t bytes = RawBytes(b);
  auto* p = static_cast<uint32_t*>(ModuleAlloc(bytes));
  if (p) std::memset(p, 0, bytes);
  return p;
}

void TakeRaw(ImageBandBuffer& b, uint32_t* p) {
  b.data = p;
  b.size = RawBytes(b);
  b.state = kBandRaw;
}

// Fills the pool with one node for each band of [top, bottom]; all or none.
void FillNodePool(int32_t top, int32_t bottom) {
  ImageBandSet& s = CurrentJob().images.bands;
  const int32_t n = std::min(bottom / kBandLines - top / kBandLines + 1, kImageNodePoolSize);
  for (int32_t i = 0; i < n; ++i) {
    s.ImageNodePool[i] = static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
    if (s.ImageNodePool[i]) continue;
    while (i > 0) ModuleFree(s.ImageNodePool[--i]);
    return;
  }
  s.poolCount = static_cast<uint16_t>(n);
}

ImageNode* TakePoolNode(int32_t top, int32_t bottom) {
  ImageBandSet& s = CurrentJob().images.bands;
  if (!s.poolCount) FillNodePool(top, bottom);
  if (!s.poolCount) return nullptr;
  return s.ImageNodePool[--s.poolCount];
}

// The descriptor of line `y`, or null.
ImageBandBuffer* DescriptorOf(int32_t y) {
  ImageBandSet& s = CurrentJob().images.bands;
  const int32_t i = y / kBandLines - s.firstBand;
  if (y < 0 || i < 0 || i >= s.count) return nullptr;
  ImageBandBuffer& b = s.bands[i];
  if (y < b.firstLine || y > b.lastLine) return nullptr;
  return &b;
}

// A band other than the current one: kept out of line, so that the walks
// of the many short runs that stay in the current band take no frame for it.
[[gnu::noinline]] uint32_t* RowOfAnotherBand(int32_t y) { return GetImageBandBuffer(y); }

// The row of line `y` from the current descriptor while it is raw and holds
// the line, else through GetImageBandBuffer.
inline uint32_t* RowOf(int32_t y) {
  const ImageBandSet& s = CurrentJob().images.bands;
  const ImageBandBuffer* c = s.current;
  if (c && c->state == kBandRaw && y >= c->firstLine && y <= c->lastLine)
    return c->data + static_cast<size_t>(s.words) * (y - c->firstLine);
  return RowOfAnotherBand(y);
}

// Walks the lines y0..y1 band by band; `lines` gets the first line of each
// band's part, how many lines it has there and their first row (rows W
// words apart). With compress-as-written each band's buffer is packed once
// the walk is done with it.
template <class F>
int WalkBands(int32_t y0, int32_t y1, F&& lines) {
  ImageBandSet& s = CurrentJob().images.bands;
  for (int32_t y = y0; y <= y1;) {
    uint32_t* row = RowOf(y);
    if (!row) return 0;
    const int32_t last = std::min<int32_t>(y1, s.current->lastLine);
    lines(y, last - y + 1, row);
    y = last + 1;
    if (s.compressAsWritten && s.current->state == kBandRaw) CompressImageBand(s.current);
  }
  return 1;
}

// Words a..b of `lines` rows (W words apart) set to `v`, the edge words
// through their masks (a single word: `left` and `right` are both its mask).
RM_UNTRACED void FillSolidLines(uint32_t* rows, int32_t lines, uint32_t words, int32_t a, int32_t b, uint32_t left,
                                uint32_t right, uint32_t v) {
  for (int32_t k = 0; k < lines; ++k) {
    uint32_t* row = rows + static_cast<size_t>(k) * words;
    row[a] = (row[a] & ~left) | (v & left);
    for (int32_t w = a + 1; w < b; ++w) row[w] = v;
    if (b != a) row[b] = (row[b] & ~right) | (v & right);
  }
}

// Whole-word pattern cells seen from one column on: `n` words a cell row,
// the column in word `first`, `shift` bits into it.
struct WordCells {
  const uint32_t* cells;
  uint32_t stride, height, n, first, shift;
};

// The pattern word of a cell row of `n` words from word `i`, `shift` bits
// in (the row wrapping round). No lambda: one would be a function of its
// own, traced.
RM_UNTRACED inline uint32_t CellWord(const uint32_t* cell, uint32_t n, uint32_t shift, uint32_t i) {
  if (!shift) return cell[i];
  return (cell[i] << shift) | (cell[i + 1 == n ? 0 : i + 1] >> (32 - shift));
}

// Words 0..span of `lines` rows (W words apart, from `d`) from the cells,
// cell row `*line` first and one on per line (wrapping at the cell's
// height); the edge words through their masks (a single word: `left` is its
// mask).
RM_UNTRACED void FillWordCellLines(uint32_t* d, int32_t lines, uint32_t words, int32_t span, uint32_t left,
                                   uint32_t right, const WordCells& c, uint32_t* line) {
  const uint32_t n = c.n, shift = c.shift;
  for (int32_t k = 0; k < lines; ++k, d += words) {
    const uint32_t* cell = c.cells + static_cast<size_t>(*line) * c.stride;
    if (++*line == c.height) *line = 0;
    uint32_t i = c.first;
    if (span == 0) {
      *d = (*d & ~left) | (CellWord(cell, n, shift, i) & left);
      continue;
    }
    if (n == 1) {
      // One pattern word a line.
      const uint32_t p = CellWord(cell, n, shift, i);
      d[0] = (d[0] & ~left) | (p & left);
      for (int32_t w = 1; w < span; ++w) d[w] = p;
      d[span] = (d[span] & ~right) | (p & right);
      continue;
    }
    d[0] = (d[0] & ~left) | (CellWord(cell, n, shift, i) & left);
    for (int32_t w = 1; w < span; ++w) {
      if (++i == n) i = 0;
      d[w] = CellWord(cell, n, shift, i);
    }
    if (++i == n) i = 0;
    d[span] = (d[span] & ~right) | (CellWord(cell, n, shift, i) & right);
  }
}

// Words a..b of `lines` rows from the brush's cell, cell row `*r` first and
// one on per line (wrapping at the cell's height), every line from the
// pattern column of `start`; the edge words through their masks.
RM_UNTRACED void FillPatternLines(uint32_t* rows, int32_t lines, uint32_t words, int32_t a, int32_t b, uint32_t left,
                                  uint32_t right, const PatternCursor& start, const ImageFillBrush& brush, int64_t* r) {
  for (int32_t k = 0; k < lines; ++k) {
    uint32_t* row = rows + static_cast<size_t>(k) * words;
    PatternCursor p = start;
    p.SetRow(brush.rows + *r * brush.stride);
    if (++*r == brush.height) *r = 0;
    for (int32_t w = a; w <= b; ++w, p.Next()) {
      const uint32_t m = w == a ? left : w == b ? right : 0xFFFFFFFFu;
      row[w] = (row[w] & ~m) | (p.Get() & m);
    }
  }
}

// A brush's x phase as a cell column, 0 .. width - 1: the remainder rounded
// towards minus infinity, so that a negative phase (an origin left of the
// page) counts back from the cell's last column.
uint32_t CellColumnOf(int32_t phase, uint32_t width) {
  const int64_t m = static_cast<int64_t>(phase) % width;
  return static_cast<uint32_t>(m < 0 ? m + width : m);
}

// Clears the dots of [x0, x1] (row columns) on line `y` that no box covers.
void KeepBoxes(uint32_t* row, int32_t y, int32_t base, int32_t x0, int32_t x1, const ImageClipBoxes& boxes) {
  // Spans of the boxes on this line, in row columns, in order.
  int32_t from[4], to[4], n = 0;
  for (int i = 0; i < boxes.count; ++i) {
    if (y < boxes.top[i] || y > boxes.bottom[i]) continue;
    const int32_t a = std::max(x0, boxes.left[i] - base), b = std::min(x1, boxes.right[i] - base);
    if (a > b) continue;
    int k = n++;
    for (; k > 0 && from[k - 1] > a; --k) {
      from[k] = from[k - 1];
      to[k] = to[k - 1];
    }
    from[k] = a;
    to[k] = b;
  }
  int32_t at = x0;  // the first column not yet known to be kept
  const auto clear = [&](int32_t a, int32_t b) {
    if (a <= b) ClearColumns(row, a, b);
  };
  for (int k = 0; k < n; ++k) {
    clear(at, from[k] - 1);
    at = std::max(at, to[k] + 1);
  }
  clear(at, x1);
}

}  // namespace

int SetUpImageBands(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t area) {
  ImageBandSet& s = CurrentJob().images.bands;
  if (!s.poolCount) FillNodePool(top, bottom);
  const int32_t firstWord = left >> 5, lastWord = right >> 5;
  s.words = lastWord - firstWord + 1;
  s.firstBand = top / kBandLines;
  const int32_t n = bottom / kBandLines - s.firstBand;
  for (int32_t i = 0; i <= n; ++i) {
    ImageBandBuffer& b = s.bands[i];
    b = ImageBandBuffer{};
    b.leftDot = static_cast<int16_t>(left);
    b.rightDot = static_cast<int16_t>(right);
    b.firstWordColumn = static_cast<int16_t>(firstWord);
    b.lastWordColumn = static_cast<int16_t>(lastWord);
    b.firstLine = static_cast<int16_t>(i == 0 ? top : (s.firstBand + i) * kBandLines);
    b.lastLine = static_cast<int16_t>(i == n ? bottom : (s.firstBand + i) * kBandLines + kBandLines - 1);
  }
  s.count = n + 1;
  s.current = nullptr;
  s.area = area;
  s.packedTail = nullptr;
  return 1;
}

int AllocateImageBandBuffer(int32_t index) {
  ImageBandBuffer& b = CurrentJob().images.bands.bands[index];
  uint32_t* p = AllocateRaw(b);
  if (!p) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  TakeRaw(b, p);
  return 1;
}

uint32_t* GetImageBandBuffer(int32_t y) {
  ImageBandSet& s = CurrentJob().images.bands;
  ImageBandBuffer* d = DescriptorOf(y);
  if (!d) return nullptr;
  ImageBandBuffer& b = *d;
  if (b.state == kBandEmpty) {
    if (MemoryBudget < kImageBandCompressBudget && !CompressImageBands()) return nullptr;
    if (uint32_t* p = AllocateRaw(b)) {
      TakeRaw(b, p);
    } else {
      // The flag is up while the retry is pending. Had on the second try,
      // the page has lost nothing here: the flag goes back to what it was,
      // so that what an earlier refusal lost is still reported.
      const int32_t before = CurrentJob().page.PageOutOfMemory;
      CurrentJob().page.PageOutOfMemory = 1;
      if (!CompressImageBands() || !AllocateImageBandBuffer(static_cast<int32_t>(d - s.bands))) return nullptr;
      CurrentJob().page.PageOutOfMemory = before;
    }
  } else if (b.state == kBandPacked) {
    if (MemoryBudget < kImageBandCompressBudget && !CompressImageBands()) return nullptr;
    if (!DecompressImageBand(&b)) return nullptr;
  }
  s.current = &b;
  return b.data + static_cast<size_t>(s.words) * (y - b.firstLine);
}

int FillImageRect(int32_t y0, int32_t y1, int32_t x0, int32_t x1, const ImageFillBrush& brush) {
  const ImageBandSet& set = CurrentJob().images.bands;
  if (set.count == 0 || x0 > x1 || y0 > y1) return 1;
  const int32_t firstWord = set.bands[0].firstWordColumn;
  const int32_t a = (x0 >> 5) - firstWord, b = (x1 >> 5) - firstWord;
  uint32_t left = LeftEdgeMask[x0 & 31], right = RightEdgeMask[x1 & 31];
  if (a == b) left = right = left & right;
  const uint32_t words = static_cast<uint32_t>(set.words);
  if (brush.solid >= 0) {
    const uint32_t v = brush.solid ? 0xFFFFFFFFu : 0;
    return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
      FillSolidLines(rows, lines, words, a, b, left, right, v);
    });
  }
  // Every line starts at the same pattern column; only the cell row moves
  // on, one row per line.
  const int64_t lineOfCell = static_cast<int64_t>(y0) - brush.phaseY;
  int64_t r = lineOfCell >= 0 && lineOfCell <= UINT32_MAX ? static_cast<uint32_t>(lineOfCell) % brush.height
                                                          : lineOfCell % brush.height;
  if (r < 0) r += brush.height;
  const uint32_t* const cells = brush.rows;
  const uint32_t stride = brush.stride, height = brush.height, width = brush.width;
  if ((width & 31) == 0 && stride >= width >> 5) {
    // Whole-word cells: every word of a line shows the cell from the same
    // bit on, word i of the cell row and the top bits of word i + 1.
    const int64_t w0 = static_cast<int64_t>(a) + firstWord;
    uint32_t column;
    if (w0 >= 0 && w0 < (int64_t{1} << 26)) {
      const uint32_t phase = CellColumnOf(brush.phaseX, width);
      const uint32_t c = 32u * static_cast<uint32_t>(w0) + (width - phase);
      column = (width & (width - 1)) == 0 ? c & (width - 1) : c % width;
    } else {
      column = PatternCursor(PatternRow{cells, width, CellColumnOf(brush.phaseX, width)}, w0).column();
    }
    const WordCells source{cells, stride, height, width >> 5, column >> 5, column & 31};
    uint32_t line = static_cast<uint32_t>(r);
    return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
      FillWordCellLines(rows + a, lines, words, b - a, left, right, source, &line);
    });
  }
  const PatternCursor start(PatternRow{cells, width, CellColumnOf(brush.phaseX, width)}, a + firstWord);
  return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
    FillPatternLines(rows, lines, words, a, b, left, right, start, brush, &r);
  });
}

namespace {

// Lines of the runs from cell row word `at` on, the row words rotated left
// by `shift` when kRotate.
template <bool kRotate>
RM_UNTRACED void PutRunLines(uint32_t* rows, int32_t lines, uint32_t words, const ImageRunPlan* plans, uint32_t count,
                             uint32_t* line, uint32_t height, size_t stride, uint32_t shift) {
  for (int32_t k = 0; k < lines; ++k, rows += words) {
    const size_t at = *line * stride;
    if (++*line == height) *line = 0;
    // The word being put together stays in a register while runs follow
    // each other within it (small runs: many to a word).
    int32_t at0 = plans[0].a;
    uint32_t acc = rows[at0];
    for (const ImageRunPlan* p = plans; p != plans + count; ++p) {
      uint32_t w = p->cells[at];
      if (kRotate) w = (w << shift) | (w >> (32 - shift));
      if (p->a != at0) {
        rows[at0] = acc;
        at0 = p->a;
        acc = rows[at0];
      }
      acc ^= (acc ^ w) & p->left;
      const int32_t span = p->span;
      if (span == 0) continue;
      rows[at0] = acc;
      for (int32_t j = 1; j < span; ++j) rows[at0 + j] = w;
      at0 += span;
      acc = rows[at0];
      acc ^= (acc ^ w) & p->right;
    }
    rows[at0] = acc;
  }
}

// The same for two lines or more, up to kRunLineGroup lines at a time. The
// runs' edge words and one-word runs are taken a word at a time: the up to
// kWordPieces pieces of runs that fall in one word are put down together,
// the word kept in a register on each line while its pieces are merged.
constexpr int32_t kRunLineGroup = 32;
constexpr int kWordPieces = 4;

// A run's part of one word: its cell rows and the word's mask.
struct WordPiece {
  const uint32_t* cells;
  uint32_t mask;
};

// The pieces [0, N) merged into word `d` of one line from cell row word `at`.
template <bool kRotate, int N>
[[gnu::always_inline]] RM_UNTRACED inline void MergeLinePieces(uint32_t* d, const uint32_t* const* cells,
                                                               const uint32_t* masks, size_t at, uint32_t shift) {
  uint32_t acc = *d;
  for (int i = 0; i < N; ++i) {
    uint32_t w = cells[i][at];
    if (kRotate) w = (w << shift) | (w >> (32 - shift));
    acc ^= (acc ^ w) & masks[i];
  }
  *d = acc;
}

#ifdef __SSE2__
// Lines 0..3 (W words apart, from `d`) of the pieces [0, N) at a time, their
// cell words `w` and masks `m`; `whole`: the pieces cover the word.
template <int N>
[[gnu::always_inline]] RM_UNTRACED inline void MergeFourLines(uint32_t* d, size_t w1, const __m128i* w, const __m128i* m,
                                                              bool whole) {
  __m128i acc;
  if (whole) {
    // The pieces, which never overlap, cover the word.
    acc = _mm_and_si128(w[0], m[0]);
    for (int i = 1; i < N; ++i) acc = _mm_or_si128(acc, _mm_and_si128(w[i], m[i]));
  } else {
    acc = _mm_setr_epi32(static_cast<int>(d[0]), static_cast<int>(d[w1]), static_cast<int>(d[2 * w1]),
                         static_cast<int>(d[3 * w1]));
    for (int i = 0; i < N; ++i) acc = _mm_xor_si128(acc, _mm_and_si128(_mm_xor_si128(acc, w[i]), m[i]));
  }
  d[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
  d[w1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(acc, 0x55)));
  d[2 * w1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(acc, 0xAA)));
  d[3 * w1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(acc, 0xFF)));
}
#endif

// How the lines of a group are merged: blocks of four lines whose cell
// words follow each other (a block may take lines of the one before it
// again, which come out the same), the lines left one by one.
struct LineBlocks {
  int32_t blocks, lone;
  size_t rowOffset[kRunLineGroup];  // a block's first line, in words from the group's first
  size_t cellAt[kRunLineGroup];     // its first cell word
  int32_t loneLine[kRunLineGroup];
};

// Whether the cell words of lines from .. from + 3 follow each other.
template <bool kOneRow>
inline bool FourFollow(const size_t* at, int32_t from) {
  return kOneRow || at[from + 3] == at[from] + 3;
}

// The blocks of `n` lines of cell words at[k] (with kOneRow, all one word).
template <bool kOneRow>
RM_UNTRACED void PlanLineBlocks(int32_t n, uint32_t words, const size_t* at, LineBlocks* b) {
  b->blocks = b->lone = 0;
  for (int32_t k = 0; k < n;) {
    // The next four lines, or the last four; where the cell rows wrap
    // before line `wrap`, the four lines that end there, else the lines up
    // to it (or to the last) one by one.
    int32_t from = std::min(k, n - 4);
    if (from < 0 || !FourFollow<kOneRow>(at, from)) {
      int32_t wrap = std::max(from, 0) + 1;
      while (wrap < n && at[wrap] == at[wrap - 1] + 1) ++wrap;
      if (wrap <= k || wrap < 4 || !FourFollow<kOneRow>(at, wrap - 4)) {
        for (const int32_t end = wrap > k ? wrap : n; k < end; ++k) b->loneLine[b->lone++] = k;
        continue;
      }
      from = wrap - 4;
    }
    b->rowOffset[b->blocks] = static_cast<size_t>(from) * words;
    b->cellAt[b->blocks++] = at[from];
    k = from + 4;
  }
}

// The pieces [0, N) merged into word `d` of `n` lines (W words apart), line
// k from cell row word at[k]. With kColumns (and vector registers), the
// blocks of four lines are merged at a time in vector registers.
template <bool kRotate, bool kColumns, bool kOneRow, int N>
[[gnu::always_inline]] RM_UNTRACED inline void PutWordPieces(uint32_t* d, int32_t n, uint32_t words, const size_t* at,
                                                             uint32_t shift, const WordPiece* pieces,
                                                             const LineBlocks& blocks) {
  const uint32_t* cells[N];
  uint32_t masks[N];
  for (int i = 0; i < N; ++i) {
    cells[i] = pieces[i].cells;
    masks[i] = pieces[i].mask;
  }
#ifdef __SSE2__
  if (kColumns) {
    __m128i m[N];
    uint32_t covered = 0;
    for (int i = 0; i < N; ++i) {
      m[i] = _mm_set1_epi32(static_cast<int>(masks[i]));
      covered |= masks[i];
    }
    const bool whole = covered == ~0u;
    const __m128i left = _mm_cvtsi32_si128(static_cast<int>(shift)), right = _mm_cvtsi32_si128(32 - static_cast<int>(shift));
    __m128i same[N];
    if (kOneRow)
      for (int i = 0; i < N; ++i) {
        uint32_t w = cells[i][at[0]];
        if (kRotate) w = (w << shift) | (w >> (32 - shift));
        same[i] = _mm_set1_epi32(static_cast<int>(w));
      }
    for (int32_t j = 0; j < blocks.blocks; ++j) {
      __m128i w[N];
      for (int i = 0; i < N; ++i) {
        if (kOneRow) {
          w[i] = same[i];
        } else {
          w[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells[i] + blocks.cellAt[j]));
          if (kRotate) w[i] = _mm_or_si128(_mm_sll_epi32(w[i], left), _mm_srl_epi32(w[i], right));
        }
      }
      MergeFourLines<N>(d + blocks.rowOffset[j], words, w, m, whole);
    }
    for (int32_t j = 0; j < blocks.lone; ++j) {
      const int32_t k = blocks.loneLine[j];
      MergeLinePieces<kRotate, N>(d + static_cast<size_t>(k) * words, cells, masks, at[k], shift);
    }
    return;
  }
#else
  (void)blocks;
#endif
  for (int32_t k = 0; k < n; ++k, d += words) MergeLinePieces<kRotate, N>(d, cells, masks, at[k], shift);
}

template <bool kRotate, bool kColumns, bool kOneRow>
[[gnu::always_inline]] RM_UNTRACED inline void PutWordPieceSet(uint32_t* d, int32_t n, uint32_t words, const size_t* at, uint32_t shift,
                                 const WordPiece* pieces, int count, const LineBlocks& blocks) {
  switch (count) {
    case 1: PutWordPieces<kRotate, kColumns, kOneRow, 1>(d, n, words, at, shift, pieces, blocks); break;
    case 2: PutWordPieces<kRotate, kColumns, kOneRow, 2>(d, n, words, at, shift, pieces, blocks); break;
    case 3: PutWordPieces<kRotate, kColumns, kOneRow, 3>(d, n, words, at, shift, pieces, blocks); break;
    default: PutWordPieces<kRotate, kColumns, kOneRow, 4>(d, n, words, at, shift, pieces, blocks); break;
  }
}
static_assert(kWordPieces == 4, "PutWordPieceSet takes up to four pieces");

// kColumns: cells of one word a row (their rows follow each other);
// kOneRow: of one row.
template <bool kRotate, bool kColumns, bool kOneRow>
[[gnu::always_inline]] RM_UNTRACED inline void PutRunsDownBody(uint32_t* rows, int32_t lines, uint32_t words,
                                                               const ImageRunPlan* plans, uint32_t count,
                                                               uint32_t* line, uint32_t height, size_t stride,
                                                               uint32_t shift) {
  for (int32_t k0 = 0; k0 < lines; k0 += kRunLineGroup, rows += static_cast<size_t>(kRunLineGroup) * words) {
    const int32_t n = std::min(kRunLineGroup, lines - k0);
    size_t at[kRunLineGroup];
    for (int32_t k = 0; k < n; ++k) {
      at[k] = *line * stride;
      if (++*line == height) *line = 0;
    }
    LineBlocks blocks;
    if (kColumns) PlanLineBlocks<kOneRow>(n, words, at, &blocks);
    WordPiece pieces[kWordPieces];
    int held = 0;
    int32_t word = 0;
    for (const ImageRunPlan* p = plans; p != plans + count; ++p) {
      if (held && (p->a != word || held == kWordPieces)) {
        PutWordPieceSet<kRotate, kColumns, kOneRow>(rows + word, n, words, at, shift, pieces, held, blocks);
        held = 0;
      }
      word = p->a;
      pieces[held++] = {p->cells, p->left};
      const int32_t span = p->span;
      if (span == 0) continue;
      PutWordPieceSet<kRotate, kColumns, kOneRow>(rows + word, n, words, at, shift, pieces, held, blocks);
      if (span > 1) {
        const uint32_t* const cells = p->cells;
        uint32_t* d = rows + word;
        for (int32_t k = 0; k < n; ++k, d += words) {
          uint32_t w = cells[at[k]];
          if (kRotate) w = (w << shift) | (w >> (32 - shift));
          for (int32_t j = 1; j < span; ++j) d[j] = w;
        }
      }
      word += span;
      pieces[0] = {p->cells, p->right};
      held = 1;
    }
    if (held) PutWordPieceSet<kRotate, kColumns, kOneRow>(rows + word, n, words, at, shift, pieces, held, blocks);
  }
}

// Out of line, for any processor.
template <bool kRotate, bool kColumns, bool kOneRow>
RM_UNTRACED void PutRunsDown(uint32_t* rows, int32_t lines, uint32_t words, const ImageRunPlan* plans, uint32_t count,
                             uint32_t* line, uint32_t height, size_t stride, uint32_t shift) {
  PutRunsDownBody<kRotate, kColumns, kOneRow>(rows, lines, words, plans, count, line, height, stride, shift);
}
#ifdef RM_VECTOR_PATHS
// The same compiled for processors that store a vector register's lanes
// straight to memory (cells of one word a row).
template <bool kRotate, bool kOneRow>
__attribute__((target("sse4.1"))) RM_UNTRACED void PutRunsDownSse41(uint32_t* rows, int32_t lines, uint32_t words,
                                                                     const ImageRunPlan* plans, uint32_t count,
                                                                     uint32_t* line, uint32_t height, uint32_t shift) {
  PutRunsDownBody<kRotate, true, kOneRow>(rows, lines, words, plans, count, line, height, 1, shift);
}
#endif

// The bits of dots [first, last] of a word (0 = its first dot) from their
// levels' words: dot b's level from sampleOf[b - first]. With kCheck, bit 32
// is set when a dot's level is marked as not gathered.
// (A whole word, 0 to 31, is unrolled.)
template <bool kCheck>
[[gnu::always_inline]] RM_UNTRACED inline uint64_t DotBits(const uint8_t* gray, const uint16_t* sampleOf,
                                                           const uint64_t* words, int first, int last) {
  constexpr uint64_t kMark = kCheck ? kImageLevelNotGathered : 0;
  uint64_t acc = 0;
#pragma GCC unroll 32
  for (int b = first; b <= last; ++b) acc |= words[gray[sampleOf[b - first]]] & (kMark | 0x80000000u >> b);
  return acc;
}

// One line of an ImageDotRow: `row` is the line's row, a and b the words of
// dots x0 and x1. With kCheck, whether a dot's level is marked.
template <bool kCheck>
RM_UNTRACED bool PutDotLine(uint32_t* row, const ImageDotRow& r, int32_t a, int32_t b, const uint64_t* words) {
  const uint8_t* const gray = r.gray;
  const uint16_t* s = r.sampleOf;
  const int32_t h = r.x0 & 31, t = r.x1 & 31;
  if (a == b) {
    const uint32_t m = LeftEdgeMask[h] & RightEdgeMask[t];
    const uint64_t v = DotBits<kCheck>(gray, s, words, h, t);
    row[a] ^= (row[a] ^ static_cast<uint32_t>(v)) & m;
    return v >> 32;
  }
  uint64_t v = DotBits<kCheck>(gray, s, words, h, 31), marks = v;
  row[a] ^= (row[a] ^ static_cast<uint32_t>(v)) & LeftEdgeMask[h];
  s += 32 - h;
  for (int32_t w = a + 1; w < b; ++w, s += 32) {
    v = DotBits<kCheck>(gray, s, words, 0, 31);
    row[w] = static_cast<uint32_t>(v);
    marks |= v;
  }
  v = DotBits<kCheck>(gray, s, words, 0, t);
  row[b] ^= (row[b] ^ static_cast<uint32_t>(v)) & RightEdgeMask[t];
  return (marks | v) >> 32;
}

#ifdef RM_VECTOR_PATHS
// The gray bytes of the row's `n` words (ImageDotHalf) into `out`; with
// kCheck, whether every one's level is in `set` (MakeGatheredLevelSet's).
template <bool kCheck>
[[gnu::always_inline]] __attribute__((target("ssse3"))) RM_UNTRACED inline bool ShuffleDotGraysOf(
    const uint8_t* gray, const ImageDotHalf* halves, uint32_t n, const uint8_t* set, uint8_t* out) {
  const __m128i setLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set));
  const __m128i setHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set + 16));
  const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i nibble = _mm_set1_epi8(15), top = _mm_set1_epi8(-128), zero = _mm_setzero_si128();
  __m128i missing = zero;
  for (uint32_t q = 0; q < 2 * n; ++q) {
    const ImageDotHalf& h = halves[q];
    const __m128i* shuffle = reinterpret_cast<const __m128i*>(h.shuffle);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + h.base));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + h.base + 16));
    const __m128i v = _mm_or_si128(_mm_shuffle_epi8(first, _mm_loadu_si128(shuffle)),
                                   _mm_shuffle_epi8(next, _mm_loadu_si128(shuffle + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * q), v);
    if (!kCheck) continue;
    // The level's bit of the set: the low nibble picks the byte (a top bit
    // set picks none), the high one the bit.
    const __m128i byte = _mm_or_si128(_mm_shuffle_epi8(setLow, v), _mm_shuffle_epi8(setHigh, _mm_xor_si128(v, top)));
    const __m128i bit = _mm_shuffle_epi8(bitOf, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    missing = _mm_or_si128(missing, _mm_cmpeq_epi8(_mm_and_si128(byte, bit), zero));
  }
  return _mm_movemask_epi8(missing) == 0;
}

// The same, the check left out once every level is in the set.
__attribute__((target("ssse3"))) RM_UNTRACED bool ShuffleDotGrays(const uint8_t* gray, const ImageDotHalf* halves,
                                                                   uint32_t n, const uint8_t* set, uint8_t* out) {
  const __m128i every = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(set + 16)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(every, _mm_set1_epi8(-1))) == 0xFFFF)
    return ShuffleDotGraysOf<false>(gray, halves, n, set, out);
  return ShuffleDotGraysOf<true>(gray, halves, n, set, out);
}

// One line of the row from its gray bytes: a dot is black when its level
// lies below its bit's threshold.
RM_UNTRACED void PutThresholdLine(uint32_t* row, int32_t a, int32_t b, uint32_t left, uint32_t right,
                                  const uint8_t* grays, const uint8_t* thresholds) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + 16));
  const __m128i zero = _mm_setzero_si128();
  const auto word = [&](const uint8_t* g) {
    // Bytes at or above their threshold are white.
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 16));
    const uint32_t white = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(low, v0), zero))) |
                           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(high, v1), zero))) << 16;
    return ~white;
  };
  row[a] ^= (row[a] ^ word(grays)) & left;
  if (a == b) return;
  grays += 32;
  for (int32_t w = a + 1; w < b; ++w, grays += 32) row[w] = word(grays);
  row[b] ^= (row[b] ^ word(grays)) & right;
}
#endif

// Runs of cells of one row give every line the same words: the row's words
// (words first .. first + count - 1 of a line) and the bits the runs cover
// in them are put together once, and each line takes them through the
// cover.
constexpr int32_t kOneRowWords = 256;
struct OneRowRuns {
  int32_t first, count;
  uint32_t value[kOneRowWords], cover[kOneRowWords];
};

// False when the runs reach over more than kOneRowWords words.
bool MakeOneRowRuns(const ImageRunPlan* plans, uint32_t count, uint32_t shift, OneRowRuns* r) {
  int32_t first = plans[0].a, last = first;
  for (const ImageRunPlan* p = plans; p != plans + count; ++p) {
    first = std::min(first, p->a);
    last = std::max(last, p->a + p->span);
  }
  if (last - first >= kOneRowWords) return false;
  r->first = first;
  r->count = last - first + 1;
  std::memset(r->value, 0, sizeof(uint32_t) * static_cast<size_t>(r->count));
  std::memset(r->cover, 0, sizeof(uint32_t) * static_cast<size_t>(r->count));
  for (const ImageRunPlan* p = plans; p != plans + count; ++p) {
    // The runs never overlap: each one's bits go in as they are.
    const uint32_t w = std::rotl(p->cells[0], static_cast<int>(shift));
    const int32_t j = p->a - first, span = p->span;
    r->value[j] |= w & p->left;
    r->cover[j] |= p->left;
    if (span == 0) continue;
    for (int32_t i = 1; i < span; ++i) {
      r->value[j + i] = w;
      r->cover[j + i] = ~0u;
    }
    r->value[j + span] |= w & p->right;
    r->cover[j + span] |= p->right;
  }
  return true;
}

[[gnu::always_inline]] RM_UNTRACED inline void PutOneRowLinesBody(uint32_t* rows, int32_t lines, uint32_t words,
                                                                  const OneRowRuns& r) {
  const uint32_t* __restrict value = r.value;
  const uint32_t* __restrict cover = r.cover;
  const int32_t n = r.count;
  uint32_t* d = rows + r.first;
  for (int32_t k = 0; k < lines; ++k, d += words)
    for (int32_t j = 0; j < n; ++j) d[j] ^= (d[j] ^ value[j]) & cover[j];
}

RM_UNTRACED void PutOneRowLines(uint32_t* rows, int32_t lines, uint32_t words, const OneRowRuns& r) {
  PutOneRowLinesBody(rows, lines, words, r);
}
#ifdef RM_VECTOR_PATHS
__attribute__((target("avx2"))) RM_UNTRACED void PutOneRowLinesAvx2(uint32_t* rows, int32_t lines, uint32_t words,
                                                                    const OneRowRuns& r) {
  PutOneRowLinesBody(rows, lines, words, r);
}
#endif

// PutRunsDown of cells of one word a row, on processors that have it
// through PutRunsDownSse41.
template <bool kRotate, bool kOneRow>
void PutCellRunsDown(uint32_t* rows, int32_t lines, uint32_t words, const ImageRunPlan* plans, uint32_t count,
                     uint32_t* line, uint32_t height, uint32_t shift) {
#ifdef RM_VECTOR_PATHS
  if (Cpu().sse41) {
    PutRunsDownSse41<kRotate, kOneRow>(rows, lines, words, plans, count, line, height, shift);
    return;
  }
#endif
  PutRunsDown<kRotate, true, kOneRow>(rows, lines, words, plans, count, line, height, 1, shift);
}

}  // namespace

bool MakeImageDotHalves(const uint16_t* sampleOf, int32_t x0, int32_t x1, uint32_t readable, ImageDotHalf* halves) {
  if (readable < 32 || x0 < 0 || x1 < x0) return false;
  const int32_t h = x0 & 31, n = x1 - x0 + 1;
  const int32_t words = (x1 >> 5) - (x0 >> 5) + 1;
  for (int32_t q = 0; q < 2 * words; ++q) {
    // Byte j stands for dot u of the row's words; dots outside the row take
    // the nearest dot's sample.
    uint16_t sample[16];
    uint32_t least = UINT32_MAX;
    for (int32_t j = 0; j < 16; ++j) {
      const int32_t u = 32 * (q >> 1) + 31 - (16 * (q & 1) + j);
      sample[j] = sampleOf[std::clamp(u - h, 0, n - 1)];
      least = std::min<uint32_t>(least, sample[j]);
    }
    ImageDotHalf& half = halves[q];
    half.base = std::min(least, readable - 32);
    for (int32_t j = 0; j < 16; ++j) {
      const uint32_t d = sample[j] - half.base;
      if (d >= 32) return false;
      half.shuffle[j] = static_cast<uint8_t>(d < 16 ? d : 0x80);
      half.shuffle[16 + j] = static_cast<uint8_t>(d < 16 ? 0x80 : d - 16);
    }
  }
  return true;
}

bool MakeLevelThresholds(const uint64_t* words, uint8_t thresholds[32]) {
  // Each bit's threshold is the first gathered level it is clear in; no
  // later one may have it set.
  std::fill(thresholds, thresholds + 32, uint8_t{255});
  uint32_t clear = 0;
  for (uint32_t g = 0; g < 256; ++g) {
    if (words[g] & kImageLevelNotGathered) continue;
    const uint32_t w = static_cast<uint32_t>(words[g]);
    if (w & clear) return false;
    // A bit set in level 255 would need a threshold past it.
    if (g == 255 && w) return false;
    for (uint32_t fresh = ~w & ~clear; fresh; fresh &= fresh - 1) thresholds[std::countr_zero(fresh)] = static_cast<uint8_t>(g);
    clear |= ~w;
  }
  return true;
}

void MakeGatheredLevelSet(const uint64_t* words, uint8_t set[32]) {
  // Byte j's bit b is level 16 b + j mod 16 (+ 128 from byte 16 on).
  for (uint32_t j = 0; j < 32; ++j) {
    const uint64_t* w = words + (j & 15) + (j >= 16 ? 128 : 0);
    uint32_t byte = 0;
#pragma GCC unroll 8
    for (uint32_t b = 0; b < 8; ++b) byte |= static_cast<uint32_t>(!(w[16 * b] & kImageLevelNotGathered)) << b;
    set[j] = static_cast<uint8_t>(byte);
  }
}

const uint32_t kImageWhiteCell[kImageRunCellWords] = {};
const uint32_t kImageBlackCell[kImageRunCellWords] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
};
static_assert(kImageRunCellWords == 64, "the black cell above has 64 words");

int32_t ImageFirstWordColumn() {
  const ImageBandSet& set = CurrentJob().images.bands;
  return set.count ? set.bands[0].firstWordColumn : 0;
}

ImageRunCellRow ImageRunCellRowOf(int32_t y, const ImageFillBrush* cell) {
  // The cell row of y and the rotation of a cell word at a word's first
  // dot, as FillImageRect takes them: a one-word cell gives every word of a
  // line the same word.
  if (!cell) return {0, 0};
  const int64_t lineOfCell = static_cast<int64_t>(y) - cell->phaseY;
  int64_t r = lineOfCell >= 0 && lineOfCell <= UINT32_MAX ? static_cast<uint32_t>(lineOfCell) % cell->height
                                                          : lineOfCell % cell->height;
  if (r < 0) r += cell->height;
  return {static_cast<uint32_t>(r), (32u - CellColumnOf(cell->phaseX, 32)) & 31u};
}

uint32_t* ImageRunRow(int32_t y) { return RowOf(y); }

void ImageRunRowDone() {
  ImageBandSet& s = CurrentJob().images.bands;
  if (s.compressAsWritten && s.current && s.current->state == kBandRaw) CompressImageBand(s.current);
}

int FillImageRuns(int32_t y0, int32_t y1, const ImageRunPlan* runs, uint32_t count, const ImageFillBrush* cell) {
  const ImageBandSet& set = CurrentJob().images.bands;
  if (set.count == 0 || y0 > y1 || count == 0) return 1;
  const ImageRunCellRow first = ImageRunCellRowOf(y0, cell);
  uint32_t line = first.line, height = cell ? cell->height : 1;
  const uint32_t shift = first.shift;
  const size_t stride = cell ? cell->stride : 1;
  const uint32_t words = static_cast<uint32_t>(set.words);
  if (stride == 1 && height == 1 && y0 < y1) {
    OneRowRuns one;
    if (MakeOneRowRuns(runs, count, shift, &one)) {
#ifdef RM_VECTOR_PATHS
      const bool avx2 = Cpu().avx2;
#endif
      return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
#ifdef RM_VECTOR_PATHS
        if (avx2) {
          PutOneRowLinesAvx2(rows, lines, words, one);
          return;
        }
#endif
        PutOneRowLines(rows, lines, words, one);
      });
    }
  }
  return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
    if (lines == 1) {
      if (shift)
        PutRunLines<true>(rows, lines, words, runs, count, &line, height, stride, shift);
      else
        PutRunLines<false>(rows, lines, words, runs, count, &line, height, stride, 0);
    } else if (stride != 1) {
      if (shift)
        PutRunsDown<true, false, false>(rows, lines, words, runs, count, &line, height, stride, shift);
      else
        PutRunsDown<false, false, false>(rows, lines, words, runs, count, &line, height, stride, 0);
    } else if (height == 1) {
      if (shift)
        PutCellRunsDown<true, true>(rows, lines, words, runs, count, &line, 1, shift);
      else
        PutCellRunsDown<false, true>(rows, lines, words, runs, count, &line, 1, 0);
    } else if (shift) {
      PutCellRunsDown<true, false>(rows, lines, words, runs, count, &line, height, shift);
    } else {
      PutCellRunsDown<false, false>(rows, lines, words, runs, count, &line, height, 0);
    }
  });
}

namespace {

// Words 0..span of `lines` rows (W words apart, from `d`) from one-word
// cells, cell row `*line` first and one on per line (wrapping at
// `height`), each word rotated left by `shift`; the edge words through
// their masks (a single word: `left` is its mask).
RM_UNTRACED void PutColumnLines(uint32_t* d, int32_t lines, uint32_t words, int32_t span, uint32_t left, uint32_t right,
                                const uint32_t* cells, size_t stride, uint32_t height, int shift, uint32_t* line) {
  // The lines go in stretches up to the cell's last row (all of them with a
  // cell of one row, whose word they all take); the cell row is held apart
  // from the rows written, which could be taken to alias it.
  uint32_t r = *line;
  const size_t step = height == 1 ? 0 : stride;
  for (int32_t k = 0; k < lines;) {
    const int32_t n = height == 1 ? lines - k : static_cast<int32_t>(std::min<int64_t>(lines - k, height - r));
    const uint32_t* c = cells + r * stride;
    if (span == 0) {
      for (int32_t i = 0; i < n; ++i, d += words, c += step) {
        const uint32_t w = std::rotl(*c, shift);
        d[0] ^= (d[0] ^ w) & left;
      }
    } else {
      for (int32_t i = 0; i < n; ++i, d += words, c += step) {
        const uint32_t w = std::rotl(*c, shift);
        d[0] ^= (d[0] ^ w) & left;
        for (int32_t j = 1; j < span; ++j) d[j] = w;
        d[span] ^= (d[span] ^ w) & right;
      }
    }
    k += n;
    r += static_cast<uint32_t>(n);
    if (r >= height) r = 0;
  }
  *line = r;
}

}  // namespace

int FillImageColumnRuns(int32_t x0, int32_t x1, const ImageColumnRun* runs, uint32_t count, const ImageFillBrush* cell) {
  const ImageBandSet& set = CurrentJob().images.bands;
  if (set.count == 0 || count == 0) return 1;
  const ImageRunPlan p = PlanImageRun(set.bands[0].firstWordColumn, x0, x1, nullptr);
  const int32_t a = p.a, b = p.a + p.span;
  const uint32_t left = p.left, right = p.right;
  const uint32_t height = cell ? cell->height : 1, words = static_cast<uint32_t>(set.words);
  const size_t stride = cell ? cell->stride : 1;
  const int shift = static_cast<int>(ImageRunCellRowOf(0, cell).shift);
  uint32_t line = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const ImageColumnRun& run = runs[k];
    if (run.y0 > run.y1) continue;
    // The cell row goes on from the run before when the run follows it.
    if (k == 0 || run.y0 != runs[k - 1].y1 + 1) line = ImageRunCellRowOf(run.y0, cell).line;
    const uint32_t* const cells = run.cells;
    if (!WalkBands(run.y0, run.y1, [&](int32_t, int32_t lines, uint32_t* rows) {
          PutColumnLines(rows + a, lines, words, b - a, left, right, cells, stride, height, shift, &line);
        }))
      return 0;
  }
  return 1;
}

int FillImageDots(int32_t y0, int32_t y1, const ImageDotRow& row, const uint64_t* levelWords,
                  const ImageFillBrush* cell, bool* marked, const ImageDotShuffles* shuffles) {
  const ImageBandSet& set = CurrentJob().images.bands;
  *marked = false;
  if (set.count == 0 || y0 > y1) return 1;
  uint32_t line = ImageRunCellRowOf(y0, cell).line;
  const uint32_t height = cell ? cell->height : 1;
  const uint32_t words = static_cast<uint32_t>(set.words);
  const int32_t firstWord = set.bands[0].firstWordColumn;
  const int32_t a = (row.x0 >> 5) - firstWord, b = (row.x1 >> 5) - firstWord;
#ifdef RM_VECTOR_PATHS
  if (shuffles && Cpu().ssse3) {
    // Every cell row the lines take must have its thresholds.
    const int64_t lineCount = int64_t{y1} - y0 + 1;
    uint64_t need = 0;
    for (uint32_t k = 0, r = line; k < height && k < lineCount; ++k) {
      need |= uint64_t{1} << r;
      if (++r == height) r = 0;
    }
    if ((need & ~shuffles->rows) == 0 &&
        ShuffleDotGrays(row.gray, shuffles->halves, static_cast<uint32_t>(b - a + 1), shuffles->gathered,
                        shuffles->scratch)) {
      uint32_t left = LeftEdgeMask[row.x0 & 31], right = RightEdgeMask[row.x1 & 31];
      if (a == b) left &= right;
      return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
        for (int32_t k = 0; k < lines; ++k, rows += words) {
          PutThresholdLine(rows, a, b, left, right, shuffles->scratch, shuffles->thresholds + 32 * static_cast<size_t>(line));
          if (++line == height) line = 0;
        }
      });
    }
    // A level not gathered: dot by dot, which tells it after the first line.
  }
#else
  (void)shuffles;
#endif
  bool first = true;
  return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* rows) {
    // The first line tells whether a level is marked; then no more lines.
    int32_t k = 0;
    if (first) {
      first = false;
      *marked = PutDotLine<true>(rows, row, a, b, levelWords + 256 * static_cast<size_t>(line));
      if (++line == height) line = 0;
      k = 1;
      rows += words;
    }
    if (*marked) return;
    for (; k < lines; ++k, rows += words) {
      PutDotLine<false>(rows, row, a, b, levelWords + 256 * static_cast<size_t>(line));
      if (++line == height) line = 0;
    }
  });
}

ImageClipBoxes BandClipBoxesInDots() {
  ImageClipBoxes out{};
  for (int i = 0; i < CurrentJob().recorder.clip.boxCount && i < 4; ++i) {
    const Fixed16* box = CurrentJob().recorder.clip.boxes[i];
    out.left[out.count] = (box[0] + 0x8000) >> 16;
    out.top[out.count] = (box[1] + 0x8000) >> 16;
    out.right[out.count] = (box[2] - 1) >> 16;
    out.bottom[out.count] = (box[3] - 1) >> 16;
    ++out.count;
  }
  return out;
}

int CopyImageRows(const uint32_t* source, uint32_t rowBytes, uint32_t d, int32_t y0, int32_t y1, int32_t x0,
                  int32_t x1, int downwards, const ImageClipBoxes* boxes) {
  const ImageBandSet& set = CurrentJob().images.bands;
  if (set.count == 0 || x0 > x1 || y0 > y1) return 1;
  const int32_t base = 32 * set.bands[0].firstWordColumn;
  const uint32_t words = static_cast<uint32_t>(set.words);
  const int64_t step = (downwards ? 1 : -1) * static_cast<int64_t>(rowBytes / 4);
  const int32_t a = x0 - base, b = x1 - base;
  const bool aligned = d == 0 && (a & 31) == 0;
  return WalkBands(y0, y1, [&](int32_t first, int32_t lines, uint32_t* rows) {
    for (int32_t k = 0; k < lines; ++k) {
      uint32_t* row = rows + static_cast<size_t>(k) * words;
      if (aligned) {
        const int32_t n = (b >> 5) - (a >> 5) + 1;
        std::memcpy(row + (a >> 5), source, static_cast<size_t>(n) * 4);
        row[b >> 5] &= RightEdgeMask[b & 31];
      } else {
        CopyShiftedRow(source, row, a, b, d);
      }
      if (boxes) KeepBoxes(row, first + k, base, a, b, *boxes);
      source += step;
    }
  });
}

int RotateImageRows(const uint8_t* source, uint32_t rowBytes, uint32_t bit, int32_t y0, int32_t y1, int32_t x0,
                    int32_t x1, int invert, int forward) {
  const ImageBandSet& set = CurrentJob().images.bands;
  if (set.count == 0 || x0 > x1 || y0 > y1) return 1;
  const int32_t base = 32 * set.bands[0].firstWordColumn;
  const uint32_t words = static_cast<uint32_t>(set.words);
  const int32_t a = x0 - base, b = x1 - base;
  const int32_t step = static_cast<int32_t>(rowBytes);
  bit &= 7;
  return WalkBands(y0, y1, [&](int32_t, int32_t lines, uint32_t* row) {
    // One line from the current bit column, then on to the next (forward)
    // or the previous bit.
    const auto single = [&] {
      RotateColumnToRow(source, row, a, b, invert, forward, step, bit);
      row += words;
      --lines;
      if (forward) {
        if (++bit == 8) {
          bit = 0;
          ++source;
        }
      } else if (bit-- == 0) {
        bit = 7;
        --source;
      }
    };
    // Up to the byte boundary one line at a time, then eight lines from each
    // byte, then the rest.
    int32_t lead = forward ? (bit ? 8 - static_cast<int32_t>(bit) : 0) : (bit == 7 ? 0 : static_cast<int32_t>(bit) + 1);
    while (lead-- > 0 && lines > 0) single();
    for (; lines >= 8; lines -= 8, row += 8 * static_cast<size_t>(words)) {
      RotateColumnTo8Rows(source, row, a, b, invert, forward, step, words);
      source += forward ? 1 : -1;
    }
    while (lines > 0) single();
  });
}

int CompressImageBand(ImageBandBuffer* b) {
  if (b->state != kBandRaw || !b->data) return 1;
  uint32_t size = 0;
  uint8_t format = 0;
  int outOfMemory = 0;
  ImageBandSet& set = CurrentJob().images.bands;
  void* packed = PackImageNode(b->data, 0, static_cast<uint32_t>(set.words), BandLines(*b), &size, &format, &outOfMemory);
  if (!packed) return outOfMemory ? 0 : 1;
  b->data = static_cast<uint32_t*>(packed);
  b->size = size;
  b->packFormat = format;
  b->state = kBandPacked;
  if (set.current == b) set.current = nullptr;
  return 1;
}

int CompressImageBands() {
  ImageBandSet& s = CurrentJob().images.bands;
  // Nodes handed to the page since the last time may be packed too.
  ImageNode* tail = PageImageNodesTail();
  if (tail != s.packedTail) {
    ReclaimBandMemory();
    s.packedTail = tail;
  }
  for (int32_t i = 0; i < s.count; ++i) {
    if (!CompressImageBand(&s.bands[i])) {
      FreeImageBandsAndPool();
      return 0;
    }
  }
  return 1;
}

int DecompressImageBand(ImageBandBuffer* b) {
  if (b->state != kBandPacked) return 1;
  ImageNode probe{};
  probe.width = static_cast<uint16_t>(b->rightDot - b->leftDot);
  probe.rows = static_cast<uint16_t>(BandLines(*b));
  probe.kind = 1;
  probe.packedSize = b->size;
  probe.data = b->data;
  probe.firstWordColumn = static_cast<uint16_t>(b->firstWordColumn);
  probe.lastWordColumn = static_cast<uint16_t>(b->lastWordColumn);
  probe.packFormat = b->packFormat;
  int fromScratch = 0;
  uint32_t* rows = UnpackImageNode(&probe, &fromScratch);
  if (!rows) {
    if (!CompressImageBands()) return 0;
    rows = UnpackImageNode(&probe, &fromScratch);
    if (!rows) return 0;
  }
  ModuleFree(b->data);
  TakeRaw(*b, rows);
  return 1;
}

int ImageBandsPackable() { return CurrentJob().images.AttachingImageNode == nullptr; }

int AttachImageBands(int regionClip) {
  ImageBandSet& s = CurrentJob().images.bands;
  if (s.pageStamp != CurrentJob().session.PagesBegun) {
    s.pageStamp = CurrentJob().session.PagesBegun;
    s.ImageAttachCount = 0;
    s.ImageAttachArea = 0;
  }
  ++s.ImageAttachCount;
  const int32_t top = s.count ? s.bands[0].firstLine : 0, bottom = s.count ? s.bands[s.count - 1].lastLine : 0;
  for (int32_t i = 0; i < s.count; ++i) {
    ImageBandBuffer& b = s.bands[i];
    const int band = b.firstLine / kBandLines;
    ImageNode* node = TakePoolNode(top, bottom);
    if (!node) {
      CurrentJob().page.PageOutOfMemory = 1;
      return 0;
    }
    *node = ImageNode{};
    node->leftX = static_cast<uint16_t>(b.leftDot);
    node->firstLine = static_cast<uint16_t>(b.firstLine);
    node->width = static_cast<uint16_t>(b.rightDot - b.leftDot);
    node->rows = static_cast<uint16_t>(BandLines(b));
    node->firstWordColumn = static_cast<uint16_t>(b.firstWordColumn);
    node->lastWordColumn = static_cast<uint16_t>(b.lastWordColumn);
    node->packedSize = b.state == kBandPacked ? b.size : 0;
    node->packFormat = b.packFormat;
    node->data = b.data;
    node->kind = 1;
    AppendImageNode(node);
    b.size = 0;
    b.data = nullptr;
    b.state = kBandEmpty;
    if (!node->data) continue;  // no row reached this band
    // Until its command is written the node stays as it is.
    CurrentJob().images.AttachingImageNode = node;
    const int64_t rows = node->rows;
    const int64_t cost =
        node->packedSize || regionClip ? 6 : std::max<int64_t>(6, ((s.words * 32 * rows) >> 10) * 3 + (rows / 3) * 3);
    // The band's whole width on an empty band, copied: its rows are the
    // band's, as a band rendered early would hold them.
    const bool storedBand = !regionClip && s.words == CurrentJob().device.BandRowWords &&
                            CurrentJob().bandLists.heads[band].commandCount == 0 &&
                            CurrentJob().recorderInputs.effectiveRop() == 0xCC;
    // Under a raster-pattern brush the node's command (or its pieces) goes
    // into a pattern group of its own over the node's box, whose tile is the
    // brush the raster operation combines with the rows.
    if (!storedBand && CurrentJob().recorder.groupRecording &&
        !PutGroupHeader(static_cast<Fixed16>(b.leftDot) << 16, static_cast<Fixed16>(b.firstLine) << 16,
                        static_cast<Fixed16>(b.rightDot) << 16, static_cast<Fixed16>(b.lastLine) << 16)) {
      CurrentJob().images.AttachingImageNode = nullptr;
      return 0;
    }
    int ok;
    BandSink sink;
    if (regionClip) {
      CurrentJob().recorder.paintKind = kPaintImage;
      CurrentJob().recorder.attachingNode = node;
      // Pieces cover the lines below their top edge down to their bottom edge.
      ok = ClipRectangleToRegion(static_cast<Fixed16>(b.leftDot) << 16, static_cast<Fixed16>(b.firstLine - 1) << 16,
                                 static_cast<Fixed16>(b.rightDot + 1) << 16, static_cast<Fixed16>(b.lastLine) << 16, sink);
      CloseBandPieceGroups(band, band);
      CurrentJob().recorder.attachingNode = nullptr;
      CurrentJob().recorder.paintKind = kPaintPath;
    } else if (storedBand) {
      node->leftX = 0;
      node->width = static_cast<uint16_t>(s.words);
      ok = BandPutStoredImageNode(band, node, cost);
    } else {
      ok = sink.PutImageNode(band, node, cost);
    }
    CurrentJob().images.AttachingImageNode = nullptr;
    if (!ok || CurrentJob().page.PageOutOfMemory) return 0;
  }
  s.count = 0;
  s.current = nullptr;
  s.ImageAttachArea += s.area;
  const bool many = s.ImageAttachCount > 400;
  const bool large = s.ImageAttachArea > 0x60000 && MemoryBudget < 0xA0000;
  const bool turnedBatches = s.quarterTurned && s.words > 1 && MemoryBudget < 0x150000 && s.ImageAttachCount > 10;
  if (many || large || turnedBatches) {
    if (!FlushAllBands()) return 0;
    s.ImageAttachCount = 0;
    s.ImageAttachArea = 0;
  }
  return 1;
}

void FreeImageBandSet() {
  ImageBandSet& s = CurrentJob().images.bands;
  for (int32_t i = 0; i < s.count; ++i) {
    ImageBandBuffer& b = s.bands[i];
    if (b.size && b.data) ModuleFree(b.data);
    b = ImageBandBuffer{};
  }
  s.count = 0;
  s.current = nullptr;
  s.words = 0;
  s.area = 0;
}

void FreeImageBandsAndPool() {
  ImageBandSet& s = CurrentJob().images.bands;
  while (s.poolCount) ModuleFree(s.ImageNodePool[--s.poolCount]);
  FreeImageBandSet();
}

}  // namespace rm
