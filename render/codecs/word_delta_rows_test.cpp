#include "codecs/word_delta_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace rm {
namespace {

using Words = std::vector<uint16_t>;

// A bitmap from rows of 16-bit words (memory order), all of one width.
std::vector<uint8_t> Bitmap(const std::vector<Words>& rows) {
  std::vector<uint8_t> bytes;
  for (const Words& r : rows) {
    const size_t at = bytes.size();
    bytes.resize(at + 2 * r.size());
    std::memcpy(bytes.data() + at, r.data(), 2 * r.size());
  }
  return bytes;
}

// Encodes into an output of exactly `capacity` bytes; returns the words
// written (empty when the encoder refused).
Words Encode(const std::vector<uint8_t>& bitmap, uint32_t rowBytes, size_t capacity, size_t* bytes = nullptr) {
  std::vector<uint8_t> out(capacity);
  std::vector<uint32_t> scratch((rowBytes + 3) / 4);
  const size_t n = EncodeWordDeltaRows(bitmap.data(), bitmap.size(), out.data(), rowBytes, capacity, scratch.data());
  if (bytes) *bytes = n;
  Words w(n / 2);
  if (n) std::memcpy(w.data(), out.data(), n);
  return w;
}

size_t Roomy(const std::vector<uint8_t>& bitmap, uint32_t rowBytes) {
  const size_t rows = bitmap.size() / rowBytes;
  return rows * (2 * ((rowBytes + 3) / 4 * 4) + 16) + 16;
}

// Decodes into exactly sized buffers (the row buffer one row, destination
// rows one row apart); the rows as bytes, padded to whole 32-bit words. A
// row buffer with room to spare past the row must decode the same.
std::vector<uint8_t> Decode(const Words& encoded, uint32_t rowBytes, uint32_t rows, uint32_t* decoded = nullptr) {
  const uint32_t rowWords = (rowBytes + 3) / 4;
  std::vector<uint16_t> in(encoded);  // exactly the encoded words
  std::vector<uint32_t> dest(static_cast<size_t>(rows) * rowWords, 0);
  std::vector<uint32_t> roomy;
  uint32_t roomyRows = 0;
  for (const uint32_t bufferWords : {rowWords + 4, rowWords}) {
    roomy.swap(dest);
    dest.assign(roomy.size(), 0);
    std::vector<uint32_t> row(bufferWords);
    const uint32_t n = DecodeWordDeltaRows(in.data(), 2 * in.size(), dest.data(), rowBytes, rows, row.data(),
                                           bufferWords, rowWords);
    if (bufferWords == rowWords) {
      EXPECT_EQ(n, roomyRows) << "rows decoded through a row buffer of " << rowWords + 4 << " words";
      EXPECT_EQ(dest, roomy) << "the rows decoded through a row buffer of " << rowWords + 4 << " words";
    }
    roomyRows = n;
  }
  if (decoded) *decoded = roomyRows;
  std::vector<uint8_t> bytes(dest.size() * 4);
  std::memcpy(bytes.data(), dest.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> Padded(const std::vector<uint8_t>& bitmap, uint32_t rowBytes) {
  const size_t stride = (rowBytes + 3) / 4 * 4;
  const size_t rows = bitmap.size() / rowBytes;
  std::vector<uint8_t> out(rows * stride, 0);
  for (size_t r = 0; r < rows; ++r) std::memcpy(out.data() + r * stride, bitmap.data() + r * rowBytes, rowBytes);
  return out;
}

Words Distinct(size_t n) {
  // Adjacent and nearby words differ, and no high byte equals a low byte.
  Words w(n);
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<uint16_t>((2 * (i % 128) + 1) << 8 | (2 * ((i * 7) % 128)));
  return w;
}

TEST(WordDeltaRows, ExactEncodings) {
  const uint16_t A = 0x1111, B = 0x2222, C = 0x3333;
  Words abc;
  for (int i = 0; i < 4; ++i) abc.insert(abc.end(), {A, B, C});
  Words bytePeriod3(12);
  {
    std::string s;
    for (int i = 0; i < 8; ++i) s += "ABC";
    std::memcpy(bytePeriod3.data(), s.data(), 24);
  }
  Words at70(100, 0);
  at70[70] = 0x1234;
  Words at70pair = at70;
  at70pair[71] = 0x5678;
  Words run300(320, 0);
  std::fill(run300.begin(), run300.begin() + 300, 0x5A5A);
  const Words lit600 = Distinct(600);
  Words expect600 = {602, 0x81FF};
  expect600.insert(expect600.end(), lit600.begin(), lit600.begin() + 512);
  expect600.push_back(0x8057);
  expect600.insert(expect600.end(), lit600.begin() + 512, lit600.end());
  Words ones0x1111(8, A), oneChanged(8, A);
  oneChanged[5] = B;
  // Rows wide enough that every period of a stretch is looked at together:
  // a repeat found at each period's edge, the stretch ending in zeros.
  const auto widened = [](Words w) {
    w.resize(24, 0);
    return w;
  };
  const auto distinctUpTo = [](size_t end) {
    Words w = Distinct(24);
    std::fill(w.begin() + static_cast<ptrdiff_t>(end), w.end(), 0);
    return w;
  };
  const auto literalOf = [](const Words& row, size_t n) {
    Words w = {static_cast<uint16_t>(n + 1), static_cast<uint16_t>(0x8000 | (n - 1))};
    w.insert(w.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(n));
    return w;
  };
  const auto repeatOf = [](const Words& row, uint16_t command, size_t period) {
    Words w = {static_cast<uint16_t>(period + 1), command};
    w.insert(w.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(period));
    return w;
  };
  Words period16 = distinctUpTo(18);  // its second copy ends the stretch
  period16[16] = period16[0];
  period16[17] = period16[1];
  Words period17 = distinctUpTo(19);  // the longest period, at the stretch's end
  period17[17] = period17[0];
  period17[18] = period17[1];
  Words period17Short = distinctUpTo(18);  // its second word is past the stretch
  period17Short[17] = period17Short[0];

  struct Case {
    const char* what;
    std::vector<Words> rows;
    Words expected;
  } cases[] = {
      {"a blank first row is the single word 0", {Words(8, 0)}, {0}},
      {"rows equal to the row above are 0", {Distinct(8), Distinct(8), Distinct(8)},
       {9, 0x8007, Distinct(8)[0], Distinct(8)[1], Distinct(8)[2], Distinct(8)[3], Distinct(8)[4], Distinct(8)[5],
        Distinct(8)[6], Distinct(8)[7], 0, 0}},
      {"256 words of ones are one fill", {Words(256, 0xFFFF)}, {2, 0x00FF, 0xFFFF}},
      {"a skip of 70 takes the extra word", {at70}, {3, 0xFE00, 70, 0x1234}},
      {"a run of 300 is two fills", {run300}, {4, 0x00FF, 0x5A5A, 0x002B, 0x5A5A}},
      {"600 literal words are two literals", {lit600}, expect600},
      {"a group of three words repeated", {abc}, {5, 0x4071, 9, A, B, C}},
      {"a byte period of three repeated shifted", {bytePeriod3}, {4, 0x6070, 10, 0x4241, 0x4143}},
      // The group's first byte (0x01) differs from its last (0x02): only
      // bytes 1 to 3 of the group repeat.
      {"a shifted repeat starts at the group's second byte",
       {{0xD301, 0x02D3, 0xD3D3, 0xD302, 0xD3D3, 0x0200, 0xD3D3, 0xD1D3}},
       {8, 0x6000, 0xD301, 0x02D3, 0x8003, 0xD3D3, 0x0200, 0xD3D3, 0xD1D3}},
      {"one changed word against the row above", {ones0x1111, oneChanged}, {2, 0x0007, A, 2, 0x8A00, B}},
      {"one unchanged word inside a segment", {{1, 0, 2, 0, 0, 0, 0, 0}}, {4, 0x8002, 1, 0, 2}},
      {"two unchanged words end it", {{1, 0, 0, 2, 0, 0, 0, 0}}, {4, 0x8000, 1, 0x8400, 2}},
      {"two changed words before two unchanged ones are one literal", {{0, 5, 6, 0, 0, 0, 0, 0}},
       {3, 0x8201, 5, 6}},
      {"two changed words ending the row are one literal", {{0, 0, 0, 0, 0, 0, 5, 6}}, {3, 0x8C01, 5, 6}},
      {"a changed pair after a skip of 70 takes the extra word", {at70pair}, {4, 0xFE01, 70, 0x1234, 0x5678}},
      {"a run of three ends a segment", {{1, 7, 7, 7, 2, 0}}, {6, 0x8000, 1, 0x0002, 7, 0x8000, 2}},
      {"a group of three words repeated, in a wide row", {widened(abc)}, {5, 0x4071, 9, A, B, C}},
      {"a byte period of three repeated shifted, in a wide row", {widened(bytePeriod3)},
       {4, 0x6070, 10, 0x4241, 0x4143}},
      {"a shifted repeat from the group's second byte, in a wide row",
       {widened({0xD301, 0x02D3, 0xD3D3, 0xD302, 0xD3D3, 0x0200, 0xD3D3, 0xD1D3})},
       {8, 0x6000, 0xD301, 0x02D3, 0x8003, 0xD3D3, 0x0200, 0xD3D3, 0xD1D3}},
      {"a period of 16 whose second copy ends the stretch", {period16}, repeatOf(period16, 0x400E, 16)},
      {"a period of 17 at the stretch's end", {period17}, repeatOf(period17, 0x400F, 17)},
      {"a period of 17 one word short of a repeat", {period17Short}, literalOf(period17Short, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bitmap = Bitmap(c.rows);
    const auto rowBytes = static_cast<uint32_t>(2 * c.rows[0].size());
    const Words got = Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes));
    EXPECT_EQ(got, c.expected);
    uint32_t rows = 0;
    EXPECT_EQ(Decode(c.expected, rowBytes, static_cast<uint32_t>(c.rows.size()), &rows), bitmap);
    EXPECT_EQ(rows, c.rows.size());
  }
}

// Rows of every kind the band store and the image bands see, each built from
// the row before.
std::vector<uint8_t> MixedRows(uint32_t rowBytes, int rows, std::mt19937& rng) {
  std::vector<uint8_t> bm(static_cast<size_t>(rowBytes) * rows, 0);
  auto byte = [&] { return static_cast<uint8_t>(rng()); };
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = bm.data() + static_cast<size_t>(r) * rowBytes;
    const uint8_t* prev = r ? row - rowBytes : nullptr;
    switch ((r + rowBytes) % 8) {
      case 0:  // noise
        for (uint32_t i = 0; i < rowBytes; ++i) row[i] = byte();
        break;
      case 1:  // sparse changes of the row above
        if (prev) std::memcpy(row, prev, rowBytes);
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) row[rng() % rowBytes] ^= byte() | 1;
        break;
      case 2: {  // a group of words repeated
        const uint32_t period = 2 * (1 + rng() % 20);
        for (uint32_t i = 0; i < rowBytes; ++i) row[i] = i < period ? byte() : row[i - period];
        break;
      }
      case 3: {  // bytes repeated with an odd period (the shifted repeat), a few of them disturbed
        const uint32_t period = 1 + rng() % 40;
        for (uint32_t i = 0; i < rowBytes; ++i) row[i] = i < period ? byte() : row[i - period];
        for (uint32_t i = rng() % 16; i < rowBytes; i += 1 + rng() % 24) row[i] = byte();
        break;
      }
      case 4:  // the row above again
        if (prev) std::memcpy(row, prev, rowBytes);
        break;
      case 5:  // blank
        break;
      case 6: {  // runs of white, black and grey
        for (uint32_t i = 0; i < rowBytes;) {
          const uint32_t len = 1 + rng() % 700;
          const uint8_t v = rng() % 3 == 0 ? 0xFF : rng() % 2 ? 0x00 : byte();
          for (uint32_t k = 0; k < len && i < rowBytes; ++k) row[i++] = v;
        }
        break;
      }
      case 7:  // the row above moved by one byte
        if (prev) {
          row[0] = byte();
          std::memcpy(row + 1, prev, rowBytes - 1);
        }
        break;
    }
  }
  return bm;
}

// The row is looked at 64 words at a time: a run of three that ends on
// either side of word 64 and two unchanged words across it end their
// segments there as anywhere else.
TEST(WordDeltaRows, SegmentsMeetingTheSixtyFourthWord) {
  const Words d = Distinct(130);
  const auto literal = [&](uint16_t skip, size_t from, size_t n) {
    Words w = {static_cast<uint16_t>(0x8000 | skip << 9 | (n - 1))};
    w.insert(w.end(), d.begin() + static_cast<ptrdiff_t>(from), d.begin() + static_cast<ptrdiff_t>(from + n));
    return w;
  };
  const auto rowOf = [](std::vector<Words> parts) {
    Words w = {0};
    for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
    w[0] = static_cast<uint16_t>(w.size() - 1);
    return w;
  };
  for (const size_t runEnd : {63u, 64u, 65u, 66u, 127u, 128u}) {
    // Words runEnd - 2 .. runEnd equal: literals, a fill of three, literals.
    Words row = d;
    row[runEnd - 1] = row[runEnd] = row[runEnd - 2];
    const size_t first = runEnd - 2;
    const Words expected =
        rowOf({literal(0, 0, first), {0x0002, row[first]}, literal(0, runEnd + 1, 130 - runEnd - 1)});
    EXPECT_EQ(Encode(Bitmap({row}), 260, Roomy(Bitmap({row}), 260)), expected) << "run ending at " << runEnd;
  }
  for (const size_t quiet : {63u, 64u, 65u}) {
    // Words quiet - 1 and quiet as above: the segment ends before them and
    // the next is reached by a skip of two.
    Words row = d;
    row[quiet - 1] = row[quiet] = 0;
    const Words expected = rowOf({literal(0, 0, quiet - 1), literal(2, quiet + 1, 130 - quiet - 1)});
    const std::vector<uint8_t> bitmap = Bitmap({Words(130, 0), row});
    Words both = {0};  // the blank first row
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(Encode(bitmap, 260, Roomy(bitmap, 260)), both) << "unchanged at " << quiet;
  }
}

// A single changed word is a literal of it wherever it lies, and a run that
// ends the row a fill: the last words of a row (looked at together with the
// words before them) as any others.
TEST(WordDeltaRows, ChangesAnywhereInTheRow) {
  for (const size_t width : {4u, 31u, 32u, 33u, 47u, 64u, 70u, 100u}) {
    for (size_t at = 0; at < width; ++at) {
      Words row(width, 0);
      row[at] = 0x1234;
      const Words expected = at < 63 ? Words{2, static_cast<uint16_t>(0x8000 | at << 9), 0x1234}
                                     : Words{3, 0xFE00, static_cast<uint16_t>(at), 0x1234};
      const auto bitmap = Bitmap({row});
      const uint32_t rowBytes = static_cast<uint32_t>(2 * width);
      EXPECT_EQ(Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes)), expected) << width << " words, at " << at;
    }
    // Three equal words that end the row are a fill of them.
    Words row(width, 0);
    const size_t skip = width - 3;
    row[skip] = row[skip + 1] = row[skip + 2] = 0x5555;
    const Words expected = skip < 63 ? Words{2, static_cast<uint16_t>(skip << 8 | 2), 0x5555}
                                     : Words{3, 0x3F02, static_cast<uint16_t>(skip), 0x5555};
    const auto bitmap = Bitmap({row});
    const uint32_t rowBytes = static_cast<uint32_t>(2 * width);
    EXPECT_EQ(Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes)), expected) << width << " words, a run at the end";
  }
}

// A blank 100-word row, then one with `changed` from word `at` on: the two
// code as `expected` in outputs of exactly that size up to `larger` bytes
// more, and are refused by one a byte, two or three smaller (the output
// buffers are exactly the capacity given, so nothing may be written past it).
void ExpectSecondRowFits(size_t at, const Words& changed, const Words& expected, size_t larger) {
  Words second(100, 0);
  std::copy(changed.begin(), changed.end(), second.begin() + static_cast<ptrdiff_t>(at));
  const auto bitmap = Bitmap({Words(100, 0), second});
  const size_t exact = 2 * expected.size();
  size_t n = 0;
  for (size_t more = 0; more <= larger; ++more) {
    EXPECT_EQ(Encode(bitmap, 200, exact + more, &n), expected) << exact + more;
    EXPECT_EQ(n, exact) << exact + more;
  }
  for (const size_t smaller : {exact - 1, exact - 2, exact - 3}) {
    Encode(bitmap, 200, smaller, &n);
    EXPECT_EQ(n, 0u) << smaller;
  }
}

// An edge (one or two changed words, with two unchanged after them) that is
// the last thing coded fits an output of exactly its size, and one a byte or
// a word smaller refuses the rows; the output buffers are exactly the
// capacity given, so nothing may be written past it.
TEST(WordDeltaRows, EdgesThatEndTheOutput) {
  const uint16_t X = 0x1234, Y = 0x5678;
  struct Case {
    const char* what;
    size_t at;
    Words changed;
    Words expected;  // both rows: the blank one, then the edge
  } cases[] = {
      {"one word", 5, {X}, {0, 2, 0x8A00, X}},
      {"two words", 5, {X, Y}, {0, 3, 0x8A01, X, Y}},
      {"one word after a skip word", 80, {X}, {0, 3, 0xFE00, 80, X}},
      {"two words after a skip word", 80, {X, Y}, {0, 4, 0xFE01, 80, X, Y}},
      {"two edges, the second one word", 5, {X, 0, 0, Y}, {0, 4, 0x8A00, X, 0x8400, Y}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSecondRowFits(c.at, c.changed, c.expected, 0);
  }
}

// A segment of up to five words is one literal, coded the same whatever
// room the output has past it: exactly its size fits, a byte or a word less
// refuses the rows, and no output up to twenty bytes larger is written past
// its end (the buffers are exactly the capacity given). The segments near
// the row's end lie in the bitmap's last row, which nothing follows.
TEST(WordDeltaRows, ShortSegmentsInAnyOutput) {
  const uint16_t X = 0x1234, Y = 0x5678, Z = 0x9ABC;
  struct Case {
    const char* what;
    size_t at;
    Words changed;
    Words expected;  // both rows: the blank one, then the segment
  } cases[] = {
      {"three words", 5, {X, Y, Z}, {0, 4, 0x8A02, X, Y, Z}},
      {"five words", 5, {X, Y, Z, X, Y}, {0, 6, 0x8A04, X, Y, Z, X, Y}},
      {"five words, one unchanged", 5, {X, 0, Z, X, Y}, {0, 6, 0x8A04, X, 0, Z, X, Y}},
      {"three words after a skip word", 80, {X, Y, Z}, {0, 5, 0xFE02, 80, X, Y, Z}},
      {"five words, eight from the row's end", 92, {X, Y, Z, X, Y}, {0, 7, 0xFE04, 92, X, Y, Z, X, Y}},
      {"five words, seven from the row's end", 93, {X, Y, Z, X, Y}, {0, 7, 0xFE04, 93, X, Y, Z, X, Y}},
      {"five words ending the row", 95, {X, Y, Z, X, Y}, {0, 7, 0xFE04, 95, X, Y, Z, X, Y}},
      {"three words ending the row", 97, {X, Y, Z}, {0, 5, 0xFE02, 97, X, Y, Z}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSecondRowFits(c.at, c.changed, c.expected, 20);
  }
}

TEST(WordDeltaRows, RoundTripAtEveryWidth) {
  std::mt19937 rng(1234);
  for (uint32_t rowBytes = 1; rowBytes <= 3000; ++rowBytes) {
    const auto bitmap = MixedRows(rowBytes, 9, rng);
    size_t n = 0;
    const Words encoded = Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes), &n);
    ASSERT_GT(n, 0u) << rowBytes;
    uint32_t rows = 0;
    ASSERT_EQ(Decode(encoded, rowBytes, 9, &rows), Padded(bitmap, rowBytes)) << rowBytes;
    ASSERT_EQ(rows, 9u);
    // One byte less than it needs: refused, nothing written past the end.
    size_t refused = 1;
    Encode(bitmap, rowBytes, n - 1, &refused);
    ASSERT_EQ(refused, 0u) << rowBytes;
    if (rowBytes % 97 == 0) {
      size_t exact = 0;
      ASSERT_EQ(Encode(bitmap, rowBytes, n, &exact), encoded);
    }
  }
}

TEST(WordDeltaRows, BandShapedRoundTrip) {
  // Whole bands as the band store keeps them: 160 words a row, 256 rows.
  std::mt19937 rng(99);
  const uint32_t rowBytes = 640;
  const auto bitmap = MixedRows(rowBytes, 256, rng);
  size_t n = 0;
  const Words encoded = Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes), &n);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(Decode(encoded, rowBytes, 256), bitmap);
  for (size_t capacity : {n - 1, n - 2, size_t{1}, size_t{0}}) {
    size_t got = 1;
    Encode(bitmap, rowBytes, capacity, &got);
    EXPECT_EQ(got, 0u) << capacity;
  }
  EXPECT_EQ(EncodeWordDeltaRows(bitmap.data(), rowBytes - 1, nullptr, rowBytes, 100, nullptr), 0u);
}

TEST(WordDeltaRows, RowsBeyondTheFormatsWordCountsAreRefused) {
  // 70000 words a row: a skip of 66000 words, or a row of 70000 literal
  // words, does not fit the format's 16-bit skip and count words.
  const uint32_t rowBytes = 140000;
  std::vector<uint8_t> farChange(rowBytes, 0);
  farChange[2 * 66000] = 1;
  std::vector<uint8_t> noise(rowBytes);
  std::mt19937 rng(5);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> nearChange(rowBytes, 0);
  nearChange[2 * 65000] = 1;
  struct Case {
    const char* what;
    const std::vector<uint8_t>* bitmap;
    bool coded;
  } cases[] = {{"far skip", &farChange, false}, {"long row of literals", &noise, false},
               {"the longest skip that fits", &nearChange, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t n = 0;
    const Words encoded = Encode(*c.bitmap, rowBytes, Roomy(*c.bitmap, rowBytes), &n);
    EXPECT_EQ(n != 0, c.coded);
    if (n) {
      EXPECT_EQ(Decode(encoded, rowBytes, 1), *c.bitmap);
    }
  }
}

TEST(WordDeltaRows, CorruptStreamsStopTheDecoder) {
  // Rows of 8 words (16 bytes), two rows.
  struct Case {
    const char* what;
    Words stream;
    uint32_t rows;
  } cases[] = {
      {"no data", {}, 0},
      {"count beyond the data", {3, 0x8001, 1}, 0},
      {"literal beyond its row's count", {2, 0x8002, 1, 2, 3}, 0},
      {"fill beyond the row", {2, 0x0008, 0xFFFF}, 0},
      {"skip word beyond the row", {3, 0x3F00, 100, 0xFFFF}, 0},
      {"literal at the row's end", {4, 0x8C02, 1, 2, 3}, 0},
      {"repeat beyond the row", {3, 0x4050, 1, 2}, 0},
      {"repeat count word beyond the row", {4, 0x4070, 7, 1, 2}, 0},
      {"repeat without its count word", {1, 0x4070}, 0},
      {"fill without its value", {1, 0x0000}, 0},
      {"skip without its skip word", {1, 0xFE00}, 0},
      {"second row cut short", {2, 0x0007, 0x5555, 2, 0x8000}, 1},
      {"a good stream", {2, 0x0007, 0x5555, 0}, 2},
  };
  for (const Case& c : cases) {
    for (const uint32_t bufferWords : {4u, 8u}) {  // the row's words, and room to spare
      SCOPED_TRACE(testing::Message() << c.what << ", row buffer " << bufferWords);
      std::vector<uint32_t> dest(8, 0xDEADBEEF);
      std::vector<uint32_t> row(bufferWords);
      const uint32_t n =
          DecodeWordDeltaRows(c.stream.data(), 2 * c.stream.size(), dest.data(), 16, 2, row.data(), bufferWords, 4);
      EXPECT_EQ(n, c.rows);
      for (uint32_t r = n; r < 2; ++r) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(dest[r * 4 + k], 0xDEADBEEFu) << "row " << r << " was written";
      }
      if (n >= 1) {
        EXPECT_EQ(dest[0], 0x55555555u);
      }
    }
  }
  // An odd byte at the end is not a word.
  const uint8_t odd[3] = {1, 0, 0};
  std::vector<uint32_t> dest(4), row(4);
  EXPECT_EQ(DecodeWordDeltaRows(odd, 3, dest.data(), 16, 1, row.data(), 4, 4), 0u);
}

TEST(WordDeltaRows, MutatedStreamsNeverLeaveTheirBuffers) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 3000; ++iter) {
    const uint32_t rowBytes = 1 + rng() % 200;
    const uint32_t rows = 1 + rng() % 6;
    const auto bitmap = MixedRows(rowBytes, static_cast<int>(rows), rng);
    Words encoded = Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes));
    ASSERT_FALSE(encoded.empty());
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      const size_t at = rng() % encoded.size();
      switch (rng() % 3) {
        case 0: encoded[at] = static_cast<uint16_t>(rng()); break;
        case 1: encoded[at] ^= static_cast<uint16_t>(1u << (rng() % 16)); break;
        case 2: encoded.resize(at); break;
      }
      if (encoded.empty()) break;
    }
    uint32_t decoded = 0;
    Decode(encoded, rowBytes, rows, &decoded);  // ASan watches the exact buffers
    EXPECT_LE(decoded, rows);
  }
}

TEST(WordDeltaRows, NarrowRowBufferAndWideStride) {
  // Rows of 8 words decoded through a 3-word row buffer into rows 5 words
  // apart: each row keeps its first 3 words, the rest of the stride is left.
  std::mt19937 rng(3);
  const uint32_t rowBytes = 32;
  const auto bitmap = MixedRows(rowBytes, 6, rng);
  const Words encoded = Encode(bitmap, rowBytes, Roomy(bitmap, rowBytes));
  std::vector<uint32_t> dest(6 * 5, 0xCCCCCCCC), row(3);
  EXPECT_EQ(DecodeWordDeltaRows(encoded.data(), 2 * encoded.size(), dest.data(), rowBytes, 6, row.data(), 3, 5), 6u);
  for (int r = 0; r < 6; ++r) {
    uint32_t want[3];
    std::memcpy(want, bitmap.data() + r * rowBytes, 12);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dest[r * 5 + k], want[k]) << r << "," << k;
    EXPECT_EQ(dest[r * 5 + 3], 0xCCCCCCCCu);
    EXPECT_EQ(dest[r * 5 + 4], 0xCCCCCCCCu);
  }
}

// Rows decoded as a byte raster are the rows decoded in memory order with
// each 32-bit word's bytes reversed, through any row buffer and stride.
TEST(WordDeltaRows, ByteRasterRowsAreTheRowsByteSwapped) {
  std::mt19937 rng(21);
  struct Case {
    uint32_t rowBytes, rows, bufferWords, strideWords;
  } cases[] = {{640, 256, 160, 160}, {640, 256, 164, 160}, {7, 9, 2, 2},     {7, 9, 6, 2},
               {130, 12, 33, 40},   {130, 12, 37, 40},   {130, 12, 20, 25}, {4, 30, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rowBytes << " bytes, buffer " << c.bufferWords << ", stride "
                                    << c.strideWords);
    const auto bitmap = MixedRows(c.rowBytes, static_cast<int>(c.rows), rng);
    const Words encoded = Encode(bitmap, c.rowBytes, Roomy(bitmap, c.rowBytes));
    std::vector<uint32_t> plain(static_cast<size_t>(c.rows) * c.strideWords, 0x5A5A5A5Au), raster(plain);
    std::vector<uint32_t> row(c.bufferWords);
    ASSERT_EQ(DecodeWordDeltaRows(encoded.data(), 2 * encoded.size(), plain.data(), c.rowBytes, c.rows, row.data(),
                                  c.bufferWords, c.strideWords),
              c.rows);
    ASSERT_EQ(DecodeWordDeltaRows(encoded.data(), 2 * encoded.size(), raster.data(), c.rowBytes, c.rows, row.data(),
                                  c.bufferWords, c.strideWords, true),
              c.rows);
    const size_t copied = std::min(c.bufferWords, (c.rowBytes + 3) / 4);
    for (size_t i = 0; i < plain.size(); ++i) {
      const uint32_t want = i % c.strideWords < copied ? __builtin_bswap32(plain[i]) : 0x5A5A5A5Au;
      ASSERT_EQ(raster[i], want) << "word " << i;
    }
  }
  // A stream that fails leaves its rows from the failing one on alone.
  const Words cut = {2, 0x0007, 0x5555, 2, 0x8000};
  std::vector<uint32_t> dest(8, 0xDEADBEEF), row(4);
  EXPECT_EQ(DecodeWordDeltaRows(cut.data(), 2 * cut.size(), dest.data(), 16, 2, row.data(), 4, 4, true), 1u);
  EXPECT_EQ(dest[0], 0x55555555u);
  EXPECT_EQ(dest[4], 0xDEADBEEFu);
}

}  // namespace
}  // namespace rm
