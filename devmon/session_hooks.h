// Steps of a session's life whose work is built elsewhere: the JPEG band
// decoding of the scan data workers and the network library. Until that work lands each is a first form in
// pending_hooks.cpp; delete it there when its step is written.
#pragma once
#include <cstdint>

namespace dm {

// DevMon_SetScanParameter, for a page with a nonzero data format: resets the
// JPEG decoder of stream 1 (and of stream 2 for two-sided scans) and the
// decoding time. Each stream's frame must have lines of lineBytes bytes and
// bands of at most 8 lines. False when a decoder's tables cannot be
// allocated.
bool ResetJpegDecoding(bool twoStreams, uint32_t lineBytes);
// Process detach: frees the network library when it was loaded.
void FreeNetworkLibrary();

}  // namespace dm
