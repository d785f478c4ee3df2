// The JPEG band decoder: baseline sequential JPEG (Huffman, 8-bit samples,
// one component or three YCbCr components) decoded one band (one row of
// MCUs) at a time from data that arrive in pieces of any size.
//
// Each step works on whatever contiguous bytes it is given and either
// commits (the stream's state moves on, consumed and produced are written)
// or does not (the state stays as it was: the call can be repeated from the
// same data start, with more bytes when it answered 6).
//
// Results:
//   0  header step: the headers through the scan header were read;
//      band step: a band was decoded                                commits
//   1  the data do not begin with the start-of-image marker         no
//   2  unsupported: progressive or another frame type, a precision
//      other than 8, a component count other than 1 or 3, a sampling
//      factor other than 1 or 2, a component under 3 pixels or lines
//      while subsampled, Huffman table ids 2 and 3, a scan without every
//      frame component, spectral selection or successive approximation,
//      an unknown marker, a zero width or height, a frame whose line
//      (width x components) is not the expected line or whose MCU is
//      higher than the allowed band, a band buffer too small for a band no
//   3  a band row buffer could not be allocated                       no
//   5  syntax error; inside a block (bad code, bad AC symbol, index
//      past 63, a 0xFF followed by a byte that is no stuffing, restart
//      or end marker) decoding stops at that block, the band as far as it
//      got is committed and every later step answers 5 at once; a wrong
//      restart marker, or bytes other than the end marker after the last
//      band, do not commit
//   6  not enough data: repeat from the same data start with more bytes
//      (also when a band's blocks need bits beyond the bytes given: no
//      block is decoded from bytes that have not arrived)
//   7  band step: the last band was decoded (committed only once the
//      end-of-image marker has been read)                             commits
//
// Arithmetic: the inverse transform keeps the integer constants of the
// classic scaled 8x8 transform (W1..W7 = 2048 sqrt 2 cos(k pi / 16) and
// 181 = 128 sqrt 2); rows scale by 2^11 and shift by 8, columns scale by
// 2^8, shift by 3 and finally by 14. For valid data every intermediate fits
// 32 bits; the decoder computes them in 64 bits and clamps dequantised
// coefficients to +-2^15 and the DC predictor to +-2^20, so corrupt data
// can never overflow. Colour: R = Y + 1.402 Cr', G = Y - 0.344 Cb' -
// 0.714 Cr', B = Y + 1.772 Cb' in 8.8 fixed point (359, 88, 183, 454).
// Subsampled components (factor 2) are repeated, not interpolated.
#pragma once
#include <cstdint>
#include <memory>

namespace dm {

enum : int32_t {
  kJpegOk = 0,
  kJpegNoImage = 1,
  kJpegUnsupported = 2,
  kJpegNoMemory = 3,
  kJpegSyntax = 5,
  kJpegNeedData = 6,
  kJpegLastBand = 7,
};

// What a stream's frame must fit.
struct JpegFrameLimits {
  uint32_t lineBytes = 0;     // width x components of the frame; 0: any
  uint32_t maxBandLines = 8;  // the highest MCU (band) accepted: 8 or 16
};

// Trace lines of the decoder ("nj.size=%d\n" ...) go here; the default
// writes them to the standard output, null drops them.
using JpegTraceFn = void (*)(const char* line);
void SetJpegTrace(JpegTraceFn trace);

class JpegBandDecoder {
 public:
  // stream 1 or 2: the number its restart failure trace line carries (and
  // stream 1 alone names progressive frames and records the frame offset).
  explicit JpegBandDecoder(int stream = 1);
  ~JpegBandDecoder();
  JpegBandDecoder(const JpegBandDecoder&) = delete;
  JpegBandDecoder& operator=(const JpegBandDecoder&) = delete;

  // A new page: releases the band row buffers, clears the state and makes
  // the header step current. False when the tables cannot be allocated (the
  // next step then answers 3).
  bool Reset(const JpegFrameLimits& limits);

  // The current step: the header step until it has committed, then the band
  // step. band receives at most capacity bytes; limit is not used. The
  // callers set *consumed and *produced to 0 before each call.
  int32_t Decode(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, uint32_t capacity,
                 int32_t limit, int32_t* produced);

  bool InBandStep() const;
  // The frame once the header step has committed (0 before).
  int32_t width() const;
  int32_t height() const;
  int32_t components() const;
  int32_t mcuHeight() const;
  int32_t bandsDone() const;
  // Bytes of the largest band: width x components x MCU height.
  uint32_t bandBytes() const;

  struct State;

 private:
  int32_t HeaderStep(const uint8_t* data, int32_t available, int32_t* consumed, int32_t* produced);
  int32_t BandStep(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, uint32_t capacity,
                   int32_t* produced);

  int stream_;
  JpegFrameLimits limits_;
  std::unique_ptr<State> saved_;    // the committed state
  std::unique_ptr<State> working_;  // the header step's working copy
};

// The device monitor's two streams (front, back), as the scan data workers
// use them.
JpegBandDecoder& JpegStream(int index);

// Begins a page of a nonzero data format (DevMon_SetScanParameter): resets
// the decoder of stream 0 (and of stream 1 for two-sided scans) and the scan
// data workers' decoding time (scan_workers.cpp). Each stream's frame must
// have lines of lineBytes bytes and bands of at most 8 lines. False when a
// decoder's tables cannot be allocated.
bool ResetJpegDecoding(bool twoStreams, uint32_t lineBytes);

}  // namespace dm
