// Fuzzes the word delta-row codec. The first four bytes choose the row
// length, the row count and the row-buffer size; the rest is read twice: as a
// coded stream for the decoder (which must stay inside its exactly sized
// buffers), and as a bitmap that must survive encoding and decoding unchanged.
//
// Seeds reach: rm::DecodeWordDeltaRows rm::EncodeWordDeltaRows rm::RowEncoder::Literals
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/word_delta_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t rowBytes = 1 + (data[0] | data[1] << 8) % 2048;
  const uint32_t rows = 1 + data[2] % 32;
  const uint32_t rowWords = (rowBytes + 3) / 4;
  const uint32_t bufferWords = 1 + data[3] % (rowWords + 8);
  const std::vector<uint8_t> body(data + 4, data + size);

  std::vector<uint32_t> dest(static_cast<size_t>(rows) * rowWords);
  std::vector<uint32_t> rowBuffer(bufferWords);
  const uint32_t decoded = rm::DecodeWordDeltaRows(body.data(), body.size(), dest.data(), rowBytes, rows,
                                                   rowBuffer.data(), bufferWords, rowWords);
  if (decoded > rows) std::abort();

  const size_t bitmapRows = body.size() / rowBytes;
  if (bitmapRows == 0) return 0;
  std::vector<uint8_t> out(bitmapRows * (4 * rowWords + 16) + 16);
  std::vector<uint32_t> scratch(rowWords);
  const size_t n = rm::EncodeWordDeltaRows(body.data(), body.size(), out.data(), rowBytes, out.size(), scratch.data());
  if (n == 0) std::abort();  // the output area was roomy enough
  out.resize(n);
  std::vector<uint32_t> back(bitmapRows * rowWords);
  std::vector<uint32_t> row(rowWords);
  if (rm::DecodeWordDeltaRows(out.data(), out.size(), back.data(), rowBytes, static_cast<uint32_t>(bitmapRows),
                              row.data(), rowWords, rowWords) != bitmapRows)
    std::abort();
  for (size_t r = 0; r < bitmapRows; ++r) {
    uint8_t expected[4 * 2048 / 4 + 4] = {};
    std::memcpy(expected, body.data() + r * rowBytes, rowBytes);
    if (std::memcmp(expected, back.data() + r * rowWords, 4 * rowWords) != 0) std::abort();
  }
  // One byte short of what it needs: refused, nothing written past the end.
  std::vector<uint8_t> tight(n - 1);
  if (rm::EncodeWordDeltaRows(body.data(), body.size(), tight.data(), rowBytes, tight.size(), scratch.data()) != 0)
    std::abort();
  return 0;
}
