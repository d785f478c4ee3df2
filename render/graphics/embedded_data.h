// Embedded data behind an operator: a dataLengthByte tag (0xFB) with a 1-byte
// length or a dataLength tag (0xFA) with a 4-byte little-endian length, then
// that many bytes, all read through the input hooks.
//
// Each reader reports its own failures with the subsystem its operator names;
// input that runs dry inside the data is MissingData, or for the path
// operators (kDryEndsQuietly) the operator's end without an error: the job
// ends there as it does at the end of input between operators.
#pragma once
#include <cstdint>

namespace rm {

// As the subsystem of a dry read: 0 is returned and no error is set.
constexpr uint8_t kDryEndsQuietly = 0xFF;

// Reads the tag and the length. Another tag: MissingData in `tagSubsystem`;
// a length cut off by the end of the input: MissingData in `drySubsystem`.
int ReadEmbeddedLength(uint8_t tagSubsystem, uint8_t drySubsystem, uint32_t* length);
// Longer than expected: ExtraData; shorter: MissingData; both in `subsystem`.
int CheckEmbeddedLength(uint32_t length, uint32_t expected, uint8_t subsystem);
// Reads n data bytes; MissingData in `drySubsystem` when the input ran dry.
int ReadEmbeddedBytes(uint8_t* buffer, uint32_t n, uint8_t drySubsystem);

}  // namespace rm
