// The paint recorder: a buffer of paint commands that lets one walk of a
// path serve both its fill and its stroke. While the stroker walks a path
// inside FillPathArea the stroke's pieces are recorded; once the fill has
// gone to the band lists, ReplayPaintCommands sends them after it.
//
// Commands are 32-bit words in a chain of nodes of 2560 words; a command may
// continue from one node into the next. The first word holds the opcode in
// bits 24-30:
//
//   0x05000000  x0, y0, x1, y1 (Fixed16), stamp record (2 words, low first)  pen stamp
//   0x07000000  y0<<16|x0, y1<<16|x1 (pixels)                                 rectangle
//   0x08000000  y0<<16|x0, y1<<16|x1 (pixels)                                 segment
//   0x09000000+n  n x (rtx<<16|ltx, rbx<<16|lbx, bottom<<16|top) (pixels)    trapezoid run, n <= 4095
//   0x0A000000  x, y, dx1, dy1, dx2, dy2 (Fixed16)                            parallelogram
//   0x0B000000  xa, ya, xb, yb, xc, yc (Fixed16)                              triangle
//   0x49000000  yTop, yBottom, ltx, rtx, lbx, rbx, left and right slope      trapezoid in the
//               (Fixed16)                                                    right-edge mode
//
// Pixel values are kept as signed 16-bit parts. A trapezoid cut from a wide
// line's parallelogram while the stroker's right-edge mode is on keeps its
// Fixed16 edges and plays in that mode again: as integer pixels under the
// pixel-centre rule it would print other pixels than the same stroke drawn
// without a fill.
#pragma once
#include <cstdint>

#include "raster/fixed16.h"
#include "raster/trapezoid.h"

namespace rm {

class BandSink;

constexpr uint32_t kRecorderNodeWords = 2560;
constexpr uint32_t kMaxTrapezoidRun = 4095;

// The job's paint recorder: a chain of nodes of command words.
struct RecorderNode;
struct PaintRecorderState {
  RecorderNode* first;
  RecorderNode* last;
  uint32_t* write;
  uint32_t freeWords;
  uint64_t words;     // recorded so far
  uint32_t* runWord;  // command word of the open trapezoid run, or null
};

enum PaintCommand : uint32_t {
  kPaintStamp = 0x05000000,
  kPaintRectangle = 0x07000000,
  kPaintSegment = 0x08000000,
  kPaintTrapezoids = 0x09000000,
  kPaintParallelogram = 0x0A000000,
  kPaintTriangle = 0x0B000000,
  kPaintEdgeTrapezoid = 0x49000000,
};

// Attaches the first node. 0, with PageOutOfMemory raised, when it cannot be
// had.
int StartPaintRecording();
// Appends words, continuing in a new node when the current one is full. 0,
// with PageOutOfMemory raised, when a node cannot be had (the words already
// written stay).
int RecordWords(const uint32_t* words, uint32_t count);
// Appends one trapezoid to the open trapezoid run (a new run after any other
// command or after 4095 trapezoids). Integer pixel positions only.
int RecordTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid& trapezoid);
// A trapezoid of the stroker's right-edge mode, kept whole (Fixed16 edges
// and slopes); closes the run.
int RecordEdgeTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid& trapezoid);
// A rectangle or segment command of integer pixel corners; closes the run.
int RecordPixelPair(uint32_t command, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
// A command of its own words (a stroke's parallelogram or triangle); closes
// the run.
int RecordCommand(const uint32_t* words, uint32_t count);
// Plays the recorded commands into the band lists through `band`, in order,
// then frees them. 0 when a band put failed (PageOutOfMemory); the rest is
// dropped.
int ReplayPaintCommands(BandSink& band);
// Frees whatever is recorded without playing it.
void DiscardPaintCommands();
// Words recorded so far, for tests and diagnostics.
uint64_t RecordedPaintWords();

}  // namespace rm
