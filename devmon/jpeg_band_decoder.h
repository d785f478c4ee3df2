// The JPEG band decoder: baseline sequential JPEG (Huffman, 8-bit samples,
// one component or three YCbCr components) decoded one band (one row of
// MCUs) at a time from data that arrive in pieces of any size.
//
// Two streams (front and back side), each with a saved state and a current
// step; the steps of both share one working state, so their calls must not
// overlap (they all come from the thread that reads the scan data). A call
// copies the stream's saved state into the working state and either commits
// (the working state goes back to the saved one, consumed and produced are
// written) or does not (the saved state stays as it was: the call can be
// repeated from the same data start, with more bytes when it answered 6).
//
// Results:
//   0  header step: the headers through the scan header were read (and
//      two more bytes are there); band step: a band was decoded     commits
//   1  the data do not begin with the start-of-image marker         no
//   2  unsupported: progressive or another frame type, a precision
//      other than 8, a component count other than 1 or 3, a sampling
//      factor other than 1 or 2, a component under 3 pixels or lines
//      while subsampled, Huffman table ids 2 and 3, a scan without every
//      frame component, spectral selection or successive approximation,
//      an unknown marker; and what the stream's frame limits refuse: a
//      zero width or height, a line (width x components) other than the
//      expected one, an MCU higher than the band allowed, a band larger
//      than the band buffer                                          no
//   3  a band row buffer could not be allocated                       no
//   4  header step: a skipped marker segment (APPn, COM) ran past the
//      data, or what follows one is not all there, or (SetJpegWindowEnd)
//      the data end inside a segment: the header so far was taken,
//      consumed is above 0; call again from the first byte not consumed
//      (the header step stays current)                               commits
//   5  syntax error. Inside a block (a code the table lacks, a bad AC
//      symbol, an index past 63, a 0xFF followed by a byte that is no
//      stuffing, restart or end marker) the block is left as far as it
//      got, the band is finished and committed, and the next call starts
//      again; a wrong restart marker does not commit. Two bands in a row
//      with a bad block end the image: the data do not come back into
//      step, and every later call answers 5 at once without work.
//   6  not enough data: repeat from the same data start with more bytes;
//      a band that is not the image's last needs bytes after its data,
//      the last band its end marker (or SetJpegDataEnd)
//   7  band step: the last band was decoded: up to the end marker, or,
//      after SetJpegDataEnd, from the bytes given (bits missing at its
//      end are read as 1-bits)                                       commits
//
// Bits beyond the bytes given read as 1-bits (0xFF); the restart markers
// of the data (0xFF 0xD0..0xD7) are bits of the stream and are checked at
// band ends only, where the restart interval expects them.
//
// Arithmetic: the classic scaled inverse transform on 32-bit integers
// (jpegcore/idct.h). Colour: R = Y + 1.402 Cr', G = Y - 0.344 Cb' -
// 0.714 Cr', B = Y + 1.772 Cb' in 8.8 fixed point (359, 88, 183, 454).
// Subsampled components (factor 2) are repeated, not interpolated.
#pragma once
#include <cstdint>

#include "jpegcore/huffman.h"

namespace dm {

enum : int32_t {
  kJpegOk = 0,
  kJpegNoImage = 1,
  kJpegUnsupported = 2,
  kJpegNoMemory = 3,
  kJpegSkipped = 4,
  kJpegSyntax = 5,
  kJpegNeedData = 6,
  kJpegLastBand = 7,
};

struct JpegComponent {
  int32_t id;
  int32_t h, v;           // sampling factors
  int32_t width, height;  // samples of this component
  int32_t stride;         // bytes per row of the band row buffer
  int32_t qt;             // quantisation table 0..3
  int32_t ac;             // AC table 2 or 3
  int32_t dc;             // DC table 0 or 1
  int32_t predictor;
  uint8_t* rows;          // one band of this component: stride x (MCU height x v / largest v)
};

struct JpegDecoderState {
  int32_t error;
  const uint8_t* pos;  // next byte of the data given to the call
  int32_t left;        // bytes of that data not yet taken
  int32_t segment;     // bytes of the current marker segment not yet taken
  int32_t width, height;
  int32_t mcuColumns, mcuRows;
  int32_t mcuWidth, mcuHeight;
  int32_t bandsDone;
  int32_t restartCountdown;
  int32_t nextRestart;
  int32_t componentCount;
  JpegComponent components[3];
  uint8_t quant[4][64];  // in the order of the DQT segment (zig-zag)
  // 0 and 1: DC tables 0 and 1; 2 and 3: AC tables 0 and 1.
  jpegcore::HuffmanTable huffman[4];
  // AC tables 0 and 1 with their value bits, for one lookup a coefficient.
  jpegcore::FastAcTable fastAc[2];
  uint32_t bitBuffer;  // the valid bits, the next one highest
  int32_t bitCount;
  int32_t block[64];  // zero between blocks
  int32_t restartInterval;
  uint8_t* bandOutput;
  // The frame's largest sampling factors; the offset of the frame's height
  // field (stream 1, for the trace); the symbol of the last code found (a
  // code the table lacks leaves it).
  int32_t maxH, maxV;
  int32_t frameOffset;
  int32_t lastSymbol;
  int32_t badBand;  // the last band committed had a bad block
  int32_t failed;   // two bad bands in a row: the image has ended
  // The header step has committed part of the header (its SOI was taken);
  // segment then holds the rest of a skipped segment still to be taken.
  int32_t headerBegun;
};

// What a stream's frame must fit: its band buffer.
struct JpegFrameLimits {
  uint32_t lineBytes = 0;     // width x components of the frame; 0: any
  uint32_t maxBandLines = 8;  // the highest MCU (band) accepted: 8 or 16
  uint32_t bandBytes = 0;     // the band buffer; 0: lineBytes x maxBandLines
};

// One step of a stream: data and the available bytes from there, the bytes
// consumed (out), the caller's band buffer, a limit that is not used (the
// workers pass 99999), the bytes written into the band buffer (out; above
// 0: a band is ready). Callers set *consumed and *produced to 0 first.
using JpegStep = int32_t (*)(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t limit,
                             int32_t* produced);

// The header steps (the headers up to the start of the scan) and the band
// steps (one band per call) of streams 1 and 2.
int32_t DecodeJpegStream1(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t limit,
                          int32_t* produced);
int32_t DecodeJpegStream2(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t limit,
                          int32_t* produced);
int32_t DecodeJpegBand1(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t limit,
                        int32_t* produced);
int32_t DecodeJpegBand2(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t limit,
                        int32_t* produced);

// stream 1 or 2. A new page: releases the band row buffers of the stream's
// saved state, clears it and the working state, and makes the header step
// the stream's current step.
void ResetJpegStream(int stream, const JpegFrameLimits& limits);
JpegStep JpegCurrentStep(int stream);
// Whether the data handed to the stream's next steps end where its data
// end (the device has ended the page): a last band without its end marker
// is then decoded from the bytes there are. Cleared by the reset.
void SetJpegDataEnd(int stream, bool dataEnd);
// Whether the data handed to the stream's next steps end where the caller
// can hand no more bytes at once although more follow (a ring's end): the
// header step then commits the header up to its last whole segment (4), and
// a scan header that the data end with. Cleared by the reset.
void SetJpegWindowEnd(int stream, bool windowEnd);
// The stream's saved state (its frame once the header step has committed).
const JpegDecoderState& JpegSavedState(int stream);

// One line of packed RGB from its luma and chroma samples (chroma at half
// width when halfWidth: each sample for two pixels), with the colour
// conversion of the band output.
void JpegColourLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, bool halfWidth,
                    uint8_t* out);

// Trace lines of the decoder ("nj.size=%d\n" ...) go here; the default
// writes them to the standard output, null drops them.
using JpegTraceFn = void (*)(const char* line);
void SetJpegTrace(JpegTraceFn trace);

// Begins a page of a nonzero data format (DevMon_SetScanParameter): resets
// stream 1 (and stream 2 for two-sided scans) and the scan data workers'
// decoding time (scan_workers.cpp). Each stream's frame must have lines of
// lineBytes bytes and bands of at most 8 lines. True (nothing is allocated).
bool ResetJpegDecoding(bool twoStreams, uint32_t lineBytes);

}  // namespace dm
