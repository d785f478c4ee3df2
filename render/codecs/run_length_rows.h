// Run-length rows, the one decoder behind image blocks and raster-pattern
// blocks: n 0-127 copies the next n + 1 bytes, 129-255 repeats the next byte
// 257 - n times, 128 ends a row's codes. A literal or a repeat may fill the
// rest of one row and go on in the next.
//
// The two callers differ in where their bytes come from (a whole block in
// memory, or a reader that brings the block in pieces) and in four rules,
// which RunLengthRules names.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/error_state.h"

namespace rm {

struct RunLengthRules {
  // The family the MissingData error is reported in.
  XlSubsystem subsystem;
  // An end code before the first row is no error (it ends an empty row's
  // codes); otherwise only a row that has just been completed may be ended.
  bool endCodeBeforeFirstRow;
  // A literal must be there whole when its code is read, and what of it
  // passes the last row is read and dropped; otherwise it is read only as
  // far as the rows go, and the rest is left in the source.
  bool wholeLiterals;
  // The data may end after any whole row (fewer rows than asked);
  // otherwise every row must be there.
  bool fewerRows;
  // Row k + 1 starts right after row k in memory, so that a repeat, or a
  // literal that is there whole (wholeLiterals), is copied across row ends
  // at once.
  bool contiguousRows = false;
};

// Decodes up to `rows` rows of `rowLength` bytes. `in` gives the bytes:
// Next(&b) returns 1 with a byte, 0 at the data's end, -1 when reading
// failed (error set); Take(out, n) copies n bytes with the same results (0
// or -1 when fewer were there); Left() tells the bytes still to come. A
// source that holds its bytes in memory may also have RowCodes(row, n,
// rowLength): it decodes codes into the row from byte n on while each one's
// bytes are there and what it makes stays inside the row (it may write up
// to 15 bytes past what it makes, inside the row), and returns the new n. Row k goes to
// rowAt(k), and rowDone(k) runs once it is whole. *rowsDone gets the whole
// rows. 1 on success, 0 with the error set (MissingData in the rules'
// family, or the source's own).
template <class Source, class RowAt, class RowDone>
int DecodeRunLength(Source& in, uint32_t rowLength, uint32_t rows, const RunLengthRules& rules, RowAt&& rowAt,
                    RowDone&& rowDone, uint32_t* rowsDone) {
  uint32_t literal = 0, repeat = 0;  // counts carried into the next row
  uint8_t repeated = 0;
  *rowsDone = 0;
  for (uint32_t k = 0; k < rows; ++k) {
    uint8_t* row = rowAt(k);
    uint32_t n = 0;
    // How much of a copy of `count` bytes goes at the row position: what
    // this row holds, or across row ends as far as the rows go; passRows
    // then marks the rows the copy completed before the one it stops in.
    const auto span = [&](uint32_t count, bool acrossRows) {
      if (count < rowLength - n) return count;
      if (!acrossRows) return rowLength - n;
      const uint64_t room = static_cast<uint64_t>(rows - k) * rowLength - n;
      return count < room ? count : static_cast<uint32_t>(room);
    };
    const auto passRows = [&](uint32_t take) {
      n += take;
      while (n > rowLength) {
        // Row k is whole and the copy went on into row k + 1.
        rowDone(k);
        *rowsDone = ++k;
        row += rowLength;
        n -= rowLength;
      }
    };
    while (n < rowLength) {
      if (!literal && !repeat) {
        if constexpr (requires { in.RowCodes(row, n, rowLength); }) {
          n = in.RowCodes(row, n, rowLength);
          if (n == rowLength) break;
        }
        // The next code; its bytes go in the same turn.
        uint8_t b;
        const int r = in.Next(&b);
        if (r < 0) return 0;
        if (r == 0) {
          if (n == 0 && rules.fewerRows) return 1;
          return SetXlError(MissingData, rules.subsystem);
        }
        if (b == 128) {
          if (n == 0 && (k > 0 || rules.endCodeBeforeFirstRow)) continue;
          return SetXlError(MissingData, rules.subsystem);  // the row's codes ended early
        }
        if (b < 128) {
          literal = b + 1u;
          if (rules.wholeLiterals && in.Left() < literal) return SetXlError(MissingData, rules.subsystem);
        } else {
          const int r2 = in.Next(&repeated);
          if (r2 <= 0) return r2 < 0 ? 0 : SetXlError(MissingData, rules.subsystem);
          repeat = 257u - b;
        }
      }
      if (literal) {
        const uint32_t take = span(literal, rules.contiguousRows && rules.wholeLiterals);
        const int r = in.Take(row + n, take);
        if (r <= 0) return r < 0 ? 0 : SetXlError(MissingData, rules.subsystem);
        literal -= take;
        passRows(take);
      } else {
        // A repeat reaching past the row's end leaves the rest for the next
        // row (with contiguous rows, the rows it reaches take it at once).
        const uint32_t take = span(repeat, rules.contiguousRows);
        std::memset(row + n, repeated, take);
        repeat -= take;
        passRows(take);
      }
    }
    rowDone(k);
    *rowsDone = k + 1;
  }
  if (rules.wholeLiterals) {
    // What of a literal passes the last row is dropped.
    uint8_t b;
    while (literal && in.Next(&b) == 1) --literal;
  }
  return 1;
}

}  // namespace rm
