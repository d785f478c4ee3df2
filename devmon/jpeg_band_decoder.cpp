#include "devmon/jpeg_band_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dm {
namespace {

void StdoutTrace(const char* line) { std::fputs(line, stdout); }
JpegTraceFn g_trace = StdoutTrace;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Trace(const char* format, ...) {
  if (!g_trace) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_trace(line);
}

// Zig-zag order: natural position of the k-th coefficient.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int64_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
constexpr int32_t kCoefficientLimit = 1 << 15;
constexpr int32_t kPredictorLimit = 1 << 20;

inline int32_t Clamp(int32_t v, int32_t limit) { return v < -limit ? -limit : (v > limit ? limit : v); }
inline uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t ClampByte32(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The last butterflies, the same for rows and columns: the eight sums
// before the final shift.
inline void IdctSums(int64_t x0, int64_t x1, int64_t x2, int64_t x3, int64_t x4, int64_t x5, int64_t x6, int64_t x7,
                     int64_t x8, int64_t* sums) {
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = (181 * (x4 + x5) + 128) >> 8;
  x4 = (181 * (x4 - x5) + 128) >> 8;
  sums[0] = x7 + x1;
  sums[1] = x3 + x2;
  sums[2] = x0 + x4;
  sums[3] = x8 + x6;
  sums[4] = x8 - x6;
  sums[5] = x0 - x4;
  sums[6] = x3 - x2;
  sums[7] = x7 - x1;
}

inline void RowIdct(int32_t* b) {
  if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
    const int32_t v = b[0] * 8;
    for (int i = 0; i < 8; ++i) b[i] = v;
    return;
  }
  int64_t x0 = static_cast<int64_t>(b[0]) * 2048 + 128, x1 = static_cast<int64_t>(b[4]) * 2048;
  int64_t x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3], x8;
  x8 = W7 * (x4 + x5);
  x4 = x8 + (W1 - W7) * x4;
  x5 = x8 - (W1 + W7) * x5;
  x8 = W3 * (x6 + x7);
  x6 = x8 - (W3 - W5) * x6;
  x7 = x8 - (W3 + W5) * x7;
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2);
  x2 = x1 - (W2 + W6) * x2;
  x3 = x1 + (W2 - W6) * x3;
  int64_t sums[8];
  IdctSums(x0, x1, x2, x3, x4, x5, x6, x7, x8, sums);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<int32_t>(sums[i] >> 8);
}

inline void ColumnIdct(const int32_t* b, uint8_t* out, int32_t stride) {
  if (!(b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56])) {
    const uint8_t v = ClampByte(((static_cast<int64_t>(b[0]) + 32) >> 6) + 128);
    for (int i = 0; i < 8; ++i, out += stride) *out = v;
    return;
  }
  int64_t x0 = static_cast<int64_t>(b[0]) * 256 + 8192, x1 = static_cast<int64_t>(b[32]) * 256;
  int64_t x2 = b[48], x3 = b[16], x4 = b[8], x5 = b[56], x6 = b[40], x7 = b[24], x8;
  x8 = W7 * (x4 + x5) + 4;
  x4 = (x8 + (W1 - W7) * x4) >> 3;
  x5 = (x8 - (W1 + W7) * x5) >> 3;
  x8 = W3 * (x6 + x7) + 4;
  x6 = (x8 - (W3 - W5) * x6) >> 3;
  x7 = (x8 - (W3 + W5) * x7) >> 3;
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + 4;
  x2 = (x1 - (W2 + W6) * x2) >> 3;
  x3 = (x1 + (W2 - W6) * x3) >> 3;
  int64_t sums[8];
  IdctSums(x0, x1, x2, x3, x4, x5, x6, x7, x8, sums);
  for (int i = 0; i < 8; ++i, out += stride) *out = ClampByte((sums[i] >> 14) + 128);
}

struct HuffEntry {
  uint8_t length;  // 0: no code
  uint8_t symbol;
};

}  // namespace

struct Component {
  int32_t id, h, v, width, height, stride, qt, ac, dc;
};

// What moves while bands are decoded: small, copied in and out by the band
// step.
struct Cursor {
  uint64_t bitBuffer;
  int32_t bitCount;
  int32_t bandsDone;
  int32_t restartCountdown;
  int32_t nextRestart;
  int32_t predictor[3];
  int32_t lastSymbol;
  bool endSeen;  // the end-of-image marker has been read
  bool failed;   // a bad code ended the image: every later step answers 5
};

struct JpegBandDecoder::State {
  // Plain data, cleared with one memset.
  struct Plain {
    int32_t width, height, mcuColumns, mcuRows, mcuWidth, mcuHeight, componentCount, maxH, maxV;
    int32_t restartInterval;
    int32_t frameOffset;
    bool haveFrame, inBand;
    Component component[3];
    Cursor cursor;
    uint8_t quant[4][64];
    HuffEntry huffman[4][65536];
    // The first 9 bits of every code: what the 16-bit table holds for codes
    // of up to 9 bits, length 0 for longer ones (the 16-bit table decides).
    // Made from the tables when the header step commits; far smaller, so a
    // lookup stays in the cache.
    HuffEntry fast[4][512];
  } p;
  uint8_t* rows[3] = {nullptr, nullptr, nullptr};  // band row buffers, std::calloc'ed

  void Release() {
    for (uint8_t*& r : rows) {
      std::free(r);
      r = nullptr;
    }
  }
  void Clear() {
    Release();
    std::memset(&p, 0, sizeof p);
  }
  ~State() { Release(); }
};

namespace {

using State = JpegBandDecoder::State;

// The header step's reader: bytes left of the call and of the segment.
struct HeaderReader {
  const uint8_t* pos;
  int32_t left;
  int32_t segment = 0;
  int32_t error = 0;

  uint8_t Byte(int i = 0) const { return pos[i]; }
  uint16_t Word(int i = 0) const { return static_cast<uint16_t>(pos[i] << 8 | pos[i + 1]); }
  void Skip(int32_t n) {
    pos += n;
    left -= n;
    segment -= n;
  }
  // The segment's 16-bit length (counting itself): false with error 5.
  bool Length() {
    if (left < 2) {
      error = kJpegSyntax;
      return false;
    }
    const int32_t length = Word();
    if (length > left) {
      segment = length;  // step 4 turns this into "not enough data"
      error = kJpegSyntax;
      return false;
    }
    if (length < 2) {
      error = kJpegSyntax;
      return false;
    }
    pos += 2;
    left -= 2;
    segment = length - 2;
    return true;
  }
  void SkipSegment() { Skip(segment); }
};

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

void DecodeDht(HeaderReader& r, State& s) {
  Trace("njDecodeDHT\n");
  while (r.segment >= 17) {
    const uint8_t b = r.Byte();
    if (b & 0xEC) {
      r.error = kJpegSyntax;
      return;
    }
    if (b & 0x02) {
      r.error = kJpegUnsupported;
      return;
    }
    const int index = ((b >> 3) & 2) | (b & 1);
    uint8_t counts[16];
    std::memcpy(counts, r.pos + 1, 16);
    r.Skip(17);
    HuffEntry* table = s.p.huffman[index];
    int32_t remain = 65536, spread = 65536;
    HuffEntry* fill = table;
    for (int length = 1; length <= 16; ++length) {
      spread /= 2;
      const int n = counts[length - 1];
      if (!n) continue;
      if (r.segment < n) {
        r.error = kJpegSyntax;
        return;
      }
      remain -= n * spread;
      if (remain < 0) {
        r.error = kJpegSyntax;
        return;
      }
      for (int i = 0; i < n; ++i) {
        const HuffEntry e{static_cast<uint8_t>(length), r.Byte(i)};
        for (int j = 0; j < spread; ++j) *fill++ = e;
      }
      r.Skip(n);
    }
    while (remain-- > 0) *fill++ = HuffEntry{0, 0};
  }
  if (r.segment != 0) r.error = kJpegSyntax;
}

void DecodeDqt(HeaderReader& r, State& s) {
  Trace("njDecodeDQT\n");
  while (r.segment >= 65) {
    const uint8_t id = r.Byte();
    if (id > 3) {
      r.error = kJpegSyntax;
      return;
    }
    std::memcpy(s.p.quant[id], r.pos + 1, 64);
    r.Skip(65);
  }
  if (r.segment != 0) r.error = kJpegSyntax;
}

void DecodeDri(HeaderReader& r, State& s) {
  Trace("njDecodeDRI\n");
  if (r.segment < 2) {
    r.error = kJpegSyntax;
    return;
  }
  s.p.restartInterval = s.p.cursor.restartCountdown = r.Word();
  s.p.cursor.nextRestart = 0;
  r.SkipSegment();
}

void DecodeSof(HeaderReader& r, State& s, const JpegFrameLimits& limits) {
  Trace("njDecodeSOF_J\n");
  if (r.segment < 9) {
    r.error = kJpegSyntax;
    return;
  }
  if (r.Byte() != 8) {
    r.error = kJpegUnsupported;
    return;
  }
  auto& f = s.p;
  const int32_t height = r.Word(1), width = r.Word(3), n = r.Byte(5);
  if (n != 1 && n != 3) {
    r.error = kJpegUnsupported;
    return;
  }
  if (width == 0 || height == 0) {
    r.error = kJpegUnsupported;  // no line count given later (DNL) is read
    return;
  }
  r.Skip(6);
  if (r.segment < 3 * n) {
    r.error = kJpegSyntax;
    return;
  }
  s.Release();  // a second frame header replaces the first
  f.haveFrame = false;
  f.width = width;
  f.height = height;
  f.componentCount = n;
  f.maxH = f.maxV = 1;
  for (int i = 0; i < n; ++i) {
    Component& c = f.component[i];
    c.id = r.Byte();
    c.h = r.Byte(1) >> 4;
    c.v = r.Byte(1) & 15;
    c.qt = r.Byte(2);
    r.Skip(3);
    if (c.h == 0 || c.v == 0 || c.qt > 3) {
      r.error = kJpegSyntax;
      return;
    }
    if (!IsPowerOfTwo(c.h) || !IsPowerOfTwo(c.v) || c.h > 2 || c.v > 2) {
      r.error = kJpegUnsupported;
      return;
    }
    if (c.h > f.maxH) f.maxH = c.h;
    if (c.v > f.maxV) f.maxV = c.v;
  }
  if (n == 1) f.component[0].h = f.component[0].v = f.maxH = f.maxV = 1;
  f.mcuWidth = 8 * f.maxH;
  f.mcuHeight = 8 * f.maxV;
  f.mcuColumns = (width + f.mcuWidth - 1) / f.mcuWidth;
  f.mcuRows = (height + f.mcuHeight - 1) / f.mcuHeight;
  if (static_cast<uint32_t>(f.mcuHeight) > limits.maxBandLines ||
      (limits.lineBytes != 0 && static_cast<uint32_t>(width) * static_cast<uint32_t>(n) != limits.lineBytes)) {
    r.error = kJpegUnsupported;
    return;
  }
  for (int i = 0; i < n; ++i) {
    Component& c = f.component[i];
    c.width = (width * c.h + f.maxH - 1) / f.maxH;
    c.height = (height * c.v + f.maxV - 1) / f.maxV;
    c.stride = f.mcuColumns * f.mcuWidth * c.h / f.maxH;
    if ((c.width < 3 && c.h != f.maxH) || (c.height < 3 && c.v != f.maxV)) {
      r.error = kJpegUnsupported;
      return;
    }
    const size_t rows = static_cast<size_t>(f.mcuHeight) * c.v / f.maxV;
    s.rows[i] = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(c.stride) * rows, 1));
    if (!s.rows[i]) {
      r.error = kJpegNoMemory;
      return;
    }
    Trace("c->pixels=%dx%d(%d,%d,%d,%d)\n", c.stride, c.v * f.mcuRows * f.mcuHeight / f.maxV, f.mcuRows, f.mcuHeight,
          c.v, f.maxV);
  }
  f.haveFrame = true;
  Trace(" nj.rgb(nj.width * nj.height * nj.ncomp)=(%d x %d x %d ),offset=%d\n", width, height, n, f.frameOffset);
  r.SkipSegment();
}

void DecodeSos(HeaderReader& r, State& s) {
  auto& f = s.p;
  Trace("njDecodeScan,length(%d),mbwidth(%d),ncomp(%d)\n", r.segment, f.mcuColumns, f.componentCount);
  if (!f.haveFrame) {
    r.error = kJpegSyntax;  // a scan before its frame
    return;
  }
  const int n = f.componentCount;
  if (r.segment < 2 * n + 4) {
    r.error = kJpegSyntax;
    return;
  }
  if (r.Byte() != n) {
    r.error = kJpegUnsupported;
    return;
  }
  r.Skip(1);
  for (int i = 0; i < n; ++i) {
    Component& c = f.component[i];
    if (r.Byte() != c.id || (r.Byte(1) & 0xEE)) {
      r.error = kJpegSyntax;
      return;
    }
    c.dc = r.Byte(1) >> 4;
    c.ac = (r.Byte(1) & 1) | 2;
    r.Skip(2);
  }
  if (r.Byte() != 0 || r.Byte(1) != 63 || r.Byte(2) != 0) {
    r.error = kJpegUnsupported;
    return;
  }
  r.SkipSegment();
  r.segment = 0;
  r.error = kJpegLastBand;  // the scan begins
}

// The band step's bit reader: a working copy of the cursor's bits.
struct BitReader {
  const uint8_t* pos;
  int32_t left;
  uint64_t buffer;
  int32_t count;
  bool endSeen;
  int32_t error = 0;
  bool starved = false;  // bits were asked for beyond the bytes received
  // Reads whole bytes ahead; off in the last band, whose end is checked
  // byte for byte against the end marker.
  bool eager = true;

  void Fill(int n) {
    if (count >= n) return;
    // Whole plain bytes while they fit (no marker or stuffing among them);
    // the byte loop below takes the rest.
    while (eager && count <= 56 && left > 0 && *pos != 0xFF) {
      buffer = buffer << 8 | *pos++;
      --left;
      count += 8;
    }
    while (count < n) {
      if (left > 0) {
        const uint32_t c = *pos++;
        --left;
        buffer = buffer << 8 | c;
        count += 8;
        if (c == 0xFF) {
          if (left == 0) {
            starved = true;  // what follows the 0xFF has not arrived
          } else {
            const uint8_t m = *pos++;
            --left;
            if (m == 0x00 || m == 0xFF) {
            } else if (m >= 0xD0 && m <= 0xD7) {
              buffer = buffer << 8 | m;
              count += 8;
            } else if (m == 0xD9) {
              left = 0;
              endSeen = true;
            } else {
              error = kJpegSyntax;
            }
          }
        }
      } else {
        // Past the bytes received: fill bits, which only the bits after
        // the end marker may be.
        if (!endSeen) starved = true;
        buffer = buffer << 8 | 0xFF;
        count += 8;
      }
    }
  }
  uint32_t Show(int n) {
    Fill(n);
    return static_cast<uint32_t>(buffer >> (count - n)) & ((1u << n) - 1);
  }
  void Skip(int n) {
    Fill(n);
    count -= n;
  }
  uint32_t Get(int n) {
    const uint32_t v = Show(n);
    count -= n;
    return v;
  }
};

constexpr int kFastBits = 9;

void MakeFastTables(State& s) {
  for (int t = 0; t < 4; ++t)
    for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
      const HuffEntry e = s.p.huffman[t][prefix << (16 - kFastBits)];
      s.p.fast[t][prefix] = e.length <= kFastBits ? e : HuffEntry{0, 0};
    }
}

inline int32_t HuffmanValue(BitReader& br, const HuffEntry* table, const HuffEntry* fast, int32_t* symbol) {
  const uint32_t bits = br.Show(16);
  HuffEntry e = fast[bits >> (16 - kFastBits)];
  if (e.length == 0) e = table[bits];
  if (e.length == 0) {
    br.error = kJpegSyntax;
    return 0;  // *symbol keeps the last symbol
  }
  br.count -= e.length;
  *symbol = e.symbol;
  const int s = e.symbol & 15;
  if (s == 0) return 0;
  int32_t v = static_cast<int32_t>(br.Get(s));
  if (v < (1 << (s - 1))) v += 1 - (1 << s);
  return v;
}

void DecodeBlock(BitReader& br, State& st, Cursor& cur, int ci, uint8_t* out) {
  const Component& c = st.p.component[ci];
  const uint8_t* q = st.p.quant[c.qt];
  int32_t block[64] = {};
  int32_t& symbol = cur.lastSymbol;
  const int64_t predictor = static_cast<int64_t>(cur.predictor[ci]) +
                            HuffmanValue(br, st.p.huffman[c.dc], st.p.fast[c.dc], &symbol);
  cur.predictor[ci] = static_cast<int32_t>(predictor < -kPredictorLimit  ? -kPredictorLimit
                                           : predictor > kPredictorLimit ? kPredictorLimit
                                                                         : predictor);
  block[0] = Clamp(cur.predictor[ci] * q[0], kCoefficientLimit);
  const HuffEntry* ac = st.p.huffman[c.ac];
  const HuffEntry* acFast = st.p.fast[c.ac];
  int k = 0;
  do {
    const int32_t value = HuffmanValue(br, ac, acFast, &symbol);
    if (symbol == 0) break;
    if ((symbol & 15) == 0 && symbol != 0xF0) {
      br.error = kJpegSyntax;
      return;
    }
    k += (symbol >> 4) + 1;
    if (k > 63) {
      br.error = kJpegSyntax;
      return;
    }
    block[kZigZag[k]] = Clamp(value * q[k], kCoefficientLimit);
  } while (k < 63);
  if (k == 0) {
    // DC alone: both passes take their flat path, one value for the block.
    const uint8_t v = ClampByte(((static_cast<int64_t>(block[0]) * 8 + 32) >> 6) + 128);
    for (int row = 0; row < 8; ++row, out += c.stride) std::memset(out, v, 8);
    return;
  }
  for (int i = 0; i < 64; i += 8) RowIdct(block + i);
  for (int i = 0; i < 8; ++i) ColumnIdct(block + i, out + i, c.stride);
}

void OutputBand(const State& st, int lines, uint8_t* out) {
  const auto& f = st.p;
  if (f.componentCount == 1) {
    const uint8_t* row = st.rows[0];
    for (int i = 0; i < lines; ++i, row += f.component[0].stride, out += f.width)
      std::memcpy(out, row, static_cast<size_t>(f.width));
    return;
  }
  const uint8_t* row[3];
  int shift[3];
  bool subY[3];
  for (int c = 0; c < 3; ++c) {
    row[c] = st.rows[c];
    shift[c] = f.component[c].width < f.width ? 1 : 0;
    subY[c] = f.component[c].height < f.height;
  }
  const int w = f.width;
  for (int i = 0; i < lines; ++i) {
    const uint8_t *y = row[0], *cb = row[1], *cr = row[2];
    if (shift[0] == 0 && shift[1] == 1 && shift[2] == 1) {
      // Chroma at half width (4:2:2 and 4:2:0): its terms once per pixel pair.
      for (int x = 0; x < w; x += 2) {
        const int32_t B = cb[x >> 1] - 128, R = cr[x >> 1] - 128;
        const int32_t r = 359 * R + 128, g = -88 * B - 183 * R + 128, b = 454 * B + 128;
        for (int i2 = x; i2 < x + 2 && i2 < w; ++i2, out += 3) {
          const int32_t Y = y[i2] << 8;
          out[0] = ClampByte32((Y + r) >> 8);
          out[1] = ClampByte32((Y + g) >> 8);
          out[2] = ClampByte32((Y + b) >> 8);
        }
      }
    } else if ((shift[0] | shift[1] | shift[2]) == 0) {
      for (int x = 0; x < w; ++x, out += 3) {
        const int32_t Y = y[x] << 8, B = cb[x] - 128, R = cr[x] - 128;
        out[0] = ClampByte32((Y + 359 * R + 128) >> 8);
        out[1] = ClampByte32((Y - 88 * B - 183 * R + 128) >> 8);
        out[2] = ClampByte32((Y + 454 * B + 128) >> 8);
      }
    } else {
      for (int x = 0; x < w; ++x, out += 3) {
        const int32_t Y = y[x >> shift[0]] << 8, B = cb[x >> shift[1]] - 128, R = cr[x >> shift[2]] - 128;
        out[0] = ClampByte32((Y + 359 * R + 128) >> 8);
        out[1] = ClampByte32((Y - 88 * B - 183 * R + 128) >> 8);
        out[2] = ClampByte32((Y + 454 * B + 128) >> 8);
      }
    }
    for (int c = 0; c < 3; ++c)
      if ((i & 1) || !subY[c]) row[c] += f.component[c].stride;
  }
}

}  // namespace

void SetJpegTrace(JpegTraceFn trace) { g_trace = trace; }

JpegBandDecoder::JpegBandDecoder(int stream) : stream_(stream) {}
JpegBandDecoder::~JpegBandDecoder() = default;

bool JpegBandDecoder::Reset(const JpegFrameLimits& limits) {
  limits_ = limits;
  for (std::unique_ptr<State>* s : {&saved_, &working_}) {
    if (!*s) s->reset(new (std::nothrow) State);
    if (!*s) {
      saved_.reset();
      working_.reset();
      return false;
    }
    (*s)->Clear();
  }
  return true;
}

bool JpegBandDecoder::InBandStep() const { return saved_ && saved_->p.inBand; }
int32_t JpegBandDecoder::width() const { return InBandStep() ? saved_->p.width : 0; }
int32_t JpegBandDecoder::height() const { return InBandStep() ? saved_->p.height : 0; }
int32_t JpegBandDecoder::components() const { return InBandStep() ? saved_->p.componentCount : 0; }
int32_t JpegBandDecoder::mcuHeight() const { return InBandStep() ? saved_->p.mcuHeight : 0; }
int32_t JpegBandDecoder::bandsDone() const { return InBandStep() ? saved_->p.cursor.bandsDone : 0; }
uint32_t JpegBandDecoder::bandBytes() const {
  return static_cast<uint32_t>(width()) * static_cast<uint32_t>(components()) * static_cast<uint32_t>(mcuHeight());
}

int32_t JpegBandDecoder::Decode(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band,
                                uint32_t capacity, int32_t, int32_t* produced) {
  if (!saved_ || !working_) return kJpegNoMemory;
  if (!data) available = 0;
  if (saved_->p.inBand) return BandStep(data, available, consumed, band, capacity, produced);
  return HeaderStep(data, available, consumed, produced);
}

int32_t JpegBandDecoder::HeaderStep(const uint8_t* data, int32_t available, int32_t* consumed, int32_t* produced) {
  State& s = *working_;
  s.Clear();
  HeaderReader r{data, available & 0x7FFFFFFF};
  Trace("nj.size=%d\n", r.left);
  if (r.left < 2) return kJpegNeedData;
  if (r.Byte() != 0xFF || r.Byte(1) != 0xD8) return kJpegNoImage;
  r.pos += 2;
  r.left -= 2;
  while (r.left >= 2 && r.error == 0) {
    if (r.Byte() != 0xFF) {
      s.Release();
      return kJpegSyntax;
    }
    const uint8_t marker = r.Byte(1);
    const int32_t offset = static_cast<int32_t>(r.pos - data) + 5;
    r.pos += 2;
    r.left -= 2;
    r.segment = 0;
    switch (marker) {
      case 0xC0:
        if (stream_ == 1) s.p.frameOffset = offset;
        if (r.Length()) DecodeSof(r, s, limits_);
        break;
      case 0xC4:
        if (r.Length()) DecodeDht(r, s);
        break;
      case 0xDB:
        if (r.Length()) DecodeDqt(r, s);
        break;
      case 0xDD:
        if (r.Length()) DecodeDri(r, s);
        break;
      case 0xDA:
        if (r.Length()) DecodeSos(r, s);
        break;
      case 0xC2:
        if (stream_ == 1) Trace("Progressive JPEG - not supported");
        s.Release();
        return kJpegUnsupported;
      default:
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
          if (r.Length()) {
            r.SkipSegment();
            Trace("njSkipMarker\n");
          }
          break;
        }
        s.Release();
        return kJpegUnsupported;
    }
  }
  if (r.left < 2 || r.left < r.segment) {
    s.Release();
    return kJpegNeedData;
  }
  if (r.error != kJpegLastBand) {
    s.Release();
    return r.error == 0 ? kJpegNeedData : r.error;
  }
  s.p.inBand = true;
  MakeFastTables(s);
  *consumed = available - r.left;
  *produced = 0;
  saved_.swap(working_);
  working_->Clear();
  return kJpegOk;
}

int32_t JpegBandDecoder::BandStep(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band,
                                  uint32_t capacity, int32_t* produced) {
  *consumed = 0;
  *produced = 0;
  State& st = *saved_;
  const auto& f = st.p;
  const bool last = f.cursor.bandsDone + 1 >= f.mcuRows;
  if (f.cursor.failed) return kJpegSyntax;
  if (f.cursor.bandsDone >= f.mcuRows) return kJpegLastBand;  // the image is done; nothing more is decoded
  int lines = f.mcuHeight;
  if (last && f.height % f.mcuHeight) lines = f.height % f.mcuHeight;
  const uint64_t bytes = static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.componentCount) * lines;
  if (!band || bytes > capacity) return kJpegUnsupported;

  Cursor cur = f.cursor;
  BitReader br{data, available < 0 ? 0 : available, cur.bitBuffer, cur.bitCount, cur.endSeen};
  br.eager = !last;
  // The band's blocks, up to the first bad code; a band whose data have
  // not all arrived waits for them (no block is decoded from fill bits).
  for (int x = 0; x < f.mcuColumns && !br.error; ++x) {
    for (int ci = 0; ci < f.componentCount && !br.error; ++ci) {
      const Component& c = f.component[ci];
      for (int v = 0; v < c.v && !br.error; ++v)
        for (int h = 0; h < c.h && !br.error; ++h)
          DecodeBlock(br, st, cur, ci, st.rows[ci] + static_cast<size_t>(8 * v) * c.stride + 8 * (x * c.h + h));
    }
    // A code cut off by the end of the bytes given is no bad code yet.
    if (br.starved) return kJpegNeedData;
  }
  int32_t error = br.error;
  if (error) {
    // A bad code ends the image: the band is handed out as far as it
    // decoded, and no later block is decoded from what follows.
    cur.failed = true;
  } else if (!last) {
    if (br.left == 0) return kJpegNeedData;
    if (f.restartInterval != 0) {
      cur.restartCountdown -= f.mcuColumns;
      if (cur.restartCountdown == 0) {
        br.count &= ~7;
        const uint32_t marker = br.Get(16);
        if (br.left == 0) return kJpegNeedData;
        if ((marker & 0xFFF8) != 0xFFD0 || static_cast<int32_t>(marker & 7) != cur.nextRestart) {
          Trace(stream_ == 1 ? "ErrorInfo0 at Band%d:%d(%d,%d)\n" : "ErrorInfo1 at Band%d:%d(%d,%d)\n", cur.bandsDone,
                static_cast<int>(marker), br.left, f.restartInterval);
          return kJpegSyntax;
        }
        cur.restartCountdown = f.restartInterval;
        cur.nextRestart = (cur.nextRestart + 1) & 7;
        for (int32_t& p : cur.predictor) p = 0;
      }
    }
  } else {
    // The last band stands only once the end-of-image marker is there: a
    // band cut short is never filled out from missing data.
    if (!br.endSeen) {
      while (br.left >= 2 && br.pos[0] == 0xFF && br.pos[1] == 0xFF) {
        ++br.pos;
        --br.left;
      }
      if (br.left < 2) return kJpegNeedData;
      if (br.pos[0] != 0xFF || br.pos[1] != 0xD9) return kJpegSyntax;
      br.pos += 2;
      br.left -= 2;
      br.endSeen = true;
    }
    error = kJpegLastBand;
  }
  ++cur.bandsDone;
  OutputBand(st, lines, band);
  cur.bitBuffer = br.buffer;
  cur.bitCount = br.count;
  cur.endSeen = br.endSeen;
  st.p.cursor = cur;
  *consumed = available - br.left;
  *produced = static_cast<int32_t>(bytes);
  return error;
}

namespace {
JpegBandDecoder g_streams[2] = {JpegBandDecoder(1), JpegBandDecoder(2)};
}  // namespace

JpegBandDecoder& JpegStream(int index) { return g_streams[index == 1 ? 1 : 0]; }

}  // namespace dm
