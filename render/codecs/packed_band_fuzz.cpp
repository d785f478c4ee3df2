// Fuzzes the packed band format. The first byte chooses the output capacity
// and the component count; the rest is read twice: as packed data for the
// decoder (which must stay inside its exactly sized output), and as data
// that must survive packing and unpacking unchanged, within the size bound.
//
// Seeds reach: rm::UnpackBandBitmap rm::PackBandBitmap rm::ChunkCoder::RepeatAt
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/packed_band.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t capacity = static_cast<size_t>(data[0] & 0x3F) * 97;
  const uint32_t components = (data[0] >> 6) == 0 ? 1 : (data[0] >> 6) == 1 ? 3 : 4;
  const std::vector<uint8_t> body(data + 1, data + size);

  std::vector<uint8_t> out(capacity);
  const size_t n = rm::UnpackBandBitmap(out.data(), out.size(), body.data(), body.size());
  if (n > capacity) std::abort();

  std::vector<uint8_t> packed(rm::PackedBandBound(body.size()));
  const size_t p = rm::PackBandBitmap(packed.data(), packed.size(), body.data(), body.size(), components);
  if (body.size() < 15) return p == body.size() ? 0 : (std::abort(), 0);
  if (p == 0 || p > packed.size()) std::abort();
  std::vector<uint8_t> back(body.size());
  if (rm::UnpackBandBitmap(back.data(), back.size(), packed.data(), p) != body.size() || back != body) std::abort();
  return 0;
}
