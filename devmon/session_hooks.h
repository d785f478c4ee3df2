// Steps of a session's life whose work is built elsewhere: the reader
// thread's body (declared in reader_thread.h), the JPEG band decoder and the
// network library. Until that work lands each is a first form in
// pending_hooks.cpp; delete it there when its step is written.
#pragma once

namespace dm {

// DevMon_SetScanParameter, for a page with a nonzero data format: resets the
// JPEG decoder of stream 1 (and of stream 2 for two-sided scans) and the
// decoding time.
void ResetJpegDecoding(bool twoStreams);
// Process detach: frees the network library when it was loaded.
void FreeNetworkLibrary();

}  // namespace dm
