// Bitmap glyphs: magnification, quarter turns, band words, the cache; and
// their placement.
#include "text/glyph_production.h"

#include <cstring>

#include <algorithm>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/fixed_math.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/device_cut.h"
#include "graphics/graphics_state.h"
#include "graphics/span_sink.h"
#include "raster/fixed16.h"
#include "raster/recorder.h"
#include "text/big_endian.h"
#include "text/font_store.h"
#include "text/glyph_cache.h"
#include "text/glyph_scalable.h"
#include "text/text_record.h"

namespace rm {

namespace {

uint8_t* Bytes(GlyphRecord* g) { return reinterpret_cast<uint8_t*>(g + 1); }
int16_t Be16s(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

size_t RowBytesFor(uint32_t width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

bool Bit(const uint8_t* rows, size_t rowBytes, uint32_t x, uint32_t y) {
  return rows[y * rowBytes + x / 8] & (0x80 >> (x % 8));
}
void SetBit(uint8_t* rows, size_t rowBytes, uint32_t x, uint32_t y) { rows[y * rowBytes + x / 8] |= 0x80 >> (x % 8); }

// A turned copy: new width and height, pixel (x, y) of the old glyph goes
// to map(x, y); the old record is freed either way.
template <typename Map>
GlyphRecord* Turn(GlyphRecord* old, size_t rowBytes, uint32_t newWidth, uint32_t newHeight, Map map) {
  const size_t newRowBytes = RowBytesFor(newWidth);
  GlyphRecord* g = NewGlyphRecord(static_cast<uint64_t>(newRowBytes) * newHeight);
  if (g) {
    std::memcpy(g, old, sizeof *g);
    const uint8_t* src = Bytes(old);
    for (uint32_t y = 0; y < old->height; ++y)
      for (uint32_t x = 0; x < old->width; ++x)
        if (Bit(src, rowBytes, x, y)) {
          uint32_t nx, ny;
          map(x, y, &nx, &ny);
          SetBit(Bytes(g), newRowBytes, nx, ny);
        }
    g->width = static_cast<uint16_t>(newWidth);
    g->height = static_cast<uint16_t>(newHeight);
  }
  ModuleFree(old);
  return g;
}

// A glyph that memory could not hold: the text operator sees the error
// and may retry once memory has been released.
GlyphRecord* OutOfGlyphMemory() {
  SetXlError(InsufficientMemory, TEXT);
  return nullptr;
}

// A glyph drawn at twice the device's resolution along an axis, halved
// there: each device pixel is set when either source pixel it covers is, so
// that no stroke of the character is lost. The pixel pairs are counted from
// the character's origin, so every glyph of the font halves on the same grid.
struct HalvedRows {
  uint8_t* rows = nullptr;
  ~HalvedRows() { ModuleFree(rows); }
  static int32_t Half(int32_t v, int r) { return r == 1 ? v : (v >= 0 ? v / 2 : -((1 - v) / 2)); }
  bool Make(const uint8_t* source, int16_t* left, int16_t* top, uint16_t* width, uint16_t* height, int rx, int ry) {
    const int32_t L = *left, T = *top, W = *width, H = *height;
    const size_t sourceRowBytes = (static_cast<size_t>(W) + 7) / 8;
    // Column c lies L + c from the origin, row r lies r - T below it.
    const int32_t x0 = Half(L, rx), y0 = Half(-T, ry);
    const int32_t newWidth = W ? Half(L + W - 1, rx) - x0 + 1 : 0;
    const int32_t newHeight = H ? Half(H - 1 - T, ry) - y0 + 1 : 0;
    const size_t rowBytes = (static_cast<size_t>(newWidth) + 7) / 8;
    const uint64_t bytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(newHeight);
    if (bytes > kLargestModuleRequest) return false;
    rows = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(std::max<uint64_t>(bytes, 1))));
    if (!rows) return false;
    std::memset(rows, 0, static_cast<size_t>(bytes));
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (Bit(source, sourceRowBytes, static_cast<uint32_t>(x), static_cast<uint32_t>(y)))
          SetBit(rows, rowBytes, static_cast<uint32_t>(Half(L + x, rx) - x0),
                 static_cast<uint32_t>(Half(y - T, ry) - y0));
    *left = static_cast<int16_t>(x0);
    *top = static_cast<int16_t>(-y0);
    *width = static_cast<uint16_t>(newWidth);
    *height = static_cast<uint16_t>(newHeight);
    return true;
  }
};

}  // namespace

void SetGlyphPlacement(GlyphRecord* g) {
  TextRecord& text = CurrentJob().text;
  text.placement.glyph = g;
  text.placement.left = g->left;
  text.placement.top = g->top;
  text.placement.width = g->width;
  text.placement.height = g->height;
  text.placement.rows = GlyphBits(g);
}

GlyphRecord* NewGlyphRecord(uint64_t bitmapBytes) {
  const uint64_t total = sizeof(GlyphRecord) + bitmapBytes;
  if (total > kLargestModuleRequest) return nullptr;
  auto* g = static_cast<GlyphRecord*>(ModuleAlloc(static_cast<uint32_t>(total)));
  if (g) std::memset(g, 0, static_cast<size_t>(total));
  return g;
}

namespace {

// Each bit of a byte widened to two, the most significant first.
struct DoubledBytes {
  uint16_t of[256];
  constexpr DoubledBytes() : of() {
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) of[b] |= static_cast<uint16_t>(0xC000 >> (2 * i));
  }
};
constexpr DoubledBytes kDoubled;

}  // namespace

void ExpandGlyphRows(const uint8_t* source, uint8_t* destination, uint32_t rowCount, int m, int l,
                     size_t sourceRowBytes, size_t destinationRowBytes) {
  // Source byte i widens to bytes m i .. m i + m - 1, as far as the
  // destination row reaches.
  const size_t whole = std::min(sourceRowBytes, destinationRowBytes / std::max(m, 1));
  for (uint32_t y = 0; y < rowCount; ++y) {
    const uint8_t* s = source + y * sourceRowBytes;
    uint8_t* d = destination + static_cast<size_t>(y) * l * destinationRowBytes;
    std::memset(d, 0, destinationRowBytes);
    if (m == 1) {
      std::memcpy(d, s, whole);
    } else if (m == 2 || m == 4) {
      for (size_t i = 0; i < whole; ++i) {
        const uint16_t w = kDoubled.of[s[i]];
        if (m == 2) {
          d[2 * i] = static_cast<uint8_t>(w >> 8), d[2 * i + 1] = static_cast<uint8_t>(w);
        } else {
          const uint16_t hi = kDoubled.of[w >> 8], lo = kDoubled.of[w & 0xFF];
          d[4 * i] = static_cast<uint8_t>(hi >> 8), d[4 * i + 1] = static_cast<uint8_t>(hi);
          d[4 * i + 2] = static_cast<uint8_t>(lo >> 8), d[4 * i + 3] = static_cast<uint8_t>(lo);
        }
      }
    }
    // What is left: a source byte that only partly fits, or another factor.
    for (size_t x = (m == 1 || m == 2 || m == 4) ? whole * 8 : 0; x < sourceRowBytes * 8; ++x) {
      if (!(s[x / 8] & (0x80 >> (x % 8)))) continue;
      for (int k = 0; k < m; ++k) {
        const size_t dx = x * m + k;
        if (dx / 8 < destinationRowBytes) d[dx / 8] |= static_cast<uint8_t>(0x80 >> (dx % 8));
      }
    }
    for (int k = 1; k < l; ++k) std::memcpy(d + k * destinationRowBytes, d, destinationRowBytes);
  }
}

// Turns about the text origin, device y downward (W, H, L, T before):
//   90  counter-clockwise: (x, y) -> (y, W - 1 - x), left -T, top W + L - 1
//   180:                   (x, y) -> (W - 1 - x, H - 1 - y), left 1 - W - L, top H - T - 1
//   270 clockwise:         (x, y) -> (H - 1 - y, x), left T - H + 1, top -L
// so that two quarter turns land where one half turn does.
namespace {

// kSpread[n]: bit k of nibble n (the most significant first) as the top
// bit of byte k of a word (the most significant byte first).
struct NibbleSpread {
  uint32_t of[16];
  constexpr NibbleSpread() : of() {
    for (int n = 0; n < 16; ++n)
      for (int k = 0; k < 4; ++k)
        if (n & (8 >> k)) of[n] |= 0x80000000u >> (8 * k);
  }
};
constexpr NibbleSpread kSpread;

struct ReversedBytes {
  uint8_t of[256];
  constexpr ReversedBytes() : of() {
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) of[b] = static_cast<uint8_t>(of[b] | (0x80 >> i));
  }
};
constexpr ReversedBytes kReversed;

// A quarter turn by 8 x 8 pixel blocks: the eight bytes of one byte column
// and eight rows are transposed through the nibble table (t[j] holds column
// j of the block, row i in bit 7 - i) and written as eight rows of the
// turned glyph. The glyph's height must be a multiple of 8 (glyph
// production rounds it so).
GlyphRecord* QuarterTurn(GlyphRecord* old, size_t rowBytes, bool counterClockwise) {
  const uint32_t W = old->width, H = old->height;
  const size_t newRowBytes = RowBytesFor(H);
  GlyphRecord* g = NewGlyphRecord(static_cast<uint64_t>(newRowBytes) * W);
  if (g) {
    std::memcpy(g, old, sizeof *g);
    const uint8_t* src = Bytes(old);
    uint8_t* dst = Bytes(g);
    const uint32_t blockRows = H / 8, byteColumns = (W + 7) / 8;
    for (uint32_t by = 0; by < blockRows; ++by)
      for (uint32_t bx = 0; bx < byteColumns; ++bx) {
        uint32_t hi = 0, lo = 0;
        for (uint32_t i = 0; i < 8; ++i) {
          const uint8_t b = src[(8 * by + i) * rowBytes + bx];
          hi |= kSpread.of[b >> 4] >> i;
          lo |= kSpread.of[b & 15] >> i;
        }
        if (!(hi | lo)) continue;
        for (uint32_t j = 0; j < 8 && 8 * bx + j < W; ++j) {
          const uint8_t t = static_cast<uint8_t>((j < 4 ? hi : lo) >> (24 - 8 * (j % 4)));
          const uint32_t x = 8 * bx + j;
          if (counterClockwise)
            dst[(W - 1 - x) * newRowBytes + by] = t;  // (x, y) -> (y, W - 1 - x)
          else
            dst[x * newRowBytes + (blockRows - 1 - by)] = kReversed.of[t];  // (x, y) -> (H - 1 - y, x)
        }
      }
    g->width = static_cast<uint16_t>(H);
    g->height = static_cast<uint16_t>(W);
  }
  ModuleFree(old);
  return g;
}

// A half turn: the rows in reverse order, each row's bits reversed through
// the byte table and moved left by the bits the rows carry beyond the
// width, so that (x, y) lands on (W - 1 - x, H - 1 - y).
GlyphRecord* HalfTurn(GlyphRecord* old, size_t rowBytes) {
  const uint32_t W = old->width, H = old->height;
  GlyphRecord* g = NewGlyphRecord(static_cast<uint64_t>(rowBytes) * H);
  if (g) {
    std::memcpy(g, old, sizeof *g);
    const size_t beyond = rowBytes * 8 - W, skipBytes = beyond / 8, skipBits = beyond % 8;
    for (uint32_t y = 0; y < H; ++y) {
      const uint8_t* s = Bytes(old) + static_cast<size_t>(y) * rowBytes;
      uint8_t* d = Bytes(g) + static_cast<size_t>(H - 1 - y) * rowBytes;
      // Byte i of the row read backwards, its bits reversed.
      auto reversed = [&](size_t i) -> uint32_t { return i < rowBytes ? kReversed.of[s[rowBytes - 1 - i]] : 0; };
      for (size_t k = 0; k + skipBytes < rowBytes; ++k)
        d[k] = static_cast<uint8_t>(skipBits ? (reversed(k + skipBytes) << skipBits | reversed(k + skipBytes + 1) >> (8 - skipBits))
                                             : reversed(k + skipBytes));
    }
  }
  ModuleFree(old);
  return g;
}

// One of the three turns (quarter turns counter-clockwise: 1, 2, 3).
GlyphRecord* RotateGlyph(GlyphRecord* glyph, size_t rowBytes, int turns) {
  const int32_t W = glyph->width, H = glyph->height, L = glyph->left, T = glyph->top;
  const bool half = turns == 2;
  GlyphRecord* g =
      half ? HalfTurn(glyph, rowBytes)
      : H % 8 == 0
          ? QuarterTurn(glyph, rowBytes, turns == 1)
          : Turn(glyph, rowBytes, static_cast<uint32_t>(half ? W : H), static_cast<uint32_t>(half ? H : W),
                 [&](uint32_t x, uint32_t y, uint32_t* nx, uint32_t* ny) {
                   const uint32_t w1 = static_cast<uint32_t>(W) - 1, h1 = static_cast<uint32_t>(H) - 1;
                   *nx = turns == 1 ? y : turns == 2 ? w1 - x : h1 - y;
                   *ny = turns == 1 ? w1 - x : turns == 2 ? h1 - y : x;
                 });
  if (!g) return nullptr;
  const int32_t left = turns == 1 ? -T : turns == 2 ? 1 - W - L : T - H + 1;
  const int32_t top = turns == 1 ? W + L - 1 : turns == 2 ? H - T - 1 : -L;
  g->left = static_cast<int16_t>(left);
  g->top = static_cast<int16_t>(top);
  return g;
}

}  // namespace

GlyphRecord* RotateGlyph90(GlyphRecord* glyph, size_t rowBytes) { return RotateGlyph(glyph, rowBytes, 1); }
GlyphRecord* RotateGlyph180(GlyphRecord* glyph, size_t rowBytes) { return RotateGlyph(glyph, rowBytes, 2); }
GlyphRecord* RotateGlyph270(GlyphRecord* glyph, size_t rowBytes) { return RotateGlyph(glyph, rowBytes, 3); }

namespace {

// Rows of kBytes bytes (a glyph up to 64 pixels wide) into their
// ceil(kBytes / 4) words, the byte count known at compile time.
template <size_t kBytes>
void FixedRowsToBandWords(const uint8_t* source, uint32_t* destination, uint32_t rowCount) {
  constexpr size_t kWords = (kBytes + 3) / 4;
  for (uint32_t y = 0; y < rowCount; ++y, source += kBytes, destination += kWords) {
    for (size_t i = 0; i < kWords; ++i) {
      uint32_t w = 0;
      for (size_t k = 0; k < 4; ++k)
        if (4 * i + k < kBytes) w |= static_cast<uint32_t>(source[4 * i + k]) << (24 - 8 * k);
      destination[i] = w;
    }
  }
}

// Glyph rows of `sourceRowBytes` bytes each as rows of `rowWords` band words
// (the first byte of each 4 the most significant), the bytes past a source
// row 0. The rows below `rowCount` are left as they are (zero in a new
// record).
void RowsToBandWords(const uint8_t* source, uint32_t* destination, uint32_t rowCount, size_t sourceRowBytes,
                     size_t rowWords) {
  if (rowWords == (sourceRowBytes + 3) / 4) {
    switch (sourceRowBytes) {
      case 1: FixedRowsToBandWords<1>(source, destination, rowCount); return;
      case 2: FixedRowsToBandWords<2>(source, destination, rowCount); return;
      case 3: FixedRowsToBandWords<3>(source, destination, rowCount); return;
      case 4: FixedRowsToBandWords<4>(source, destination, rowCount); return;
      case 5: FixedRowsToBandWords<5>(source, destination, rowCount); return;
      case 6: FixedRowsToBandWords<6>(source, destination, rowCount); return;
      case 7: FixedRowsToBandWords<7>(source, destination, rowCount); return;
      case 8: FixedRowsToBandWords<8>(source, destination, rowCount); return;
      default: break;
    }
  }
  const size_t whole = std::min(sourceRowBytes / 4, rowWords);
  const size_t rest = std::min(sourceRowBytes - 4 * whole, 4 * (rowWords - whole));
  for (uint32_t y = 0; y < rowCount; ++y, source += sourceRowBytes, destination += rowWords) {
    for (size_t i = 0; i < whole; ++i) {
      const uint8_t* q = source + 4 * i;
      destination[i] = static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 |
                       static_cast<uint32_t>(q[2]) << 8 | q[3];
    }
    if (whole < rowWords) {
      const uint8_t* q = source + 4 * whole;
      uint32_t w = 0;
      switch (rest) {
        case 3: w |= static_cast<uint32_t>(q[2]) << 8; [[fallthrough]];
        case 2: w |= static_cast<uint32_t>(q[1]) << 16; [[fallthrough]];
        case 1: w |= static_cast<uint32_t>(q[0]) << 24; break;
        default: break;
      }
      destination[whole] = w;
      for (size_t i = whole + 1; i < rowWords; ++i) destination[i] = 0;
    }
  }
}

// The same for rows widened m = 1, 2 or 4 times (each source bit m pixels)
// and each written l times: the words ExpandGlyphRows and the byte-to-word
// pass give, the rows past rowCount x l left as they are.
void WidenedRowsToBandWords(const uint8_t* source, uint32_t* destination, uint32_t rowCount, size_t sourceRowBytes,
                            size_t rowWords, int m, int l) {
  const size_t perWord = static_cast<size_t>(4 / m);  // source bytes a band word takes
  for (uint32_t y = 0; y < rowCount; ++y, source += sourceRowBytes) {
    uint32_t* row = destination + static_cast<size_t>(y) * l * rowWords;
    for (size_t i = 0; i < rowWords; ++i) {
      const size_t at = perWord * i;
      uint32_t w = 0;
      if (m == 1) {
        for (size_t k = 0; k < 4 && at + k < sourceRowBytes; ++k) w |= static_cast<uint32_t>(source[at + k]) << (24 - 8 * k);
      } else if (m == 2) {
        if (at < sourceRowBytes) w = static_cast<uint32_t>(kDoubled.of[source[at]]) << 16;
        if (at + 1 < sourceRowBytes) w |= kDoubled.of[source[at + 1]];
      } else if (at < sourceRowBytes) {
        const uint16_t twice = kDoubled.of[source[at]];
        w = static_cast<uint32_t>(kDoubled.of[twice >> 8]) << 16 | kDoubled.of[twice & 0xFF];
      }
      row[i] = w;
    }
    for (int k = 1; k < l; ++k) std::memcpy(row + static_cast<size_t>(k) * rowWords, row, rowWords * 4);
  }
}

}  // namespace

GlyphRecord* BuildBitmapGlyph(int sourceKind, const uint8_t* rows, uint16_t code, int16_t left, int16_t top,
                              uint16_t width, uint16_t height) {
  FontRecord* font = CurrentJob().graphicsState.currentFont;
  int m = 1, l = 1;
  if (ResolutionMode() == 2) {
    if (CurrentJob().page.RotatedFeed && (CurrentJob().page.CurrentOrientation == 0 || CurrentJob().page.CurrentOrientation == 2)) l = 2;
    else m = 2;
    const int orientation = CurrentJob().page.CurrentOrientation;
    if (CurrentJob().text.glyphRotation == orientation && (orientation == 1 || orientation == 3)) std::swap(m, l);
  }
  // A font drawn for 300 dpi, half the device's, is magnified both ways on
  // top of that; one drawn for 1200 dpi is halved along each axis the device
  // draws at 600 (the text operator keys the glyphs of both apart).
  const int resolution = font ? BitmapFontResolution(*font) : 600;
  if (resolution == 300) m *= 2, l *= 2;
  int rx = 1, ry = 1;
  if (resolution == 1200) {
    if (m == 2) m = 1;
    else rx = 2;
    if (l == 2) l = 1;
    else ry = 2;
  }
  if (GlyphRecord* hit = GlyphCacheFind(font, code, 0, CurrentJob().text.charMatrixKey)) return hit;
  HalvedRows halved;
  if (rx != 1 || ry != 1) {
    if (!halved.Make(rows, &left, &top, &width, &height, rx, ry)) return OutOfGlyphMemory();
    rows = halved.rows;
  }

  // Sizes in 64 bits; a glyph whose magnified width or height leaves 16 bits
  // is refused.
  const uint64_t u = (static_cast<uint64_t>(height) + 7) / 8 * 8;
  const uint64_t newWidth = static_cast<uint64_t>(width) * m, newHeight = static_cast<uint64_t>(l) * u;
  if (newWidth > 0xFFFF || newHeight > 0xFFFF) return nullptr;
  const size_t r = RowBytesFor(static_cast<uint32_t>(newWidth));
  GlyphRecord* g = NewGlyphRecord(static_cast<uint64_t>(r) * newHeight);
  if (!g) return OutOfGlyphMemory();
  const size_t sourceRowBytes = (static_cast<size_t>(width) + 7) / 8;
  // Unturned glyphs (the usual ones): the rows go straight into band words,
  // widened on the way when magnified; turned ones are widened as bytes and
  // turned first.
  const bool straight = (m == 1 || m == 2 || m == 4) && (CurrentJob().text.glyphRotation & 3) == 0;
  auto* words = reinterpret_cast<uint32_t*>(Bytes(g));
  if (straight && m == 1 && l == 1) RowsToBandWords(rows, words, height, sourceRowBytes, r / 4);
  else if (straight) WidenedRowsToBandWords(rows, words, height, sourceRowBytes, r / 4, m, l);
  else ExpandGlyphRows(rows, Bytes(g), height, m, l, sourceRowBytes, r);
  const bool keepLeft = sourceKind == kGlyphFromDownload && left == -1;
  g->left = static_cast<int16_t>(keepLeft ? -1 : left * m);
  g->top = static_cast<int16_t>(top * l + 1);
  g->width = static_cast<uint16_t>(newWidth);
  g->height = static_cast<uint16_t>(newHeight);
  switch (CurrentJob().text.glyphRotation & 3) {
    case 1: g = RotateGlyph90(g, r); break;
    case 2: g = RotateGlyph180(g, r); break;
    case 3: g = RotateGlyph270(g, r); break;
    default: break;
  }
  if (!g) return OutOfGlyphMemory();
  std::memcpy(g->key, CurrentJob().text.charMatrixKey, sizeof g->key);
  g->stampFlags &= ~kGlyphSubMode;
  g->charCode = code;
  // Rows become band words: the first byte of each 4 the most significant.
  uint8_t* b = Bytes(g);
  const size_t bandWords = straight ? 0 : RowBytesFor(g->width) / 4 * g->height;
  for (size_t i = 0; i < bandWords; ++i) {
    const uint32_t w = static_cast<uint32_t>(b[4 * i]) << 24 | static_cast<uint32_t>(b[4 * i + 1]) << 16 |
                       static_cast<uint32_t>(b[4 * i + 2]) << 8 | b[4 * i + 3];
    std::memcpy(b + 4 * i, &w, 4);
  }
  if (font) GlyphCacheInsert(font, g);
  else g->stampFlags |= kGlyphUncached;
  return g;
}

int GetCharGlyph(uint16_t code) {
  const FontRecord* font = CurrentJob().graphicsState.currentFont;
  if (!font) return 0;
  GlyphRecord* g = nullptr;
  const uint16_t kind = CurrentJob().graphicsState.fontKindWord;
  if (kind == 0) {
    const auto* block = static_cast<const uint8_t*>(font->fontData);
    if (!block) return 0;
    const uint16_t first = Be16(block + 36), last = Be16(block + 38);
    if (code < first || code > last) return 0;
    const uint8_t* ch;
    std::memcpy(&ch, block + 64 + sizeof(void*) * (code - first), sizeof ch);
    if (!ch) return 0;
    int16_t l, t;
    uint16_t w, h;
    std::memcpy(&l, ch, 2);
    std::memcpy(&t, ch + 2, 2);
    std::memcpy(&w, ch + 4, 2);
    std::memcpy(&h, ch + 6, 2);
    g = BuildBitmapGlyph(kGlyphFromResident, ch + 8, code, l, t, w, h);
  } else if (kind == 1 || kind == 17 || kind == 33) {
    const BitmapCharRecord* c = FindDownloadedChar(code);
    if (!c) return 0;
    const uint8_t* d = BitmapCharData(c);
    const uint16_t w = Be16(d + 4), h = Be16(d + 6);
    if (w == 0 && h == 0) return 0;
    g = BuildBitmapGlyph(kGlyphFromDownload, d + 8, code, Be16s(d), Be16s(d + 2), w, h);
  } else {
    return GetScalableGlyph(kBitmapRequest, code);
  }
  if (!g) return 0;
  SetGlyphPlacement(g);
  return 1;
}

namespace {

// An uncached glyph belongs to the band whose list the recorder put it in
// as it recorded the command naming it (the band may have been rendered,
// and the glyph freed, by the time the recorder returns); one that no band
// took is freed here.
int Record(GlyphRecord* g, int64_t x0, int64_t y0) {
  const int64_t x1 = x0 + g->width - 1, y1 = y0 + g->height - 1;
  auto fixed = [](int64_t v) { return Saturate32(v * kFixedOne); };
  const bool uncached = g->stampFlags & kGlyphUncached;
  const uint32_t taken = CurrentJob().text.uncachedGlyphsTaken;
  BandSink band;
  const int r = band.PutBitmap(fixed(x0), fixed(y0), fixed(x1), fixed(y1), g);
  if (uncached && CurrentJob().text.uncachedGlyphsTaken == taken) ModuleFree(g);
  return r;
}

// An uncached glyph whose rows on the page span several bands: one piece
// per band, each owned by its band, so that rendering one band early frees
// nothing another band still shows. The whole glyph is freed. (Kept out of
// line: the job fuzzer's seed check finds it by its name.)
[[gnu::noinline]] int RecordInBandPieces(GlyphRecord* g, int64_t x0, int64_t y0, int64_t pageBottom) {
  const int64_t first = std::max<int64_t>(y0, 0), last = std::min<int64_t>(y0 + g->height, pageBottom) - 1;
  const size_t rowBytes = GlyphRowWords(g) * 4;
  int result = 1;
  for (int64_t top = first; top <= last && result;) {
    const int64_t bottom = std::min<int64_t>((top / kBandLines + 1) * kBandLines - 1, last);
    const auto rows = static_cast<uint32_t>(bottom - top + 1);
    GlyphRecord* piece = NewGlyphRecord(static_cast<uint64_t>(rowBytes) * rows);
    if (!piece) {
      CurrentJob().page.PageOutOfMemory = 1;
      result = 0;
      break;
    }
    std::memcpy(piece, g, sizeof *piece);
    piece->link = nullptr;
    piece->stampFlags &= ~kGlyphInBandList;
    piece->height = static_cast<uint16_t>(rows);
    piece->top = static_cast<int16_t>(g->top - (top - y0));
    std::memcpy(piece + 1, reinterpret_cast<const uint8_t*>(g + 1) + (top - y0) * rowBytes, rowBytes * rows);
    result = Record(piece, x0, top);
    top = bottom + 1;
  }
  ModuleFree(g);
  return result;
}

}  // namespace

int PlaceGlyph() {
  TextRecord& text = CurrentJob().text;
  GlyphRecord* g = text.placement.glyph;
  if (!g) return 1;
  text.placement.glyph = nullptr;
  const int64_t x0 = static_cast<int64_t>(text.placement.x) + g->left;
  const int64_t y0 = static_cast<int64_t>(text.placement.y) - g->top;
  const int64_t x1 = x0 + g->width - 1, y1 = y0 + g->height - 1;
  const int64_t pageBottom = static_cast<int64_t>(CurrentJob().device.BandCount) * kBandLines;
  const bool uncached = g->stampFlags & kGlyphUncached;
  // Only a glyph that meets the page and whose corners lie within the
  // device range is recorded: on every side, so that no corner leaves the
  // Fixed16 range of the band lists.
  const int64_t limit = static_cast<int64_t>(DeviceLimit());
  const bool onPage = g->width != 0 && g->height != 0 && x0 < CurrentJob().device.BandRowPixels && y0 < pageBottom &&
                      x1 >= 0 && y1 >= 0;
  const bool inRange = x0 >= -limit && y0 >= -limit && x1 <= limit && y1 <= limit;
  if (!onPage || !inRange) {
    if (uncached) ModuleFree(g);
    return 1;
  }
  if (uncached) {
    const int64_t first = std::max<int64_t>(y0, 0), last = std::min<int64_t>(y0 + g->height, pageBottom) - 1;
    if (first / kBandLines != last / kBandLines) return RecordInBandPieces(g, x0, y0, pageBottom);
  }
  return Record(g, x0, y0);
}

int DrawCharacter(uint16_t code) {
  const int r = GetCharGlyph(code);
  if (r == 0) return 0;
  if (r == 255) return 1;
  return PlaceGlyph() ? 1 : 0;
}

}  // namespace rm
