// The band renderer: plays one band's display list into its 1-bit bitmap.
//
// Two instances exist per job, each with its own state and its own
// RopFunctionTable: the store-time one renders bands early under memory
// pressure and at page close (and plays raster-pattern groups); the
// print-time one copies the stored band bitmaps out when a page is printed.
//
// Bitmap: 256 rows of `rowWords` words; row r holds device line band top +
// r; word w holds columns left limit + 32 w .. + 31, the leftmost column in
// the most significant bit, 1 for a black dot. The left limit is 0 (or a
// multiple of 32).
//
// Coordinates in the lists are trusted no further than the bitmap: every
// span is cut to the band's lines and the row's columns, and spans with
// xa > xb are dropped, at one entry point (PaintSpan and its bitmap and image
// forms). Lists are read through the block chain; a list that ends early or
// holds an opcode the renderer does not know ends the band's playback with
// result 0.
//
// Pattern rows. Brush patterns take, for device line y, row (PatternPhaseY +
// y) mod H for the built-in cells and (H - y phase + y) mod H for patterns
// added to the page's table; slanted runs take row y mod H. Group tiles take
// row y mod height (tiled) or y - box top (box mode).
#pragma once
#include <algorithm>
#include <cstdint>

#include "raster/band_list.h"
#include "raster/band_tables.h"
#include "raster/fixed16.h"
#include "raster/rop.h"
#include "raster/span.h"

namespace rm {

struct RealizedPattern;
struct StampBitmap;
class BandRenderer;

// The rows of the packed pen stamps one band's playback has expanded, kept
// until the playback ends: a stroke's joins and caps stamp the same pen many
// times in a band, and each stamp would otherwise be expanded anew. At most
// kEntries stamps and kMaxBytes of rows are kept; a stamp beyond that is
// expanded for its command alone.
class StampRowsCache {
 public:
  static constexpr int kEntries = 8;
  static constexpr uint32_t kMaxBytes = 256 * 1024;

  StampRowsCache() = default;
  ~StampRowsCache() { Clear(); }
  StampRowsCache(const StampRowsCache&) = delete;
  StampRowsCache& operator=(const StampRowsCache&) = delete;

  // The expanded rows of `stamp` (packed), kept here, or null when they are
  // not kept (*own then holds the rows, expanded for the caller to free with
  // ModuleFree, or null when they could not be expanded).
  const uint32_t* Rows(const StampBitmap* stamp, uint32_t** own) noexcept;
  // Frees every kept stamp's rows.
  void Clear() noexcept;

 private:
  struct Entry {
    const StampBitmap* stamp = nullptr;
    uint32_t* rows = nullptr;
    uint32_t bytes = 0;
  };
  Entry entries_[kEntries];
  int count_ = 0;
  uint32_t bytes_ = 0;
};

// The pattern tile of a raster-pattern group, set up by the pattern code for
// one group in one band.
struct GroupTile {
  const uint32_t* rows = nullptr;
  int32_t stride = 1;       // words per row
  int32_t height = 1;       // rows
  int32_t mode = 1;         // 1 tiled from the page origin; 0 made for the group's box in this band
  int16_t boxTop = 0;       // box mode: the tile's first line
  int32_t boxLeftWord = 0;  // box mode: the row word of the tile's first word
};

// Inclusive device bounds.
struct ClipRect {
  int32_t x0, y0, x1, y1;
};

// What the renderer asks of code in other parts of the module: a record of
// the job context (CurrentJob().rendererInputs) that the job fills in when it
// makes the context (job/layer_inputs.cpp); tests replace entries.
struct RendererInputs {
  // Opcode 0x10: set up the tile of `pattern` for the group's box (left,
  // top, right, bottom, already cut to the band) and play the `bodyWords`
  // words of its body with renderer.PlayGroupBody. 0 when no pattern buffer
  // can be had. The stand-in plays the body with a black tile.
  int (*playStoredCommands)(BandRenderer& renderer, RealizedPattern* pattern, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, uint32_t bodyWords);
  // Opcodes 0x0A and 0x0B: paint the shape's spans with renderer.PaintSpan
  // (inside a group too; renderer.inGroup() tells). `command` carries the
  // clip id; with an id other than 4095 renderer.clipBox() is the clip box,
  // already cut to the band (raster/shape_spans.h).
  void (*parallelogram)(BandRenderer& renderer, uint32_t command, const Fixed16 values[6]);
  void (*triangle)(BandRenderer& renderer, uint32_t command, const int16_t points[6]);
};

class BandRenderer {
 public:
  BandRenderer(uint32_t* patternWord, const RopFunctionTable* table) noexcept;

  // Plays `commandCount` top-level commands from `first` into `bitmap`
  // (band lines bandTop..bandBottom, columns leftLimit..rightLimit - 1).
  // 1, or 0 when a group failed, a packed node did not decode, or the list
  // is malformed; what could be drawn is drawn.
  int PlayBandList(int32_t bandTop, int32_t bandBottom, int32_t leftLimit, int32_t rightLimit, uint32_t rowWords,
                   int32_t commandCount, const BandBlock* first, uint32_t* bitmap, BrushTableBlock* brushes,
                   ClipBoxBlock* clips) noexcept;

  // Plays a group body of `bodyWords` words (counted as the band lists count
  // them) with `tile` as the pattern operand. 1, or 0 when the body does not
  // match its count or holds what no group holds.
  int PlayGroupBody(const GroupTile& tile, uint32_t bodyWords) noexcept;

  // Paints columns [xa, xb] of device line `line` with the command's brush,
  // or the group tile inside a group.
  void PaintSpan(int32_t line, int32_t xa, int32_t xb) noexcept;
  // PaintSpan on `count` lines (at most kBandLines) from `first` on, line
  // first + i from xa[i] to xb[i], none where xa[i] > xb[i]; under a solid
  // brush in one call to the span code. The arrays may be changed.
  void PaintLineSpans(int32_t first, int32_t count, int32_t* xa, int32_t* xb) noexcept;

  int32_t bandTop() const { return top_; }
  int32_t bandBottom() const { return bottom_; }
  int32_t leftLimit() const { return left_; }
  int32_t rightLimit() const { return right_; }
  const ClipRect& clipBox() const { return clip_; }
  bool inGroup() const { return inGroup_; }
  uint8_t ropCode() const { return ropCode_; }
  // The five phase values of the page's brush table.
  uint16_t patternPhaseY() const { return patternPhaseY_; }
  uint16_t halftonePhaseX() const { return halftonePhaseX_; }
  uint16_t halftonePhaseY() const { return halftonePhaseY_; }

  // Node-freeing switch: while on, every image node whose last command has
  // been played is unlinked from the page's node list and freed.
  uint32_t nodeFreeing = 0;
  // Every word through the current Rop3Function (no vector loops).
  bool referenceSpans = false;

 private:
  struct Pattern {
    const uint32_t* rows = nullptr;
    int32_t kind = 1;
    int32_t stride = 1;
    int32_t height = 1;
    int32_t width = 32;
    int32_t anchored = 0;  // 1: rows follow the mode word's y phase
  };

  uint32_t Read() noexcept;
  uint64_t Read64() noexcept;
  // n words at once (a piece), counted once.
  void ReadWords(uint32_t* words, uint32_t n) noexcept;
  // Pieces of 5 words, those that a block holds whole read in place.
  struct PieceRun {
    const uint32_t* at = nullptr;
    uint32_t left = 0;  // pieces at `at`
  };
  // The next piece's words while `remaining` pieces are left (counted down)
  // and the playback is ok(); else null.
  const uint32_t* NextPiece(PieceRun& run, uint32_t& remaining) noexcept {
    if (run.left == 0) {
      if (remaining == 0 || !ok()) return nullptr;
      run.at = reader_.TakeInPlace(5, remaining, &run.left);
      if (run.left == 0) {
        // A piece across two blocks, or past the list's end (zeros).
        ReadWords(pieceAcross_, 5);
        run.at = pieceAcross_;
        run.left = 1;
      } else {
        wordsRead_ += uint64_t{5} * run.left;
      }
      remaining -= run.left;
    }
    --run.left;
    const uint32_t* piece = run.at;
    run.at += 5;
    return piece;
  }
  uint64_t Counted() const noexcept { return wordsRead_ - uncounted_; }
  bool ok() const noexcept { return !reader_.overrun() && !malformed_; }

  // One command of the main list, or of a group body; false ends the playback.
  bool Command(uint32_t word) noexcept;
  bool GroupCommand(uint32_t word) noexcept;
  // A ROP or mode word: the state it sets; false for any other opcode.
  bool StateWord(uint32_t op, uint32_t operand) noexcept;
  void SelectRop(uint8_t code) noexcept;
  void SelectBrush(uint32_t id, uint64_t reference) noexcept;
  void SelectBandBrush(uint32_t id, uint64_t reference) noexcept;
  bool LoadPattern(const uint32_t* record, Pattern* out) const noexcept;
  void SelectClip(uint32_t word) noexcept;
  void ResolveClipBox(uint32_t id, uint64_t reference) noexcept;

  // Painting entries: the span's cut, then the primitive that fits the brush.
  bool CutSpan(int32_t line, int32_t& xa, int32_t& xb) const noexcept;
  // The last column a span may reach: the band's right limit or the row's
  // last word, whichever comes first.
  int32_t RowColumnLimit() const noexcept {
    return static_cast<int32_t>(
        std::min<int64_t>(right_, static_cast<int64_t>(left_) + 32 * static_cast<int64_t>(rowWords_)) - 1);
  }
  uint32_t* RowWord(int32_t line, int32_t x) const noexcept;
  PatternRow RowFor(int32_t line) const noexcept;
  // RowFor's rows for lines from `line` on, under a pattern brush or the
  // group tile.
  PatternLines LinePatterns(int32_t line) const noexcept;
  const uint32_t* BrushRowAt(int32_t line) const noexcept;
  const uint32_t* TileRowAt(int32_t line) const noexcept;
  void PaintBitmapSpan(int32_t line, int32_t xa, int32_t xb, const uint32_t* bitmapRow, int32_t bitmapX,
                       int32_t bitmapWidth) noexcept;
  // The same columns of lines first..last, the bitmap's rows `rowWords`
  // apart from firstRow (line first's): one dispatch under a solid brush.
  void PaintBitmapRows(int32_t first, int32_t last, int32_t xa, int32_t xb, const uint32_t* firstRow,
                       uint32_t rowWords, int32_t bitmapX, int32_t bitmapWidth) noexcept;
  void PaintWordsSpan(int32_t line, int32_t xa, int32_t xb, const uint32_t* imageRow, int32_t firstWord,
                      int32_t lastWord) noexcept;
  // PaintWordsSpan on `count` lines (at most kBandLines) from `first` on,
  // line first + i from xa[i] to xb[i] (none where xa[i] > xb[i]) with the
  // image row `rowWords` words after line first + i - 1's: under a solid
  // brush in one call to the span code. The arrays may be changed.
  void PaintWordsLines(int32_t first, int32_t count, int32_t* xa, int32_t* xb, const uint32_t* firstRow,
                       uint32_t rowWords, int32_t firstWord, int32_t lastWord) noexcept;
  void PaintSecondSpan(int32_t line, int32_t xa, int32_t xb, uint32_t source) noexcept;
  // The same columns on lines first..last.
  void PaintLines(int32_t first, int32_t last, int32_t xa, int32_t xb) noexcept;

  // Executors.
  void PlayRectangleCommand() noexcept;
  void PlayRunCommand() noexcept;
  void PlayTrapezoidPieces(uint32_t word) noexcept;
  // The `count` pieces of a trapezoid command under a pattern brush or the
  // group tile: their lines gathered and painted in order in batches.
  void PlayPatternPieces(uint32_t count) noexcept;
  void PlayParallelogram(uint32_t word) noexcept;
  void PlayTriangle(uint32_t word) noexcept;
  void PlayBitmapCommand(uint32_t word) noexcept;
  void PlayBitmapPieces(uint32_t word) noexcept;
  void PlayImageBand() noexcept;
  void PlayImagePieces(uint32_t word) noexcept;
  void PlayImagePieceLines(uint32_t word, int32_t extend) noexcept;
  void PlayImageNode() noexcept;
  void PlayImageFill(uint32_t word) noexcept;
  void PlayFillEntries() noexcept;
  // Group executors: the main executor's lines and spans under the tile.
  void GroupPlayBitmap(uint32_t word) noexcept;
  void GroupPlayBitmapPieces(uint32_t word) noexcept;
  void GroupPlayRectangle() noexcept;
  void GroupPlayRun() noexcept;
  void GroupPlayTrapezoidPieces(uint32_t word) noexcept;
  void GroupPlayParallelogram(uint32_t word) noexcept;
  void GroupPlayTriangle(uint32_t word) noexcept;
  void GroupPlayImageBand() noexcept;
  void GroupPlayImagePieces(uint32_t word) noexcept;
  void GroupPlayImageFill(uint32_t word) noexcept;
  void PatternTiledFill(uint32_t word) noexcept;
  bool ResolvePatternId(uint32_t id, uint64_t reference) noexcept;
  void ReleaseNode(ImageNode* node) noexcept;

  // Fixed at construction.
  uint32_t* const patternWord_;
  const RopFunctionTable* const table_;

  // Band.
  int32_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  uint32_t rowWords_ = 0;
  uint32_t* bitmap_ = nullptr;
  BandListReader reader_;
  uint64_t wordsRead_ = 0;
  uint32_t pieceAcross_[5] = {};  // NextPiece's piece across two blocks
  uint64_t uncounted_ = 0;  // words of image fills inside groups, outside the group's count
  BrushTableBlock* brushes_ = nullptr;
  ClipBoxBlock* clips_ = nullptr;
  uint16_t patternPhaseY_ = 0, halftonePhaseX_ = 0, halftonePhaseY_ = 0, halftonePhaseX2_ = 0;
  uint32_t halftonePhaseX3_ = 0;
  bool malformed_ = false;
  bool failed_ = false;

  // Raster operation and mode.
  RopTarget target_;
  uint8_t ropCode_ = kRopStartCode;
  uint8_t xPhase_ = 0, yPhase_ = 0;

  // Brush.
  int32_t lastBrushId_ = -1;
  uint64_t lastBrushReference_ = ~uint64_t{0};
  uint16_t brushKind_ = 0xFFFF;  // 1 pattern, 0 white, 0xFFFF black
  Pattern pattern_;
  bool lineRows_ = false;  // slanted runs: pattern rows by line alone

  // Clip box.
  int32_t lastClipId_ = -1;
  uint64_t lastClipReference_ = ~uint64_t{0};
  ClipRect clip_{0, 0, -1, -1};

  // Second brush of image fills.
  int32_t lastSecondId_ = -1;
  uint64_t lastSecondReference_ = ~uint64_t{0};
  int32_t secondSolid_ = 0;  // 0 white, -1 black, 1 a pattern
  Pattern second_;

  // Group.
  bool inGroup_ = false;
  GroupTile tile_;

  // Packed pen stamps expanded in this playback.
  bool inList_ = false;
  StampRowsCache stamps_;
};

// The job's two instances: CurrentJob().renderers. Their functions read the
// module's two pattern words (raster/rop.h), which each playback sets before
// it paints.
struct BandRenderers {
  BandRenderer store{&StoreRopPattern, &StoreRopFunctions};  // store-time: early, page close, groups
  BandRenderer print{&PrintRopPattern, &PrintRopFunctions};  // print-time: stored bands to strips
};

}  // namespace rm
