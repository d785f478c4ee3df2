// Baseline JPEG decoder of image data blocks (CompressMode 2): Huffman-coded
// baseline and extended-sequential 8-bit frames, read from the input stream
// through a bounded buffer and decoded one MCU row at a time into 8-bit gray
// rows. Only the first component is kept (the luminance of a YCbCr frame, or
// the gray of a one-component frame); the others are decoded to keep the bit
// stream in step and dropped.
//
// The Huffman tables live for the session: a later block may redefine only
// some of them.
#pragma once
#include <cstdint>

namespace rm {

// Reads one JPEG block of `length` bytes from the input stream, checks its
// frame against the image's `width` x `height` and renders its rows into the
// open image (palette indices mapped when the image is indexed), at most
// `maxRows` rows. *rows gets the rows rendered. 0 with the error state set.
int ReadJpegImageBlock(uint32_t length, uint16_t width, uint16_t height, uint32_t maxRows, uint32_t* rows);

}  // namespace rm
