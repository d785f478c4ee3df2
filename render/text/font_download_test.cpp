// Font and character downloads through their operators.
#include <gtest/gtest.h>

#include <cstring>

#include "download_fixture.h"
#include "heap_faults.h"
#include "base/job_context.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {
namespace {

// What a completed download left in the font record.
struct FontSnapshot {
  uint32_t flags;
  uint16_t symbolSet;
  std::vector<uint8_t> header;
  uint8_t verticalExclude;
  uint16_t veFirst, veLast;
  std::vector<uint8_t> galley;
  bool operator==(const FontSnapshot&) const = default;
};

FontSnapshot Snap(const std::string& name) {
  const FontRecord* f = FindFont(kNameUByte, static_cast<uint16_t>(name.size()), name.data());
  FontSnapshot s{};
  if (!f || !f->fontData) return s;
  const auto* block = static_cast<const FontHeaderBlock*>(f->fontData);
  const auto* bytes = reinterpret_cast<const uint8_t*>(block + 1);
  s.flags = f->flags;
  s.symbolSet = f->symbolSet;
  s.header.assign(bytes, bytes + block->size - 12);
  s.verticalExclude = f->verticalExclude;
  s.veFirst = f->verticalExcludeFirst;
  s.veLast = f->verticalExcludeLast;
  if (f->galleySegment) s.galley.assign(f->galleySegment, f->galleySegment + 4);
  return s;
}

// The header Ghostscript sends for its bitmap fonts: BR 600, the null segment.
std::vector<uint8_t> BitmapHeader(uint16_t dpi = 600) {
  std::vector<uint8_t> h = FontHeader(254, 0, 512);
  std::vector<uint8_t> br;
  PutBe16(br, dpi);
  PutBe16(br, dpi);
  FontSegment(h, "BR", br);
  NullSegment(h);
  return h;
}

std::vector<uint8_t> TrueTypeHeader() {
  std::vector<uint8_t> h = FontHeader(1, 277, 300);
  FontSegment(h, "GT", std::vector<uint8_t>(40, 0x5A));
  FontSegment(h, "VE", {0, 2, 0x00, 0x20, 0x00, 0x7E, 0x01, 0x00, 0x01, 0x10});
  FontSegment(h, "GC", {0x12, 0x34, 0xAB, 0xCD});
  FontSegment(h, "VT", {0, 0, 0, 0});
  NullSegment(h);
  return h;
}

class FontDownload : public DownloadFixture {};

TEST_F(FontDownload, HeaderCutAtEveryByteGivesTheSameFont) {
  for (const auto& [header, flags] : {std::pair{BitmapHeader(), kFontDownloaded | kFont600Dpi},
                                      std::pair{TrueTypeHeader(), kFontDownloaded | kFontTrueType | kFontVerticalTx}}) {
    ASSERT_EQ(DownloadFont("whole", header), 1) << CurrentJob().error.code;
    const FontSnapshot whole = Snap("whole");
    EXPECT_EQ(whole.flags, static_cast<uint32_t>(flags));
    EXPECT_EQ(whole.header.size(), header.size());
    for (size_t cut = 1; cut < header.size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::string name = "cut" + std::to_string(cut);
      ASSERT_EQ(DownloadFont(name, header, {cut}), 1) << CurrentJob().error.code;
      EXPECT_EQ(Snap(name), whole);
    }
    // Every byte a block of its own.
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < header.size(); ++i) everyByte.push_back(i);
    ASSERT_EQ(DownloadFont("bytes", header, everyByte), 1);
    EXPECT_EQ(Snap("bytes"), whole);
    DeleteDownloadedFonts();
  }
  // The TrueType font kept its first vertical-exclude range and its galley
  // segment in host order.
  ASSERT_EQ(DownloadFont("tt", TrueTypeHeader()), 1);
  const FontSnapshot tt = Snap("tt");
  EXPECT_EQ(tt.symbolSet, 277);
  EXPECT_EQ(tt.verticalExclude, 1);
  EXPECT_EQ(tt.veFirst, 0x20);
  EXPECT_EQ(tt.veLast, 0x7E);
  uint16_t words[2];
  std::memcpy(words, tt.galley.data(), 4);
  EXPECT_EQ(words[0], 0x1234);
  EXPECT_EQ(words[1], 0xABCD);
}

TEST_F(FontDownload, RefusedHeaders) {
  auto bitmapWith = [](const char* id, std::vector<uint8_t> data) {
    std::vector<uint8_t> h = FontHeader(254, 0);
    FontSegment(h, id, data);
    NullSegment(h);
    return h;
  };
  auto trueTypeWith = [](const char* id, std::vector<uint8_t> data) {
    std::vector<uint8_t> h = FontHeader(1, 0);
    FontSegment(h, id, data);
    NullSegment(h);
    return h;
  };
  std::vector<uint8_t> noNull = FontHeader(254, 0);
  std::vector<uint8_t> nullWithSize = FontHeader(254, 0);
  nullWithSize.insert(nullWithSize.end(), {0xFF, 0xFF, 0, 0, 0, 1, 0});
  std::vector<uint8_t> twoVe = FontHeader(1, 0);
  FontSegment(twoVe, "VE", {0, 1, 0, 1, 0, 2});
  FontSegment(twoVe, "VE", {0, 1, 0, 1, 0, 2});
  NullSegment(twoVe);
  const struct {
    const char* what;
    std::vector<uint8_t> header;
    uint16_t code;
  } cases[] = {
      {"format 1", [] { auto h = FontHeader(254, 0); h[0] = 1; NullSegment(h); return h; }(), IllegalFontHeaderFields},
      {"technology 2", [] { auto h = FontHeader(2, 0); NullSegment(h); return h; }(), IllegalFontHeaderFields},
      {"turned TrueType", [] { auto h = FontHeader(1, 0, 1, 1); NullSegment(h); return h; }(), IllegalFontHeaderFields},
      {"BR 400", BitmapHeader(400), IllegalBitmapResolutionSegment},
      {"BR of 2 bytes", bitmapWith("BR", {2, 0x58}), IllegalBitmapResolutionSegment},
      {"BR in TrueType", trueTypeWith("BR", {2, 0x58, 2, 0x58}), IllegalFontSegment},
      {"GT in bitmap", bitmapWith("GT", {1}), IllegalFontSegment},
      {"unknown id", trueTypeWith("ZZ", {1}), IllegalFontSegment},
      {"empty GC", trueTypeWith("GC", {}), IllegalGalleyCharacterSegment},
      {"empty GT", trueTypeWith("GT", {}), IllegalGlobalTrueTypeSegment},
      {"empty VT", trueTypeWith("VT", {}), IllegalVerticalTxSegment},
      {"short VE", trueTypeWith("VE", {0, 1, 0, 1}), IllegalVerticalExcludeSegment},
      {"VE count", trueTypeWith("VE", {0, 2, 0, 1, 0, 2}), IllegalVerticalExcludeSegment},
      {"VE backwards", trueTypeWith("VE", {0, 1, 0, 9, 0, 2}), IllegalVerticalExcludeSegment},
      {"two VE", twoVe, IllegalVerticalExcludeSegment},
      {"null with data", nullWithSize, IllegalNullSegmentSize},
      {"no null segment", noNull, MissingRequiredSegment},
      {"header cut short", {0, 0, 0}, MissingRequiredSegment},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    EXPECT_EQ(DownloadFont("f" + std::to_string(n++), c.header), 0);
    EXPECT_TRUE(Failed(c.code, TEXT)) << CurrentJob().error.code;
  }
}

TEST_F(FontDownload, OperatorErrors) {
  EXPECT_EQ(BeginHeader("Courier         "), 0);
  EXPECT_TRUE(Failed(FontNameAlreadyExists, TEXT));
  EXPECT_EQ(BeginCharOf("Courier         "), 0);
  EXPECT_TRUE(Failed(CannotReplaceCharacter, TEXT));
  EXPECT_EQ(BeginCharOf("nosuchfont"), 0);
  EXPECT_TRUE(Failed(FontUndefined, TEXT));
  EXPECT_EQ(rmtest::AttrList().ubyte_array(aFontName, "x").ubyte(aFontFormat, 1).Run(BeginFontHeader), 0);
  EXPECT_TRUE(Failed(IllegalAttributeValue, TEXT));
  EXPECT_EQ(rmtest::AttrList().ubyte_array(aFontName, "x").Run(BeginFontHeader), 0);
  EXPECT_TRUE(Failed(MissingAttribute, KERNEL));
  EXPECT_EQ(rmtest::AttrList().ubyte(aCharCode, 1).Run(EndFontHeader), 0);
  EXPECT_TRUE(Failed(IllegalAttribute, KERNEL));
  CurrentJob().session.DataSourceOpen = 0;
  EXPECT_EQ(BeginHeader("x"), 0);
  EXPECT_TRUE(Failed(DataSourceNotOpened, TEXT));
  CurrentJob().session.DataSourceOpen = 1;

  // The expected-operator pairs of the two sequences.
  ASSERT_EQ(BeginHeader("seq"), 1);
  EXPECT_EQ(CurrentJob().expectedOperators[0], 0x50);
  EXPECT_EQ(CurrentJob().expectedOperators[1], 0);
  // The embedded data must be as long as announced.
  FeedData({0, 0, 0});
  EXPECT_EQ(rmtest::AttrList().uint16(aFontHeaderLength, 4).Run(ReadFontHeader), 0);
  EXPECT_TRUE(Failed(MissingData, KERNEL));
  FeedData({0, 0, 0, 0, 0});
  EXPECT_EQ(rmtest::AttrList().uint16(aFontHeaderLength, 4).Run(ReadFontHeader), 0);
  EXPECT_TRUE(Failed(ExtraData, KERNEL));
  ASSERT_EQ(HeaderBlock(BitmapHeader()), 1);
  EXPECT_EQ(CurrentJob().expectedOperators[0], 0x50);
  EXPECT_EQ(CurrentJob().expectedOperators[1], 0x51);
  ASSERT_EQ(rmtest::AttrList().Run(EndFontHeader), 1);
  EXPECT_EQ(CurrentJob().expectedOperators[0], 0);
  ASSERT_EQ(BeginCharOf("seq"), 1);
  EXPECT_EQ(CurrentJob().expectedOperators[0], 0x53);
  ASSERT_EQ(Char(65, BitmapChar(0, 1, 1, 1, {0x80})), 1);
  EXPECT_EQ(CurrentJob().expectedOperators[1], 0x54);
  ASSERT_EQ(rmtest::AttrList().Run(EndChar), 1);
  EXPECT_EQ(CurrentJob().expectedOperators[0], 0);
}

const BitmapCharRecord* CharOf(const std::string& font, uint16_t code) {
  const FontRecord* f = FindFont(kNameUByte, static_cast<uint16_t>(font.size()), font.data());
  if (!f || !f->charTable) return nullptr;
  for (const BitmapCharRecord* c = f->charTable[code & 0xFF]; c; c = c->next)
    if (c->code == code) return c;
  return nullptr;
}

TEST_F(FontDownload, BitmapCharacters) {
  ASSERT_EQ(DownloadFont("bm", BitmapHeader()), 1);
  ASSERT_EQ(BeginCharOf("bm"), 1);
  // 9 x 3 pixels: two bytes a row, 16 bytes in all.
  const std::vector<uint8_t> rows = {0xFF, 0x80, 0x81, 0x00, 0xAA, 0x80};
  ASSERT_EQ(Char(65, BitmapChar(-1, 3, 9, 3, rows)), 1);
  // Code 65 again replaces it; 321 shares its chain.
  ASSERT_EQ(Char(321, BitmapChar(0, 1, 1, 1, {0x80})), 1);
  ASSERT_EQ(Char(65, BitmapChar(2, 4, 9, 3, rows)), 1);
  const BitmapCharRecord* c = CharOf("bm", 65);
  ASSERT_NE(c, nullptr);
  const std::vector<uint8_t> stored(BitmapCharData(c), BitmapCharData(c) + 14);
  const std::vector<uint8_t> sent = BitmapChar(2, 4, 9, 3, rows);
  EXPECT_EQ(stored, std::vector<uint8_t>(sent.begin() + 2, sent.end()));
  int inChain = 0;
  for (const BitmapCharRecord* r = FindFont(kNameUByte, 2, "bm")->charTable[65]; r; r = r->next) ++inChain;
  EXPECT_EQ(inChain, 2);  // 65 once, and 321

  const struct {
    const char* what;
    std::vector<uint8_t> data;
    uint16_t code;
  } refused[] = {
      {"9 x 3 with a byte short", BitmapChar(0, 0, 9, 3, {1, 2, 3, 4, 5}), MissingData},
      {"9 x 3 with a byte over", BitmapChar(0, 0, 9, 3, {1, 2, 3, 4, 5, 6, 7}), ExtraData},
      {"TrueType format", {1, 0, 0, 8, 0, 0, 0, 0, 0, 0}, FSTMismatch},
      {"format 254", {254, 0, 0, 8, 0, 0, 0, 0, 0, 0}, FSTMismatch},
      {"format 3", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, UnsupportedCharacterFormat},
      {"class 1", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, UnsupportedCharacterClass},
      {"no size fields", {0, 0, 0, 0}, MissingData},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    ClearXlError();
    EXPECT_EQ(Char(66, r.data), 0);
    EXPECT_TRUE(Failed(r.code, TEXT)) << CurrentJob().error.code;
  }
  EXPECT_EQ(CharOf("bm", 66), nullptr);
}

// A size near 2^32 once wrapped the record size to a few bytes, and the rows
// were read past it: now the size is checked against what the rows need
// before anything is allocated.
TEST_F(FontDownload, HugeCharacterSizeIsRefusedBeforeAllocation) {
  ASSERT_EQ(DownloadFont("bm", BitmapHeader()), 1);
  ASSERT_EQ(BeginCharOf("bm"), 1);
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(size);
    rmtest::XlStream s;
    s.raw({0xFA}).u32(size);
    const std::vector<uint8_t> c = BitmapChar(0, 0, 0xFFFF, 0xFFFF, {0xFF, 0xFF});
    s.raw(c);
    Feed(s.bytes());
    ClearXlError();
    EXPECT_EQ(rmtest::AttrList().uint16(aCharCode, 70).uint32(aCharDataSize, size).Run(ReadChar), 0);
    EXPECT_TRUE(CurrentJob().error.code == ExtraData || CurrentJob().error.code == MissingData) << CurrentJob().error.code;
  }
  EXPECT_EQ(CharOf("bm", 70), nullptr);
}

// The header's bytes are counted in 32 bits: a header whose total would
// pass what one block can hold (about 4 GiB of ReadFontHeader blocks, here
// the count set just short of it) is refused before the count can wrap and
// EndFontHeader copy the chunks into a short block.
TEST_F(FontDownload, HeaderTotalPastOneBlockIsRefused) {
  ASSERT_EQ(BeginHeader("big"), 1);
  const std::vector<uint8_t> header = BitmapHeader();
  ASSERT_EQ(HeaderBlock(std::vector<uint8_t>(header.begin(), header.begin() + 8)), 1);
  CurrentJob().text.download.total = 0xFFFFFFF8u;
  ClearXlError();
  EXPECT_EQ(HeaderBlock(std::vector<uint8_t>(header.begin() + 8, header.end())), 0);
  EXPECT_EQ(CurrentJob().error.code, InsufficientMemory);
  EXPECT_EQ(CurrentJob().error.subsystem, TEXT);
  EXPECT_EQ(CurrentJob().text.download.total, 0xFFFFFFF8u);
}

TEST_F(FontDownload, TrueTypeCharacters) {
  ASSERT_EQ(DownloadFont("tt", TrueTypeHeader()), 1);
  ASSERT_EQ(BeginCharOf("tt"), 1);
  // Class 1 whose own size says 20: CharDataSize 22.
  std::vector<uint8_t> c1 = {1, 1};
  PutBe16(c1, 20);
  PutBe16(c1, 5);     // left side bearing
  PutBe16(c1, 600);   // advance
  PutBe16(c1, 0x47);  // glyph id
  c1.resize(22, 0x33);
  ASSERT_EQ(Char(65, c1), 1) << CurrentJob().error.code;
  c1[3] = 21;
  EXPECT_EQ(Char(66, c1), 0);
  EXPECT_TRUE(Failed(MissingData, TEXT));
  c1[3] = 19;
  EXPECT_EQ(Char(66, c1), 0);
  EXPECT_TRUE(Failed(ExtraData, TEXT));
  std::vector<uint8_t> bad = {0, 0, 0, 2};
  EXPECT_EQ(Char(66, bad), 0);
  EXPECT_TRUE(Failed(FSTMismatch, TEXT));
  bad = {1, 3, 0, 2};
  EXPECT_EQ(Char(66, bad), 0);
  EXPECT_TRUE(Failed(UnsupportedCharacterClass, TEXT));
  bad = {1, 2, 0, 6, 0, 0, 0, 0};  // class 2 needs 10 bytes of its header
  EXPECT_EQ(Char(66, bad), 0);
  EXPECT_TRUE(Failed(MissingData, TEXT));

  // A class 0 glyph reachable by its id alone, and code 65 replaced: the
  // glyph-id chains keep the new record and the 0xFFFF one.
  std::vector<uint8_t> c0 = {1, 0};
  PutBe16(c0, 6);
  PutBe16(c0, 0x87);  // glyph id, same chain as 0x47
  c0.insert(c0.end(), {9, 9});
  ASSERT_EQ(Char(0xFFFF, c0), 1);
  c1[3] = 20;
  ASSERT_EQ(Char(65, c1), 1);
  const FontRecord* f = FindFont(kNameUByte, 2, "tt");
  const auto* block = static_cast<const FontHeaderBlock*>(f->fontData);
  std::vector<uint16_t> codes;
  for (const ScalableCharRecord* r = block->glyphIdTable[0x07]; r; r = r->nextById) codes.push_back(r->code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{65, 0xFFFF}));
  const auto* rec = reinterpret_cast<const ScalableCharRecord*>(f->charTable[65]);
  ASSERT_NE(rec, nullptr);
  const uint8_t* d = ScalableCharData(rec);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[4] << 8 | d[5], 5);
  EXPECT_EQ(d[6] << 8 | d[7], 600);
  EXPECT_EQ(d[kScalableCharHeader] << 8 | d[kScalableCharHeader + 1], 0x47);
}

TEST_F(FontDownload, FontWithoutCharactersRefusesThem) {
  std::vector<uint8_t> h = FontHeader(254, 0, 0);
  NullSegment(h);
  ASSERT_EQ(DownloadFont("empty", h), 1);
  ASSERT_EQ(BeginCharOf("empty"), 1);
  EXPECT_EQ(Char(65, BitmapChar(0, 1, 1, 1, {0x80})), 0);
  EXPECT_TRUE(Failed(InternalError, TEXT));
  EXPECT_EQ(CurrentJob().error.detailCode, 80);
}

// Every allocation of a download refused in turn: the operator fails with
// InsufficientMemory (or the header block's second request succeeds) and
// nothing leaks (the fixture checks the budget).
TEST_F(FontDownload, RefusedAllocationsLeakNothing) {
  std::vector<uint8_t> tt1 = {1, 1};
  PutBe16(tt1, 20);
  tt1.resize(22, 1);
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    rmtest::HeapFaults faults;
    faults.FailFrom(k);
    ClearXlError();
    int step = 0;
    const bool ok = ++step && DownloadFont("bm", BitmapHeader()) && ++step && BeginCharOf("bm") && ++step &&
                    Char(65, BitmapChar(0, 1, 9, 3, {1, 2, 3, 4, 5, 6})) && ++step &&
                    DownloadFont("tt", TrueTypeHeader()) && ++step && BeginCharOf("tt") && ++step && Char(66, tt1);
    SCOPED_TRACE(step);
    const bool refused = faults.refused() > 0;
    faults.Heal();
    DeleteDownloadedFonts();
    if (!refused) {
      EXPECT_TRUE(ok);
      break;
    }
    // The header block is asked for again after the recovery step.
    if (!ok) {
      EXPECT_TRUE(Failed(InsufficientMemory, TEXT)) << CurrentJob().error.code;
    }
  }
}

// A downloaded font is in the font list from BeginFontHeader on, but until
// EndFontHeader has completed its header it is not there for SetFont: a
// symbol set that no font serves by substitution (0 among them) fails with
// FontUndefinedNoSubstituteFound, a known one gets Courier and the
// substitution warning. Such a font was once selected with the symbol set 0
// and exact flag it is made with, and its text printed another font's
// glyphs: without a header block the scaler took it for resident face 0.
// Once the rest of the header has come it is selected by its own mapping.
TEST_F(FontDownload, AFontWhoseHeaderIsNotCompleteCannotBeSelected) {
  std::vector<uint8_t> trueTypeHeaderAlone = FontHeader(1, 277);
  std::vector<uint8_t> noNullSegment = FontHeader(254, 277);
  FontSegment(noNullSegment, "BR", {2, 0x58, 2, 0x58});
  std::vector<uint8_t> nullAfterIt = trueTypeHeaderAlone;
  NullSegment(nullAfterIt);
  struct Case {
    const char* what;
    std::vector<uint8_t> header;  // the whole header
    size_t sent;                  // bytes received before the selection
    bool completes;               // the rest makes a complete header
    uint16_t mapping;
  } cases[] = {
      {"no header bytes yet", nullAfterIt, 0, true, 277},
      {"the 8-byte TrueType font header, its segments to come", nullAfterIt, 8, true, 277},
      {"a bitmap header cut inside a segment header", BitmapHeader(), 11, true, 0},
      {"a TrueType header cut inside a segment's data", TrueTypeHeader(), 20, true, 277},
      {"a header without the null segment, refused by EndFontHeader", noNullSegment, noNullSegment.size(), false, 0},
  };
  const auto select = [](uint16_t symbolSet) {
    ClearCurrentFont();
    ClearXlError();
    ClearXlWarnings();
    return rmtest::AttrList()
        .real32(aCharSize, 100)
        .ubyte_array(aFontName, "Unfinished")
        .uint16(aSymbolSet, symbolSet)
        .Run(SetFont);
  };
  const auto current = [] {
    const FontRecord* f = CurrentJob().graphicsState.currentFont;
    return f ? std::string(reinterpret_cast<const char*>(f->name), f->nameLength) : std::string("<none>");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(BeginHeader("Unfinished"), 1);
    if (c.sent) ASSERT_EQ(HeaderBlock(std::vector<uint8_t>(c.header.begin(), c.header.begin() + c.sent)), 1);
    if (!c.completes) {
      ASSERT_EQ(rmtest::AttrList().Run(EndFontHeader), 0);
      EXPECT_TRUE(Failed(MissingRequiredSegment, TEXT));
    }
    ASSERT_NE(FindFont(kNameUByte, 10, "Unfinished"), nullptr) << "the font is in the list";

    EXPECT_EQ(select(0), 0);
    EXPECT_TRUE(Failed(FontUndefinedNoSubstituteFound, TEXT)) << CurrentJob().error.code;
    EXPECT_EQ(current(), "<none>");
    EXPECT_EQ(select(277), 1);
    EXPECT_EQ(current(), "Courier         ");
    ASSERT_EQ(CurrentJob().warnings.count, 1);
    EXPECT_EQ(CurrentJob().warnings.entries[0].code, FontSubstituted);

    if (c.completes) {
      if (c.sent < c.header.size())
        ASSERT_EQ(HeaderBlock(std::vector<uint8_t>(c.header.begin() + c.sent, c.header.end())), 1);
      ASSERT_EQ(rmtest::AttrList().Run(EndFontHeader), 1);
      EXPECT_EQ(select(c.mapping), 1);
      EXPECT_EQ(current(), "Unfinished");
      EXPECT_EQ(CurrentJob().warnings.count, 0);
    }
    ClearCurrentFont();
    DeleteFont(FindFont(kNameUByte, 10, "Unfinished"));
    ClearXlWarnings();
  }
}

TEST_F(FontDownload, RemovingTheFontBeingLoadedFreesItsChunks) {
  ASSERT_EQ(BeginHeader("half"), 1);
  ASSERT_EQ(HeaderBlock(FontHeader(254, 0)), 1);
  DeleteFont(FindFont(kNameUByte, 4, "half"));
  EXPECT_EQ(CurrentJob().text.download.head, nullptr);
  EXPECT_EQ(CurrentJob().text.download.font, nullptr);
}

}  // namespace
}  // namespace rm
