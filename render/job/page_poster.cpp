// Poster printing: a buffered page magnified c times over c x c sheets, with
// the page pairing overlay and the poster marks.
//
// Sheet rows: a sheet shows tile row r (source lines r P / c up to the next
// tile row's first line, the last line held) of the printable length P, each
// source line repeated c times, and tile column k (from byte k Wb / c of the
// source row, W / c pixels wide, each pixel repeated c times). Sheets go out
// with an outer index h and an inner index D, both from c - 1 down to 0; which
// of them picks the tile row and which the column depends on the page's
// orientation and feed (TileOf).
//
// A sheet goes out in strips of 256 lines (384 for 3 x 3 posters), each cut
// further to what the band buffer holds, so that wide pages never build a
// strip past the buffer's end.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "job/page_output.h"
#include "job/printer_writer.h"

namespace rm {


namespace {

struct PosterShape {
  uint32_t factor;  // c
  uint32_t strip;   // lines per strip
};

PosterShape ShapeOfJob() {
  switch (JobByte(job::kPosterSize)) {
    case 1: return {3, 384};
    case 2: return {4, 256};
    default: return {2, 256};
  }
}

struct Tile {
  uint32_t row, column;
};

Tile TileOf(const PosterPage& page, uint32_t h, uint32_t d, uint32_t c) {
  const bool landscape = LandscapeType(page.orientation);
  if (!page.rotatedFeed) return landscape ? Tile{c - 1 - d, h} : Tile{h, d};
  return landscape ? Tile{h, d} : Tile{d, c - 1 - h};
}

// Each byte's bits repeated c times (c 2 to 4), most significant first.
const std::array<std::array<uint32_t, 256>, 5>& ExpansionTables() {
  static const auto tables = [] {
    std::array<std::array<uint32_t, 256>, 5> t{};
    for (uint32_t c = 1; c <= 4; ++c)
      for (uint32_t b = 0; b < 256; ++b) {
        uint32_t v = 0;
        for (int bit = 7; bit >= 0; --bit)
          for (uint32_t r = 0; r < c; ++r) v = (v << 1) | ((b >> bit) & 1);
        t[c][b] = v;
      }
    return t;
  }();
  return tables;
}

bool SourceBit(const uint8_t* row, uint32_t bit) { return (row[bit / 8] >> (7 - bit % 8)) & 1; }

// One magnified row of `width` pixels from the tile starting at byte
// `startByte` of `source`, `tilePixels` wide.
void ScaleRow(const uint8_t* source, uint32_t startByte, uint32_t tilePixels, uint32_t factor, uint32_t width,
              uint8_t* out) {
  uint32_t fullBytes = tilePixels / 8;
  uint32_t j = 0;
  if (factor >= 1 && factor <= 4) {
    const auto& table = ExpansionTables()[factor];
    for (uint32_t i = 0; i < fullBytes; ++i) {
      const uint32_t v = table[source[startByte + i]];
      for (uint32_t b = 0; b < factor; ++b) out[i * factor + b] = static_cast<uint8_t>(v >> (8 * (factor - 1 - b)));
    }
    j = fullBytes * 8 * factor;
  }
  for (; j < width; ++j) {
    const uint32_t s = std::min(j / factor, tilePixels - 1);
    if (SourceBit(source + startByte, s)) out[j / 8] |= static_cast<uint8_t>(0x80u >> (j % 8));
  }
}

// The pairing overlay on sheet row y.
void OverlayPairedRow(const PosterPage& page, const PosterPage& paired, uint32_t y, uint32_t stripLines,
                      uint32_t length, uint8_t* row) {
  if (y >= paired.lines) return;
  const uint8_t* source = paired.rows + static_cast<size_t>(y) * paired.rowBytes;
  const uint32_t bytes = std::min(page.rowBytes, paired.rowBytes);
  const bool byRows = LandscapeType(page.orientation) == (page.rotatedFeed != 0);
  if (byRows) {
    const uint32_t edge = std::min(stripLines, length);
    if (y >= edge && y + edge < length) return;
    for (uint32_t i = 0; i < bytes; ++i) row[i] |= source[i];
    return;
  }
  const uint32_t widthBytes = std::min((page.printableWidth + 7) / 8, bytes);
  const uint32_t head = std::min<uint32_t>(256, widthBytes);
  for (uint32_t i = 0; i < head; ++i) row[i] |= source[i];
  for (uint32_t i = widthBytes > 256 ? widthBytes - 256 : 0; i < widthBytes; ++i) row[i] |= source[i];
}

// The poster marks on sheet row y.
void MarkRow(const PosterPage& page, uint32_t y, uint32_t length, uint32_t strips, uint32_t stripLines, uint8_t* row) {
  const uint32_t width = page.printableWidth;
  const uint32_t widthBytes = std::min((width + 7) / 8, page.rowBytes);
  if (widthBytes == 0 || length == 0) return;
  const bool fine = page.resolutionMode == 2;
  const bool dashRow = fine ? (y == 0 || y + 2 == length) : (y <= 1 || y + 2 >= length);
  if (dashRow) {
    const uint32_t n = fine ? 58 : 29;
    const auto dash = [&](int64_t start) {
      for (uint32_t i = 0; i < n; ++i) {
        const int64_t at = start + i;
        const bool on = fine ? i % 12 < 10 : i % 6 < 5;
        if (on && at >= 0 && at < widthBytes) row[at] |= 0xFF;
      }
    };
    dash(0);
    const int64_t centre = fine ? (static_cast<int64_t>(width) / 2 - 232) / 8 : (static_cast<int64_t>(width) / 2 - 116) / 8;
    dash(centre);
    dash(static_cast<int64_t>(width / 8) - n);
  }
  // Vertical dashes: three runs of 232 rows, on where a horizontal dash is.
  int64_t middle;
  if (strips % 2 == 0) {
    middle = static_cast<int64_t>(strips / 2) * stripLines - 116;
  } else {
    const uint32_t m = strips / 2;
    const uint32_t linesOfMiddle = std::min(stripLines, length - m * stripLines);
    middle = static_cast<int64_t>(m) * stripLines + linesOfMiddle / 2 - 116;
  }
  const int64_t runs[3] = {0, static_cast<int64_t>(length) - 232, middle};
  for (int64_t start : runs) {
    const int64_t k = static_cast<int64_t>(y) - start;
    if (k < 1 || k >= 232 || (k - 1) % 48 >= 40) continue;
    row[0] |= 0xC0;
    if (width / 8 >= 1 && width / 8 - 1 < widthBytes) row[width / 8 - 1] |= 0x03;
    break;
  }
}

}  // namespace

void ScaleBandRows(const PosterPage& page, uint32_t sourceLines, uint32_t tileColumn, uint32_t firstSourceLine,
                   uint32_t lastSourceLine, uint32_t factor, uint32_t widthPixels, uint8_t* out) {
  const uint32_t rowBytes = page.rowBytes;
  widthPixels = std::min(widthPixels, rowBytes * 8);
  const uint32_t widthBytes = (widthPixels + 7) / 8;
  const uint32_t startByte = factor ? tileColumn * widthBytes / factor : 0;
  const uint32_t tilePixels = std::max<uint32_t>(1, factor ? widthPixels / factor : widthPixels);
  const bool tileFits = startByte * 8 + tilePixels <= rowBytes * 8;
  for (uint32_t i = 0; i < sourceLines; ++i) {
    uint8_t* first = out + static_cast<size_t>(i) * factor * rowBytes;
    ClearBytes(first, rowBytes);
    const uint32_t line = std::min(firstSourceLine + i, lastSourceLine);
    if (line < page.lines && widthPixels && tileFits)
      ScaleRow(page.rows + static_cast<size_t>(line) * rowBytes, startByte, tilePixels, factor, widthPixels, first);
    for (uint32_t r = 1; r < factor; ++r) std::memcpy(first + static_cast<size_t>(r) * rowBytes, first, rowBytes);
  }
}

int OutputPageStrips(const PosterPage& page, const PosterPage* paired) {
  const PosterShape shape = ShapeOfJob();
  const uint32_t c = shape.factor;
  const uint32_t rowBytes = page.rowBytes;
  const uint32_t length = std::min<uint32_t>(page.printableLength, page.format.lengthLines);
  const uint32_t width = std::min(page.printableWidth, rowBytes * 8);
  const bool marks = JobByte(job::kPosterMarks) != 0;
  if (!CurrentJob().output.bandBuffer || rowBytes == 0) return 1;
  CurrentJob().output.bandBufferClearBytes = 0;  // the strips are drawn into it
  // Lines per ZOutputStrip call: the strip, or what the band buffer holds.
  const uint32_t held = kBandBufferBytes / rowBytes / c * c;
  const uint32_t chunk = std::min(shape.strip, held);
  if (chunk == 0) return 1;
  const uint32_t strips = (length + shape.strip - 1) / shape.strip;
  int every = 1;
  for (uint32_t h = c; h-- > 0;) {
    for (uint32_t d = c; d-- > 0;) {
      const Tile tile = TileOf(page, h, d, c);
      const uint32_t rowStart = static_cast<uint32_t>(static_cast<uint64_t>(tile.row) * length / c);
      const uint32_t next = static_cast<uint32_t>(static_cast<uint64_t>(tile.row + 1) * length / c);
      const uint32_t rowEnd = std::max(rowStart, next > 0 ? next - 1 : 0);
      if (!StartSheet(page.format)) {
        every = 0;
        continue;
      }
      for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t top = s * shape.strip;
        const uint32_t stripLines = std::min(shape.strip, length - top);
        for (uint32_t done = 0; done < stripLines; done += chunk) {
          const uint32_t y0 = top + done;
          const uint32_t lines = std::min(chunk, stripLines - done);
          const uint32_t sourceLines = (lines + c - 1) / c;
          ScaleBandRows(page, sourceLines, tile.column, rowStart + y0 / c, rowEnd, c, width,
                        CurrentJob().output.bandBuffer);
          for (uint32_t y = y0; y < y0 + lines; ++y) {
            uint8_t* row = CurrentJob().output.bandBuffer + static_cast<size_t>(y - y0) * rowBytes;
            if (paired) OverlayPairedRow(page, *paired, y, shape.strip, length, row);
            if (marks) MarkRow(page, y, length, strips, shape.strip, row);
          }
          OutputStrip(CurrentJob().output.bandBuffer, static_cast<uint16_t>(y0), lines);
        }
      }
      EndSheet();
    }
  }
  return every;
}

void FreePosterPage(PosterPage* page) {
  if (page->rows) ModuleFree(page->rows);
  *page = PosterPage{};
}

int FlushKeptPosterPage() {
  int started = 1;
  PosterPage& kept = CurrentJob().output.keptPosterPage;
  if (kept.rows && !CurrentJob().writer.JobAborted) started = OutputPageStrips(kept, nullptr);
  FreePosterPage(&kept);
  return started;
}

}  // namespace rm
