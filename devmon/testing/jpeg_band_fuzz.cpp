// Fuzzes the band decoder: the input is a JPEG stream fed in pieces (the
// first bytes choose the frame limits and where the pieces end), as the
// scan data workers feed it, with every call repeated from the first byte
// not yet consumed and the last piece marked as the data's end (and, by a
// bit of the first byte, every other piece as a ring's end).
//
// Seeds reach: dm::HeaderStep dm::DecodeSof dm::SkipSegmentBytes dm::BandStep dm::JpegOutputBand
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devmon/jpeg_band_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  dm::SetJpegTrace(nullptr);
  const uint8_t mode = data[0];
  uint32_t seed = data[1] | 1u;
  data += 2;
  size -= 2;
  const int stream = 1 + (mode & 1);
  const uint32_t lineBytes = (mode & 2) ? 0 : 3 * 16;
  static std::vector<uint8_t> band(1 << 20);
  const uint32_t capacity = (mode & 8) ? 100 : static_cast<uint32_t>(band.size());
  dm::ResetJpegStream(stream, {lineBytes, (mode & 4) ? 16u : 8u, capacity});
  size_t pos = 0, received = 0;
  for (int calls = 0; calls < 20000; ++calls) {
    seed = seed * 1103515245u + 12345u;
    if (received < size) received += 1 + (seed >> 16) % (mode & 16 ? 7 : 4096);
    if (received > size) received = size;
    int32_t consumed = 0, produced = 0;
    dm::SetJpegDataEnd(stream, received == size);  // as the workers say it once the page has ended
    dm::SetJpegWindowEnd(stream, (mode & 32) && received < size);  // and at a ring's end
    const int32_t r =
        dm::JpegCurrentStep(stream)(data + pos, static_cast<int32_t>(received - pos), &consumed, band.data(), 99999, &produced);
    if (consumed < 0 || static_cast<size_t>(consumed) > received - pos) __builtin_trap();
    if (produced < 0 || static_cast<uint32_t>(produced) > capacity) __builtin_trap();
    pos += static_cast<size_t>(consumed);
    if (r == dm::kJpegNeedData) {
      if (received == size) break;
      continue;
    }
    if (r == dm::kJpegSkipped && consumed == 0) __builtin_trap();  // a commit that takes nothing would repeat
    if (r != dm::kJpegOk && r != dm::kJpegSkipped && !(r == dm::kJpegSyntax && (consumed > 0 || produced > 0))) break;
  }
  return 0;
}
