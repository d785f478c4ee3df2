// Image band buffers: an image is painted into one 1-bit buffer per 256-line
// band that its device rectangle touches, each covering only the image's
// word columns and the band's lines of it. A buffer is allocated (all white)
// on its first write. Under memory pressure the raw buffers are packed in the
// page's packed format and expanded again when written to. At the end of the
// image (or of each batch of a wide quarter-turned one) the buffers are
// handed to the page as image nodes behind one image command per band
// (pieces cut from the clip region when the clip is one).
//
// Lines and columns are device dots, ranges inclusive. A 1 bit is black.
#pragma once
#include <cstdint>

#include "raster/fixed16.h"
#include "raster/span.h"

namespace rm {

struct ImageNode;

struct ImageBandBuffer {
  int16_t leftDot, rightDot;
  int16_t firstLine, lastLine;
  uint32_t size;     // bytes held (raw: W x lines x 4; packed: the coded length); 0 when none of its own
  uint32_t* data;
  int32_t state;     // kBandEmpty, kBandRaw, kBandPacked
  int16_t firstWordColumn, lastWordColumn;
  uint8_t packFormat;
};
enum ImageBandState : int32_t { kBandEmpty = 0, kBandRaw = 1, kBandPacked = 3 };

constexpr int kImageNodePoolSize = 80;

struct ImageBandSet {
  ImageBandBuffer bands[80];
  int32_t count;          // descriptors of the current image (0 when none is set up)
  int32_t firstBand;
  int32_t words;          // W
  uint32_t area;          // 32-bit words x lines
  ImageBandBuffer* current;
  int32_t compressAsWritten;
  int32_t quarterTurned;  // the image's rows run across the page (its x step is 0)
  int32_t ImageAttachCount;  // attaches since the last flush of all bands
  uint64_t ImageAttachArea;
  int32_t pageStamp;      // PagesBegun when the counters were last reset
  // Image nodes had ahead, the last one taken first.
  ImageNode* ImageNodePool[kImageNodePoolSize];
  uint16_t poolCount;
  // The tail of the page's node list when CompressImageBands last packed it.
  ImageNode* packedTail;
};

// Below this budget a buffer's allocation packs the raw buffers first.
constexpr int64_t kImageBandCompressBudget = 921600;

// Sets the buffers up for the device rectangle [left, right] x [top, bottom];
// `area` is the image's words x lines. Fills the node pool when it is empty.
// Returns 1.
int SetUpImageBands(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t area);
// The row of device line `y` (its first word is word column
// firstWordColumn), allocated or expanded when needed; null when memory
// could not be had or the line lies outside the set.
uint32_t* GetImageBandBuffer(int32_t y);
// A cleared raw buffer for descriptor `index`; 0 with both out-of-memory
// flags raised when none can be had.
int AllocateImageBandBuffer(int32_t index);

// The brush of FillImageRect: white, black or a halftone cell.
struct ImageFillBrush {
  int32_t solid;                // 0 white, 1 black, -1 the pattern below
  const uint32_t* rows;         // H rows of `stride` words
  uint32_t stride, height, width;  // width in pixels (32 x stride for kind-1 cells)
  int32_t phaseX, phaseY;
};
int FillImageRect(int32_t y0, int32_t y1, int32_t x0, int32_t x1, const ImageFillBrush& brush);
// The runs of an image row handed to FillImageRuns together. A run is
// white, black or a cell one word wide (32 dots) of at most
// kImageRunCellWords words, given as its cell rows; white and black are
// cells of their own that tall (kImageWhiteCell, kImageBlackCell).
constexpr uint32_t kImageRunCellWords = 64;
extern const uint32_t kImageWhiteCell[kImageRunCellWords];
extern const uint32_t kImageBlackCell[kImageRunCellWords];
// Whether FillImageRuns takes the brush.
inline bool OneWordBrush(const ImageFillBrush& b) {
  return b.solid >= 0 ||
         (b.width == 32 && b.stride >= 1 && b.height >= 1 &&
          static_cast<uint64_t>(b.height - 1) * b.stride < kImageRunCellWords);
}
// Whether two such cells lie on the page alike (rows apart, height, phase).
inline bool SameCellPlacing(const ImageFillBrush& a, const ImageFillBrush& b) {
  return a.stride == b.stride && a.height == b.height && a.phaseX == b.phaseX && a.phaseY == b.phaseY;
}
// A run: its first word (from the image's first word column), the words
// after it, the edge masks (one word: `left` holds both edges) and its cell
// rows.
struct ImageRunPlan {
  int32_t a, span;
  uint32_t left, right;
  const uint32_t* cells;
};
// The first word column of the image's band buffers (0 when none is set up).
int32_t ImageFirstWordColumn();
// The run of columns x0..x1 (0 <= x0 <= x1) of `cells`.
inline ImageRunPlan PlanImageRun(int32_t firstWord, int32_t x0, int32_t x1, const uint32_t* cells) {
  ImageRunPlan p;
  p.a = (x0 >> 5) - firstWord;
  p.span = (x1 >> 5) - (x0 >> 5);
  p.left = LeftEdgeMask[x0 & 31];
  p.right = RightEdgeMask[x1 & 31];
  if (p.span == 0) p.left &= p.right;
  p.cells = cells;
  return p;
}
// The runs, which do not overlap, on lines y0..y1: the dots FillImageRect
// gives each with its brush, the bands walked once for all of them. `cell`:
// one of the runs' cells, all placed alike (null when every run is white or
// black).
int FillImageRuns(int32_t y0, int32_t y1, const ImageRunPlan* runs, uint32_t count, const ImageFillBrush* cell);
// Runs that take the same columns x0..x1 (0 <= x0 <= x1), each on lines of
// its own: the dots FillImageRuns gives each on its lines.
struct ImageColumnRun {
  int32_t y0, y1;
  const uint32_t* cells;
};
int FillImageColumnRuns(int32_t x0, int32_t x1, const ImageColumnRun* runs, uint32_t count, const ImageFillBrush* cell);

// A row whose dots x0..x1 are given one by one: dot x0 + i shows the
// level gray[sampleOf[i]].
struct ImageDotRow {
  const uint8_t* gray;
  const uint16_t* sampleOf;
  int32_t x0, x1;  // within the image's band buffers, 0 <= x0 <= x1
};
// The row on lines y0..y1: each dot takes its bit of its level's cell
// word on the line, the low half of levelWords[256 * r + level] for cell
// row r (as ImageRunCellRowOf gives it for `cell`, its word rotated to the
// word's first dot): the dots FillImageRuns gives the row's runs when every
// level is gathered. A level marked kImageLevelNotGathered stops the walk
// after the first line with *marked set (that line's dots of the level
// white). 0 when memory ran out.
constexpr uint64_t kImageLevelNotGathered = uint64_t{1} << 32;
// The same row 16 dots at a time, where the processor has byte shuffles
// and every cell row the lines take has thresholds: the dots' levels are
// gathered into bytes once, then each line compares them with its cell
// row's thresholds.
//
// A word's dots are taken from its last: byte p of a word's 32 stands for
// its dot 31 - p, bit p of the word. Each 16 bytes (ImageDotHalf, two a
// word, from the row's first word) shuffle the 32 gray bytes from `base`;
// a shuffle byte of 0x80 takes none of one 16.
struct ImageDotHalf {
  uint8_t shuffle[32];  // the first 16 bytes' shuffle, then the next 16's
  uint32_t base;
};
// The halves of the dots x0..x1 (their samples sampleOf[0 .. x1 - x0]) of
// a row whose gray bytes can be read up to `readable`: 2 x words of them
// into `halves`. False when 16 dots take samples 32 or more apart, or fewer
// than 32 bytes can be read.
bool MakeImageDotHalves(const uint16_t* sampleOf, int32_t x0, int32_t x1, uint32_t readable, ImageDotHalf* halves);
// The thresholds of one cell row's 256 level words (as FillImageDots takes
// them): bit p of a gathered level's word is set for the levels below
// thresholds[p]. False when the words are not so made.
bool MakeLevelThresholds(const uint64_t* words, uint8_t thresholds[32]);
// The gathered levels of 256 level words, as a byte shuffle looks them up:
// bit h of byte l is level 16 h + l, bytes 16 on for h of 8 and more.
void MakeGatheredLevelSet(const uint64_t* words, uint8_t set[32]);
struct ImageDotShuffles {
  const ImageDotHalf* halves;
  uint8_t* scratch;            // 32 bytes a word of the row
  const uint8_t* thresholds;   // 32 a cell row
  uint64_t rows;               // bit r: cell row r has its thresholds
  const uint8_t* gathered;     // MakeGatheredLevelSet's
};
int FillImageDots(int32_t y0, int32_t y1, const ImageDotRow& row, const uint64_t* levelWords,
                  const ImageFillBrush* cell, bool* marked, const ImageDotShuffles* shuffles = nullptr);

// The cell row FillImageRuns gives line `y` (0 .. height - 1 of `cell`, 0
// without one) and the left rotation of a cell word at a word's first dot.
struct ImageRunCellRow {
  uint32_t line, shift;
};
ImageRunCellRow ImageRunCellRowOf(int32_t y, const ImageFillBrush* cell);
// For runs written straight into one line: the row of line `y` (its first
// word is the image's first word column), allocated or expanded when
// needed; null when memory could not be had or the line lies outside the
// set. Any other band write may move or pack it: it is taken again after
// one. ImageRunRowDone follows the writes (with compress-as-written the
// band is packed, as FillImageRuns leaves it).
uint32_t* ImageRunRow(int32_t y);
void ImageRunRowDone();

// A list of clip boxes (exterior clipping): device dots, inclusive.
struct ImageClipBoxes {
  int32_t count;
  int32_t left[4], top[4], right[4], bottom[4];
};
// The recorder's clip-box list in device dots.
ImageClipBoxes BandClipBoxesInDots();

// Copies 1-bit rows (32-bit words, leftmost column in the most significant
// bit) onto lines y0..y1: `source` points at the word that holds the bit of
// column x0 in the first row, bit `d` of it (0 = the most significant);
// rows lie `rowBytes` apart, forwards when `downwards`. Whole destination
// words are written. With `boxes`, the dots outside every box stay white.
int CopyImageRows(const uint32_t* source, uint32_t rowBytes, uint32_t d, int32_t y0, int32_t y1, int32_t x0,
                  int32_t x1, int downwards, const ImageClipBoxes* boxes = nullptr);
// Writes the rows of a quarter-turned image: each line y0..y1 takes one bit
// column of the rows, bit `bit` (0 = 0x80) of `source` for line y0, and the
// columns x0..x1 take that bit from successive rows. `forward`: successive
// lines take the next bit and successive columns the row `rowBytes` before;
// else the previous bit and the row after. A set bit is a black dot (a
// clear one with `invert`); the columns are cleared first.
int RotateImageRows(const uint8_t* source, uint32_t rowBytes, uint32_t bit, int32_t y0, int32_t y1, int32_t x0,
                    int32_t x1, int invert, int forward);

// Packs one raw buffer when that makes it smaller. 0 when memory ran out
// (nothing changed).
int CompressImageBand(ImageBandBuffer* band);
// Packs the page's raw image nodes when new ones came since the last time,
// then every raw buffer; the first failure frees the set (0).
int CompressImageBands();
int DecompressImageBand(ImageBandBuffer* band);

// Hands the buffers to the page. `regionClip`: the clip is a region, each
// band's node is recorded as pieces cut from it. 0 when memory ran out.
int AttachImageBands(int regionClip);
// Whether the page's raw image bands may be packed now (not while a node is
// being handed over).
int ImageBandsPackable();
// Frees every buffer not handed over and clears the set; the pool stays.
void FreeImageBandSet();
// The same, and frees the nodes left in the pool.
void FreeImageBandsAndPool();

}  // namespace rm
