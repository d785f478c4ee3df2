// The service entries and their pieces: the packed gap table's expansion,
// the data-item download and the one-shot session the entries work in.
#pragma once
#include <array>
#include <cstdint>

namespace dm {

struct DevMonSession;

constexpr int32_t kZipGapInfoBytes = 18;
constexpr uint32_t kDefaultChunkBytes = 16384;
constexpr uint8_t kGapItem = 20;

// The gap table packed into 18 bytes z0..z17: the base from z0 and z1,
// position steps, the low and high offsets (where they lie: by the mode).
using ZipGapInfo = std::array<uint8_t, kZipGapInfoBytes>;

// Expands the packed table into the 180-byte GapInfo bytes (little-endian):
// 1, -52 for a mode other than 1 or 2, -53 when z0 and z1 are both 0 (out is
// then left alone).
int32_t ExpandZipGapInfo(int32_t mode, const ZipGapInfo& zip, uint8_t* out);

// Downloads a data item in chunks (the memory check asks the scanner for
// the chunk size): 0, -1, a transfer status, -99.
int32_t writeDataCommand(DevMonSession* session, const uint8_t* data, int32_t size, uint8_t item, bool memoryCheck);

}  // namespace dm
