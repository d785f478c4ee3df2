/*
 * Answers every JPEG image block with an UnsupportedCompressedFormat error, holding no tables
 * between blocks.
 */
#include "text/jpeg_decoder.h"

#include "core/components.h"
#include "core/error_state.h"

namespace rm {

void JpegResetTables() {}
void JpegFreeTables() {}

// Reads none of the block's bytes and leaves *rows unwritten.
int ReadJpegImageBlock(uint32_t, uint16_t, uint16_t, uint32_t, uint32_t*) {
  return SetXlError(UnsupportedCompressedFormat, JPEG);
}

}  // namespace rm
