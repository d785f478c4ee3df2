#include "images/image_operators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "base/untraced.h"
#include "codecs/image_rows.h"
#include "graphics/clip_region.h"
#include "graphics/color_state.h"
#include "graphics/embedded_data.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "images/image_bands.h"
#include "images/image_lifecycle.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg/jpeg_lifecycle.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "stream/attributes.h"

namespace rm {

const uint8_t kFourBitGray[16] = {0, 31, 47, 63, 79, 95, 111, 127, 143, 159, 175, 191, 207, 223, 239, 255};

namespace {

constexpr uint8_t kReadImageTag = 0xB1;
constexpr uint8_t kEndImageTag = 0xB2;
constexpr uint32_t kImageRowBufferSize = 2048;
// Every 8-bit index as its own gray level.
constexpr auto kGrayRamp = [] {
  std::array<uint8_t, 256> r{};
  for (uint32_t i = 0; i < 256; ++i) r[i] = static_cast<uint8_t>(i);
  return r;
}();

int OutOfMemory() {
  CurrentJob().page.PageOutOfMemory = 1;
  return SetXlError(InsufficientMemory, KERNEL);
}

uint8_t* Grow(uint8_t** buffer, uint32_t* size, uint32_t need) {
  if (*size >= need && *buffer) return *buffer;
  if (*buffer) ModuleFree(*buffer);
  *buffer = static_cast<uint8_t*>(ModuleAlloc(need));
  *size = *buffer ? need : 0;
  return *buffer;
}

void FreeBuffer(void* p) {
  if (p) ModuleFree(p);
}

int BaseSpace() {
  const ColorState& cs = CurrentJob().colorState;
  return cs.colorSpace == kIndexedSpace ? cs.paletteBase : cs.colorSpace;
}

int InternalErrorDetail(uint8_t subsystem, uint8_t detail) {
  return SetXlErrorDetail(InternalError, subsystem, detail, nullptr, 0, nullptr, 0);
}

// Bytes of one stored row of samples before padding.
uint32_t SampleRowLength(const ImageState& s) { return s.rgb ? 3 * s.ImageRowBytes : s.ImageRowBytes; }

// The fill brush of a halftone cell: white, black or the cell's rows at the
// image's brush phase.
ImageFillBrush BrushOfCell(uintptr_t cell) {
  ImageFillBrush b{};
  if (cell == kWhiteCell) return b;
  b.solid = 1;
  if (cell == kBlackCell || !cell) return b;
  const auto* header = reinterpret_cast<const DitherCell*>(cell);
  if (!header->height || !header->wordsPerRow) return b;
  b.solid = -1;
  b.rows = DitherCellRows(header);
  b.stride = header->wordsPerRow;
  b.height = header->height;
  b.width = header->kind == 1 ? 32 * header->wordsPerRow : std::max<uint32_t>(1, header->width);
  if (b.width > 32 * b.stride) b.width = 32 * b.stride;
  const ImageState& s = CurrentJob().images.image;
  b.phaseX = s.ImageBrushPhase.x;
  b.phaseY = s.ImageBrushPhase.y;
  return b;
}

// The brush of gray level g under the page's built-in halftone: entry g of
// the built-in cell table.
ImageFillBrush SelectColorPattern(uint8_t gray) { return BrushOfCell(BuiltInHalftoneTable()[gray].cell); }

// The brush of gray level g under a downloaded dither matrix: the cell of the
// matrix's entry for g, built on its first use.
ImageFillBrush GrayToHalftoneCell(uint8_t gray) {
  BrushCell cell{};
  HalftoneBrushCell(gray, 0, &cell);
  return BrushOfCell(cell.cell);
}

// The brush of a gray level (255 white, 0 black, any other its halftone
// cell), made once per image (an image of many levels takes a new level on
// nearly every run).
const ImageFillBrush& CachedBrushOfGray(ImageGrayCache& cache, uint8_t g) {
  if (!cache.known[g]) {
    ImageFillBrush& b = cache.brush[g];
    b = ImageFillBrush{};
    if (g == 0) {
      b.solid = 1;
    } else if (g != 255) {
      b = CurrentJob().images.image.builtInHalftone ? SelectColorPattern(g) : GrayToHalftoneCell(g);
    }
    cache.known[g] = true;
  }
  return cache.brush[g];
}

void FreeBlockBuffer(ImageRecord& r) {
  FreeBuffer(r.blockBuffer);
  r.blockBuffer = nullptr;
  r.blockBufferSize = 0;
}

void FreeImageBuffers() {
  ImageRecord& r = CurrentJob().images;
  ImageState& s = r.image;
  FreeBuffer(s.seedRow);
  FreeBuffer(s.grayRow);
  FreeBuffer(s.batch);
  s.seedRow = s.grayRow = nullptr;
  s.batch = nullptr;
  FreeBlockBuffer(r);
  FreeBuffer(r.sampleDots);
  r.sampleDots = nullptr;
  FreeBuffer(r.dotSamples);
  r.dotSamples = nullptr;
  r.dotSamplesMade = false;
  FreeBuffer(r.levelWords);
  r.levelWords = nullptr;
  FreeBuffer(r.levelThresholds);
  r.levelThresholds = nullptr;
  FreeBuffer(r.dotHalves);
  r.dotHalves = nullptr;
  r.dotGrays = nullptr;
  r.dotHalvesMade = false;
  FreeBuffer(r.rowsBuffer);
  r.rowsBuffer = nullptr;
  r.rowsBufferSize = 0;
}

// How far the edges of an image whose samples or lines step less than
// kSmallStep dots along an axis are moved along it before they become dots:
// such edges are sums of many short steps, and one that lands a little short
// of a whole dot would otherwise lose that dot.
constexpr double kSmallStep = 0.9, kEdgeNudge = 0.01;

// floor(v) as a dot: by truncation when v is well inside the dot range.
inline int32_t FloorDot(double v) {
  if (v > -2147483000.0 && v < 2147483000.0) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
  }
  return static_cast<int32_t>(std::floor(v));
}

// The dot holding an edge at `v` once it is moved by `nudge`: the one
// rounding of image edges, for spans and sample edges alike.
inline int32_t EdgeDot(double v, double nudge) { return FloorDot(v + nudge); }

// The device dots [first, last] that the span from a to b (either order)
// covers: the dots from the one holding its lower edge to the one before
// the dot holding its upper edge, both edges moved by `nudge` first.
void DotSpan(double a, double b, double nudge, int32_t* first, int32_t* last) {
  *first = EdgeDot(std::min(a, b), nudge);
  *last = EdgeDot(std::max(a, b), nudge) - 1;
}

int32_t ClampDot(double v) { return static_cast<int32_t>(std::clamp(v, -32767.0, 32767.0)); }

// One filled rectangle of the runs mode, cut to the image's bounds.
int FillRun(int32_t y0, int32_t y1, int32_t x0, int32_t x1, uint8_t gray) {
  const ImageState& s = CurrentJob().images.image;
  x0 = std::max(x0, s.ImageBounds.left);
  x1 = std::min(x1, s.ImageBounds.right);
  y0 = std::max(y0, s.ImageBounds.top);
  y1 = std::min(y1, s.ImageBounds.bottom);
  if (x0 > x1 || y0 > y1) return 1;
  const ImageFillBrush& brush = CachedBrushOfGray(CurrentJob().images.grayCache, gray);
  if (s.clipMode != kImageClipBoxes || CurrentJob().recorder.clip.kind != kBandClipBoxes)
    return FillImageRect(y0, y1, x0, x1, brush);
  // A list of clip boxes: the rectangle once per box it meets.
  const ImageClipBoxes boxes = BandClipBoxesInDots();
  for (int i = 0; i < boxes.count; ++i) {
    const int32_t l = std::max(x0, boxes.left[i]), t = std::max(y0, boxes.top[i]);
    const int32_t r = std::min(x1, boxes.right[i]), b = std::min(y1, boxes.bottom[i]);
    if (l <= r && t <= b && !FillImageRect(t, b, l, r, brush)) return 0;
  }
  return 1;
}

bool UnderClipBoxes() {
  return CurrentJob().images.image.clipMode == kImageClipBoxes && CurrentJob().recorder.clip.kind == kBandClipBoxes;
}

// A gathered level's word on cell row `line` (LevelWords): its cell's row,
// turned by the placing's shift.
uint64_t LevelWord(const uint32_t* cell, uint32_t line, size_t stride, uint32_t shift) {
  return std::rotl(cell[line * stride], static_cast<int>(shift));
}

// Whether the runs of gray `g` are gathered, their cell noted the first time.
bool GatheredGray(uint8_t g) {
  ImageRecord& images = CurrentJob().images;
  ImageRunCells& t = images.runCells;
  if (t.state[g] == ImageRunCells::kUnknown) {
    const ImageFillBrush& brush = CachedBrushOfGray(images.grayCache, g);
    t.state[g] = ImageRunCells::kAlone;
    if (OneWordBrush(brush) && (brush.solid >= 0 || !t.placing || SameCellPlacing(brush, *t.placing))) {
      t.state[g] = ImageRunCells::kGathered;
      t.cells[g] = brush.solid > 0 ? kImageBlackCell : kImageWhiteCell;
      if (brush.solid < 0) {
        t.cells[g] = brush.rows;
        if (!t.placing) t.placing = &brush;
      }
      // The level words made take the level's word; the thresholds and the
      // gathered set are made again.
      if (images.levelWords && t.levelWordsMade) {
        const size_t stride = t.placing ? t.placing->stride : 1;
        const uint32_t shift = ImageRunCellRowOf(0, t.placing).shift;
        for (uint64_t made = t.levelWordsMade; made; made &= made - 1) {
          const uint32_t line = static_cast<uint32_t>(std::countr_zero(made));
          images.levelWords[256 * static_cast<size_t>(line) + g] = LevelWord(t.cells[g], line, stride, shift);
        }
      }
      t.thresholdsTried = t.thresholdRows = 0;
      t.gatheredSetMade = false;
    } else {
      t.someAlone = true;
    }
  }
  return t.state[g] == ImageRunCells::kGathered;
}

// The width + 1 edge dots themselves: a loop on its bound alone, untraced in
// the fuzz build.
RM_UNTRACED_APART void FillSampleDots(int32_t* dots, double start, double step, double nudge, uint32_t width) {
  for (uint32_t i = 0; i <= width; ++i) dots[i] = EdgeDot(start + i * step, nudge);
}

// The dots of the sample edges of a row from `start` by `step`, each edge
// moved by `nudge` (EdgeDot, as DotSpan takes them), made once for the image's rows
// (they share all three); null when no memory was had.
const int32_t* SampleDots(double start, double step, double nudge, uint32_t width) {
  ImageRecord& r = CurrentJob().images;
  if (r.sampleDots && r.sampleDotsWidth == width && r.sampleDotsStart == start && r.sampleDotsStep == step &&
      r.sampleDotsNudge == nudge)
    return r.sampleDots;
  if (r.sampleDots && r.sampleDotsWidth != width) {
    ModuleFree(r.sampleDots);
    r.sampleDots = nullptr;
  }
  if (!r.sampleDots) {
    r.sampleDots = static_cast<int32_t*>(ModuleAlloc((width + 1u) * 4u));
    if (!r.sampleDots) return nullptr;
    r.sampleDotsWidth = width;
  }
  FillSampleDots(r.sampleDots, start, step, nudge, width);
  r.dotSamplesMade = false;
  r.sampleDotsStart = start;
  r.sampleDotsStep = step;
  r.sampleDotsNudge = nudge;
  return r.sampleDots;
}

// Copy and quarter-turn modes: one row of 1-bit samples into the batch,
// which is written once full.
int CollectBatchRow(const uint8_t* samples) {
  ImageState& s = CurrentJob().images.image;
  uint8_t* row = s.batch + static_cast<size_t>(s.batchCount) * s.ImagePaddedRowBytes;
  if (s.renderMode == kImageQuarterTurn) {
    std::memcpy(row, samples, s.ImageRowBytes);
    std::memset(row + s.ImageRowBytes, 0, s.ImagePaddedRowBytes - s.ImageRowBytes);
  } else {
    auto* words = reinterpret_cast<uint32_t*>(row);
    for (uint32_t w = 0; w < s.ImagePaddedRowBytes / 4; ++w) {
      uint32_t v = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t i = 4 * w + k;
        v = v << 8 | (i < s.ImageRowBytes ? samples[i] : 0);
      }
      words[w] = s.ImageInvert ? ~v : v;
    }
  }
  if (++s.batchCount < s.batchRows) return 1;
  return WriteImageBatch();
}

// The batch's rows onto their device lines, copied.
int WriteCopyBatch() {
  const ImageState& s = CurrentJob().images.image;
  const auto& bounds = s.ImageBounds;
  const int32_t firstLine = s.baseY + static_cast<int32_t>(s.batchFirstRow);
  const int32_t y0 = std::max(bounds.top, firstLine), y1 = std::min(bounds.bottom, firstLine + static_cast<int32_t>(s.batchCount) - 1);
  const int32_t x0 = std::max(bounds.left, s.baseX), x1 = std::min(bounds.right, s.baseX + s.sourceWidth - 1);
  if (y0 > y1 || x0 > x1) return 1;
  const uint32_t column = static_cast<uint32_t>(x0 - s.baseX);
  const auto* source = reinterpret_cast<const uint32_t*>(s.batch + static_cast<size_t>(y0 - firstLine) * s.ImagePaddedRowBytes);
  ImageClipBoxes boxes{};
  const bool cut = UnderClipBoxes();
  if (cut) boxes = BandClipBoxesInDots();
  return CopyImageRows(source + column / 32, s.ImagePaddedRowBytes, column % 32, y0, y1, x0, x1, 1, cut ? &boxes : nullptr);
}

// The batch's rows turned a quarter: each row becomes a device column, each
// bit column a device line.
int WriteQuarterTurnBatch() {
  const ImageState& s = CurrentJob().images.image;
  const auto& bounds = s.ImageBounds;
  const int32_t n = static_cast<int32_t>(s.batchCount), j0 = static_cast<int32_t>(s.batchFirstRow);
  const int32_t c0 = s.baseX + s.columnStep * j0, c1 = s.baseX + s.columnStep * (j0 + n - 1);
  const int32_t l0 = s.baseY, l1 = s.baseY + s.lineStep * (s.sourceWidth - 1);
  int32_t x0 = std::max(bounds.left, std::min(c0, c1)), x1 = std::min(bounds.right, std::max(c0, c1));
  const int32_t y0 = std::max(bounds.top, std::min(l0, l1)), y1 = std::min(bounds.bottom, std::max(l0, l1));
  if (x0 > x1 || y0 > y1) return 1;
  if (s.attachEachBatch)
    SetUpImageBands(x0, bounds.top, x1, bounds.bottom,
                    static_cast<uint32_t>((x1 >> 5) - (x0 >> 5) + 1) * static_cast<uint32_t>(bounds.bottom - bounds.top + 1));
  // Lines down the page take the next sample (rows then run right to left).
  const int forward = s.lineStep > 0;
  const auto rotate = [&](int32_t ya, int32_t yb, int32_t xa, int32_t xb) {
    const int32_t sample = forward ? ya - s.baseY : s.baseY - ya;
    const int32_t row = (s.columnStep > 0 ? xa - s.baseX : s.baseX - xa) - j0;
    const uint8_t* source = s.batch + static_cast<size_t>(row) * s.ImagePaddedRowBytes + sample / 8;
    return RotateImageRows(source, s.ImagePaddedRowBytes, static_cast<uint32_t>(sample % 8), ya, yb, xa, xb, s.ImageInvert,
                           forward);
  };
  if (UnderClipBoxes()) {
    const ImageClipBoxes boxes = BandClipBoxesInDots();
    for (int i = 0; i < boxes.count; ++i) {
      const int32_t xa = std::max(x0, boxes.left[i]), xb = std::min(x1, boxes.right[i]);
      const int32_t ya = std::max(y0, boxes.top[i]), yb = std::min(y1, boxes.bottom[i]);
      if (xa <= xb && ya <= yb && !rotate(ya, yb, xa, xb)) return 0;
    }
  } else if (!rotate(y0, y1, x0, x1)) {
    return 0;
  }
  return s.attachEachBatch ? AttachImageBands(s.clipMode == kImageClipRegion) : 1;
}

}  // namespace

uint64_t MaxBlockBytes(uint8_t compression, uint32_t rowLength, uint32_t rows) {
  const uint64_t r = rows, n = rowLength;
  switch (compression) {
    case kImageRunLength: return r * (2 * n + 1);    // a literal byte per sample at worst, and an end code
    case kImageDeltaRow: return r * (3 * n + 8);     // count, a command and an offset byte per byte at worst
    default: return r * n;
  }
}

namespace {

// The end of the run of equal values from `start` on: the first index whose
// value differs (a sentinel past the row's end differs from its last value).
RM_UNTRACED_APART uint32_t RunEnd(const uint8_t* gray, uint32_t start) {
  const uint8_t v = gray[start];
  uint32_t i = start + 1;
  while (gray[i] == v) ++i;
  return i;
}

// The runs of equal gray levels of a row whose dots go left to right, one
// after the other: each run's first and last dot, the dots that runs before
// it drew already cut off; a run that shows no dot is passed over (the one
// sample of a row of one shows its first dot).
struct RightwardRuns {
  const uint8_t* gray;
  const int32_t* dots;
  uint32_t width;
  int32_t lastEnd = INT32_MIN;
  uint32_t runStart = 0;

  bool Next(int32_t* c0, int32_t* c1, uint8_t* g) {
    while (runStart < width) {
      const uint32_t i = RunEnd(gray, runStart);
      int32_t first = dots[runStart], last = dots[i] - 1;
      *g = gray[runStart];
      runStart = i;
      if (last < first) {
        if (width != 1) continue;
        last = first;
      }
      if (last < lastEnd) continue;
      *c0 = std::max(first, lastEnd);
      *c1 = last;
      lastEnd = last + 1;
      return true;
    }
    return false;
  }
};

// A row of samples as gray levels: RGB triples (white and black kept exact,
// a repeated colour converted once), palette indices (an index past the
// palette is black) or direct gray of 8, 4 or 1 bits.
RM_UNTRACED_APART void SamplesToGray(const uint8_t* samples, uint32_t w, bool rgb,
                                                          bool invertedRgb, uint8_t depth, const uint8_t* palette,
                                                          uint32_t entries, uint8_t* gray) {
  // (No lambdas here: one would be a function of its own, traced.)
  if (rgb) {
    uint32_t last = 0xFFFFFFFFu;
    uint8_t lastGray = 0;
    for (uint32_t i = 0; i < w; ++i) {
      const uint8_t r = samples[3 * i], g = samples[3 * i + 1], b = samples[3 * i + 2];
      const uint32_t key = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
      if (key != last) {
        const uint8_t v = key == 0xFFFFFF ? 255 : key == 0 ? 0 : RgbToGray(r, g, b);
        lastGray = invertedRgb ? static_cast<uint8_t>(255 - v) : v;
        last = key;
      }
      gray[i] = lastGray;
    }
  } else if (depth == 2) {
    if (palette && entries >= 256) {
      // Every byte is an index into the palette.
#pragma GCC unroll 8
      for (uint32_t i = 0; i < w; ++i) gray[i] = palette[samples[i]];
    } else if (palette) {
      for (uint32_t i = 0; i < w; ++i) gray[i] = samples[i] < entries ? palette[samples[i]] : 0;
    } else {
      std::memcpy(gray, samples, w);
    }
  } else if (depth == 1) {
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t v = (samples[i / 2] >> (i & 1 ? 0 : 4)) & 15;
      gray[i] = palette ? (v < entries ? palette[v] : 0) : kFourBitGray[v];
    }
  } else {
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t v = (samples[i / 8] >> (7 - (i & 7))) & 1;
      gray[i] = palette ? (v < entries ? palette[v] : 0) : (v ? 255 : 0);
    }
  }
}

// One image line of runs, left to right, its run edges known.
struct LineRuns {
  const uint8_t* gray;  // the row's gray levels, with the sentinel past its end
  const int32_t* dots;  // its sample edges
  uint32_t width;
  int32_t left, right;  // the image's bounds across the line
  int32_t firstWord;    // the image's first word column
  int32_t l0, l1, y0;   // the row's lines, and the one line inside the bounds
};

// The sample each dot from dots[0] to dots[width] - 1 shows (see
// ImageRecord::dotSamples); null when no memory was had.
const uint16_t* DotSamples(const int32_t* dots, uint32_t width) {
  ImageRecord& r = CurrentJob().images;
  if (r.dotSamplesMade) return r.dotSamples;
  FreeBuffer(r.dotSamples);
  const size_t n = static_cast<size_t>(dots[width] - dots[0]);
  r.dotSamples = static_cast<uint16_t*>(ModuleAlloc(n * sizeof(uint16_t)));
  if (!r.dotSamples) return nullptr;
  for (uint32_t i = 0; i < width; ++i)
    for (int32_t x = dots[i]; x < dots[i + 1]; ++x) r.dotSamples[x - dots[0]] = static_cast<uint16_t>(i);
  r.dotSamplesMade = true;
  // The halves for gray rows of `width` levels and the sentinel; none when
  // they cannot be made.
  FreeBuffer(r.dotHalves);
  r.dotHalves = nullptr;
  const int32_t x0 = dots[0], x1 = dots[width] - 1;
  const size_t words = static_cast<size_t>((x1 >> 5) - (x0 >> 5) + 1);
  r.dotHalves = static_cast<ImageDotHalf*>(ModuleAlloc(words * (2 * sizeof(ImageDotHalf) + 32)));
  r.dotGrays = r.dotHalves ? reinterpret_cast<uint8_t*>(r.dotHalves + 2 * words) : nullptr;
  r.dotHalvesMade = r.dotHalves && MakeImageDotHalves(r.dotSamples, x0, x1, width + 1, r.dotHalves);
  return r.dotSamples;
}

// The dot row's shuffles (ImageDotShuffles) when the halves and the level
// thresholds are had.
ImageDotShuffles DotShuffles() {
  ImageRecord& r = CurrentJob().images;
  ImageDotShuffles s{};
  if (!r.dotHalvesMade || !r.levelThresholds) return s;
  s.halves = r.dotHalves;
  s.scratch = r.dotGrays;
  s.thresholds = r.levelThresholds;
  s.rows = r.runCells.thresholdRows & r.runCells.levelWordsMade;
  s.gathered = r.levelThresholds + 32 * kImageRunCellWords;
  return s;
}

// The level words (see ImageRecord::levelWords) with the cell rows of lines
// y0..y1 made; null when no memory was had.
const uint64_t* LevelWords(int32_t y0, int32_t y1) {
  ImageRecord& r = CurrentJob().images;
  ImageRunCells& t = r.runCells;
  if (!r.levelWords) {
    r.levelWords = static_cast<uint64_t*>(ModuleAlloc(256 * kImageRunCellWords * sizeof(uint64_t)));
    if (!r.levelWords) return nullptr;
    t.levelWordsMade = t.thresholdsTried = t.thresholdRows = 0;
  }
  // Without the thresholds the rows go dot by dot.
  if (!r.levelThresholds) r.levelThresholds = static_cast<uint8_t*>(ModuleAlloc(32 * kImageRunCellWords + 32));
  const ImageFillBrush* placing = t.placing;
  const ImageRunCellRow first = ImageRunCellRowOf(y0, placing);
  const uint32_t height = placing ? placing->height : 1;
  const size_t stride = placing ? placing->stride : 1;
  uint32_t line = first.line;
  for (int64_t y = y0; y <= y1 && y < int64_t{y0} + height; ++y) {
    const uint64_t bit = uint64_t{1} << line;
    uint64_t* words = r.levelWords + 256 * static_cast<size_t>(line);
    if (!(t.levelWordsMade & bit)) {
      for (uint32_t g = 0; g < 256; ++g) {
        const uint32_t* cell = t.state[g] == ImageRunCells::kGathered ? t.cells[g] : nullptr;
        words[g] = cell ? LevelWord(cell, line, stride, first.shift) : kImageLevelNotGathered;
      }
      t.levelWordsMade |= bit;
    }
    if (r.levelThresholds && !(t.thresholdsTried & bit)) {
      // Every row has the same set: it is made from the first row tried.
      if (!t.gatheredSetMade) MakeGatheredLevelSet(words, r.levelThresholds + 32 * kImageRunCellWords);
      t.gatheredSetMade = true;
      if (MakeLevelThresholds(words, r.levelThresholds + 32 * static_cast<size_t>(line)))
        t.thresholdRows |= bit;
      else
        t.thresholdRows &= ~bit;
      t.thresholdsTried |= bit;
    }
    if (++line == height) line = 0;
  }
  return r.levelWords;
}

// RenderImageRow's runs when the row is one line: they go straight into the
// line's row, the word being put together kept in a register while the
// runs within it follow each other; a gathered run shows its cell's row of
// the line. FillRun's rectangles and a new gray level's brush may move the
// band, so the row is taken again after them. Without kClamp every run lies
// inside the bounds (and right of dot 0).
template <bool kClamp>
[[gnu::noinline]] int PutLineRuns(const LineRuns& in) {
  const ImageRunCells& cells = CurrentJob().images.runCells;
  const uint8_t* const gray = in.gray;
  const int32_t* const dots = in.dots;
  const uint32_t width = in.width;
  const int32_t firstWord = in.firstWord;
  // A gray level's cell is set once it is gathered (null before, and for
  // the levels painted alone).
  const uint32_t* const* const cellOf = cells.cells;
  size_t at = 0;
  uint32_t shift = 0;
  const auto placeCells = [&] {
    const ImageRunCellRow r = ImageRunCellRowOf(in.y0, cells.placing);
    at = static_cast<size_t>(r.line) * (cells.placing ? cells.placing->stride : 1);
    shift = r.shift;
  };
  placeCells();
  constexpr int32_t kNoWord = INT32_MIN;
  uint32_t* row = nullptr;
  int32_t accAt = kNoWord;
  uint32_t acc = 0;
  const auto putBack = [&] {
    if (accAt != kNoWord) row[accAt] = acc;
    accAt = kNoWord;
    row = nullptr;
  };
  RightwardRuns walk{gray, dots, width};
  int32_t c0, c1;
  uint8_t g;
  while (walk.Next(&c0, &c1, &g)) {
    const uint32_t* cell = cellOf[g];
    if (!cell || (kClamp && c0 < 0)) {
      if (!kClamp || c0 >= 0) {
        if (cells.state[g] == ImageRunCells::kUnknown) {
          putBack();
          const bool gathered = GatheredGray(g);
          placeCells();
          cell = gathered ? cellOf[g] : nullptr;
        }
      }
      if (!cell || (kClamp && c0 < 0)) {
        putBack();
        if (!FillRun(in.l0, in.l1, c0, c1, g)) return 0;
        continue;
      }
    }
    int32_t x0 = c0, x1 = c1;
    if (kClamp) {
      x0 = std::max(c0, in.left);
      x1 = std::min(c1, in.right);
      if (x0 > x1) continue;
    }
    if (!row && !(row = ImageRunRow(in.y0))) return 0;
    const uint32_t w = std::rotl(cell[at], static_cast<int>(shift));
    const int32_t a = (x0 >> 5) - firstWord, b = (x1 >> 5) - firstWord;
    if (a != accAt) {
      if (accAt != kNoWord) row[accAt] = acc;
      accAt = a;
      acc = row[a];
    }
    const uint32_t leftMask = LeftEdgeMask[x0 & 31], rightMask = RightEdgeMask[x1 & 31];
    if (a == b) {
      acc ^= (acc ^ w) & leftMask & rightMask;
      continue;
    }
    row[a] = acc ^ ((acc ^ w) & leftMask);
    for (int32_t j = a + 1; j < b; ++j) row[j] = w;
    accAt = b;
    acc = row[b];
    acc ^= (acc ^ w) & rightMask;
  }
  const bool wrote = row != nullptr;
  putBack();
  if (wrote) ImageRunRowDone();
  return 1;
}

// RenderImageRow's runs on the lines y0..y1 of two or more: their plans
// are gathered and handed to FillImageRuns together (the levels painted
// alone go to FillRun). kClamp as for PutLineRuns.
template <bool kClamp>
[[gnu::noinline]] int PlanLineRuns(const LineRuns& in, int32_t y1) {
  const ImageRunCells& cells = CurrentJob().images.runCells;
  const uint8_t* const gray = in.gray;
  const int32_t* const dots = in.dots;
  const uint32_t width = in.width;
  const int32_t firstWord = in.firstWord;
  const uint32_t* const* const cellOf = cells.cells;
  constexpr uint32_t kRowRuns = 256;
  ImageRunPlan runs[kRowRuns];
  ImageRunPlan* next = runs;
  RightwardRuns walk{gray, dots, width};
  int32_t c0, c1;
  uint8_t g;
  while (walk.Next(&c0, &c1, &g)) {
    const uint32_t* cell = cellOf[g];
    if (!cell || (kClamp && c0 < 0)) {
      if ((!kClamp || c0 >= 0) && cells.state[g] == ImageRunCells::kUnknown && GatheredGray(g)) cell = cellOf[g];
      if (!cell || (kClamp && c0 < 0)) {
        if (!FillRun(in.l0, in.l1, c0, c1, g)) return 0;
        continue;
      }
    }
    int32_t x0 = c0, x1 = c1;
    if (kClamp) {
      x0 = std::max(c0, in.left);
      x1 = std::min(c1, in.right);
      if (x0 > x1) continue;
    }
    *next++ = PlanImageRun(firstWord, x0, x1, cell);
    if (next == runs + kRowRuns) {
      if (!FillImageRuns(in.y0, y1, runs, kRowRuns, cells.placing)) return 0;
      next = runs;
    }
  }
  const uint32_t gathered = static_cast<uint32_t>(next - runs);
  return gathered ? FillImageRuns(in.y0, y1, runs, gathered, cells.placing) : 1;
}

}  // namespace

int RenderImageRow(uint8_t* gray) {
  ImageState& s = CurrentJob().images.image;
  const bool turned = std::fabs(s.xStepX) < 1e-9 && std::fabs(s.yStepY) < 1e-9;
  // Along the row (samples) and across it (lines), in device axes.
  const double rowStart = turned ? s.ImageOrigin.x : s.ImageOrigin.y;
  const double rowStep = turned ? s.yStepX : s.yStepY;
  const double sampleStart = turned ? s.ImageOrigin.y : s.ImageOrigin.x;
  const double sampleStep = turned ? s.xStepY : s.xStepX;
  if (turned) {
    s.ImageOrigin.x += s.yStepX;
  } else {
    s.ImageOrigin.y += s.yStepY;
  }
  if (s.clipMode == kImageInvisible) return 1;
  int32_t l0, l1;
  DotSpan(rowStart, rowStart + rowStep, turned ? s.nudgeX : s.nudgeY, &l0, &l1);
  if (l1 < l0) {
    const int32_t lo = turned ? s.ImageBounds.left : s.ImageBounds.top, hi = turned ? s.ImageBounds.right : s.ImageBounds.bottom;
    if (s.sourceHeight != 1 && l0 != lo && l0 != hi) return 1;
    l1 = l0;
  }
  const uint32_t width = s.sourceWidth;
  gray[width] = static_cast<uint8_t>(~gray[width - 1]);  // sentinel
  // A row along the page outside clip boxes: its runs all take the same
  // lines, gathered and handed over together.
  const bool gather = !turned && !UnderClipBoxes();
  const int32_t y0 = std::max(l0, s.ImageBounds.top), y1 = std::min(l1, s.ImageBounds.bottom);
  if (gather && y0 > y1) return 1;
  constexpr uint32_t kRowRuns = 256;
  ImageRunPlan runs[kRowRuns];
  uint32_t gathered = 0;
  const int32_t firstWord = ImageFirstWordColumn();
  const ImageRunCells& cells = CurrentJob().images.runCells;
  const auto flush = [&] {
    const int ok = FillImageRuns(y0, y1, runs, gathered, cells.placing);
    gathered = 0;
    return ok;
  };
  const bool forward = sampleStep >= 0;
  int32_t lastEnd = forward ? INT32_MIN : INT32_MAX;
  uint32_t runStart = 0;
  // The dots of the run edges (DotSpan's rounding, made once an image).
  const double nudge = turned ? s.nudgeY : s.nudgeX;
  const int32_t* dots = SampleDots(sampleStart, sampleStep, nudge, width);
  if (gather && forward && dots) {
    // The common case, its tests taken out of the loop: a row along the
    // page, left to right, its run edges known (see LineRuns).
    const LineRuns line{gray, dots, width, s.ImageBounds.left, s.ImageBounds.right, firstWord, l0, l1, y0};
    // The edges never go down (see below): with the first and last inside
    // the bounds, so is every run.
    const bool inside = dots[0] >= std::max(line.left, 0) && dots[0] <= line.right && dots[width] - 1 <= line.right;
    const bool oneLine = y0 == y1 && CurrentJob().images.bands.count;
    if (!inside) return oneLine ? PutLineRuns<true>(line) : PlanLineRuns<true>(line, y1);
    // A row of short samples: dot by dot while every level is gathered. A
    // row with a level that is not (or not known yet) goes on as runs,
    // which give every dot again.
    if (width > 1 && CurrentJob().images.bands.count && dots[width] - dots[0] <= 2 * static_cast<int64_t>(width) &&
        dots[width] > dots[0] && !cells.someAlone) {
      const uint16_t* sampleOf = DotSamples(dots, width);
      const uint64_t* words = sampleOf ? LevelWords(y0, y1) : nullptr;
      bool marked = true;
      const ImageDotShuffles shuffles = words ? DotShuffles() : ImageDotShuffles{};
      if (words && !FillImageDots(y0, y1, ImageDotRow{gray, sampleOf, dots[0], dots[width] - 1}, words, cells.placing,
                                  &marked, shuffles.halves ? &shuffles : nullptr))
        return 0;
      if (!marked) return 1;
    }
    return oneLine ? PutLineRuns<false>(line) : PlanLineRuns<false>(line, y1);
  }
  // A row down the page outside clip boxes: its runs all take the same
  // columns, and those of gathered levels are handed over together.
  const int32_t across0 = std::max(l0, s.ImageBounds.left), across1 = std::min(l1, s.ImageBounds.right);
  const bool column = turned && !UnderClipBoxes() && across0 >= 0 && across0 <= across1;
  ImageColumnRun columnRuns[kRowRuns];
  uint32_t columnCount = 0;
  while (runStart < width) {
    const uint32_t i = RunEnd(gray, runStart);
    int32_t c0, c1;
    if (dots) {
      c0 = std::min(dots[runStart], dots[i]);
      c1 = std::max(dots[runStart], dots[i]) - 1;
    } else {
      DotSpan(sampleStart + runStart * sampleStep, sampleStart + i * sampleStep, nudge, &c0, &c1);
    }
    const uint8_t g = gray[runStart];
    runStart = i;
    if (c1 < c0) {
      if (width != 1) continue;
      c1 = c0;
    }
    // Runs walk the dots up or down; a run within the dots drawn already is skipped.
    if (forward) {
      if (c1 < lastEnd) continue;
      c0 = std::max(c0, lastEnd);
      lastEnd = c1 + 1;
    } else {
      if (c0 > lastEnd) continue;
      c1 = std::min(c1, lastEnd);
      lastEnd = c0 - 1;
    }
    if (gather && c0 >= 0 &&
        (cells.state[g] == ImageRunCells::kGathered || (cells.state[g] == ImageRunCells::kUnknown && GatheredGray(g)))) {
      const int32_t x0 = std::max(c0, s.ImageBounds.left), x1 = std::min(c1, s.ImageBounds.right);
      if (x0 > x1) continue;
      runs[gathered++] = PlanImageRun(firstWord, x0, x1, cells.cells[g]);
      if (gathered == kRowRuns && !flush()) return 0;
      continue;
    }
    if (column && c0 >= 0 &&
        (cells.state[g] == ImageRunCells::kGathered || (cells.state[g] == ImageRunCells::kUnknown && GatheredGray(g)))) {
      const int32_t ya = std::max(c0, s.ImageBounds.top), yb = std::min(c1, s.ImageBounds.bottom);
      if (ya > yb) continue;
      columnRuns[columnCount++] = {ya, yb, cells.cells[g]};
      if (columnCount == kRowRuns) {
        if (!FillImageColumnRuns(across0, across1, columnRuns, columnCount, cells.placing)) return 0;
        columnCount = 0;
      }
      continue;
    }
    const int ok = turned ? FillRun(c0, c1, l0, l1, g) : FillRun(l0, l1, c0, c1, g);
    if (!ok) return 0;
  }
  if (columnCount && !FillImageColumnRuns(across0, across1, columnRuns, columnCount, cells.placing)) return 0;
  return gathered ? flush() : 1;
}

int WriteImageBatch() {
  ImageState& s = CurrentJob().images.image;
  if (!s.batchCount) return 1;
  const int ok = s.clipMode == kImageInvisible ? 1 : s.renderMode == kImageCopy ? WriteCopyBatch() : WriteQuarterTurnBatch();
  s.batchFirstRow += s.batchCount;
  s.batchCount = 0;
  return ok;
}

int RenderImageSamples(const uint8_t* samples) {
  ImageState& s = CurrentJob().images.image;
  if (s.renderMode == kImageCopy || s.renderMode == kImageQuarterTurn) return CollectBatchRow(samples);
  const ColorState& cs = CurrentJob().colorState;
  SamplesToGray(samples, s.sourceWidth, s.rgb, s.invertedRgb, static_cast<uint8_t>(s.colorDepth),
                s.colorMapping == 1 && !s.indexIsGray ? cs.palette : nullptr, cs.paletteEntries, s.grayRow);
  return RenderImageRow(s.grayRow);
}

void CloseImage() {
  FreeImageBuffers();
  FreeImageBandSet();
  CurrentJob().images.image.open = 0;
  CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = 0;
}

// --- lifecycle ---

ImageRecord::~ImageRecord() {
  FreeBuffer(ImageRowBuffer);
  FreeBuffer(sampleDots);
  FreeBuffer(dotSamples);
  FreeBuffer(levelWords);
  FreeBuffer(levelThresholds);
  FreeBuffer(dotHalves);
}

void InitImageState() {
  ImageRecord& r = CurrentJob().images;
  if (!r.ImageRowBuffer) r.ImageRowBuffer = static_cast<uint8_t*>(ModuleAlloc(kImageRowBufferSize));
  if (!r.ImageRowBuffer) CurrentJob().page.PageOutOfMemory = 1;
  r.image = ImageState{};
}

void ReleaseImageBuffers() {
  FreeImageBuffers();
  CurrentJob().images.image.open = 0;
}

void InitImageBands() {
  ImageRecord& r = CurrentJob().images;
  r.bands = ImageBandSet{};
  r.AttachingImageNode = nullptr;
}
void FreeImageBands() { FreeImageBandsAndPool(); }

void ResetImagePageState() {
  ImageBandSet& bands = CurrentJob().images.bands;
  bands.ImageAttachCount = 0;
  bands.ImageAttachArea = 0;
  bands.pageStamp = CurrentJob().session.PagesBegun;
  // An image left open by the page before has lost its page.
  if (CurrentJob().images.image.open) CloseImage();
}

// --- operators ---

int BeginImage() {
  if (CurrentJob().attributes.AttributeCount == 0) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* a[5];
  if (!CollectAttributes({{aColorMapping, {kUByte}, IMAGE},
                          {aColorDepth, {kUByte}, IMAGE},
                          {aDestinationSize, {kUInt16Xy}, IMAGE},
                          {aSourceHeight, {kUInt16}, IMAGE},
                          {aSourceWidth, {kUInt16}, IMAGE}},
                         a))
    return 0;
  for (const AttributeEntry* e : a)
    if (!e) return SetXlError(MissingAttribute, KERNEL);
  ImageState s{};
  s.colorMapping = static_cast<uint8_t>(AttrInt(*a[0]));
  s.colorDepth = static_cast<uint8_t>(AttrInt(*a[1]));
  s.destinationWidth = static_cast<uint16_t>(AttrInt(*a[2], 0));
  s.destinationHeight = static_cast<uint16_t>(AttrInt(*a[2], 1));
  s.sourceHeight = static_cast<uint16_t>(AttrInt(*a[3]));
  s.sourceWidth = static_cast<uint16_t>(AttrInt(*a[4]));
  if (s.colorMapping > 1 || s.colorDepth > 2 || !s.sourceWidth || !s.sourceHeight || !s.destinationWidth ||
      !s.destinationHeight)
    return SetXlError(IllegalAttributeValue, IMAGE);

  const ColorState& cs = CurrentJob().colorState;
  if (s.colorMapping == 1 && cs.colorSpace != kIndexedSpace) return SetXlError(MissingPalette, IMAGE);
  const int base = BaseSpace();
  if (base == kPercentSpace) return InternalErrorDetail(IMAGE, 27);
  if (base == kCrgbSpace && cs.plainColorSpace) return InternalErrorDetail(KERNEL, 121);
  if (s.colorMapping == 0) {
    if (base == kRgbSpace || base == kInvertedRgbSpace || base == kCrgbSpace || base == kSrgbSpace) {
      if (s.colorDepth != 2) return InternalErrorDetail(IMAGE, 27);
      s.rgb = 1;
      s.invertedRgb = base == kInvertedRgbSpace;
    }
  } else {
    if (!cs.palette || !cs.paletteEntries) return SetXlError(MissingPalette, IMAGE);
    const uint32_t want = s.colorDepth == 0 ? 2 : s.colorDepth == 1 ? 16 : 256;
    if (cs.paletteEntries != want || !cs.paletteWhole) return SetXlError(ImagePaletteMismatch, IMAGE);
    // A gray ramp palette leaves the indices as they are: the rows are
    // taken as direct gray (the palette cannot change before EndImage).
    s.indexIsGray = s.colorDepth == 2 && std::memcmp(cs.palette, kGrayRamp.data(), 256) == 0;
  }
  s.ImageRowBytes = s.colorDepth == 2 ? s.sourceWidth : s.colorDepth == 1 ? (s.sourceWidth + 1u) / 2 : (s.sourceWidth + 7u) / 8;

  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  constexpr float kTiny = 0.0001f;
  if ((std::fabs(t.a) > kTiny || std::fabs(t.d) > kTiny) && (std::fabs(t.b) > kTiny || std::fabs(t.c) > kTiny))
    return InternalErrorDetail(IMAGE, 22);

  // Clip.
  const PathState& ps = CurrentJob().pathState;
  s.clipMode = kImageInvisible;
  if (ps.clipPath.pointCount > 0) {
    const double clipW = ps.clipPath.maxX - ps.clipPath.minX, clipH = ps.clipPath.maxY - ps.clipPath.minY;
    const double across = std::fabs(t.a) > 0 ? t.a : t.c, down = std::fabs(t.b) > 0 ? t.b : t.d;
    if ((ps.clipKind & 2) || (std::fabs(across) / 2 <= clipW && std::fabs(down) / 2 <= clipH)) {
      if (!PrepareBandClip()) return OutOfMemory();
      s.clipMode = CurrentJob().recorder.clip.kind == kBandClipRegion ? kImageClipRegion : kImageClipBoxes;
    }
  }

  // Steps and origin.
  const double sx = static_cast<double>(s.destinationWidth) / s.sourceWidth;
  const double sy = static_cast<double>(s.destinationHeight) / s.sourceHeight;
  s.xStepX = t.a * sx;
  s.xStepY = t.b * sx;
  s.yStepX = t.c * sy;
  s.yStepY = t.d * sy;
  // The steps along each device axis (one of the two is 0 on either axis).
  s.nudgeX = std::fabs(s.xStepX) + std::fabs(s.yStepX) < kSmallStep ? kEdgeNudge : 0;
  s.nudgeY = std::fabs(s.xStepY) + std::fabs(s.yStepY) < kSmallStep ? kEdgeNudge : 0;
  if (ps.currentPath.pointCount > 0) {
    const PathPoint& p = LastPathPoint(ps.currentPath);
    s.ImageOrigin.x = p.x;
    s.ImageOrigin.y = p.y;
    const int o = CurrentJob().page.CurrentOrientation;
    const bool flipY = CurrentJob().page.RotatedFeed ? (o == 2 || o == 3) : (o == 1 || o == 2);
    const bool flipX = CurrentJob().page.RotatedFeed ? (o == 0 || o == 3) : (o == 2 || o == 3);
    if (flipX) s.ImageOrigin.x -= 1;
    if (flipY) s.ImageOrigin.y -= 1;
  }
  if (s.clipMode != kImageInvisible) {
    const double x1 = s.ImageOrigin.x + s.sourceWidth * s.xStepX + s.sourceHeight * s.yStepX;
    const double y1 = s.ImageOrigin.y + s.sourceWidth * s.xStepY + s.sourceHeight * s.yStepY;
    int32_t l, r, tp, b;
    DotSpan(s.ImageOrigin.x, x1, s.nudgeX, &l, &r);
    DotSpan(s.ImageOrigin.y, y1, s.nudgeY, &tp, &b);
    r = std::max(r, l);
    b = std::max(b, tp);
    const BandRecorderState& rec = CurrentJob().recorder;
    const int32_t cl = (rec.clip.left + 0x8000) >> 16, ct = (rec.clip.top + 0x8000) >> 16;
    const int32_t cr = (rec.clip.right - 1) >> 16, cb = (rec.clip.bottom - 1) >> 16;
    s.ImageBounds.left = std::max(ClampDot(l), cl);
    s.ImageBounds.top = std::max(ClampDot(tp), ct);
    s.ImageBounds.right = std::min(ClampDot(r), cr);
    s.ImageBounds.bottom = std::min(ClampDot(b), cb);
    // Bounds the clip leaves no dot of make the image invisible, also for an
    // image that lies less than a dot outside the clip: kept visible, its
    // bounds would be held on a dot outside the clip.
    if (s.ImageBounds.left > s.ImageBounds.right || s.ImageBounds.top > s.ImageBounds.bottom) {
      s.clipMode = kImageInvisible;
    }
  }
  if (s.clipMode == kImageInvisible) s.ImageBounds.left = s.ImageBounds.top = s.ImageBounds.right = s.ImageBounds.bottom = 0;

  // Render mode.
  s.renderMode = kImageRuns;
  if (s.colorDepth == 0 && s.clipMode != kImageInvisible && s.ImageBounds.left != s.ImageBounds.right) {
    const uint32_t area = static_cast<uint32_t>((s.ImageBounds.right >> 5) - (s.ImageBounds.left >> 5) + 1) * (s.ImageBounds.bottom - s.ImageBounds.top + 1);
    bool copy = area > 20;
    if (copy && s.colorMapping == 1) {
      const uint8_t* p = cs.palette;
      if (p[0] == 0 && p[1] == 255)
        s.ImageInvert = 1;
      else if (!(p[0] == 255 && p[1] == 0))
        copy = false;
    } else if (copy) {
      s.ImageInvert = 1;
    }
    // The steps as 16.16 values: one dot is 65536.
    const auto fixed = [](double v) { return std::llround(v * 65536.0); };
    const int64_t one = 65536;
    if (copy && fixed(s.xStepX) == one && fixed(s.yStepY) == one) {
      s.renderMode = kImageCopy;
    } else if (copy && ((fixed(s.xStepY) == one && fixed(s.yStepX) == -one) ||
                        (fixed(s.xStepY) == -one && fixed(s.yStepX) == one))) {
      s.renderMode = kImageQuarterTurn;
    }
  }
  if (s.renderMode == kImageRuns) s.ImageInvert = 0;

  // Brush and ROP of the image's band commands.
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, CurrentJob().graphicsState.effectiveRop);
  // The brush is what raster operations that use it combine with the
  // image. A raster-pattern brush records the image's band commands inside
  // pattern groups of its own (AttachImageBands opens them band by band),
  // never in a group an earlier painting left open; a null brush leaves
  // brush id 0 (white).
  if (cs.brushKind == kSolidGray || cs.brushKind == kPatternColor) {
    if (!SetBandBrush(cs.brushKind, cs.brushGray, &cs.brushPattern, 2)) return XlErrorSet() ? 0 : OutOfMemory();
  } else {
    SetBandBrush(kNullColor, 0, nullptr, 2);
    CurrentJob().recorder.brushId = kBrushWhite;
  }

  if (MemoryBudget < 0xA0000 && !FlushAllBands()) return OutOfMemory();

  CloseImage();
  FreeImageBandSet();
  const uint32_t area = s.clipMode == kImageInvisible
                            ? 0
                            : static_cast<uint32_t>((s.ImageBounds.right >> 5) - (s.ImageBounds.left >> 5) + 1) * (s.ImageBounds.bottom - s.ImageBounds.top + 1);
  s.flushWhenAttached = s.renderMode == kImageRuns && (area > 0x40000 || area / 4 > MemoryBudget);
  const int32_t imageWords = (s.ImageBounds.right >> 5) - (s.ImageBounds.left >> 5) + 1;
  s.attachEachBatch = s.renderMode == kImageQuarterTurn && imageWords > 32;
  ImageBandSet& bands = CurrentJob().images.bands;
  bands.compressAsWritten = s.renderMode == kImageCopy && imageWords > 80;
  bands.quarterTurned = std::llround(s.xStepX * 65536.0) == 0;
  if (s.clipMode != kImageInvisible && !s.attachEachBatch) SetUpImageBands(s.ImageBounds.left, s.ImageBounds.top, s.ImageBounds.right, s.ImageBounds.bottom, area);
  const uint32_t rowLength = SampleRowLength(s);
  s.seedRow = static_cast<uint8_t*>(ModuleAlloc(rowLength));
  s.grayRow = static_cast<uint8_t*>(ModuleAlloc(s.sourceWidth + 1u));
  bool batchMissing = false;
  if (s.renderMode != kImageRuns) {
    // Whole padded rows, up to 64 KiB; 30 KiB when that cannot be had.
    s.baseX = static_cast<int32_t>(std::floor(s.ImageOrigin.x));
    s.baseY = static_cast<int32_t>(std::floor(s.ImageOrigin.y));
    if (s.renderMode == kImageQuarterTurn) {
      s.lineStep = s.xStepY > 0 ? 1 : -1;
      s.columnStep = s.yStepX > 0 ? 1 : -1;
      if (s.lineStep < 0) --s.baseY;
      if (s.columnStep < 0) --s.baseX;
    }
    s.ImagePaddedRowBytes = (s.ImageRowBytes + 3) & ~3u;
    for (const uint32_t bytes : {65536u, 30720u}) {
      s.batchRows = std::clamp<uint32_t>(bytes / s.ImagePaddedRowBytes, 1, s.sourceHeight);
      s.batch = static_cast<uint8_t*>(ModuleAlloc(s.batchRows * s.ImagePaddedRowBytes));
      if (s.batch) break;
    }
    batchMissing = !s.batch;
  }
  if (!s.seedRow || !s.grayRow || batchMissing) {
    CurrentJob().images.image = s;
    CloseImage();
    return OutOfMemory();
  }
  std::memset(s.seedRow, 0, rowLength);
  CurrentJob().images.grayCache = ImageGrayCache{};
  CurrentJob().images.runCells = ImageRunCells{};
  // The halftone the runs are filled with, and where its cells start: the
  // page's halftone phase for the built-in cells, the matrix's origin for a
  // downloaded one.
  s.builtInHalftone = SelectorIsDeviceHalftone(0) || !SelectorSelection(0);
  if (s.builtInHalftone) {
    s.ImageBrushPhase.x = CurrentJob().page.HalftonePhaseX;
    s.ImageBrushPhase.y = CurrentJob().page.HalftonePhaseY;
  } else {
    s.ImageBrushPhase.x = CurrentJob().colorState.matrix.originX;
    s.ImageBrushPhase.y = CurrentJob().colorState.matrix.originY;
  }
  s.open = 1;
  CurrentJob().images.image = s;
  CurrentJob().expectedOperators[0] = kReadImageTag;
  CurrentJob().expectedOperators[1] = 0;
  return 1;
}

namespace {

// Reads one JPEG block of `length` bytes from the input stream, checks its
// frame against the image's `width` x `height` and renders its rows into the
// open image (palette indices mapped when the image is indexed), at most
// `maxRows` rows. *rows gets the rows rendered. 0 with the error state set.
int ReadJpegImageBlock(uint32_t length, uint16_t width, uint16_t height, uint32_t maxRows, uint32_t* rows) {
  *rows = 0;
  JpegDecoder d;
  JpegOutput out{};
  int ok = JpegDecoderOpen(0, length, width, height, &d, &out, 1);
  ImageState& s = CurrentJob().images.image;
  const uint8_t* palette = s.colorMapping == 1 ? CurrentJob().colorState.palette : nullptr;
  while (ok && !d.ended) {
    ok = JpegDecodeRows(0, &d);
    for (uint32_t r = 0; ok && r < out.rowsWritten && *rows < maxRows; ++r) {
      const uint8_t* row = out.rows + static_cast<size_t>(r) * out.width;
      for (uint32_t x = 0; x < width; ++x) s.grayRow[x] = palette ? palette[row[x]] : row[x];
      if (!RenderImageRow(s.grayRow)) ok = OutOfMemory();
      ++*rows;
    }
    out.rowsWritten = 0;
  }
  JpegDecoderClose(1, &d);
  if (!ok) JpegFreeTables();
  return ok;
}

}  // namespace

int ReadImage() {
  ImageState& s = CurrentJob().images.image;
  if (!s.open) return SetXlError(IllegalOperatorSequence, KERNEL);
  const AttributeEntry* a[5];
  if (!CollectAttributes({{aStartLine, {kUInt16}, IMAGE},
                          {aBlockHeight, {kUInt16}, IMAGE},
                          {aCompressMode, {kUByte}, IMAGE},
                          {aPadBytesMultiple, {kUByte}, IMAGE},
                          {aBlockByteLength, {kUInt32}, IMAGE}},
                         a))
    return 0;
  uint32_t pad = 4;
  bool padGiven = false;
  if (a[3]) {
    pad = static_cast<uint32_t>(AttrInt(*a[3]));
    if (pad < 1 || pad > 4) return SetXlError(IllegalAttributeValue, IMAGE);
    padGiven = pad != 4;
  }
  if (!a[0] || !a[1] || !a[2]) return SetXlError(MissingAttribute, KERNEL);
  const uint32_t startLine = static_cast<uint32_t>(AttrInt(*a[0]));
  const uint32_t blockHeight = static_cast<uint32_t>(AttrInt(*a[1]));
  const uint8_t mode = static_cast<uint8_t>(AttrInt(*a[2]));
  if (startLine != s.ImageLinesRead || s.ImageLinesRead + blockHeight > s.sourceHeight || mode > kImageDeltaRow)
    return SetXlError(IllegalAttributeValue, IMAGE);
  if (mode == kImageJpeg && s.colorDepth != 2) return InternalErrorDetail(JPEG, 27);

  uint32_t length = 0;
  if (!ReadEmbeddedLength(KERNEL, IMAGE, &length)) return 0;
  // A block's lines count as read whatever its data holds: a block of no
  // data or of fewer rows leaves its lines blank.
  if (length == 0) {
    s.ImageLinesRead += blockHeight;
    CurrentJob().expectedOperators[0] = kReadImageTag;
    CurrentJob().expectedOperators[1] = kEndImageTag;
    return 1;
  }
  if (a[4]) {
    const uint32_t declared = static_cast<uint32_t>(AttrInt(*a[4]));
    if (declared < length) return SetXlError(ExtraData, IMAGE);
    if (declared > length) return SetXlError(MissingData, IMAGE);
  }

  if (mode == kImageJpeg) {
    uint32_t rows = 0;
    if (!ReadJpegImageBlock(length, s.sourceWidth, s.sourceHeight, blockHeight, &rows)) return 0;
    s.ImageLinesRead += blockHeight;
    CurrentJob().expectedOperators[0] = kReadImageTag;
    CurrentJob().expectedOperators[1] = kEndImageTag;
    return 1;
  }

  const uint32_t sampleRow = SampleRowLength(s);
  const uint32_t stored = mode == kImageDeltaRow ? sampleRow : (sampleRow + pad - 1) / pad * pad;
  // The block's length comes from the stream: no buffer grows past what the
  // rows asked for can take.
  if (length > MaxBlockBytes(mode, stored, blockHeight)) return SetXlError(ExtraData, IMAGE);
  ImageRecord& r = CurrentJob().images;
  uint8_t* block =
      length < kImageRowBufferSize && r.ImageRowBuffer ? r.ImageRowBuffer : Grow(&r.blockBuffer, &r.blockBufferSize, length);
  if (!block) return OutOfMemory();
  if (!ReadEmbeddedBytes(block, length, IMAGE)) return 0;

  uint32_t used = 0, rows = 0;
  const uint8_t* rowData = block;
  if (mode == kImageNoCompression) {
    rows = std::min(blockHeight, length / stored);
    used = rows * stored;
    if (padGiven && rows < blockHeight) return SetXlError(MissingData, IMAGE);
  } else {
    // The rows buffer holds no more rows than the block's bytes can make
    // (a delta row takes at least its two count bytes, two run-length bytes
    // make at most 128), sized in 64 bits: rows that cannot be held are
    // refused, never decoded into a shorter buffer.
    const uint64_t canMake = mode == kImageDeltaRow ? length / 2u : uint64_t{64} * length / stored + 1;
    const uint32_t rowsAsked = static_cast<uint32_t>(std::min<uint64_t>(blockHeight, canMake));
    const uint64_t rowsBytes = static_cast<uint64_t>(rowsAsked) * stored;
    if (rowsBytes > kLargestModuleRequest) return OutOfMemory();
    if (!Grow(&r.rowsBuffer, &r.rowsBufferSize, std::max<uint32_t>(1, static_cast<uint32_t>(rowsBytes))))
      return OutOfMemory();
    int ok = 1;
    rows = mode == kImageRunLength ? DecodeRunLengthRows(block, length, r.rowsBuffer, stored, rowsAsked, &used, &ok)
                                   : DecodeDeltaRows(block, length, s.seedRow, r.rowsBuffer, stored, rowsAsked, &used, &ok);
    if (!ok) return 0;
    rowData = r.rowsBuffer;
  }
  for (uint32_t r = 0; r < rows; ++r)
    if (!RenderImageSamples(rowData + static_cast<size_t>(r) * stored)) return OutOfMemory();
  if (used < length) return SetXlError(ExtraData, IMAGE);
  s.ImageLinesRead += blockHeight;
  CurrentJob().expectedOperators[0] = kReadImageTag;
  CurrentJob().expectedOperators[1] = kEndImageTag;
  return 1;
}

int EndImage() {
  ImageState& s = CurrentJob().images.image;
  if (!s.open) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  FreeBlockBuffer(CurrentJob().images);
  if (!WriteImageBatch()) {
    CloseImage();
    return OutOfMemory();
  }
  if (s.ImageLinesRead < s.sourceHeight) {
    CloseImage();
    return SetXlError(MissingData, IMAGE);
  }
  if (s.clipMode != kImageInvisible && CurrentJob().images.bands.count) {
    if (!AttachImageBands(s.clipMode == kImageClipRegion) || (s.flushWhenAttached && !FlushAllBands())) {
      CloseImage();
      return OutOfMemory();
    }
  }
  CloseImage();
  return 1;
}

}  // namespace rm
