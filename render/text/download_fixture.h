// Downloaded fonts driven through their operators one by one: the resident
// list built, a data source open, embedded data fed through the host reader.
#pragma once
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "xl_stream.h"
#include "text/font_download.h"
#include "text/font_store.h"
#include "text/text_lifecycle.h"
#include "text/text_operators.h"

namespace rm {

// Drives the download operators one at a time through attribute lists and builds the big-endian
// bytes they consume. Each helper that carries data feeds it to the host reader before running its
// operator. DownloadFont chains BeginFontHeader, the header blocks and EndFontHeader, stopping at
// the first failure; BeginCharOf and Char then add characters. A header built with FontHeader and
// FontSegment must be closed with NullSegment, or EndFontHeader refuses it.
class DownloadFixture : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    BuildResidentFontList();
  }
  void TearDown() override {
    FreeFontLists();
    FreeRetiredGlyphs();
    ClearGlyphBandLists();
    ClearXlError();
    GraphicsFixture::TearDown();
  }

  static int BeginHeader(const std::string& name) {
    return rmtest::AttrList().ubyte_array(aFontName, name).ubyte(aFontFormat, 0).Run(BeginFontHeader);
  }
  int HeaderBlock(const std::vector<uint8_t>& data) {
    FeedData(data);
    return rmtest::AttrList().uint16(aFontHeaderLength, static_cast<uint16_t>(data.size())).Run(ReadFontHeader);
  }
  // The whole download: the header in blocks cut before each offset of `cuts`.
  int DownloadFont(const std::string& name, const std::vector<uint8_t>& header, const std::vector<size_t>& cuts = {}) {
    if (!BeginHeader(name)) return 0;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    // The end of the header acts as the last cut, so cuts must ascend: 20 bytes with cuts {8, 14}
    // go out as 0..8, 8..14 and 14..20.
    ends.push_back(header.size());
    for (size_t end : ends) {
      if (!HeaderBlock(std::vector<uint8_t>(header.begin() + from, header.begin() + end))) return 0;
      from = end;
    }
    return rmtest::AttrList().Run(EndFontHeader);
  }
  static int BeginCharOf(const std::string& name) {
    return rmtest::AttrList().ubyte_array(aFontName, name).Run(BeginChar);
  }
  // A nonzero `declared` replaces the real size in the attribute, which lets a test make the two
  // disagree; 0 means the size of `data`.
  int Char(uint16_t code, const std::vector<uint8_t>& data, uint32_t declared = 0) {
    FeedData(data);
    return rmtest::AttrList()
        .uint16(aCharCode, code)
        .uint16(aCharDataSize, static_cast<uint16_t>(declared ? declared : data.size()))
        .Run(ReadChar);
  }
};

// Header and character builders (big-endian, as the stream carries them).
using rmtest::PutBe16;
using rmtest::PutBe32;
// Gives the 8 fixed bytes that come before the segments: technology at offset 4 and the character
// count at 6, where ReadChar refuses a count of zero.
inline std::vector<uint8_t> FontHeader(uint8_t technology, uint16_t symbolSet, uint16_t chars = 256,
                                       uint8_t orientation = 0) {
  std::vector<uint8_t> h = {0, orientation};
  PutBe16(h, symbolSet);
  h.push_back(technology);
  h.push_back(0);
  PutBe16(h, chars);
  return h;
}
inline void FontSegment(std::vector<uint8_t>& h, const char* id, const std::vector<uint8_t>& data) {
  h.push_back(static_cast<uint8_t>(id[0]));
  h.push_back(static_cast<uint8_t>(id[1]));
  PutBe32(h, static_cast<uint32_t>(data.size()));
  h.insert(h.end(), data.begin(), data.end());
}
inline void NullSegment(std::vector<uint8_t>& h) { h.insert(h.end(), {0xFF, 0xFF, 0, 0, 0, 0}); }
// A bitmap character: format 0, class 0, offsets, size, rows.
inline std::vector<uint8_t> BitmapChar(int16_t left, int16_t top, uint16_t width, uint16_t height,
                                       const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> c = {0, 0};
  PutBe16(c, static_cast<uint16_t>(left));
  PutBe16(c, static_cast<uint16_t>(top));
  PutBe16(c, width);
  PutBe16(c, height);
  c.insert(c.end(), rows.begin(), rows.end());
  return c;
}

}  // namespace rm
