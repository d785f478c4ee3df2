#include "codecs/image_rows.h"

#include <algorithm>
#include <cstring>

#include "base/error_state.h"
#include "codecs/run_length_rows.h"

namespace rm {

namespace {

// A whole block in memory.
struct MemoryBytes {
  const uint8_t* data;
  uint32_t length;
  uint32_t at = 0;
  int Next(uint8_t* b) {
    if (at == length) return 0;
    *b = data[at++];
    return 1;
  }
  int Take(uint8_t* out, uint32_t n) {
    if (length - at < n) return 0;
    std::memcpy(out, data + at, n);
    at += n;
    return 1;
  }
  uint32_t Left() const { return length - at; }
  // Codes while the row has room for the longest (128 bytes) and the block
  // holds the longest literal: their bytes moved 16 at a time, up to 15
  // past what they make.
  uint32_t RoomyCodes(uint8_t* row, uint32_t n, uint32_t rowLength) {
    constexpr uint32_t kLongest = 128;
    if (rowLength - n < kLongest || length - at < kLongest + 1) return n;
    const uint8_t* p = data + at;
    const uint8_t* const pLast = data + length - (kLongest + 1);
    uint8_t* q = row + n;
    uint8_t* const qLast = row + rowLength - kLongest;
    while (p <= pLast && q <= qLast) {
      const uint32_t b = *p;
      if (b < 128) {
        const uint32_t count = b + 1;
        if (count <= 32) {
          std::memcpy(q, p + 1, 16);
          std::memcpy(q + 16, p + 17, 16);
        } else {
          std::memcpy(q, p + 1, count);
        }
        p += 1 + count;
        q += count;
      } else if (b > 128) {
        const uint32_t count = 257 - b;
        uint8_t bytes[16];
        std::memset(bytes, p[1], 16);
        if (count <= 32) {
          std::memcpy(q, bytes, 16);
          std::memcpy(q + 16, bytes, 16);
        } else {
          std::memset(q, p[1], count);
        }
        p += 2;
        q += count;
      } else {
        break;
      }
    }
    at = static_cast<uint32_t>(p - data);
    return static_cast<uint32_t>(q - row);
  }
  // Codes that stay inside the row; one of up to 16 bytes is moved as 16
  // when the row has room for them.
  uint32_t RowCodes(uint8_t* row, uint32_t n, uint32_t rowLength) {
    n = RoomyCodes(row, n, rowLength);
    while (at < length) {
      const uint32_t b = data[at];
      const uint32_t room = rowLength - n;
      if (b < 128) {
        const uint32_t count = b + 1;
        if (count > room || length - at - 1 < count) break;
        if (count <= 16 && room >= 16 && length - at - 1 >= 16)
          std::memcpy(row + n, data + at + 1, 16);
        else
          std::memcpy(row + n, data + at + 1, count);
        at += 1 + count;
        n += count;
      } else if (b > 128) {
        const uint32_t count = 257 - b;
        if (count > room || length - at < 2) break;
        if (count <= 16 && room >= 16) {
          uint8_t bytes[16];
          std::memset(bytes, data[at + 1], 16);
          std::memcpy(row + n, bytes, 16);
        } else {
          std::memset(row + n, data[at + 1], count);
        }
        at += 2;
        n += count;
      } else {
        break;
      }
    }
    return n;
  }
};

// An image block: it may end after any whole row, may open with end codes,
// and holds every literal whole; its rows lie one after another.
constexpr RunLengthRules kImageRunLength = {IMAGE, true, true, true, true};

}  // namespace

uint32_t DecodeRunLengthRows(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t rowLength,
                             uint32_t maxRows, uint32_t* used, int* ok) {
  MemoryBytes in{data, length};
  uint32_t rows = 0;
  *ok = DecodeRunLength(
      in, rowLength, maxRows, kImageRunLength, [&](uint32_t k) { return out + static_cast<size_t>(k) * rowLength; },
      [](uint32_t) {}, &rows);
  if (*ok)
    while (in.at < length && data[in.at] == 128) ++in.at;  // end codes of the last row
  *used = in.at;
  return rows;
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
