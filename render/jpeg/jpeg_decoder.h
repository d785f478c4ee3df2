// Baseline JPEG decoder of image data blocks (CompressMode 2): Huffman-coded
// baseline and extended-sequential 8-bit frames, read from the input stream
// through a bounded buffer and decoded one MCU row at a time into 8-bit gray
// rows. Only the first component is kept (the luminance of a YCbCr frame, or
// the gray of a one-component frame); the others are decoded to keep the bit
// stream in step and dropped. The inverse DCT is the accurate integer one of
// the common reference code, so rows match other decoders' exactly.
//
// The Huffman tables live for the session: a later block may redefine only
// some of them; a table no block of the session defined is refused.
#pragma once
#include <cstdint>

#include "../../jpegcore/bit_window.h"
#include "../../jpegcore/huffman.h"

namespace rm {

constexpr uint32_t kJpegInputBufferSize = 10240;

// One of the session's tables: counts, symbols and the decoding tables
// derived from them (jpegcore/huffman.h), and whether a block defined it.
struct JpegHuffmanTable {
  jpegcore::HuffmanTable table;
  jpegcore::FastAcTable fast;  // AC tables: short codes with their value bits
  int32_t defined;
};

struct JpegComponent {
  uint8_t id, h, v, quant, dcTable, acTable;
  int32_t prediction;
};

// The rows the decoder writes: width x rows bytes.
struct JpegOutput {
  uint8_t* rows;
  uint32_t width;
  uint32_t rowsHeld;   // rows the buffer holds
  uint32_t rowsWritten;
};

struct JpegDecoder {
  // Input.
  uint32_t length, remaining, consumed;
  uint8_t* buffer;
  uint32_t bufferSize, position, end;
  int32_t firstBuffer;     // the headers are still in the first fill
  // Bit reader.
  jpegcore::BitWindow window;
  int32_t markerHit;
  int32_t fillBits;        // of the window's bits, the zeros appended after the data
  // Frame.
  uint16_t width, height;
  int32_t componentCount, frameSeen;
  JpegComponent components[4];
  uint8_t scanComponents[4];  // the frame's index of each component, in the scan's order
  uint16_t quant[4][64];   // natural order
  int32_t quantDefined[4];
  uint16_t restartInterval, restartsLeft;
  // Geometry.
  int32_t hmax, vmax, mcusPerRow, mcuRows, rowsPerMcuRow;
  int32_t mcuRowsDone;
  uint32_t outputRows;
  int32_t ended;
  uint32_t sampleStride;   // bytes of one sample row of the MCU row
  uint8_t* samples;        // rowsPerMcuRow x sampleStride
  JpegOutput* output;
  int32_t ownsOutput;
  uint8_t densityUnit;
  uint16_t densityX, densityY;
};

int JpegDecoderOpen(int wholeImage, uint32_t length, uint16_t width, uint16_t height, JpegDecoder* d,
                    JpegOutput* output, int allocateOutput);
// Decodes the next MCU row into the output (from its start, or after the
// rows written with `append`); after the last one checks the stream's end.
int JpegDecodeRows(int append, JpegDecoder* d);
int JpegDecodeAll(JpegDecoder* d);
void JpegDecoderClose(int freeOutput, JpegDecoder* d);
// The session's Huffman tables, for tests.
JpegHuffmanTable* JpegTable(int ac, int index);

}  // namespace rm
