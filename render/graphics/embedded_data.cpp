/*
 * Reads the data behind an operator in steps: the tagged length, its check against the expected
 * size, then the bytes. A dry input shows as a change in the endReads count across a read, so the
 * count is taken before reading.
 */
#include "graphics/embedded_data.h"

#include "base/error_state.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"

namespace rm {

namespace {

int Dry(uint8_t subsystem) { return subsystem == kDryEndsQuietly ? 0 : SetXlError(MissingData, subsystem); }

}  // namespace

int ReadEmbeddedLength(uint8_t tagSubsystem, uint8_t drySubsystem, uint32_t* length) {
  const uint32_t endReads = CurrentJob().input.endReads;
  const int tag = ReadByte();
  if (CurrentJob().input.endReads != endReads || (tag != kDataLengthTag && tag != kDataLengthByteTag))
    return SetXlError(MissingData, tagSubsystem);
  uint8_t b[4] = {};
  // The short form leaves the upper bytes zero. In the long form 2C 01 00 00 gives 300.
  ReadBytes(b, tag == kDataLengthTag ? 4 : 1);
  if (CurrentJob().input.endReads != endReads) return Dry(drySubsystem);
  *length = tag == kDataLengthTag ? static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24
                                  : b[0];
  return 1;
}

int CheckEmbeddedLength(uint32_t length, uint32_t expected, uint8_t subsystem) {
  if (length > expected) return SetXlError(ExtraData, subsystem);
  if (length < expected) return SetXlError(MissingData, subsystem);
  return 1;
}

int ReadEmbeddedBytes(uint8_t* buffer, uint32_t n, uint8_t drySubsystem) {
  // An empty read succeeds without touching the buffer or the input.
  if (n == 0) return 1;
  const uint32_t endReads = CurrentJob().input.endReads;
  ReadBytes(buffer, n);
  if (CurrentJob().input.endReads != endReads) return Dry(drySubsystem);
  return 1;
}

}  // namespace rm
