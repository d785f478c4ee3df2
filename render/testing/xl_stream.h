// Builds PCL XL byte streams for tests: values, attribute ids, operators
// and embedded data, little-endian, without PJL or stream header.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace rmtest {

// Appends tagged bytes to one growing vector, and each building call returns the stream itself, so
// a chain of calls reads in the order the bytes go out. Callers keep the order the format needs: a
// value, then the attribute id that names it, then the operator that takes the attributes gathered
// so far, then any embedded data. The typed methods all end in the raw byte writers, which put the
// low byte first. Nothing is checked or reordered on the way, so a test can also build malformed
// streams.
class XlStream {
 public:
  XlStream& ubyte(uint8_t v) { return tag(0xC0).u8(v); }
  XlStream& uint16(uint16_t v) { return tag(0xC1).u16(v); }
  XlStream& uint32(uint32_t v) { return tag(0xC2).u32(v); }
  // The cast keeps the two's complement bits: -2 goes out as C3 FE FF.
  XlStream& sint16(int16_t v) { return tag(0xC3).u16(static_cast<uint16_t>(v)); }
  XlStream& sint32(int32_t v) { return tag(0xC4).u32(static_cast<uint32_t>(v)); }
  // Copies the float's bits unchanged: 1.0f is 0x3F800000 and goes out as C5 00 00 80 3F.
  XlStream& real32(float v) { uint32_t b; std::memcpy(&b, &v, 4); return tag(0xC5).u32(b); }
  XlStream& ubyte_xy(uint8_t x, uint8_t y) { return tag(0xD0).u8(x).u8(y); }
  XlStream& uint16_xy(uint16_t x, uint16_t y) { return tag(0xD1).u16(x).u16(y); }
  XlStream& sint16_xy(int16_t x, int16_t y) {
    return tag(0xD3).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y));
  }
  XlStream& real32_xy(float x, float y) {
    uint32_t a, b;
    std::memcpy(&a, &x, 4);
    std::memcpy(&b, &y, 4);
    return tag(0xD5).u32(a).u32(b);
  }
  XlStream& sint16_box(int16_t a, int16_t b, int16_t c, int16_t d) {
    return tag(0xE3).u16(static_cast<uint16_t>(a)).u16(static_cast<uint16_t>(b))
        .u16(static_cast<uint16_t>(c)).u16(static_cast<uint16_t>(d));
  }
  XlStream& uint16_box(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return tag(0xE1).u16(a).u16(b).u16(c).u16(d);
  }
  // An array with a ubyte length (or uint16 when longer than 255 elements).
  XlStream& ubyte_array(const std::vector<uint8_t>& v) {
    tag(0xC8).length(v.size());
    for (uint8_t b : v) u8(b);
    return *this;
  }
  XlStream& ubyte_array(const std::string& s) { return ubyte_array(std::vector<uint8_t>(s.begin(), s.end())); }
  XlStream& uint16_array(const std::vector<uint16_t>& v) {
    // The length counts elements, not bytes: two values give C9 C0 02 and then four bytes.
    tag(0xC9).length(v.size());
    for (uint16_t x : v) u16(x);
    return *this;
  }
  XlStream& sint16_array(const std::vector<int16_t>& v) {
    tag(0xCB).length(v.size());
    for (int16_t x : v) u16(static_cast<uint16_t>(x));
    return *this;
  }
  XlStream& real32_array(const std::vector<float>& v) {
    tag(0xCD).length(v.size());
    for (float f : v) { uint32_t b; std::memcpy(&b, &f, 4); u32(b); }
    return *this;
  }
  XlStream& attr(uint8_t id) { return tag(0xF8).u8(id); }
  XlStream& op(uint8_t tagByte) { return tag(tagByte); }
  // Embedded data with a dataLength (0xFA) or dataLengthByte (0xFB) prefix.
  XlStream& data(const std::vector<uint8_t>& d) {
    // The length here is bare, with no data-type tag of its own, unlike an array's. 255 bytes
    // start FB FF, 256 start FA 00 01 00 00, and an empty vector still writes FB 00.
    if (d.size() < 256) tag(0xFB).u8(static_cast<uint8_t>(d.size()));
    else tag(0xFA).u32(static_cast<uint32_t>(d.size()));
    bytes_.insert(bytes_.end(), d.begin(), d.end());
    return *this;
  }
  // Adds the bytes as they are, with no tag or length, for sequences the typed methods can't make.
  XlStream& raw(std::initializer_list<uint8_t> b) { bytes_.insert(bytes_.end(), b); return *this; }
  XlStream& raw(const std::vector<uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }

  // Common brackets.
  XlStream& beginSession() {
    return uint16_xy(600, 600).attr(137).ubyte(0).attr(134).ubyte(0).attr(143).op(0x41);
  }
  XlStream& openDataSource() { return ubyte(0).attr(136).ubyte(1).attr(130).op(0x48); }
  XlStream& beginPage(uint8_t media = 0, uint8_t orientation = 0) {
    // The orientation goes out first, although it is the second parameter.
    return ubyte(orientation).attr(40).ubyte(media).attr(37).op(0x43);
  }
  XlStream& endPage() { return uint16(1).attr(49).op(0x44); }
  XlStream& closeDataSource() { return op(0x49); }
  XlStream& endSession() { return op(0x42); }

  // A reference to the live buffer: later appends show through it, so copy it to keep a snapshot.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  XlStream& u8(uint8_t v) { bytes_.push_back(v); return *this; }
  XlStream& u16(uint16_t v) { u8(static_cast<uint8_t>(v)); return u8(static_cast<uint8_t>(v >> 8)); }
  XlStream& u32(uint32_t v) { u16(static_cast<uint16_t>(v)); return u16(static_cast<uint16_t>(v >> 16)); }

 private:
  XlStream& tag(uint8_t t) { return u8(t); }
  // The length is itself a tagged value: 255 gives C0 FF, 256 gives C1 00 01. It must fit in 16
  // bits.
  XlStream& length(size_t n) { return n < 256 ? ubyte(static_cast<uint8_t>(n)) : uint16(static_cast<uint16_t>(n)); }
  std::vector<uint8_t> bytes_;
};

// Big-endian words, as the font download formats carry them.
inline void PutBe16(std::vector<uint8_t>& v, uint32_t x) {
  // Only the low 16 bits of x are written; PutBe32 relies on this for its halves.
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
inline void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  PutBe16(v, x >> 16);
  PutBe16(v, x & 0xFFFF);
}

// Downloads bitmap font `name` (a bitmap font header with the null segment
// alone) with characters `first` to `last` - 1: code c is (c - first +
// `narrowest`) dots wide and twice as high, its rows a pattern of 0xA5.
// A bitmap font header with the null segment alone.
inline std::vector<uint8_t> BareBitmapFontHeader() { return {0, 0, 0, 0, 254, 0, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0}; }

inline XlStream& DownloadBitmapFont(XlStream& s, const char* name, uint16_t first, uint16_t last,
                                    uint16_t narrowest = 4) {
  const std::vector<uint8_t> header = BareBitmapFontHeader();
  s.ubyte_array(name).attr(168).ubyte(0).attr(169).op(0x4F);
  // The header's size is sent twice, as an attribute and in the data's own prefix; both come from
  // the same vector and so agree.
  s.uint16(static_cast<uint16_t>(header.size())).attr(167).op(0x50).data(header).op(0x51);
  s.ubyte_array(name).attr(168).op(0x52);
  for (uint16_t code = first; code < last; ++code) {
    const uint16_t w = static_cast<uint16_t>(code - first + narrowest), h = static_cast<uint16_t>(2 * w);
    // Font fields are big-endian inside the little-endian stream. For w = 4 and h = 8 the last six
    // bytes are 0 7 0 4 0 8.
    std::vector<uint8_t> c = {0, 0, 0, 0, static_cast<uint8_t>((h - 1) >> 8), static_cast<uint8_t>(h - 1), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
    // Rows are padded to whole bytes: w = 9 takes 2 bytes a row, 36 for its 18 rows. XOR with the
    // index makes neighbouring bytes differ (A5, A4, A7), and the pattern repeats after 256.
    for (int i = 0; i < (w + 7) / 8 * h; ++i) c.push_back(static_cast<uint8_t>(0xA5 ^ i));
    s.uint16(code).attr(162).uint16(static_cast<uint16_t>(c.size())).attr(163).op(0x53).data(c);
  }
  return s.op(0x54);
}

}  // namespace rmtest
