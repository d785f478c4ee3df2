#include "codecs/image_rows.h"

#include <algorithm>
#include <cstring>

#include "base/error_state.h"

namespace rm {

uint32_t DecodeRunLengthRows(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t rowLength,
                             uint32_t maxRows, uint32_t* used, int* ok) {
  // The codes run on across rows: a literal or a repeat may fill the rest of
  // one row and go on in the next; what runs past the last row is dropped.
  const uint64_t total = static_cast<uint64_t>(rowLength) * maxRows;
  uint64_t pos = 0;
  uint32_t at = 0;
  *ok = 1;
  while (at < length && pos < total) {
    const uint8_t c = data[at++];
    if (c == 128) {
      if (pos % rowLength) break;  // the row's codes ended early
      continue;
    }
    const uint32_t n = c < 128 ? c + 1u : 257u - c;
    const uint32_t keep = static_cast<uint32_t>(std::min<uint64_t>(n, total - pos));
    if (c < 128) {
      if (length - at < n) {
        at = length + 1;  // the data ends inside the literal
        break;
      }
      std::memcpy(out + pos, data + at, keep);
      at += n;
    } else {
      if (at >= length) {
        at = length + 1;
        break;
      }
      std::memset(out + pos, data[at++], keep);
    }
    pos += keep;
  }
  while (at < length && data[at] == 128 && pos % rowLength == 0) ++at;  // end codes of the last row
  if (at > length || pos % rowLength) {
    *ok = 0;
    SetXlError(MissingData, IMAGE);
    at = std::min(at, length);
  }
  *used = at;
  return static_cast<uint32_t>(pos / rowLength);
}

uint32_t DecodeDeltaRows(const uint8_t* data, uint32_t length, uint8_t* seed, uint8_t* out, uint32_t rowLength,
                         uint32_t maxRows, uint32_t* used, int* ok) {
  uint32_t at = 0, rows = 0;
  *ok = 1;
  while (rows < maxRows && at < length) {
    if (length - at < 2) break;
    const uint32_t count = data[at] | data[at + 1] << 8;
    at += 2;
    if (count > length - at) {
      *ok = 0;
      SetXlError(MissingData, IMAGE);
      break;
    }
    const uint32_t end = at + count;
    uint32_t position = 0;
    while (at < end) {
      const uint8_t c = data[at++];
      const uint32_t replace = (c >> 5) + 1u;
      uint32_t offset = c & 0x1F;
      if (offset == 31) {
        uint8_t more;
        do {
          if (at >= end) break;
          more = data[at++];
          offset += more;
        } while (more == 255);
      }
      position += offset;
      for (uint32_t k = 0; k < replace && at < end; ++k, ++position, ++at)
        if (position < rowLength) seed[position] = data[at];
    }
    std::memcpy(out + static_cast<size_t>(rows) * rowLength, seed, rowLength);
    ++rows;
  }
  *used = at;
  return rows;
}

}  // namespace rm
