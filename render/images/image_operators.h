// The image operators BeginImage, ReadImage and EndImage, which the job's
// operator table (job/operators.h) calls, and the state of the image being
// read.
//
// Samples become gray bytes (0 black, 255 white). A 1-bit image that maps
// one source pixel onto one device dot is copied bit for bit into the image
// band buffers; every other image is cut, row by row, into runs of equal
// gray whose device rectangles are filled with white, black or the halftone
// cell of their gray.
#pragma once
#include <cstdint>

#include "images/image_bands.h"

namespace rm {

// Handlers, by operator tag. Each takes no arguments, reads the job's
// attribute list and returns 1 on success or 0 after setting the error state.
int BeginImage();  // 0xB0
int ReadImage();  // 0xB1
int EndImage();  // 0xB2

enum ImageRenderMode : int32_t { kImageRuns = 5, kImageCopy = 15, kImageQuarterTurn = 20 };
enum ImageClipMode : int32_t { kImageClipBoxes = 1, kImageClipRegion = 2, kImageInvisible = 3 };
enum ImageCompression : uint8_t { kImageNoCompression = 0, kImageRunLength = 1, kImageJpeg = 2, kImageDeltaRow = 3 };

struct ImageState {
  int32_t open;
  uint8_t colorMapping;  // 0 direct, 1 indexed
  uint8_t colorDepth;    // 0 one bit, 1 four bits, 2 eight bits
  uint16_t sourceWidth, sourceHeight;
  uint16_t destinationWidth, destinationHeight;
  uint32_t ImageRowBytes;  // bytes of one row's samples (RGB: of one component plane's width)
  int32_t rgb;           // three bytes a pixel
  int32_t invertedRgb;   // base space 3: the gray is inverted
  int32_t indexIsGray;   // 8-bit indexed through a palette that maps every index to itself
  uint32_t ImageLinesRead;
  // Device motion per source pixel and per source line.
  double xStepX, xStepY, yStepX, yStepY;
  // What the image's edges along device x and y move by before they become
  // dots: a little for steps shorter than a dot, else 0.
  double nudgeX, nudgeY;
  // Device position of the next source line.
  struct {
    double x, y;
  } ImageOrigin;
  // The image's device rectangle within the clip: dots, inclusive; all 0
  // when the image is invisible.
  struct {
    int32_t left, top, right, bottom;
  } ImageBounds;
  int32_t renderMode;
  int32_t clipMode;
  int32_t ImageInvert;
  // Runs are filled with the page's built-in halftone cells (else with the
  // downloaded dither matrix's), whose x and y phase is ImageBrushPhase.
  int32_t builtInHalftone;
  struct {
    int32_t x, y;
  } ImageBrushPhase;
  int32_t flushWhenAttached;  // a large runs image: every band is rendered after it
  uint8_t* seedRow;      // delta-row rows are coded against the row before
  uint8_t* grayRow;      // one row of gray bytes (and its sentinel)
  // Copy and quarter-turn modes: the device dot of source row 0's first
  // sample, and how lines and columns follow the samples and the rows.
  int32_t baseX, baseY;
  int32_t lineStep, columnStep;  // quarter turn: +1 or -1 per sample, per row
  int32_t attachEachBatch;       // a wide quarter-turned image: its bands go to the page batch by batch
  // Whole rows of 1-bit samples, padded to 4 bytes: as 32-bit words (the
  // leftmost sample in the most significant bit, inverted when `ImageInvert`)
  // in copy mode, as they came in the quarter-turn mode.
  uint8_t* batch;
  uint32_t ImagePaddedRowBytes;
  uint32_t batchRows;            // rows the batch holds
  uint32_t batchCount;           // rows in it now
  uint32_t batchFirstRow;        // source row of its first
};

// The brushes of the gray levels the image has used so far.
struct ImageGrayCache {
  bool known[256] = {};
  ImageFillBrush brush[256] = {};
};

// How the runs of each gray level are painted: gathered with the row's
// other runs (white, black or a one-word cell placed as `placing`, `cells`
// their cell rows) or one by one.
struct ImageRunCells {
  enum : uint8_t { kUnknown, kGathered, kAlone };
  uint8_t state[256] = {};
  const uint32_t* cells[256] = {};
  const ImageFillBrush* placing = nullptr;
  // The cell rows whose level words (ImageRecord::levelWords) are made, a
  // bit each; a level gathered later has its words put into them.
  uint64_t levelWordsMade = 0;
  // The rows whose thresholds (ImageRecord::levelThresholds) were tried
  // since a level was last gathered, and of those the rows that have them.
  uint64_t thresholdsTried = 0;
  uint64_t thresholdRows = 0;
  // Whether the set of the gathered levels was made since then.
  bool gatheredSetMade = false;
  bool someAlone = false;  // a level is painted alone
};

// The job's images: the image being read, its band buffers and the work
// buffers (CurrentJob().images).
struct ImageRecord {
  ImageRecord() = default;
  ~ImageRecord();  // frees the row buffer and the sample dots
  ImageRecord(const ImageRecord&) = delete;
  ImageRecord& operator=(const ImageRecord&) = delete;

  ImageState image{};
  ImageBandSet bands{};
  // The node being handed to the page; the pieces of a clip region name it.
  ImageNode* AttachingImageNode = nullptr;
  // Blocks shorter than the row buffer (2048 bytes, made at job start and
  // kept for the job) are read into it; longer ones into the block buffer,
  // grown to the largest block.
  uint8_t* ImageRowBuffer = nullptr;
  uint8_t* blockBuffer = nullptr;
  uint32_t blockBufferSize = 0;
  // Decoded rows of one block.
  uint8_t* rowsBuffer = nullptr;
  uint32_t rowsBufferSize = 0;
  ImageGrayCache grayCache;
  ImageRunCells runCells;
  // The dot of the left edge of samples 0..sampleDotsWidth along a row,
  // made for the row start, step and edge nudge below on the first row
  // that needs it.
  int32_t* sampleDots = nullptr;
  uint32_t sampleDotsWidth = 0;
  double sampleDotsStart = 0, sampleDotsStep = 0, sampleDotsNudge = 0;
  // For the dots sampleDots[0] .. sampleDots[width] - 1 in turn, the
  // sample each shows (made with the sample dots when a row needs them).
  uint16_t* dotSamples = nullptr;
  bool dotSamplesMade = false;
  // Per cell row of the gathered cells, every level's cell word on it
  // (256 a row, up to kImageRunCellWords rows), rotated to a word's first
  // dot; kImageLevelNotGathered for the levels not gathered.
  uint64_t* levelWords = nullptr;
  // The thresholds of those rows (MakeLevelThresholds, 32 bytes a row), then
  // the set of the gathered levels (MakeGatheredLevelSet).
  uint8_t* levelThresholds = nullptr;
  // Made with the dot samples: the halves of the row's dots (2 a word, when
  // MakeImageDotHalves could make them), then 32 bytes a word for their gray
  // bytes.
  ImageDotHalf* dotHalves = nullptr;
  uint8_t* dotGrays = nullptr;  // within the halves' block
  bool dotHalvesMade = false;
};

// The gray of a 4-bit direct sample.
extern const uint8_t kFourBitGray[16];

// The rows of one data block, decoded to their samples: `rowLength` bytes
// each; `padded` the length a stored row takes in the block. The decoders
// return the rows produced and set the error state (and *ok to 0) on bad data.
struct ImageBlockRows {
  uint8_t* rows;
  uint32_t rowLength;
  uint32_t padded;
  uint32_t count;
};
// The upper bound of a block's bytes for `rows` rows of `rowLength` bytes.
uint64_t MaxBlockBytes(uint8_t compression, uint32_t rowLength, uint32_t rows);

// Renders one row of samples (ImageRowBytes, or 3 x for RGB) of the open image.
int RenderImageSamples(const uint8_t* samples);
// Renders one row of gray bytes (runs mode), `sourceWidth` bytes plus room
// for a sentinel.
int RenderImageRow(uint8_t* gray);

// Copy and quarter-turn modes: writes the rows of the batch into the image
// band buffers (a wide quarter-turned image's bands then go to the page) and
// empties it. 0 when memory ran out.
int WriteImageBatch();

// Closes the image and frees its buffers and band buffers.
void CloseImage();

}  // namespace rm
