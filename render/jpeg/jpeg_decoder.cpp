#include "jpeg/jpeg_decoder.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/components.h"
#include "base/error_state.h"
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "images/image_operators.h"
#include "stream/input_stream.h"

namespace rm {

namespace {

// The session's eight Huffman tables (four DC, four AC), allocated at the
// first JPEG of a session.
JpegHuffmanTable* Tables;
int TablesLoaded;

constexpr uint8_t kZigzag[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    // Past the last coefficient: a sink that is never read.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

int Fail(uint16_t code) { return SetXlError(code, JPEG); }
int Detail(uint8_t detail) { return SetXlErrorDetail(InternalError, JPEG, detail, nullptr, 0, nullptr, 0); }
int OutOfMemory() {
  g_pageState.PageOutOfMemory = 1;
  return SetXlError(InsufficientMemory, KERNEL);
}

// --- input ---

int Fill(JpegDecoder& d) {
  if (d.remaining == 0) return 0;
  const uint32_t n = std::min<uint32_t>(d.remaining, d.bufferSize);
  const uint32_t endReads = InputEndReads;
  ReadBytes(d.buffer, n);
  if (InputEndReads != endReads) return 0;
  d.remaining -= n;
  d.position = 0;
  d.end = n;
  d.firstBuffer = 0;
  return 1;
}

// The next byte; -1 when the block's data is used up.
inline int NextByte(JpegDecoder& d) {
  if (d.position == d.end && !Fill(d)) return -1;
  ++d.consumed;
  return d.buffer[d.position++];
}

// A header byte: must lie in the first buffer.
int HeaderByte(JpegDecoder& d, int* value) {
  if (d.position == d.end) return Detail(26);
  ++d.consumed;
  *value = d.buffer[d.position++];
  return 1;
}
int Header16(JpegDecoder& d, int* value) {
  int hi = 0, lo = 0;
  if (!HeaderByte(d, &hi) || !HeaderByte(d, &lo)) return 0;
  *value = hi << 8 | lo;
  return 1;
}

// --- bit reader ---

// Tops the bit buffer up to at least 57 bits; past a marker (or the data's
// end) zeros come in.
inline void FillBits(JpegDecoder& d) {
  while (d.bitCount <= 56) {
    int c = 0;
    if (!d.markerHit) {
      if (d.position == d.end && !Fill(d)) {
        d.markerHit = 1;
      } else {
        c = d.buffer[d.position];
        if (c == 0xFF) {
          // Look at the byte after it without losing the marker.
          if (d.position + 1 == d.end) {
            // The pair straddles a refill: the buffer keeps the 0xFF.
            d.buffer[0] = 0xFF;
            d.position = 0;
            d.end = 1;
            if (d.remaining) {
              const uint32_t n = std::min<uint32_t>(d.remaining, d.bufferSize - 1);
              const uint32_t endReads = InputEndReads;
              ReadBytes(d.buffer + 1, n);
              if (InputEndReads == endReads) {
                d.remaining -= n;
                d.end = 1 + n;
              }
            }
          }
          if (d.position + 1 < d.end && d.buffer[d.position + 1] == 0) {
            d.position += 2;
            d.consumed += 2;
          } else {
            d.markerHit = 1;
            c = 0;
          }
        } else {
          ++d.position;
          ++d.consumed;
        }
      }
    }
    if (d.markerHit) d.fillBits += 8;
    d.bits |= static_cast<uint64_t>(c) << (56 - d.bitCount);
    d.bitCount += 8;
  }
}

// True once the blocks have used bits that came after the data (the zeros
// past a marker or the block's end): the frame's data are missing.
inline bool PastTheData(const JpegDecoder& d) { return d.bitCount < d.fillBits; }

inline uint32_t PeekBits(const JpegDecoder& d, int n) { return static_cast<uint32_t>(d.bits >> (64 - n)); }
inline void DropBits(JpegDecoder& d, int n) {
  d.bits <<= n;
  d.bitCount -= n;
}
inline int32_t Extend(uint32_t v, int s) {
  return static_cast<int32_t>(v) - ((static_cast<int32_t>(v) < (1 << (s - 1))) ? (1 << s) - 1 : 0);
}
inline int32_t ReceiveExtend(JpegDecoder& d, int s) {
  if (s == 0) return 0;
  if (d.bitCount < s) FillBits(d);
  const uint32_t v = PeekBits(d, s);
  DropBits(d, s);
  return Extend(v, s);
}

// One Huffman symbol; -1 for a code the table does not hold.
inline int DecodeSymbol(JpegDecoder& d, const JpegHuffmanTable& t) {
  if (d.bitCount < 16) FillBits(d);
  const uint16_t e = t.lookahead[PeekBits(d, 8)];
  if (e >> 8) {
    DropBits(d, e >> 8);
    return e & 0xFF;
  }
  const uint32_t word = PeekBits(d, 16);
  int length = 9;
  int32_t code = static_cast<int32_t>(word >> 7);
  while (code > t.maxCode[length]) {
    ++length;
    if (length > 16) return -1;
    code = static_cast<int32_t>(word >> (16 - length));
  }
  const int32_t index = code + t.valueOffset[length];
  if (index < 0 || index >= t.symbolCount) return -1;
  DropBits(d, length);
  return t.symbols[index];
}

// --- tables ---

// Derives the decoding tables; 0 when the counts give more codes of a length
// than it has room for.
int BuildTable(JpegHuffmanTable& t) {
  std::memset(t.lookahead, 0, sizeof t.lookahead);
  int32_t code = 0, k = 0;
  for (int length = 1; length <= 16; ++length) {
    const int n = t.counts[length];
    if (n == 0) {
      t.maxCode[length] = -1;
      t.valueOffset[length] = 0;
    } else {
      t.valueOffset[length] = k - code;
      for (int i = 0; i < n; ++i, ++k, ++code) {
        if (code >= (1 << length)) return 0;
        if (length <= 8) {
          const int shift = 8 - length;
          for (int p = 0; p < (1 << shift); ++p)
            t.lookahead[(code << shift) | p] = static_cast<uint16_t>(length << 8 | t.symbols[k]);
        }
      }
      t.maxCode[length] = code - 1;
    }
    code <<= 1;
  }
  t.maxCode[17] = 0xFFFFF;
  t.symbolCount = k;
  return 1;
}

int ReadDht(JpegDecoder& d, int length) {
  while (length > 0) {
    int tc = 0;
    if (!HeaderByte(d, &tc)) return 0;
    const int cls = tc >> 4, index = tc & 15;
    if (cls > 1 || index > 3) return Detail(26);
    JpegHuffmanTable& t = Tables[cls * 4 + index];
    int total = 0;
    t.counts[0] = 0;
    for (int i = 1; i <= 16; ++i) {
      int c = 0;
      if (!HeaderByte(d, &c)) return 0;
      t.counts[i] = static_cast<uint8_t>(c);
      total += c;
    }
    if (total > 256 || 17 + total > length) return Detail(200);
    for (int i = 0; i < total; ++i) {
      int s = 0;
      if (!HeaderByte(d, &s)) return 0;
      t.symbols[i] = static_cast<uint8_t>(s);
    }
    if (!BuildTable(t)) return Detail(200);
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
    if (1 + bytes > length) return Detail(26);
    for (int i = 0; i < 64; ++i) {
      int v = 0;
      if (!HeaderByte(d, &v)) return 0;
      if (precision) {
        int lo = 0;
        if (!HeaderByte(d, &lo)) return 0;
        v = 0;  // 16-bit tables are not decoded: their slot is cleared
      }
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
  if (length != 6 + 3 * count) return Detail(26);
  d.height = static_cast<uint16_t>(height);
  d.width = static_cast<uint16_t>(width);
  for (int i = 0; i < count; ++i) {
    int id = 0, hv = 0, q = 0;
    if (!HeaderByte(d, &id) || !HeaderByte(d, &hv) || !HeaderByte(d, &q)) return 0;
    JpegComponent& c = d.components[i];
    c = JpegComponent{};
    c.id = static_cast<uint8_t>(id);
    c.h = static_cast<uint8_t>(hv >> 4);
    c.v = static_cast<uint8_t>(hv & 15);
    c.quant = static_cast<uint8_t>(q);
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || q > 3) return Detail(200);
  }
  d.componentCount = count;
  const int space = g_colorState.colorSpace == kIndexedSpace ? g_colorState.paletteBase : g_colorState.colorSpace;
  if (count == 4) return Fail(ColorSpaceMismatch);
  if (count == 1 && space == kRgbSpace) return Fail(ColorSpaceMismatch);
  if (count == 3 && d.components[0].id == 1 && d.components[1].id == 4 && d.components[2].id == 5)
    return Fail(ColorSpaceMismatch);
  if (space == kInvertedRgbSpace || space == kCrgbSpace || space == kSrgbSpace) return Fail(ColorSpaceMismatch);
  if (space == kPercentSpace) return Detail(27);
  d.frameSeen = 1;
  return 1;
}

int ReadSos(JpegDecoder& d, int length) {
  int count = 0;
  if (!HeaderByte(d, &count)) return 0;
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
    d.scanComponents[i] = static_cast<uint8_t>(which);
  }
  // Spectral selection and successive approximation: three bytes, not used.
  for (int i = 0; i < 3; ++i) {
    int skip = 0;
    if (!HeaderByte(d, &skip)) return 0;
  }
  for (int i = 0; i < d.componentCount; ++i) {
    const JpegComponent& c = d.components[i];
    if (!Tables[c.dcTable].defined || !Tables[4 + c.acTable].defined || !d.quantDefined[c.quant]) return Detail(26);
  }
  return 1;
}

int ReadHeaders(JpegDecoder& d) {
  for (;;) {
    int c = 0;
    if (!HeaderByte(d, &c)) return 0;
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
        for (; length > 0; --length) {
          int skip = 0;
          if (!HeaderByte(d, &skip)) return 0;
        }
        break;
    }
  }
}

// --- inverse DCT (accurate integer method, 13-bit constants) ---

constexpr int kConstBits = 13, kPass1Bits = 2;
constexpr int32_t F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
                  F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;

struct RangeTable {
  uint8_t v[1024];
  RangeTable() {
    for (int i = 0; i < 1024; ++i) v[i] = static_cast<uint8_t>(i < 128 ? 128 + i : i < 512 ? 255 : i < 896 ? 0 : i - 896);
  }
};
const RangeTable kRange;

// Intermediates are 64-bit and the first pass's results 32-bit, as in the
// reference code, so that even corrupt coefficients give its samples.
inline int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }
inline uint8_t Sample(int64_t x) { return kRange.v[static_cast<uint32_t>(x) & 1023]; }

// One 8-point pass: the eight inputs in natural order, the eight outputs
// before their descaling.
inline void IdctPass(const int64_t* e, int64_t* o) {
  int64_t z2 = e[2], z3 = e[6];
  int64_t z1 = (z2 + z3) * F0541;
  int64_t tmp2 = z1 + z3 * -F1847;
  int64_t tmp3 = z1 + z2 * F0765;
  int64_t tmp0 = (e[0] + e[4]) * (1 << kConstBits);
  int64_t tmp1 = (e[0] - e[4]) * (1 << kConstBits);
  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  tmp0 = e[7];
  tmp1 = e[5];
  tmp2 = e[3];
  tmp3 = e[1];
  z1 = tmp0 + tmp3;
  z2 = tmp1 + tmp2;
  z3 = tmp0 + tmp2;
  int64_t z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * F1175;
  tmp0 *= F0298;
  tmp1 *= F2053;
  tmp2 *= F3072;
  tmp3 *= F1501;
  z1 *= -F0899;
  z2 *= -F2562;
  z3 *= -F1961;
  z4 *= -F0390;
  z3 += z5;
  z4 += z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  o[0] = tmp10 + tmp3;
  o[7] = tmp10 - tmp3;
  o[1] = tmp11 + tmp2;
  o[6] = tmp11 - tmp2;
  o[2] = tmp12 + tmp1;
  o[5] = tmp12 - tmp1;
  o[3] = tmp13 + tmp0;
  o[4] = tmp13 - tmp0;
}

// Coefficients: 16-bit values (natural order) and their quantiser values.
// Columns first, then rows.
void Idct(const int16_t* in, const uint16_t* q, uint8_t* out, uint32_t stride) {
  int32_t ws[64];
  int64_t e[8], o[8];
  for (int c = 0; c < 8; ++c) {
    const int16_t* p = in + c;
    const uint16_t* m = q + c;
    int32_t* w = ws + c;
    if (!(p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56])) {
      const int32_t dc = p[0] * m[0] * (1 << kPass1Bits);
      for (int k = 0; k < 8; ++k) w[8 * k] = dc;
      continue;
    }
    for (int k = 0; k < 8; ++k) e[k] = p[8 * k] * m[8 * k];
    IdctPass(e, o);
    for (int k = 0; k < 8; ++k) w[8 * k] = static_cast<int32_t>(Descale(o[k], kConstBits - kPass1Bits));
  }
  for (int r = 0; r < 8; ++r, out += stride) {
    const int32_t* w = ws + 8 * r;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      std::memset(out, Sample(Descale(w[0], kPass1Bits + 3)), 8);
      continue;
    }
    for (int k = 0; k < 8; ++k) e[k] = w[k];
    IdctPass(e, o);
    for (int k = 0; k < 8; ++k) out[k] = Sample(Descale(o[k], kConstBits + kPass1Bits + 3));
  }
}

// --- blocks ---

// Decodes one block's coefficients into `coef` (natural order, 16-bit as
// the reference code keeps them) when kept, else only reads them. 0 on a
// bad code.
int DecodeBlock(JpegDecoder& d, JpegComponent& c, int16_t* coef) {
  const JpegHuffmanTable& dc = Tables[c.dcTable];
  const JpegHuffmanTable& ac = Tables[4 + c.acTable];
  int s = DecodeSymbol(d, dc);
  if (s < 0 || s > 11) return 0;
  c.prediction = static_cast<int32_t>(static_cast<uint32_t>(c.prediction) + static_cast<uint32_t>(ReceiveExtend(d, s)));
  if (coef) {
    std::memset(coef, 0, 64 * sizeof(int16_t));
    coef[0] = static_cast<int16_t>(c.prediction);
  }
  for (int k = 1; k < 64;) {
    const int rs = DecodeSymbol(d, ac);
    if (rs < 0) return 0;
    const int run = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    if (size > 10) return 0;
    k += run;
    if (k > 63) return 0;
    const int32_t v = ReceiveExtend(d, size);
    if (coef) coef[kZigzag[k]] = static_cast<int16_t>(v);
    ++k;
  }
  return 1;
}

// Skips to the restart marker and starts the bit stream and predictions again.
int Restart(JpegDecoder& d) {
  d.bits = 0;
  d.bitCount = 0;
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
    if (m >= 0xD0 && m <= 0xD7) break;
    if (m != 0) return 0;
  }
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
      if (d.restartsLeft == 0 && !Restart(d)) return Detail(200);
      --d.restartsLeft;
    }
    int block = 0;
    for (int i = 0; i < d.componentCount; ++i) {
      JpegComponent& c = d.components[i];
      const int h = d.componentCount == 1 ? 1 : c.h, v = d.componentCount == 1 ? 1 : c.v;
      for (int by = 0; by < v; ++by)
        for (int bx = 0; bx < h; ++bx, ++block) {
          const bool keep = i == 0;
          if (!DecodeBlock(d, c, keep ? coef : nullptr)) return PastTheData(d) ? Fail(MissingData) : Detail(200);
          if (keep) {
            const uint32_t x = static_cast<uint32_t>(m * (d.componentCount == 1 ? 1 : first.h) + bx) * 8;
            Idct(coef, d.quant[c.quant], d.samples + static_cast<size_t>(by) * 8 * d.sampleStride + x, d.sampleStride);
          }
        }
    }
    (void)block;
    // Zero bits decode as valid codes: without this stop a few bytes that
    // declare a huge frame would be decoded through all of it.
    if (PastTheData(d)) return Fail(MissingData);
  }
  return 1;
}

}  // namespace

JpegHuffmanTable* JpegTable(int ac, int index) { return Tables ? &Tables[(ac ? 4 : 0) + (index & 3)] : nullptr; }

void JpegResetTables() {
  TablesLoaded = 0;
  if (Tables)
    for (int i = 0; i < 8; ++i) Tables[i].defined = 0;
}

void JpegFreeTables() {
  if (Tables) ModuleFree(Tables);
  Tables = nullptr;
  TablesLoaded = 0;
}

int JpegDecoderOpen(int wholeImage, uint32_t length, uint16_t width, uint16_t height, JpegDecoder* dp,
                    JpegOutput* output, int allocateOutput) {
  JpegDecoder& d = *dp;
  d = JpegDecoder{};
  d.length = length;
  d.remaining = length;
  if (!Tables) {
    Tables = static_cast<JpegHuffmanTable*>(ModuleAlloc(8 * sizeof(JpegHuffmanTable)));
    if (!Tables) return OutOfMemory();
    std::memset(Tables, 0, 8 * sizeof(JpegHuffmanTable));
  }
  TablesLoaded = 1;
  d.hmax = d.vmax = 1;
  d.bufferSize = kJpegInputBufferSize;
  d.buffer = static_cast<uint8_t*>(ModuleAlloc(d.bufferSize));
  if (!d.buffer) return OutOfMemory();
  if (!Fill(d)) return Fail(MissingData);
  d.firstBuffer = 1;
  int a = 0, b = 0;
  if (!HeaderByte(d, &a) || !HeaderByte(d, &b) || a != 0xFF || b != 0xD8) {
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
    const uint32_t rows = wholeImage ? height : static_cast<uint32_t>(d.rowsPerMcuRow);
    output->rows = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(width) * rows));
    if (!output->rows) return OutOfMemory();
    output->width = width;
    output->rowsHeld = rows;
    output->rowsWritten = 0;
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
    const uint32_t rows = std::min<uint32_t>(d.rowsPerMcuRow, d.height - d.outputRows);
    if (out && out->rows) {
      if (!append) out->rowsWritten = 0;
      for (uint32_t r = 0; r < rows && out->rowsWritten < out->rowsHeld; ++r) {
        uint8_t* dst = out->rows + static_cast<size_t>(out->rowsWritten++) * out->width;
        // The first component's samples cover h0 / hmax of the row and
        // v0 / vmax of the rows: each output sample takes the one it falls
        // on (for integral factors, each sample repeated by the factor).
        const uint8_t* src = d.samples + static_cast<size_t>(r * v0 / d.vmax) * d.sampleStride;
        if (h0 == d.hmax) {
          std::memcpy(dst, src, d.width);
        } else if (d.hmax % h0 == 0) {
          const uint32_t fx = static_cast<uint32_t>(d.hmax / h0);
          for (uint32_t x = 0; x < d.width; ++x) dst[x] = src[x / fx];
        } else {
          for (uint32_t x = 0; x < d.width; ++x) dst[x] = src[x * h0 / d.hmax];
        }
      }
    }
    d.outputRows += rows;
    return 1;
  }
  // The end of the stream: EOI.
  d.bits = 0;
  d.bitCount = 0;
  int c = NextByte(d);
  int m = NextByte(d);
  while (c == 0xFF && m == 0xFF) m = NextByte(d);
  if (c != 0xFF || m != 0xD9) return Detail(26);
  d.ended = 1;
  if (d.consumed < d.length) return Fail(MissingData);
  return 1;
}

int JpegDecodeAll(JpegDecoder* d) {
  while (!d->ended)
    if (!JpegDecodeRows(1, d)) return 0;
  return 1;
}

void JpegDecoderClose(int freeOutput, JpegDecoder* d) {
  if (d->buffer) ModuleFree(d->buffer);
  if (d->samples) ModuleFree(d->samples);
  d->buffer = nullptr;
  d->samples = nullptr;
  if (freeOutput && d->output && d->ownsOutput && d->output->rows) {
    ModuleFree(d->output->rows);
    d->output->rows = nullptr;
  }
}

int ReadJpegImageBlock(uint32_t length, uint16_t width, uint16_t height, uint32_t maxRows, uint32_t* rows) {
  *rows = 0;
  JpegDecoder d;
  JpegOutput out{};
  int ok = JpegDecoderOpen(0, length, width, height, &d, &out, 1);
  ImageState& s = g_imageState;
  const uint8_t* palette = s.colorMapping == 1 ? g_colorState.palette : nullptr;
  while (ok && !d.ended) {
    ok = JpegDecodeRows(0, &d);
    for (uint32_t r = 0; ok && r < out.rowsWritten && *rows < maxRows; ++r) {
      const uint8_t* row = out.rows + static_cast<size_t>(r) * out.width;
      for (uint32_t x = 0; x < width; ++x) s.grayRow[x] = palette ? palette[row[x]] : row[x];
      if (!RenderImageRow(s.grayRow)) ok = OutOfMemory();
      ++*rows;
    }
    out.rowsWritten = 0;
  }
  JpegDecoderClose(1, &d);
  if (!ok) JpegFreeTables();
  return ok;
}

}  // namespace rm
