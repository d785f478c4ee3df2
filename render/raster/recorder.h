// The display-list recorder: turns device-space shapes into band commands.
//
// Every writer computes an object's bounds and command words once, then
// visits the bands it touches (band = line / 256, limited to the page's
// bands). Per band it synchronises the ROP and mode words (written only when
// they differ from the band's cache), writes the command, counts it and adds
// its cost estimate. After the last band the memory rule runs: when the
// module's budget is below the band store's memory rule limit
// (CurrentJob().bandStore) the costliest band is rendered early.
//
// While a raster pattern is the brush, commands go into the open pattern
// group (opcode 0x10) of each band instead of the top level; while an image
// fill is open, rectangles and trapezoid pieces become its entries.
//
// All coordinates are Fixed16 device values. Writers return 0 when a band
// block cannot be had (PageOutOfMemory raised), else a non-zero value.
#pragma once
#include <cstdint>

#include "base/page_state.h"
#include "raster/band_tables.h"
#include "raster/fixed16.h"
#include "raster/recorder_inputs.h"
#include "raster/trapezoid.h"

namespace rm {

enum PaintKind : int32_t { kPaintImage = 0, kPaintText = 1, kPaintPath = 2, kPaintPenStamp = 4 };
enum BandClipKind : int32_t { kBandClipRegion = 0, kBandClipBoxes = 1, kBandClipRectangle = 2 };
enum BandBrushKind : int32_t { kBrushGray = 1, kBrushNone = 2, kBrushRasterPattern = 3 };

struct RecorderBand {
  uint32_t ropCache;       // the last ROP word written into the band
  uint32_t modeCache;      // the last mode word written into the band
  // Open piece group: its command word, and its head words (count 0) that
  // further pieces must match.
  uint32_t* pieceGroup;
  uint32_t pieceHead[7];
  uint32_t pieceHeadLength;
  int32_t pieceContext;    // 0 top level, 1 pattern group, 2 image fill
  // Open raster-pattern group: its command word and bounding-box words.
  uint32_t* groupHeader;
  uint32_t* groupBox[2];
  // Open image fill: the two words of its entry count.
  uint32_t* fillCount[2];
  int32_t fillEntries;
  // The open piece group known to take a path fill's pieces at top level
  // under the recorder's ROP, mode and brush words below (null: not known).
  // Whatever opens a piece group or writes the caches above clears it.
  uint32_t* appendGroup;
  uint32_t appendRop, appendMode, appendBrushId;
  BrushSlot* appendSlot;
};

// The clip of the painting in progress as the band lists take it: its
// limits (the clip path's box on the page, or the page), and by kind the
// single clip box (the limits), a list of boxes (what lies outside a
// rectangle, under an exterior clip) or the clip region, which the clip code
// holds and cuts against.
struct BandClip {
  Fixed16 left, top, right, bottom;
  int32_t kind;          // BandClipKind
  Fixed16 boxes[4][4];   // kind 1: left, top, right, bottom of each box
  int32_t boxCount;
};

struct BandRecorderState {
  int32_t pageCounter;
  BandClip clip;
  ClipBox* clipSlot;        // the box of the last clip id handed out
  int32_t lastClipId;
  int32_t clipStored;       // a box was stored since SetBandClip
  // Brush state.
  uint32_t brushId;
  BrushSlot* brushSlot;     // for brush id 4094
  uint32_t modeWord;
  uint32_t ropWord;         // 0x01000000 | the effective ROP
  RecorderBand bands[kMaxBands];
  // Every band whose piece group is open lies from openPieceFirst to
  // openPieceLast (none when first > last), so that closing the groups of
  // all bands, before and after every painting, visits only those.
  int32_t openPieceFirst;
  int32_t openPieceLast;
  // What is being painted.
  int32_t paintKind;
  Fixed16 bitmapX, bitmapY; // bitmap origin of glyph and pen-stamp pieces
  const void* bitmapRecord;
  int32_t bitmapPiecesOpen; // a bitmap's pieces are being recorded: the memory rule waits for the last
  ImageNode* attachingNode; // image node of image pieces (paint kind 0)
  int32_t rightEdgeMode;    // stroker: pieces include their right column
  int32_t costElsewhere;    // the stroker and path painting count the cost themselves
  // Raster-pattern brush.
  int32_t groupRecording;
  RealizedPattern* pattern;
  // Image fill.
  int32_t imageFill;
  uint32_t imageFillWord;
  BrushSlot* imageFillSlot;  // the fill word's brush slot, for brush id 4094
  uint32_t imageFillBox[2];  // the image's box (min and max point), for fill groups
  uint32_t packScratchSize;
};

// The band recorder's state is the job's: CurrentJob().recorder.

// Page end (after the page has been handed over): readies the recorder for
// the next page.
void ResetPageBands();

// Before each painting operation: the clip limits and clip kind of the clip
// path `clip` describes (null: no clip path, painting is clipped to the
// page). Under kBandClipRegion the caller builds the region it cuts against
// (PrepareBandClip of the clip code does both).
void SetBandClip(const BandClipSource* clip);
// Stores the clip limits as a box and ORs its id into *word; the id.
int32_t AddClipBox(Fixed16 left, Fixed16 top, Fixed16 right, Fixed16 bottom, uint32_t* word);
// Selects the brush of the following commands. 0 only when a raster pattern
// cannot be realized.
int SetBandBrush(int kind, int gray, const void* pattern, int matrix);

int BandPutRop(int band);
int SyncBandState(int band);
// Closes the open piece groups of the bands from `first` to `last`.
void CloseBandPieceGroups(int first, int last);
// Writes a piece-group head (command word with a zero count and the head's
// own words) into `band` and keeps it open for BandPutTrapezoid. 1, or 0.
int OpenBandPieceGroup(int band, const uint32_t* head, uint32_t n);

int PutGroupHeader(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
int OpenGroupInBands(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
int BeginImageBands(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
// Opens a fresh image fill in `band` (after the band has been rendered early).
int ResumeImageFillInBand(int band);
// The caches of a band whose list starts again (with a stored band bitmap).
void ResetBandCaches(int band);

int BandPutRect(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
int BandPutRun(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
int BandPutTrapezoid(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom);
int BandPutParallelogram(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2);
int BandPutTriangle(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc);
// A bitmap (a glyph under kPaintText, else a pen stamp) over the box, under
// the single clip box as one command, under a clip-box list as the pieces of
// its rectangle in each box. Under a clip region the clip code cuts the
// pieces (PutClippedBitmap).
int BandPutBitmap(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record);
// A bitmap's pieces: OpenBandBitmapPieces makes the following trapezoids
// (BandPutTrapezoid) pieces of the bitmap and gives the rectangle that covers
// its pixels, over lines top..bottom; CloseBandBitmapPieces ends them and
// returns `result` unless the page ran out of memory. Open returns 0 when a
// pattern group could not be opened for lack of memory.
struct BandBitmapPieces {
  Trapezoid rectangle;
  Fixed16 top, bottom;
  int32_t savedKind;
};
int OpenBandBitmapPieces(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record, BandBitmapPieces* out);
int CloseBandBitmapPieces(const BandBitmapPieces& pieces, int result);
// An image band (0x0C) naming `node` in `band`, with the current brush and
// ROP; the band's cost estimate grows by `cost`.
int BandPutImageNode(int band, ImageNode* node, int64_t cost);
// A stored band bitmap (0x0E) naming `node`, whose rows replace the band's
// lines they cover: the image's own rows of a full-width copy on an empty
// band. A node of fewer than 256 lines is preceded by the ROP word when it
// changed.
int BandPutStoredImageNode(int band, ImageNode* node, int64_t cost);

// Renders every band of the range that holds commands. 0 once
// PageOutOfMemory is raised.
int FlushBands(int first, int last);
int FlushAllBands();
// Renders the band with the largest cost estimate (the lowest such band).
void PickCostliestBand();

}  // namespace rm
