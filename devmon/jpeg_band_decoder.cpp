#include "devmon/jpeg_band_decoder.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "jpegcore/bit_window.h"
#include "jpegcore/idct.h"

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

// The saved state of each stream and the working state both share.
JpegDecoderState g_saved[2];
JpegDecoderState g_working;
JpegStep g_step[2];
JpegFrameLimits g_limits[2];
// Per stream: the data of the next steps end where the stream's data end;
// they end where the caller can hand no more at once (more follow).
bool g_dataEnd[2];
bool g_windowEnd[2];
// The stream whose Huffman tables the working state holds (0: none). Only
// the header step changes tables, so the band step copies them in only
// when the other stream's are there, and never back.
int g_workingTables;

// The call frame's copies: the whole record, or all of it but the tables.
void CopyState(JpegDecoderState& to, const JpegDecoderState& from, bool tables) {
  if (tables) {
    to = from;
    return;
  }
  constexpr size_t head = offsetof(JpegDecoderState, huffman), tail = offsetof(JpegDecoderState, bitBuffer);
  std::memcpy(static_cast<void*>(&to), &from, head);
  std::memcpy(reinterpret_cast<char*>(&to) + tail, reinterpret_cast<const char*>(&from) + tail,
              sizeof(JpegDecoderState) - tail);
}

void ReleaseRows(JpegDecoderState& s) {
  for (JpegComponent& c : s.components) {
    std::free(c.rows);
    c.rows = nullptr;
  }
}

// The band row buffers belong to the state that holds them. A header that
// commits part of itself (a skipped segment larger than the data so far)
// leaves its frame's buffers in the saved state, which a later call of the
// same header must neither free nor lose: a call frees only the buffers the
// saved state does not hold, and a commit frees those of the saved state
// that the committed state no longer holds.
bool HoldsRows(const JpegDecoderState& s, const uint8_t* rows) {
  for (const JpegComponent& c : s.components)
    if (rows && c.rows == rows) return true;
  return false;
}
void ReleaseRowsNotIn(JpegDecoderState& s, const JpegDecoderState& keep) {
  for (JpegComponent& c : s.components) {
    if (!HoldsRows(keep, c.rows)) std::free(c.rows);
    c.rows = nullptr;
  }
}
void CommitHeader(JpegDecoderState& saved, const JpegDecoderState& s) {
  for (JpegComponent& c : saved.components)
    if (!HoldsRows(s, c.rows)) std::free(c.rows);
  saved = s;
}

// Zero, with tables that hold no code.
void ClearState(JpegDecoderState& s) {
  std::memset(&s, 0, sizeof s);
  for (jpegcore::HuffmanTable& t : s.huffman) jpegcore::BuildHuffmanTable(t);
}

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// --- header step ---

uint8_t Byte(const JpegDecoderState& s, int i = 0) { return s.pos[i]; }
int32_t Word(const JpegDecoderState& s, int i = 0) { return s.pos[i] << 8 | s.pos[i + 1]; }
void Skip(JpegDecoderState& s, int32_t n) {
  s.pos += n;
  s.left -= n;
  s.segment -= n;
}

// The segment's 16-bit length (counting itself): false with error 5.
bool ReadLength(JpegDecoderState& s) {
  if (s.left < 2) {
    s.error = kJpegSyntax;
    return false;
  }
  const int32_t length = Word(s);
  if (length > s.left) {
    s.segment = length;  // the header step turns this into "not enough data"
    s.error = kJpegSyntax;
    return false;
  }
  if (length < 2) {
    s.error = kJpegSyntax;
    return false;
  }
  s.pos += 2;
  s.left -= 2;
  s.segment = length - 2;
  return true;
}

void DecodeDht(JpegDecoderState& s) {
  Trace("njDecodeDHT\n");
  while (s.segment >= 17) {
    const uint8_t b = Byte(s);
    if (b & 0xEC) {
      s.error = kJpegSyntax;
      return;
    }
    if (b & 0x02) {
      s.error = kJpegUnsupported;
      return;
    }
    const int index = ((b >> 3) & 2) | (b & 1);
    jpegcore::HuffmanTable& t = s.huffman[index];
    std::memcpy(t.counts + 1, s.pos + 1, 16);
    Skip(s, 17);
    int32_t remain = 65536, spread = 65536, symbols = 0;
    for (int length = 1; length <= 16; ++length) {
      spread /= 2;
      const int n = t.counts[length];
      if (!n) continue;
      if (s.segment < n) {
        s.error = kJpegSyntax;
        return;
      }
      remain -= n * spread;
      if (remain < 0) {
        s.error = kJpegSyntax;
        return;
      }
      std::memcpy(t.symbols + symbols, s.pos, static_cast<size_t>(n));
      symbols += n;
      Skip(s, n);
    }
    jpegcore::BuildHuffmanTable(t);  // the counts fit: remain did not go below 0
    if (index >= 2) jpegcore::BuildFastAcTable(t, s.fastAc[index - 2]);
  }
  if (s.segment != 0) s.error = kJpegSyntax;
}

void DecodeDqt(JpegDecoderState& s) {
  Trace("njDecodeDQT\n");
  while (s.segment >= 65) {
    const uint8_t id = Byte(s);
    if (id > 3) {
      s.error = kJpegSyntax;  // 16-bit tables among them
      return;
    }
    std::memcpy(s.quant[id], s.pos + 1, 64);
    Skip(s, 65);
  }
  if (s.segment != 0) s.error = kJpegSyntax;
}

void DecodeDri(JpegDecoderState& s) {
  Trace("njDecodeDRI\n");
  if (s.segment < 2) {
    s.error = kJpegSyntax;
    return;
  }
  s.restartInterval = s.restartCountdown = Word(s);
  s.nextRestart = 0;
  Skip(s, s.segment);
}

void DecodeSof(JpegDecoderState& s, const JpegFrameLimits& limits, const JpegDecoderState& saved) {
  Trace("njDecodeSOF_J\n");
  if (s.segment < 9) {
    s.error = kJpegSyntax;
    return;
  }
  if (Byte(s) != 8) {
    s.error = kJpegUnsupported;
    return;
  }
  const int32_t height = Word(s, 1), width = Word(s, 3), n = Byte(s, 5);
  if (n != 1 && n != 3) {
    s.error = kJpegUnsupported;
    return;
  }
  Skip(s, 6);
  if (s.segment < 3 * n) {
    s.error = kJpegSyntax;
    return;
  }
  ReleaseRowsNotIn(s, saved);  // a second frame header replaces the first
  s.width = width;
  s.height = height;
  s.componentCount = n;
  s.maxH = s.maxV = 1;
  for (int i = 0; i < n; ++i) {
    JpegComponent& c = s.components[i];
    c.id = Byte(s);
    c.h = Byte(s, 1) >> 4;
    c.v = Byte(s, 1) & 15;
    c.qt = Byte(s, 2);
    Skip(s, 3);
    // In this order: a zero factor is a syntax error, one that is no power
    // of two unsupported, then the table selector.
    s.error = c.h == 0 ? kJpegSyntax
              : !IsPowerOfTwo(c.h) ? kJpegUnsupported
              : c.v == 0 ? kJpegSyntax
              : !IsPowerOfTwo(c.v) ? kJpegUnsupported
              : c.qt > 3 ? kJpegSyntax
                         : 0;
    if (s.error) return;
    if (c.h > s.maxH) s.maxH = c.h;
    if (c.v > s.maxV) s.maxV = c.v;
  }
  if (n == 1) s.components[0].h = s.components[0].v = s.maxH = s.maxV = 1;
  // The band output reads a subsampled component at half resolution: a
  // factor of 4 against the largest would not fit its band row.
  for (int i = 0; i < n; ++i)
    if (s.components[i].h * 2 < s.maxH || s.components[i].v * 2 < s.maxV) {
      s.error = kJpegUnsupported;
      return;
    }
  s.mcuWidth = 8 * s.maxH;
  s.mcuHeight = 8 * s.maxV;
  s.mcuColumns = (width + s.mcuWidth - 1) / s.mcuWidth;
  s.mcuRows = (height + s.mcuHeight - 1) / s.mcuHeight;
  // What the caller's band buffer holds: no line count given later (DNL)
  // is read, so a zero height has no bands.
  const uint64_t line = static_cast<uint64_t>(width) * static_cast<uint64_t>(n);
  const uint64_t bandBytes =
      limits.bandBytes ? limits.bandBytes : static_cast<uint64_t>(limits.lineBytes) * limits.maxBandLines;
  if (width == 0 || height == 0 || (limits.lineBytes && line != limits.lineBytes) ||
      static_cast<uint32_t>(s.mcuHeight) > limits.maxBandLines || (bandBytes && line * s.mcuHeight > bandBytes)) {
    s.error = kJpegUnsupported;
    return;
  }
  for (int i = 0; i < n; ++i) {
    JpegComponent& c = s.components[i];
    c.width = (width * c.h + s.maxH - 1) / s.maxH;
    c.height = (height * c.v + s.maxV - 1) / s.maxV;
    c.stride = s.mcuColumns * s.mcuWidth * c.h / s.maxH;
    if ((c.width < 3 && c.h != s.maxH) || (c.height < 3 && c.v != s.maxV)) {
      s.error = kJpegUnsupported;
      return;
    }
    // Cleared: a block a bad code leaves undecoded shows no heap bytes.
    const size_t rows = static_cast<size_t>(s.mcuHeight) * c.v / s.maxV;
    c.rows = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(c.stride) * rows, 1));
    if (!c.rows) {
      s.error = kJpegNoMemory;
      return;
    }
    Trace("c->pixels=%dx%d(%d,%d,%d,%d)\n", c.stride, c.v * s.mcuRows * s.mcuHeight / s.maxV, s.mcuRows, s.mcuHeight,
          c.v, s.maxV);
  }
  Trace(" nj.rgb(nj.width * nj.height * nj.ncomp)=(%d x %d x %d ),offset=%d\n", width, height, n, s.frameOffset);
  Skip(s, s.segment);
}

void DecodeScan(JpegDecoderState& s) {
  Trace("njDecodeScan,length(%d),mbwidth(%d),ncomp(%d)\n", s.segment, s.mcuColumns, s.componentCount);
  const int n = s.componentCount;
  if (n == 0) {
    s.error = kJpegSyntax;  // a scan before its frame
    return;
  }
  if (s.segment < 2 * n + 4) {
    s.error = kJpegSyntax;
    return;
  }
  if (Byte(s) != n) {
    s.error = kJpegUnsupported;
    return;
  }
  Skip(s, 1);
  for (int i = 0; i < n; ++i) {
    JpegComponent& c = s.components[i];
    if (Byte(s) != c.id || (Byte(s, 1) & 0xEE)) {
      s.error = kJpegSyntax;
      return;
    }
    c.dc = Byte(s, 1) >> 4;
    c.ac = (Byte(s, 1) & 1) | 2;
    Skip(s, 2);
  }
  if (Byte(s) != 0 || Byte(s, 1) != 63 || Byte(s, 2) != 0) {
    s.error = kJpegUnsupported;
    return;
  }
  Skip(s, s.segment);
  s.segment = 0;
  s.error = kJpegLastBand;  // the scan begins
}

// Takes the bytes of the skipped segment that the data hold, at most the
// segment's rest: false while some of it lies beyond the data. (Kept a
// function of its own, so that the fuzz target's seed check sees it run.)
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool SkipSegmentBytes(JpegDecoderState& s) {
  const int32_t n = s.segment < s.left ? s.segment : s.left;
  Skip(s, n);
  return s.segment == 0;
}

// --- band step ---

// JpegReadBits: n (1 to 16) bits as the stream gives them, byte by byte,
// with 1-bits past the data. Used at band ends; the blocks read through
// BandBits.
uint32_t JpegReadBits(JpegDecoderState& s, int n) {
  while (s.bitCount < n) {
    if (s.left > 0) {
      const uint32_t c = *s.pos++;
      --s.left;
      s.bitBuffer = s.bitBuffer << 8 | c;
      s.bitCount += 8;
      if (c == 0xFF) {
        if (s.left == 0) {
          s.error = kJpegSyntax;
        } else {
          const uint32_t m = *s.pos++;
          --s.left;
          if (m == 0x00 || m == 0xFF) {
          } else if (m >= 0xD0 && m <= 0xD7) {
            s.bitBuffer = s.bitBuffer << 8 | m;
            s.bitCount += 8;
          } else if (m == 0xD9) {
            s.left = 0;
          } else {
            s.error = kJpegSyntax;
          }
        }
      }
    } else {
      s.bitBuffer = s.bitBuffer << 8 | 0xFF;
      s.bitCount += 8;
    }
  }
  const uint32_t v = (s.bitBuffer >> (s.bitCount - n)) & ((1u << n) - 1);
  s.bitCount -= n;
  return v;
}

// The blocks' bit reader: the same bits as JpegReadBits, read ahead into a
// 64-bit window. Settle() then puts the state where JpegReadBits would have
// left it: bytes it would not have read yet go back, and what it would have
// met among the bytes it read (a 0xFF that is no stuffing, restart or end
// marker) becomes the call's error.
struct BandBits {
  jpegcore::BitWindow w;
  const uint8_t* pos;
  const uint8_t* end;
  int64_t loaded = 0;     // bits that entered the window, from the band's start
  int64_t lastLook = 0;   // where the last code was looked up
  int32_t fill = 0;       // of the window's bits, the 1-bits past the data
  bool split = false;     // a 0xFF was the data's last byte: what it means is not known yet
  bool ended = false;     // the data's end marker (0xFF 0xD9) was met

  void Refill() {
    while (w.count <= 56) {
      const int32_t before = w.count;
      pos = jpegcore::LoadPlainBytes(w, pos, end);
      loaded += w.count - before;
      if (w.count > 56) return;
      if (pos == end) {
        w.Append(0xFF);
        fill += 8;
        loaded += 8;
        continue;
      }
      // A 0xFF: with its second byte, the byte itself as data, the
      // restart marker's two bytes, or (the end marker) the data end.
      const uint8_t m = pos + 1 < end ? pos[1] : 0;
      if (m >= 0xD0 && m <= 0xD7) {
        if (w.count > 48) return;
        w.Append(0xFF);
        w.Append(m);
        loaded += 16;
        pos += 2;
        continue;
      }
      w.Append(0xFF);
      loaded += 8;
      split = split || pos + 1 == end;
      pos += pos + 1 < end ? 2 : 1;
      if (m == 0xD9) {
        end = pos;
        ended = true;
      }
    }
  }
  int64_t Position() const { return loaded - w.count; }
  // The next code needs bits past the data.
  bool Starved() const { return pos == end && w.count - fill < 16; }
  // Whether every bit the blocks took or looked at came from the data: the
  // band is then what the same bytes followed by any others give.
  bool WithinData() const {
    const int64_t looked = Position() > lastLook + 16 ? Position() : lastLook + 16;
    return !split && looked <= loaded - fill;
  }
};

// Where a band that is not the image's last stood, at the end of an MCU
// column, before its reader took any bit past the data. When the band step
// answers 6 this is kept for the stream, and the next call that is handed
// the same bytes again (and more after them) goes on from there: the bytes
// up to there were read just as they will be now, so the band comes out as
// it would from its first column, without decoding those columns again.
struct BandProgress {
  int32_t columns = 0;  // MCU columns decoded
  BandBits reader;
  int32_t predictors[3] = {};
  int32_t lastSymbol = 0;
  int32_t error = 0;
};

struct PartialBand {
  bool kept = false;
  BandProgress at;
  int64_t taken = 0;       // data bytes the reader took
  int64_t endMarker = -1;  // the data's end at an end marker, else -1
  std::vector<uint8_t> bytes;  // those bytes, to tell them again
};
PartialBand g_partial[2];

BandProgress Progress(int32_t columns, const BandBits& r, const JpegDecoderState& s) {
  BandProgress p;
  p.columns = columns;
  p.reader = r;
  for (int i = 0; i < 3; ++i) p.predictors[i] = s.components[i].predictor;
  p.lastSymbol = s.lastSymbol;
  p.error = s.error;
  return p;
}

void KeepPartial(PartialBand& partial, const BandProgress& at, const uint8_t* data, int32_t available) {
  partial.kept = at.columns > 0;
  if (!partial.kept) return;
  partial.at = at;
  partial.taken = at.reader.pos - data;
  partial.endMarker = at.reader.end == data + available ? -1 : at.reader.end - data;
  partial.bytes.assign(data, at.reader.pos);
}

// Goes on from the kept progress when the data begin with the same bytes.
bool ResumePartial(PartialBand& partial, JpegDecoderState& s, BandBits& r, const uint8_t* data, int32_t available,
                   BandProgress* at) {
  if (!partial.kept) return false;
  partial.kept = false;
  if (available < partial.taken ||
      (partial.taken && std::memcmp(data, partial.bytes.data(), static_cast<size_t>(partial.taken)) != 0))
    return false;
  *at = partial.at;
  r = partial.at.reader;
  r.pos = data + partial.taken;
  r.end = partial.endMarker < 0 ? data + available : data + partial.endMarker;
  at->reader = r;
  for (int i = 0; i < 3; ++i) s.components[i].predictor = partial.at.predictors[i];
  s.lastSymbol = partial.at.lastSymbol;
  s.error = partial.at.error;
  return true;
}

void Settle(BandBits& r, JpegDecoderState& s, const uint8_t* data, int32_t available, int32_t carried) {
  const int64_t position = r.Position();
  const int64_t need = position > r.lastLook + 16 ? position : r.lastLook + 16;
  // JpegReadBits's own walk over the bytes it would have read.
  s.pos = data;
  s.left = available;
  int64_t bits = carried;
  while (bits < need) {
    if (s.left > 0) {
      // A run of plain bytes at once: each is 8 bits.
      const int64_t want = (need - bits + 7) >> 3;
      const int32_t span = static_cast<int32_t>(want < s.left ? want : s.left);
      const void* mark = std::memchr(s.pos, 0xFF, static_cast<size_t>(span));
      const int32_t plain = mark ? static_cast<int32_t>(static_cast<const uint8_t*>(mark) - s.pos) : span;
      s.pos += plain;
      s.left -= plain;
      bits += 8 * static_cast<int64_t>(plain);
      if (bits >= need) break;
    }
    bits += 8;
    if (s.left <= 0) continue;
    const uint8_t c = *s.pos++;
    --s.left;
    if (c != 0xFF) continue;
    if (s.left == 0) {
      s.error = kJpegSyntax;
      continue;
    }
    const uint8_t m = *s.pos++;
    --s.left;
    if (m >= 0xD0 && m <= 0xD7)
      bits += 8;
    else if (m == 0xD9)
      s.left = 0;
    else if (m != 0x00 && m != 0xFF)
      s.error = kJpegSyntax;
  }
  s.bitCount = static_cast<int32_t>(bits - position);
  s.bitBuffer = s.bitCount ? r.w.Peek(s.bitCount) : 0;
}

// The samples of a block whose coefficients lie at zig-zag indexes 0..k
// into out (rows stride apart); leaves the block zero.
void TransformBlock(int32_t* b, int k, uint8_t* out, int32_t stride) {
  if (k == 0) {
    // DC alone: both passes take their flat path, one value for the block.
    const uint8_t flat = jpegcore::ClampSample((static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 3) + 32) >> 6) + 128);
    for (int row = 0; row < 8; ++row, out += stride) std::memset(out, flat, 8);
    b[0] = 0;
    return;
  }
  jpegcore::ClassicIdctSparse(b, jpegcore::kZigzagRowsUpTo[k], out, stride);
}

// One block into out (rows stride apart), step by step: every code looked
// up and its value read on its own, the window kept in locals for the
// block and handed back before every refill and at the end. Leaves the
// block zero.
void DecodeBlockBySteps(BandBits& r, JpegDecoderState& s, JpegComponent& c, uint8_t* out) {
  using U = uint32_t;
  int32_t* b = s.block;
  std::memset(b, 0, sizeof s.block);
  const uint8_t* q = s.quant[c.qt];
  uint64_t bits = r.w.bits;
  int32_t count = r.w.count;
  int32_t lookCount = -1;  // the window's count at the last lookup
  int32_t symbol = s.lastSymbol;
  bool bad = false;
  const auto flush = [&] {
    if (lookCount >= 0) r.lastLook = r.loaded - lookCount;
    lookCount = -1;
    r.w.bits = bits;
    r.w.count = count;
  };
  // The value of the next code and the bits after it; a code the table
  // lacks takes no bits, gives 0 and leaves the symbol as it was.
  const auto value = [&](const jpegcore::HuffmanTable& t) -> int32_t {
    if (count < 32) {
      flush();
      r.Refill();
      bits = r.w.bits;
      count = r.w.count;
    }
    lookCount = count;
    int length = 0;
    const int found = jpegcore::DecodeHuffman(t, jpegcore::BitWindow{bits, count}, &length);
    if (found < 0) {
      bad = true;
      return 0;
    }
    bits <<= length;
    count -= length;
    symbol = found;
    const int size = found & 15;
    if (!size) return 0;
    const uint32_t v = static_cast<uint32_t>(bits >> (64 - size));
    bits <<= size;
    count -= size;
    return jpegcore::Extend(v, size);
  };
  const auto finish = [&](bool syntax) {
    flush();
    s.lastSymbol = symbol;
    if (bad || syntax) s.error = kJpegSyntax;
    std::memset(b, 0, sizeof s.block);  // a block given up has no samples
  };
  c.predictor = static_cast<int32_t>(U(c.predictor) + U(value(s.huffman[c.dc])));
  b[0] = static_cast<int32_t>(U(c.predictor) * q[0]);
  const jpegcore::HuffmanTable& ac = s.huffman[c.ac];
  int k = 0;
  do {
    const int32_t v = value(ac);
    if (symbol == 0) break;
    if ((symbol & 15) == 0 && symbol != 0xF0) return finish(true);
    k += (symbol >> 4) + 1;
    if (k > 63) return finish(true);
    b[jpegcore::kZigzag[k]] = static_cast<int32_t>(U(v) * q[k]);
  } while (k < 63);
  flush();
  s.lastSymbol = symbol;
  if (bad) s.error = kJpegSyntax;
  TransformBlock(b, k, out, c.stride);
}

// The same block in one go when nothing unusual happens in it: a short AC
// code and its value bits in one lookup (jpegcore::FastAcTable), nothing
// handed back until the block's end. False, with r, s and c as they were,
// for a code the tables lack, an AC symbol of size 0 other than the end of
// the block and a run of 16, or an index past 63: DecodeBlockBySteps then
// gives that block its meaning.
bool DecodeBlockAtOnce(BandBits& r, JpegDecoderState& s, JpegComponent& c, uint8_t* out) {
  using U = uint32_t;
  const BandBits start = r;
  uint64_t bits = r.w.bits;
  int32_t count = r.w.count;
  int32_t lookCount;
  const auto refill = [&] {
    if (count < 32) {
      r.w.bits = bits;
      r.w.count = count;
      r.Refill();
      bits = r.w.bits;
      count = r.w.count;
    }
  };
  const auto fail = [&] {
    r = start;
    return false;
  };
  refill();
  lookCount = count;
  int length = 0;
  int symbol = jpegcore::DecodeHuffman(s.huffman[c.dc], jpegcore::BitWindow{bits, count}, &length);
  if (symbol < 0) return fail();
  bits <<= length;
  count -= length;
  int size = symbol & 15;
  U predictor = U(c.predictor);
  if (size) {
    predictor += U(jpegcore::Extend(static_cast<uint32_t>(bits >> (64 - size)), size));
    bits <<= size;
    count -= size;
  }
  int32_t* b = s.block;
  const uint8_t* q = s.quant[c.qt];
  b[0] = static_cast<int32_t>(predictor * q[0]);
  const jpegcore::HuffmanTable& ac = s.huffman[c.ac];
  const jpegcore::FastAcTable& fast = s.fastAc[c.ac - 2];
  int k = 0;
  do {
    refill();
    lookCount = count;
    const int32_t e = jpegcore::FastAcEntry(fast, bits);
    int32_t v;
    if (e) {
      length = jpegcore::FastAcLength(e);
      symbol = jpegcore::FastAcSymbol(e);
      v = jpegcore::FastAcValue(e);
      bits <<= length;
      count -= length;
    } else {
      symbol = jpegcore::DecodeHuffman(ac, jpegcore::BitWindow{bits, count}, &length);
      if (symbol <= 0) {
        if (symbol < 0) return fail();
        bits <<= length;
        count -= length;
        break;
      }
      bits <<= length;
      count -= length;
      size = symbol & 15;
      v = 0;
      if (size) {
        v = jpegcore::Extend(static_cast<uint32_t>(bits >> (64 - size)), size);
        bits <<= size;
        count -= size;
      } else if (symbol != 0xF0) {
        return fail();
      }
    }
    k += (symbol >> 4) + 1;
    if (k > 63) return fail();
    b[jpegcore::kZigzag[k]] = static_cast<int32_t>(U(v) * q[k]);
  } while (k < 63);
  r.w.bits = bits;
  r.w.count = count;
  r.lastLook = r.loaded - lookCount;
  c.predictor = static_cast<int32_t>(predictor);
  s.lastSymbol = symbol;
  TransformBlock(b, k, out, c.stride);
  return true;
}

void JpegDecodeBlock(BandBits& r, JpegDecoderState& s, JpegComponent& c, uint8_t* out) {
  if (!DecodeBlockAtOnce(r, s, c, out)) DecodeBlockBySteps(r, s, c, out);
}

// The colour terms of every chroma level: (Y << 8) + term + 128 >> 8 is
// Y + (term + 128 >> 8), so R and B add one table entry to Y and G the sum
// of two shifted; a range table clamps.
struct ColourTables {
  int16_t red[256], blue[256];  // (359 Cr' + 128) >> 8, (454 Cb' + 128) >> 8
  int32_t greenCb[256], greenCr[256];  // -88 Cb', -183 Cr' + 128
  uint8_t range[1024];                 // v + kRangeOffset clamped to 0..255
  static constexpr int kRangeOffset = 384;
  constexpr ColourTables() : red(), blue(), greenCb(), greenCr(), range() {
    for (int i = 0; i < 256; ++i) {
      const int32_t c = i - 128;
      red[i] = static_cast<int16_t>((359 * c + 128) >> 8);
      blue[i] = static_cast<int16_t>((454 * c + 128) >> 8);
      greenCb[i] = -88 * c;
      greenCr[i] = -183 * c + 128;
    }
    for (int i = 0; i < 1024; ++i) {
      const int v = i - kRangeOffset;
      range[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
};
constexpr ColourTables kColour;

// One pixel from its luma and the chroma terms.
inline void ColourPixel(int32_t y, int32_t red, int32_t green, int32_t blue, uint8_t* out) {
  const uint8_t* range = kColour.range + ColourTables::kRangeOffset;
  out[0] = range[y + red];
  out[1] = range[y + green];
  out[2] = range[y + blue];
}

inline void ColourPixel(int32_t y, int cb, int cr, uint8_t* out) {
  const ColourTables& t = kColour;
  ColourPixel(y, t.red[cr], (t.greenCb[cb] + t.greenCr[cr]) >> 8, t.blue[cb], out);
}

#ifdef __SSE2__
// Eight pixels at once, on 16-bit lanes. With the products split at 256
// (359 = 256 + 103, 454 = 256 + 198, -183 = -256 + 73) every term fits:
// (359 c + 128) >> 8 is c + ((103 c + 128) >> 8), and so on; the unsigned
// saturation of the packing clamps. The pixels go out as four bytes each,
// the fourth overwritten by the next pixel.
inline void ColourEight(__m128i y, __m128i cb, __m128i cr, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  const __m128i b = _mm_sub_epi16(_mm_unpacklo_epi8(cb, zero), half);
  const __m128i r = _mm_sub_epi16(_mm_unpacklo_epi8(cr, zero), half);
  const __m128i luma = _mm_unpacklo_epi8(y, zero);
  const __m128i red = _mm_add_epi16(r, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(103)), half), 8));
  const __m128i blue = _mm_add_epi16(b, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(198)), half), 8));
  const __m128i greenTerms = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(-88)), _mm_mullo_epi16(r, _mm_set1_epi16(73))), half);
  const __m128i green = _mm_sub_epi16(_mm_srai_epi16(greenTerms, 8), r);
  const __m128i R = _mm_packus_epi16(_mm_add_epi16(luma, red), zero);
  const __m128i G = _mm_packus_epi16(_mm_add_epi16(luma, green), zero);
  const __m128i B = _mm_packus_epi16(_mm_add_epi16(luma, blue), zero);
  const __m128i rg = _mm_unpacklo_epi8(R, G), bx = _mm_unpacklo_epi8(B, zero);
  alignas(16) uint32_t pixels[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi16(rg, bx));
  _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 4), _mm_unpackhi_epi16(rg, bx));
  for (int i = 0; i < 8; ++i) std::memcpy(out + 3 * i, pixels + i, 4);
}

inline __m128i LoadEight(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
// Four chroma samples, each twice.
inline __m128i LoadFourTwice(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i four = _mm_cvtsi32_si128(v);
  return _mm_unpacklo_epi8(four, four);
}
#endif

}  // namespace

void JpegColourLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, bool halfWidth,
                    uint8_t* out) {
  int x = 0;
#ifdef __SSE2__
  // The line's last pixel is left to the bytes below: the four-byte stores
  // reach one byte past their pixel.
  if (halfWidth) {
    for (; x + 8 < width; x += 8) ColourEight(LoadEight(y + x), LoadFourTwice(cb + x / 2), LoadFourTwice(cr + x / 2), out + 3 * x);
  } else {
    for (; x + 8 < width; x += 8) ColourEight(LoadEight(y + x), LoadEight(cb + x), LoadEight(cr + x), out + 3 * x);
  }
#endif
  const int shift = halfWidth ? 1 : 0;
  for (; x < width; ++x) ColourPixel(y[x], cb[x >> shift], cr[x >> shift], out + 3 * x);
}

namespace {

// n lines of the band into the band output, packed.
void JpegOutputBand(const JpegDecoderState& s, int lines) {
  uint8_t* out = s.bandOutput;
  const int w = s.width;
  if (s.componentCount == 1) {
    const JpegComponent& c = s.components[0];
    const uint8_t* row = c.rows;
    for (int i = 0; i < lines; ++i, row += c.stride, out += w) std::memcpy(out, row, static_cast<size_t>(w));
    return;
  }
  const uint8_t* row[3];
  int shift[3];
  bool subY[3];
  for (int c = 0; c < 3; ++c) {
    row[c] = s.components[c].rows;
    shift[c] = s.components[c].width < s.width ? 1 : 0;
    subY[c] = s.components[c].height < s.height;
  }
  // Luma at full width and chroma at full or half width (4:4:4, 4:2:2,
  // 4:2:0): whole lines at once.
  const bool lineAtOnce = shift[0] == 0 && shift[1] == shift[2];
  for (int i = 0; i < lines; ++i, out += 3 * w) {
    const uint8_t *y = row[0], *cb = row[1], *cr = row[2];
    if (lineAtOnce) {
      JpegColourLine(y, cb, cr, w, shift[1] == 1, out);
    } else {
      for (int x = 0; x < w; ++x) ColourPixel(y[x >> shift[0]], cb[x >> shift[1]], cr[x >> shift[2]], out + 3 * x);
    }
    for (int c = 0; c < 3; ++c)
      if ((i & 1) || !subY[c]) row[c] += s.components[c].stride;
  }
}

// --- the steps ---

int32_t HeaderStep(int stream, const uint8_t* data, int32_t available, int32_t* consumed, int32_t* produced) {
  JpegDecoderState& s = g_working;
  JpegDecoderState& saved = g_saved[stream - 1];
  s = saved;
  g_workingTables = stream;
  s.pos = data;
  s.error = 0;
  s.bitBuffer = 0;
  s.bitCount = 0;
  s.left = available & 0x7FFFFFFF;
  if (!data) s.left = 0;
  Trace("nj.size=%d\n", s.left);
  const auto fail = [&](int32_t error) {
    ReleaseRowsNotIn(s, saved);
    return error;
  };
  // Marker segments that are skipped (APPn, COM) are taken as their bytes
  // arrive, whatever their size: a header whose skipped segments are larger
  // than the bytes there can ever be at once (a ring) still goes on. The
  // step then commits the header so far and answers 4: at a segment's end
  // when what follows is not all there, or inside a segment that runs past
  // the data (its rest is taken first by the next call). Data that end
  // where the caller can hand no more at once (SetJpegWindowEnd: a ring's
  // end) commit the header up to its last whole segment, and a scan header
  // without the two bytes after it.
  const auto commitPart = [&]() -> int32_t {
    if (s.pos == data) return fail(kJpegNeedData);
    s.error = 0;
    s.headerBegun = 1;
    *consumed = static_cast<int32_t>(s.pos - data);
    *produced = 0;
    CommitHeader(saved, s);
    return kJpegSkipped;
  };
  if (!s.headerBegun) {
    if (s.left < 2) return fail(kJpegNeedData);
    if (Byte(s) != 0xFF || Byte(s, 1) != 0xD8) return fail(kJpegNoImage);
    s.pos += 2;
    s.left -= 2;
  }
  bool afterSkip = false;          // the last segment taken was a skipped one
  const uint8_t* wholeTo = nullptr;  // the end of the last segment taken whole
  bool lacking = false;            // the last segment begun is not all there
  if (s.segment > 0) {
    if (!SkipSegmentBytes(s)) return commitPart();
    afterSkip = true;
    wholeTo = s.pos;
  }
  while (s.left >= 2 && s.error == 0) {
    const uint8_t* const segmentStart = s.pos;
    const int32_t leftAtStart = s.left;
    if (Byte(s) != 0xFF) return fail(kJpegSyntax);
    const uint8_t marker = Byte(s, 1);
    const int32_t offset = static_cast<int32_t>(s.pos - data) + 5;
    s.pos += 2;
    s.left -= 2;
    s.segment = 0;
    const bool skipped = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
    if (skipped && s.left >= 2 && Word(s) >= 2 && Word(s) > s.left) {
      Trace("njSkipMarker\n");
      s.segment = Word(s) - 2;
      s.pos += 2;
      s.left -= 2;
      SkipSegmentBytes(s);
      return commitPart();
    }
    lacking = s.left < 2 || Word(s) > s.left;
    if (afterSkip && lacking) {
      // The segment after a skipped one is not all there: the header is
      // committed up to its start.
      s.pos = segmentStart;
      s.left = leftAtStart;
      s.segment = 0;
      return commitPart();
    }
    afterSkip = false;
    switch (marker) {
      case 0xC0:
        if (stream == 1) s.frameOffset = offset;
        if (ReadLength(s)) DecodeSof(s, g_limits[stream - 1], saved);
        break;
      case 0xC4:
        if (ReadLength(s)) DecodeDht(s);
        break;
      case 0xDB:
        if (ReadLength(s)) DecodeDqt(s);
        break;
      case 0xDD:
        if (ReadLength(s)) DecodeDri(s);
        break;
      case 0xDA:
        if (ReadLength(s)) DecodeScan(s);
        break;
      case 0xC2:
        if (stream == 1) Trace("Progressive JPEG - not supported");
        return fail(kJpegUnsupported);
      default:
        if (skipped) {
          if (ReadLength(s)) {
            Skip(s, s.segment);
            Trace("njSkipMarker\n");
            afterSkip = true;
          }
          break;
        }
        return fail(kJpegUnsupported);
    }
    if (s.error == 0) wholeTo = s.pos;
  }
  if (afterSkip && s.error == 0) return commitPart();  // fewer than 2 bytes after a skipped segment
  if (s.left < 2 || s.left < s.segment) {
    const bool window = g_windowEnd[stream - 1];
    if (!window) return fail(kJpegNeedData);
    if (s.error != kJpegLastBand) {
      // Up to the segment that is not all there; a segment found wrong is
      // not passed over.
      const bool wrong = s.error != 0 && !lacking;
      if (!wholeTo || wrong) return fail(wrong ? s.error : kJpegNeedData);
      s.left = available - static_cast<int32_t>(wholeTo - data);
      s.pos = wholeTo;
      s.segment = 0;
      return commitPart();
    }
  }
  if (s.error != kJpegLastBand) return fail(s.error == 0 ? kJpegNeedData : s.error);
  s.error = 0;
  *consumed = available - s.left;
  *produced = 0;
  g_step[stream - 1] = stream == 1 ? DecodeJpegBand1 : DecodeJpegBand2;
  CommitHeader(saved, s);
  g_partial[stream - 1].kept = false;
  return kJpegOk;
}

int32_t BandStep(int stream, const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band,
                 int32_t* produced) {
  *consumed = 0;
  *produced = 0;
  JpegDecoderState& s = g_working;
  CopyState(s, g_saved[stream - 1], g_workingTables != stream);
  g_workingTables = stream;
  if (!data || available < 0) available = 0;
  s.pos = data;
  s.left = available;
  s.error = 0;
  s.bandOutput = band;
  std::memset(s.block, 0, sizeof s.block);
  if (s.failed) return kJpegSyntax;
  if (!band || s.componentCount == 0) return kJpegUnsupported;
  const bool last = s.bandsDone + 1 >= s.mcuRows;

  BandBits r;
  r.w.count = s.bitCount;
  r.w.bits = s.bitCount ? static_cast<uint64_t>(s.bitBuffer) << (64 - s.bitCount) : 0;
  r.loaded = s.bitCount;
  r.pos = data;
  r.end = data + available;
  const int n = s.componentCount;
  // The last band is decoded from its whole data: up to the end marker,
  // or, once the caller has said that the stream's data end with these
  // bytes, from what there is (bits past the data read as 1-bits). Until
  // then a last band whose bits run past the data waits like any other.
  const bool dataEnd = g_dataEnd[stream - 1];
  PartialBand& partial = g_partial[stream - 1];
  BandProgress at = Progress(0, r, s);
  ResumePartial(partial, s, r, data, available, &at);
  const auto needData = [&] {
    KeepPartial(partial, at, data, available);
    return kJpegNeedData;
  };
  for (int x = at.columns; x < s.mcuColumns; ++x) {
    for (int ci = 0; ci < n; ++ci) {
      JpegComponent& c = s.components[ci];
      uint8_t* origin = c.rows + 8 * x * c.h;
      for (int v = 0; v < c.v; ++v)
        for (int h = 0; h < c.h; ++h) JpegDecodeBlock(r, s, c, origin + static_cast<size_t>(8 * v) * c.stride + 8 * h);
    }
    if (last && (dataEnd || r.ended)) continue;
    // A band that is not the last needs bytes after its data: once the
    // next code lies past the data, the answer is 6 whatever follows.
    if (r.Starved() && x + 1 < s.mcuColumns) return needData();
    if (r.fill == 0 && !r.split) at = Progress(x + 1, r, s);
  }
  if (last && !dataEnd && !r.ended && !r.WithinData()) {
    s.error = kJpegNeedData;
    return needData();
  }
  Settle(r, s, data, available, s.bitCount);
  const bool badBlock = s.error == kJpegSyntax;
  int lines = s.mcuHeight;
  if (!last) {
    if (s.left == 0) {
      s.error = kJpegNeedData;
      return needData();
    }
    if (s.restartInterval != 0) {
      s.restartCountdown -= s.mcuColumns;
      if (s.restartCountdown == 0) {
        s.bitCount &= ~7;
        const uint32_t marker = JpegReadBits(s, 16);
        if (s.left == 0) return needData();
        if ((marker & 0xFFF8) != 0xFFD0 || static_cast<int32_t>(marker & 7) != s.nextRestart) {
          Trace(stream == 1 ? "ErrorInfo0 at Band%d:%d(%d,%d)\n" : "ErrorInfo1 at Band%d:%d(%d,%d)\n", s.bandsDone,
                static_cast<int>(marker), s.left, s.restartInterval);
          return kJpegSyntax;
        }
        s.restartCountdown = s.restartInterval;
        s.nextRestart = (s.nextRestart + 1) & 7;
        for (JpegComponent& c : s.components) c.predictor = 0;
      }
    }
    ++s.bandsDone;
  } else {
    s.error = kJpegLastBand;
    if (s.height % s.mcuHeight) lines = s.height % s.mcuHeight;
  }
  // Bad blocks in two bands in a row: no later band would be decoded from
  // data in step, so the image ends here (a damaged stream that declares a
  // huge frame would otherwise decode garbage band after band).
  if (badBlock && s.badBand) s.failed = 1;
  s.badBand = badBlock;
  JpegOutputBand(s, lines);
  *consumed = available - s.left;
  *produced = s.width * n * lines;
  CopyState(g_saved[stream - 1], s, false);
  partial.kept = false;
  return s.error;
}

}  // namespace

int32_t DecodeJpegStream1(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t*, int32_t,
                          int32_t* produced) {
  return HeaderStep(1, data, available, consumed, produced);
}
int32_t DecodeJpegStream2(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t*, int32_t,
                          int32_t* produced) {
  return HeaderStep(2, data, available, consumed, produced);
}
int32_t DecodeJpegBand1(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t,
                        int32_t* produced) {
  return BandStep(1, data, available, consumed, band, produced);
}
int32_t DecodeJpegBand2(const uint8_t* data, int32_t available, int32_t* consumed, uint8_t* band, int32_t,
                        int32_t* produced) {
  return BandStep(2, data, available, consumed, band, produced);
}

void ResetJpegStream(int stream, const JpegFrameLimits& limits) {
  const int i = stream == 2 ? 1 : 0;
  ReleaseRows(g_saved[i]);
  ClearState(g_saved[i]);
  ClearState(g_working);
  g_workingTables = 0;
  g_limits[i] = limits;
  g_step[i] = i ? DecodeJpegStream2 : DecodeJpegStream1;
  g_partial[i].kept = false;
  g_dataEnd[i] = false;
  g_windowEnd[i] = false;
}

void SetJpegDataEnd(int stream, bool dataEnd) { g_dataEnd[stream == 2 ? 1 : 0] = dataEnd; }
void SetJpegWindowEnd(int stream, bool windowEnd) { g_windowEnd[stream == 2 ? 1 : 0] = windowEnd; }

JpegStep JpegCurrentStep(int stream) {
  const int i = stream == 2 ? 1 : 0;
  if (!g_step[i]) ResetJpegStream(stream, JpegFrameLimits{});
  return g_step[i];
}

const JpegDecoderState& JpegSavedState(int stream) { return g_saved[stream == 2 ? 1 : 0]; }

void SetJpegTrace(JpegTraceFn trace) { g_trace = trace; }

}  // namespace dm
