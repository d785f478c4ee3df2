/*
 * Decodes a sequential Huffman-coded JPEG from the job's input into 8-bit samples of the frame's
 * first component; the blocks of the other components are read only to keep the bit stream in
 * step. JpegDecoderOpen parses the headers up to the scan and allocates the buffers. Each
 * JpegDecodeRows call then decodes one MCU row, and one further call after the last row checks the
 * end marker. JpegDecoderClose frees what the decoder holds, also after a failed open. Huffman
 * tables live in the job context and outlast a decoder, while quantization tables belong to one
 * decoder.
 */
#include "jpeg/jpeg_decoder.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "jpeg/jpeg_lifecycle.h"
#include "stream/input_stream.h"
#include "../../jpegcore/idct.h"

namespace rm {

namespace {

using jpegcore::kZigzag;

// Callers pass this result on as their own and test it with "!", so the error setters have to
// yield 0.
int Fail(uint16_t code) { return SetXlError(code, JPEG); }
int Detail(uint8_t detail) { return SetXlErrorDetail(InternalError, JPEG, detail, nullptr, 0, nullptr, 0); }
int OutOfMemory() {
  CurrentJob().page.PageOutOfMemory = 1;
  return SetXlError(InsufficientMemory, KERNEL);
}

// --- input ---

int Fill(JpegDecoder& d) {
  // Called when the buffer is used up, since it overwrites it from the start. A result of 0 means
  // either that the block has no bytes left or that the read failed.
  if (d.remaining == 0) return 0;
  const uint32_t n = std::min<uint32_t>(d.remaining, d.bufferSize);
  // A change of endReads across the read counts as a failed read. The counters then stay as they
  // were, so no byte of that read is handed out.
  const uint32_t endReads = CurrentJob().input.endReads;
  ReadBytes(d.buffer, n);
  if (CurrentJob().input.endReads != endReads) return 0;
  d.remaining -= n;
  d.position = 0;
  d.end = n;
  d.firstBuffer = 0;
  return 1;
}

// The next byte; -1 when the block's data is used up.
inline int NextByte(JpegDecoder& d) {
  if (d.position == d.end && !Fill(d)) return -1;
  // Counts the bytes taken from the block, not those read ahead; the end-of-image check compares
  // it with the block's length.
  ++d.consumed;
  return d.buffer[d.position++];
}

// A header byte: must lie in the first buffer.
int HeaderByte(JpegDecoder& d, int* value) {
  // There is no refill here, so everything from the SOI to the end of the scan header has to fit
  // in one input buffer.
  if (d.position == d.end) return Detail(26);
  ++d.consumed;
  *value = d.buffer[d.position++];
  return 1;
}
// Big-endian, as JPEG stores its lengths and sizes: bytes 0x01 0x02 give 258.
int Header16(JpegDecoder& d, int* value) {
  int hi = 0, lo = 0;
  if (!HeaderByte(d, &hi) || !HeaderByte(d, &lo)) return 0;
  *value = hi << 8 | lo;
  return 1;
}

// --- bit reader ---

// Tops the bit window up to at least 57 bits; past a marker (or the data's
// end) zeros come in.
inline void FillBits(JpegDecoder& d) {
  jpegcore::BitWindow& w = d.window;
  // With 56 bits or fewer there is still room for a whole byte in a 64-bit window.
  while (w.count <= 56) {
    if (!d.markerHit) {
      const uint8_t* from = d.buffer + d.position;
      const uint8_t* to = jpegcore::LoadPlainBytes(w, from, d.buffer + d.end);
      d.consumed += static_cast<uint32_t>(to - from);
      d.position = static_cast<uint32_t>(to - d.buffer);
      if (w.count > 56) return;
      if (d.position == d.end) {
        // No more data counts as a marker: from here on the window is fed zeros instead of failing
        // in the middle of a block.
        if (!Fill(d)) d.markerHit = 1;
        continue;
      }
      // A 0xFF: look at the byte after it without losing the marker.
      if (d.position + 1 == d.end) {
        // The pair straddles a refill: the buffer keeps the 0xFF.
        d.buffer[0] = 0xFF;
        d.position = 0;
        d.end = 1;
        // One slot is taken by the kept 0xFF, hence bufferSize - 1. If nothing can be read, end
        // stays 1 and the lone 0xFF is treated as a marker below.
        if (d.remaining) {
          const uint32_t n = std::min<uint32_t>(d.remaining, d.bufferSize - 1);
          const uint32_t endReads = CurrentJob().input.endReads;
          ReadBytes(d.buffer + 1, n);
          if (CurrentJob().input.endReads == endReads) {
            d.remaining -= n;
            d.end = 1 + n;
          }
        }
      }
      // 0xFF 0x00 is a stuffed pair: two bytes consumed, one data byte 0xFF delivered.
      if (d.position + 1 < d.end && d.buffer[d.position + 1] == 0) {
        d.position += 2;
        d.consumed += 2;
        w.Append(0xFF);
        continue;
      }
      // The position stays on the 0xFF, so that Restart or the end-of-image check can read the
      // marker itself.
      d.markerHit = 1;
    }
    w.Append(0);
    // Zeros go in behind the real bits, so a window count below fillBits means that some zeros
    // were used. With 12 real bits left, six zero bytes make count 60 and fillBits 48; taking 12
    // bits leaves 48, which is still fine, and a 13th leaves 47, which is past the data.
    d.fillBits += 8;
  }
}

// True once the blocks have used bits that came after the data (the zeros
// past a marker or the block's end): the frame's data are missing.
inline bool PastTheData(const JpegDecoder& d) { return d.window.count < d.fillBits; }

// --- tables ---

int ReadDht(JpegDecoder& d, int length) {
  // One segment may carry several tables, each of 17 bytes plus its symbols.
  while (length > 0) {
    int tc = 0;
    if (!HeaderByte(d, &tc)) return 0;
    const int cls = tc >> 4, index = tc & 15;
    if (cls > 1 || index > 3) return Detail(26);
    // Slots 0 to 3 hold the DC tables and 4 to 7 the AC tables: a byte of 0x11 is AC table 1, slot
    // 5. The table is written straight into the job's set and replaces one of an earlier image.
    JpegHuffmanTable& t = CurrentJob().huffmanTables[cls * 4 + index];
    int total = 0;
    t.table.counts[0] = 0;
    for (int i = 1; i <= 16; ++i) {
      int c = 0;
      if (!HeaderByte(d, &c)) return 0;
      t.table.counts[i] = static_cast<uint8_t>(c);
      total += c;
    }
    // Checked before the symbols are read, so that they neither exceed 256 nor run past the
    // segment.
    if (total > 256 || 17 + total > length) return Detail(200);
    for (int i = 0; i < total; ++i) {
      int s = 0;
      if (!HeaderByte(d, &s)) return 0;
      t.table.symbols[i] = static_cast<uint8_t>(s);
    }
    if (!jpegcore::BuildHuffmanTable(t.table)) return Detail(200);
    if (cls == 1) jpegcore::BuildFastAcTable(t.table, t.fast);
    t.defined = 1;
    length -= 17 + total;
  }
  return length == 0 ? 1 : Detail(26);
}

int ReadDqt(JpegDecoder& d, int length) {
  while (length > 0) {
    int pq = 0;
    if (!HeaderByte(d, &pq)) return 0;
    const int precision = pq >> 4, index = pq & 15;
    if (index > 3 || precision > 1) return Detail(26);
    const int bytes = precision ? 128 : 64;
    // The subtraction at the loop's end must not go below zero, so a table that does not fit in
    // the segment is refused first.
    if (1 + bytes > length) return Detail(26);
    for (int i = 0; i < 64; ++i) {
      int v = 0;
      if (!HeaderByte(d, &v)) return 0;
      if (precision) {
        int lo = 0;
        if (!HeaderByte(d, &lo)) return 0;
        v = 0;  // 16-bit tables are not decoded: their slot is cleared
      }
      // Entries arrive in zigzag order and are stored in natural order, the order in which
      // DecodeBlock places the coefficients.
      d.quant[index][kZigzag[i]] = static_cast<uint16_t>(v);
    }
    d.quantDefined[index] = 1;
    length -= 1 + bytes;
  }
  return length == 0 ? 1 : Detail(26);
}

int ReadSof(JpegDecoder& d, int length) {
  int precision = 0, height = 0, width = 0, count = 0;
  if (!HeaderByte(d, &precision) || !Header16(d, &height) || !Header16(d, &width) || !HeaderByte(d, &count)) return 0;
  if (precision != 8 || height == 0 || width == 0) return Detail(200);
  if (count != 1 && count != 3 && count != 4) return Detail(200);
  // The length no longer includes its own two bytes: three components need 6 + 9 = 15.
  if (length != 6 + 3 * count) return Detail(26);
  d.height = static_cast<uint16_t>(height);
  d.width = static_cast<uint16_t>(width);
  for (int i = 0; i < count; ++i) {
    int id = 0, hv = 0, q = 0;
    if (!HeaderByte(d, &id) || !HeaderByte(d, &hv) || !HeaderByte(d, &q)) return 0;
    JpegComponent& c = d.components[i];
    c = JpegComponent{};
    c.id = static_cast<uint8_t>(id);
    // The high half is the horizontal factor and the low half the vertical one: 0x21 means two
    // blocks across and one down.
    c.h = static_cast<uint8_t>(hv >> 4);
    c.v = static_cast<uint8_t>(hv & 15);
    c.quant = static_cast<uint8_t>(q);
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || q > 3) return Detail(200);
  }
  d.componentCount = count;
  // An indexed space is judged by the space of its palette.
  const int space = CurrentJob().colorState.colorSpace == kIndexedSpace ? CurrentJob().colorState.paletteBase : CurrentJob().colorState.colorSpace;
  if (count == 4) return Fail(ColorSpaceMismatch);
  if (count == 1 && space == kRgbSpace) return Fail(ColorSpaceMismatch);
  if (count == 3 && d.components[0].id == 1 && d.components[1].id == 4 && d.components[2].id == 5)
    return Fail(ColorSpaceMismatch);
  if (space == kInvertedRgbSpace || space == kCrgbSpace || space == kSrgbSpace) return Fail(ColorSpaceMismatch);
  if (space == kPercentSpace) return Detail(27);
  // Set only after every check has passed, so ReadSos can rely on valid dimensions, factors and
  // table numbers.
  d.frameSeen = 1;
  return 1;
}

int ReadSos(JpegDecoder& d, int length) {
  int count = 0;
  if (!HeaderByte(d, &count)) return 0;
  // The scan has to list as many components as the frame, since the decoder reads a single scan.
  // Three components give a length of 4 + 6 = 10.
  if (!d.frameSeen || count != d.componentCount || length != 4 + 2 * count) return Detail(26);
  for (int i = 0; i < count; ++i) {
    int id = 0, tables = 0;
    if (!HeaderByte(d, &id) || !HeaderByte(d, &tables)) return 0;
    int which = -1;
    for (int k = 0; k < d.componentCount; ++k)
      if (d.components[k].id == id) which = k;
    if (which < 0 || (tables >> 4) > 3 || (tables & 15) > 3) return Detail(26);
    d.components[which].dcTable = static_cast<uint8_t>(tables >> 4);
    d.components[which].acTable = static_cast<uint8_t>(tables & 15);
    // Keeps the scan's order as indexes into the frame's components; DecodeMcuRow reads the blocks
    // in this order.
    d.scanComponents[i] = static_cast<uint8_t>(which);
  }
  // Spectral selection and successive approximation: three bytes, not used.
  for (int i = 0; i < 3; ++i) {
    int skip = 0;
    if (!HeaderByte(d, &skip)) return 0;
  }
  // A Huffman table may come from an earlier image, as the job keeps them until JpegResetTables or
  // JpegFreeTables. A quantization table must have come with this image, because opening clears
  // the decoder.
  const JpegHuffmanTable* tables = CurrentJob().huffmanTables;
  for (int i = 0; i < d.componentCount; ++i) {
    const JpegComponent& c = d.components[i];
    if (!tables[c.dcTable].defined || !tables[4 + c.acTable].defined || !d.quantDefined[c.quant])
      return Detail(26);
  }
  return 1;
}

// Returns at the scan header, with the read position on the first byte of coded data.
int ReadHeaders(JpegDecoder& d) {
  for (;;) {
    int c = 0;
    if (!HeaderByte(d, &c)) return 0;
    // Bytes that do not start a marker are passed over, and so are repeated 0xFF fill bytes before
    // the marker code.
    if (c != 0xFF) continue;
    int m = 0;
    do {
      if (!HeaderByte(d, &m)) return 0;
    } while (m == 0xFF);
    if (m == 0x00) continue;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0xD8) continue;  // no segment of their own
    if (m == 0xD9) return Detail(26);
    int length = 0;
    if (!Header16(d, &length)) return 0;
    // The stored length counts its own two bytes, so less than 2 is impossible and would turn
    // negative below.
    if (length < 2) return Detail(26);
    length -= 2;
    switch (m) {
      case 0xC0:
      case 0xC1:
        if (!ReadSof(d, length)) return 0;
        break;
      case 0xC4:
        if (!ReadDht(d, length)) return 0;
        break;
      case 0xDB:
        if (!ReadDqt(d, length)) return 0;
        break;
      case 0xDD: {
        int interval = 0;
        if (length != 2 || !Header16(d, &interval)) return length != 2 ? Detail(26) : 0;
        d.restartInterval = static_cast<uint16_t>(interval);
        break;
      }
      case 0xDA:
        return ReadSos(d, length);
      default:
        // Progressive, lossless, hierarchical and arithmetic-coded frames,
        // and arithmetic conditioning tables.
        if ((m >= 0xC2 && m <= 0xCF && m != 0xC4) ) return Fail(UnsupportedCompressedFormat);
        // An APP0 segment is taken as JFIF only if it carries the full identifier; a major version
        // other than 1 is refused. The density is kept only when all six bytes that follow are
        // there.
        if (m == 0xE0 && length >= 6) {
          int b[6];
          for (int& v : b)
            if (!HeaderByte(d, &v)) return 0;
          length -= 6;
          if (b[0] == 'J' && b[1] == 'F' && b[2] == 'I' && b[3] == 'F' && b[4] == 0) {
            if (b[5] != 1) return Detail(26);
            int minor = 0, unit = 0, x = 0, y = 0;
            if (length >= 6) {
              if (!HeaderByte(d, &minor) || !HeaderByte(d, &unit) || !Header16(d, &x) || !Header16(d, &y)) return 0;
              d.densityUnit = static_cast<uint8_t>(unit);
              d.densityX = static_cast<uint16_t>(x);
              d.densityY = static_cast<uint16_t>(y);
              length -= 6;
            }
          }
        }
        // Skips the rest of an APP0 segment and the whole of any other segment not handled above.
        for (; length > 0; --length) {
          int skip = 0;
          if (!HeaderByte(d, &skip)) return 0;
        }
        break;
    }
  }
}

// --- blocks ---

// Decodes one block's coefficients into `coef` (natural order, 16-bit as
// the reference code keeps them) when kept, else only reads them. The
// number of AC coefficients stored (0: the DC alone), -1 on a bad code.
template <bool kKeep>
int DecodeBlock(JpegDecoder& d, JpegComponent& c, int16_t* coef) {
  const JpegHuffmanTable* tables = CurrentJob().huffmanTables;
  const JpegHuffmanTable& dc = tables[c.dcTable];
  const JpegHuffmanTable& ac = tables[4 + c.acTable];
  // The window in locals for the block, handed back for every refill and
  // at the end. A code is looked up with at least 16 bits in the window, a
  // value read with at least its size.
  jpegcore::BitWindow w = d.window;
  // FillBits works on the decoder's window, so the local copy is written back before the call and
  // fetched again after it.
  const auto need = [&](int n) {
    if (w.count < n) {
      d.window = w;
      FillBits(d);
      w = d.window;
    }
  };
  // One Huffman symbol; -1 for a code the table does not hold.
  const auto symbolOf = [&](const JpegHuffmanTable& t) {
    // 16 bits is the longest Huffman code, so one lookup is enough.
    need(16);
    int length = 0;
    const int symbol = jpegcore::DecodeHuffman(t.table, w, &length);
    if (symbol >= 0) w.Drop(length);
    return symbol;
  };
  const auto valueOf = [&](int size) -> int32_t {
    if (size == 0) return 0;
    need(size);
    // JPEG codes negative values with a leading 0 bit: size 3 with bits 010 is 2 - 7 = -5.
    return jpegcore::Extend(w.Take(size), size);
  };
  const auto done = [&](int result) {
    d.window = w;
    return result;
  };
  const int s = symbolOf(dc);
  // A DC difference of 8-bit samples has at most 11 bits; a larger size is a bad code.
  if (s < 0 || s > 11) return done(-1);
  // The DC value is coded as a difference from the component's previous block, so it is added up
  // even for blocks that are not kept. The unsigned sum wraps where a signed one would overflow on
  // damaged data.
  c.prediction = static_cast<int32_t>(static_cast<uint32_t>(c.prediction) + static_cast<uint32_t>(valueOf(s)));
  if (kKeep) {
    std::memset(coef, 0, 64 * sizeof(int16_t));
    coef[0] = static_cast<int16_t>(c.prediction);
  }
  int stored = 0;
  for (int k = 1; k < 64;) {
    // A short code and its value in one lookup.
    need(16);
    const int32_t e = jpegcore::FastAcEntry(ac.fast, w.bits);
    // An entry whose run would leave the block is not used; the slower path below then reports it
    // as a bad code.
    if (e && k + (jpegcore::FastAcSymbol(e) >> 4) <= 63) {
      w.Drop(jpegcore::FastAcLength(e));
      k += jpegcore::FastAcSymbol(e) >> 4;
      if (kKeep) {
        coef[kZigzag[k]] = static_cast<int16_t>(jpegcore::FastAcValue(e));
        ++stored;
      }
      ++k;
      continue;
    }
    const int rs = symbolOf(ac);
    if (rs < 0) return done(-1);
    const int run = rs >> 4, size = rs & 15;
    if (size == 0) {
      // Size 0 with run 15 stands for 16 zero coefficients; with any other run it ends the block.
      if (run != 15) break;
      k += 16;
      continue;
    }
    if (size > 10) return done(-1);
    // The high half of the symbol is the number of zeros to skip: 0x23 at k = 1 moves to k = 3 and
    // reads a 3-bit value there.
    k += run;
    if (k > 63) return done(-1);
    const int32_t v = valueOf(size);
    if (kKeep) {
      coef[kZigzag[k]] = static_cast<int16_t>(v);
      ++stored;
    }
    ++k;
  }
  return done(stored);
}

// Skips to the restart marker and starts the bit stream and predictions again.
int Restart(JpegDecoder& d) {
  // Drops the padding bits before the marker. The marker itself was never put into the window, so
  // it is still in the buffer.
  d.window = jpegcore::BitWindow{};
  d.fillBits = 0;
  for (;;) {
    const int c = NextByte(d);
    if (c < 0) return 0;
    if (c != 0xFF) continue;
    int m = 0;
    do {
      m = NextByte(d);
    } while (m == 0xFF);
    if (m < 0) return 0;
    // Any of the eight restart markers is accepted, without checking its number against the
    // sequence.
    if (m >= 0xD0 && m <= 0xD7) break;
    if (m != 0) return 0;
  }
  // Lets FillBits load data again; until then it would go on delivering zeros.
  d.markerHit = 0;
  for (int i = 0; i < d.componentCount; ++i) d.components[i].prediction = 0;
  d.restartsLeft = d.restartInterval;
  return 1;
}

int DecodeMcuRow(JpegDecoder& d) {
  alignas(16) int16_t coef[64];
  const JpegComponent& first = d.components[0];
  for (int m = 0; m < d.mcusPerRow; ++m) {
    if (d.restartInterval) {
      // Tested before an MCU rather than after it, so no restart marker is looked for behind the
      // image's last MCU. With an interval of 4 and 8 MCUs, the only restart comes before the
      // fifth.
      if (d.restartsLeft == 0 && !Restart(d)) return Detail(200);
      --d.restartsLeft;
    }
    // The MCU holds the components' blocks in the order the scan lists
    // them; only the frame's first component is kept.
    for (int s = 0; s < d.componentCount; ++s) {
      const int i = d.scanComponents[s];
      JpegComponent& c = d.components[i];
      // A scan with one component has one block per MCU, whatever sampling factors the frame
      // declares.
      const int h = d.componentCount == 1 ? 1 : c.h, v = d.componentCount == 1 ? 1 : c.v;
      for (int by = 0; by < v; ++by)
        for (int bx = 0; bx < h; ++bx) {
          if (i != 0) {
            // Coded blocks carry no length, so the unwanted ones still have to be decoded to find
            // the next. A bad code after the data ran out is reported as missing data, otherwise
            // as a corrupt stream.
            if (DecodeBlock<false>(d, c, nullptr) < 0) return PastTheData(d) ? Fail(MissingData) : Detail(200);
            continue;
          }
          const int stored = DecodeBlock<true>(d, c, coef);
          if (stored < 0) return PastTheData(d) ? Fail(MissingData) : Detail(200);
          // The block's column in samples: MCU 2 with h = 2 and bx = 1 starts at (4 + 1) * 8 = 40.
          const uint32_t x = static_cast<uint32_t>(m * (d.componentCount == 1 ? 1 : first.h) + bx) * 8;
          uint8_t* out = d.samples + static_cast<size_t>(by) * 8 * d.sampleStride + x;
          // With the DC alone the block is one flat value, so the full transform is not needed.
          if (stored == 0) {
            jpegcore::IdctAccurateFlat(coef[0], d.quant[c.quant][0], out, d.sampleStride);
          } else {
            jpegcore::IdctAccurate(coef, d.quant[c.quant], out, d.sampleStride);
          }
        }
    }
    // Zero bits decode as valid codes: without this stop a few bytes that
    // declare a huge frame would be decoded through all of it.
    if (PastTheData(d)) return Fail(MissingData);
  }
  return 1;
}

}  // namespace

JpegHuffmanTable* JpegTable(int ac, int index) {
  JpegHuffmanTable* tables = CurrentJob().huffmanTables;
  // Any nonzero ac selects the AC half. The index is cut to 0..3, and the result is null until a
  // decoder has been opened.
  return tables ? &tables[(ac ? 4 : 0) + (index & 3)] : nullptr;
}

// Keeps the memory but marks every table undefined, so the next image has to bring its own.
void JpegResetTables() {
  CurrentJob().huffmanTablesLoaded = 0;
  if (JpegHuffmanTable* tables = CurrentJob().huffmanTables)
    for (int i = 0; i < 8; ++i) tables[i].defined = 0;
}

void JpegFreeTables() {
  JobContext& job = CurrentJob();
  if (job.huffmanTables) ModuleFree(job.huffmanTables);
  job.huffmanTables = nullptr;
  job.huffmanTablesLoaded = 0;
}

int JpegDecoderOpen(int wholeImage, uint32_t length, uint16_t width, uint16_t height, JpegDecoder* dp,
                    JpegOutput* output, int allocateOutput) {
  JpegDecoder& d = *dp;
  // Overwrites all fields without freeing anything, so a decoder in use must be closed before it
  // is opened again.
  d = JpegDecoder{};
  d.length = length;
  d.remaining = length;
  JobContext& job = CurrentJob();
  if (!job.huffmanTables) {
    job.huffmanTables = static_cast<JpegHuffmanTable*>(ModuleAlloc(8 * sizeof(JpegHuffmanTable)));
    if (!job.huffmanTables) return OutOfMemory();
    // Zeroing also clears the defined flags, so no table counts as present before a DHT segment
    // fills it.
    std::memset(job.huffmanTables, 0, 8 * sizeof(JpegHuffmanTable));
  }
  job.huffmanTablesLoaded = 1;
  d.hmax = d.vmax = 1;
  d.bufferSize = kJpegInputBufferSize;
  d.buffer = static_cast<uint8_t*>(ModuleAlloc(d.bufferSize));
  if (!d.buffer) return OutOfMemory();
  if (!Fill(d)) return Fail(MissingData);
  // Fill clears this flag, so it is set again after the first load.
  d.firstBuffer = 1;
  int a = 0, b = 0;
  if (!HeaderByte(d, &a) || !HeaderByte(d, &b) || a != 0xFF || b != 0xD8) {
    // Removes an error HeaderByte may have left, so that a missing SOI is reported as missing
    // data.
    ClearXlError();
    return Fail(MissingData);
  }
  if (!ReadHeaders(d)) return 0;
  if (d.width != width || d.height != height) return Fail(MissingData);
  for (int i = 0; i < d.componentCount; ++i) {
    d.hmax = std::max<int>(d.hmax, d.components[i].h);
    d.vmax = std::max<int>(d.vmax, d.components[i].v);
  }
  if (d.componentCount == 1) d.hmax = d.vmax = 1;
  // Rounds up to whole MCUs: width 100 with hmax 2 gives 115 / 16 = 7 MCUs and a stride of 112
  // samples, the last 12 of them padding.
  d.mcusPerRow = (width + 8 * d.hmax - 1) / (8 * d.hmax);
  d.mcuRows = (height + 8 * d.vmax - 1) / (8 * d.vmax);
  d.rowsPerMcuRow = 8 * d.vmax;
  d.sampleStride = static_cast<uint32_t>(d.mcusPerRow) * 8 * d.hmax;
  const JpegComponent& first = d.components[0];
  const int h0 = d.componentCount == 1 ? 1 : first.h, v0 = d.componentCount == 1 ? 1 : first.v;
  // The first component's own samples: 8 h0 x 8 v0 per MCU.
  d.samples = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(d.sampleStride) * d.rowsPerMcuRow));
  if (!d.samples) return OutOfMemory();
  (void)h0;
  (void)v0;
  d.restartsLeft = d.restartInterval;
  d.output = output;
  if (allocateOutput && output) {
    // A buffer for one MCU row suits calls with append 0, which start again at its top; collecting
    // all rows needs wholeImage.
    const uint32_t rows = wholeImage ? height : static_cast<uint32_t>(d.rowsPerMcuRow);
    output->rows = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(width) * rows));
    if (!output->rows) return OutOfMemory();
    output->width = width;
    output->rowsHeld = rows;
    output->rowsWritten = 0;
    // Set only when the rows were allocated here; JpegDecoderClose never frees rows the caller
    // supplied.
    d.ownsOutput = 1;
  }
  return 1;
}

int JpegDecodeRows(int append, JpegDecoder* dp) {
  JpegDecoder& d = *dp;
  if (d.ended) return 1;
  if (d.mcuRowsDone < d.mcuRows) {
    if (!DecodeMcuRow(d)) return 0;
    ++d.mcuRowsDone;
    const JpegComponent& first = d.components[0];
    const int h0 = d.componentCount == 1 ? 1 : first.h, v0 = d.componentCount == 1 ? 1 : first.v;
    JpegOutput* out = d.output;
    // The last MCU row may reach below the image: with height 20 and 16 rows per MCU row, the
    // calls give 16 and then 4.
    const uint32_t rows = std::min<uint32_t>(d.rowsPerMcuRow, d.height - d.outputRows);
    if (out && out->rows) {
      if (!append) out->rowsWritten = 0;
      // Rows that no longer fit in the output are dropped without an error, though outputRows
      // still counts them.
      for (uint32_t r = 0; r < rows && out->rowsWritten < out->rowsHeld; ++r) {
        uint8_t* dst = out->rows + static_cast<size_t>(out->rowsWritten++) * out->width;
        // The first component's samples cover h0 / hmax of the row and
        // v0 / vmax of the rows: each output sample takes the one it falls
        // on (for integral factors, each sample repeated by the factor).
        const uint8_t* src = d.samples + static_cast<size_t>(r * v0 / d.vmax) * d.sampleStride;
        if (h0 == d.hmax) {
          std::memcpy(dst, src, d.width);
        } else if (d.hmax % h0 == 0) {
          // With hmax 2 and h0 1 the factor is 2, so output samples 0 and 1 both take sample 0.
          const uint32_t fx = static_cast<uint32_t>(d.hmax / h0);
          for (uint32_t x = 0; x < d.width; ++x) dst[x] = src[x / fx];
        } else {
          // For a factor that is not whole, such as h0 2 and hmax 3, outputs 0 to 5 take samples
          // 0, 0, 1, 2, 2, 3.
          for (uint32_t x = 0; x < d.width; ++x) dst[x] = src[x * h0 / d.hmax];
        }
      }
    }
    d.outputRows += rows;
    return 1;
  }
  // The end of the stream: EOI.
  d.window = jpegcore::BitWindow{};
  // The window held no more than padding after the last block, and reading goes on at the marker
  // where FillBits stopped.
  int c = NextByte(d);
  int m = NextByte(d);
  while (c == 0xFF && m == 0xFF) m = NextByte(d);
  if (c != 0xFF || m != 0xD9) return Detail(26);
  d.ended = 1;
  // The block has to end right at the EOI; bytes left over behind it make the call fail.
  if (d.consumed < d.length) return Fail(MissingData);
  return 1;
}

int JpegDecodeAll(JpegDecoder* d) {
  // Append is 1, so the rows collect one below the other; the loop also makes the extra call that
  // checks the EOI.
  while (!d->ended)
    if (!JpegDecodeRows(1, d)) return 0;
  return 1;
}

void JpegDecoderClose(int freeOutput, JpegDecoder* d) {
  // The pointers are cleared after freeing, so a second close does nothing. The Huffman tables
  // stay with the job.
  if (d->buffer) ModuleFree(d->buffer);
  if (d->samples) ModuleFree(d->samples);
  d->buffer = nullptr;
  d->samples = nullptr;
  // With freeOutput 0, rows allocated by the open stay in the output, and the caller has to free
  // them.
  if (freeOutput && d->output && d->ownsOutput && d->output->rows) {
    ModuleFree(d->output->rows);
    d->output->rows = nullptr;
  }
}

}  // namespace rm
