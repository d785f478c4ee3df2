/*
 * Tests the favourites code through file images built in memory, then through a memory store, and
 * finally its name order and resolution lookup. Most file tests encode good records, alter bytes
 * or fields, and decode the result, comparing what was kept, repaired or dropped. This works
 * because the encoder checks names but not records, so damaged settings reach the decoder
 * unchanged. The expected sizes and offsets are written as plain numbers, so a change of the file
 * layout fails here even if encoder and decoder still agree.
 */
#include "ui/favorites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "testing/settings_fakes.h"
#include "scan/settings_record.h"

namespace {

// The starting record of the tests; it passes CheckFavoriteRecord, so a refusal can be put down to
// the one change a case makes.
ScanSettings Defaults() {
  ScanSettings s;
  AreaInches areas[2];
  ResetSettings(&s, areas, true);
  return s;
}

// Different thresholds make two records distinguishable, so a record stored under the wrong name
// would show.
Favorite Named(const char16_t* name, int threshold = 127) {
  Favorite f{name, Defaults()};
  f.settings.threshold = threshold;
  return f;
}

// Overwrites the count in bytes 4 to 7, low byte first, so that it can disagree with the
// favourites actually present.
std::vector<uint8_t> FileOf(int32_t count, const std::vector<Favorite>& favorites) {
  std::vector<uint8_t> bytes = EncodeFavorites(favorites);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  return bytes;
}

TEST(FavoritesFile, RoundTripKeepsNamesRecordsAndLayout) {
  std::vector<Favorite> in = {Named(u"Office", 10), Named(u"\u00c9t\u00e9 2", 20)};
  in[1].settings.imageType = 1;
  std::strcpy(in[1].settings.port.portName, "192.168.1.20(scanner)");
  std::vector<uint8_t> bytes = EncodeFavorites(in);
  // The 8-byte header and two slots make 3006 bytes, however short the names are.
  ASSERT_EQ(bytes.size(), 8 + 2 * 1499u);
  EXPECT_EQ(std::memcmp(bytes.data(), "20.1\x02\0\0\0", 8), 0);
  // The second name starts at 8 + 1499, UTF-16LE; its record 255 bytes on.
  EXPECT_EQ(bytes[8 + 1499], 0xC9);
  EXPECT_EQ(bytes[8 + 1499 + 1], 0x00);
  // Compared as raw bytes, because the file holds the record exactly as it lies in memory.
  EXPECT_EQ(std::memcmp(&bytes[8 + 1499 + 255], &in[1].settings, sizeof(ScanSettings)), 0);

  FavoritesRead out = DecodeFavorites(bytes.data(), bytes.size(), 18);
  ASSERT_EQ(out.favorites.size(), 2u);
  EXPECT_EQ(out.dropped, 0);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(out.favorites[i].name, in[i].name);
    EXPECT_EQ(std::memcmp(&out.favorites[i].settings, &in[i].settings, sizeof(ScanSettings)), 0);
  }
}

TEST(FavoritesFile, WriterSkipsBadNamesAndStopsAtEighteen) {
  // An empty name and one of 33 units, one over the limit. Neither may use up a slot, so 18 of the
  // 20 good ones that follow must still be written.
  std::vector<Favorite> in = {Named(u""), Named(u"123456789012345678901234567890123")};
  for (int i = 0; i < 20; ++i) in.push_back(Named(u"n"));
  std::vector<uint8_t> bytes = EncodeFavorites(in);
  EXPECT_EQ(bytes.size(), 8 + 18 * 1499u);
  EXPECT_EQ(bytes[4], 18);
}

TEST(FavoritesFile, CountsTagsAndShortFiles) {
  std::vector<Favorite> twenty(20, Named(u"x"));
  std::vector<uint8_t> full = EncodeFavorites(std::vector<Favorite>(18, Named(u"x")));
  // 20 favourites' bytes with a count of 25: the count is held to 19, the
  // dialog keeps 18.
  std::vector<uint8_t> big = FileOf(25, std::vector<Favorite>(18, Named(u"x")));
  big.insert(big.end(), full.begin() + 8, full.begin() + 8 + 2 * 1499);
  // Here the limit ends the reading; in the next line the held count of 19 does, although a
  // twentieth favourite is present.
  EXPECT_EQ(DecodeFavorites(big.data(), big.size(), 18).favorites.size(), 18u);
  EXPECT_EQ(DecodeFavorites(big.data(), big.size(), 19).favorites.size(), 19u);
  std::vector<uint8_t> negative = FileOf(-1, {Named(u"a")});
  EXPECT_TRUE(DecodeFavorites(negative.data(), negative.size(), 18).favorites.empty());
  // A foreign tag, a missing count, a favourite cut short.
  std::vector<uint8_t> two = EncodeFavorites({Named(u"a"), Named(u"b")});
  std::vector<uint8_t> foreign = two;
  // Changes the last character of the tag, which shows that all four bytes are compared.
  foreign[3] = '2';
  EXPECT_TRUE(DecodeFavorites(foreign.data(), foreign.size(), 18).favorites.empty());
  // Seven bytes are one short of the header, so the count cannot be read.
  EXPECT_TRUE(DecodeFavorites(two.data(), 7, 18).favorites.empty());
  // The second slot has 1498 of its 1499 bytes left and is not read; a slot cut short is not
  // counted as dropped either.
  FavoritesRead cut = DecodeFavorites(two.data(), two.size() - 1, 18);
  ASSERT_EQ(cut.favorites.size(), 1u);
  EXPECT_EQ(cut.favorites[0].name, u"a");
  // A name that fills its field ends after 127 units.
  std::vector<uint8_t> longName = EncodeFavorites({Named(u"a")});
  // No NUL unit is left in the field. The bytes pair up into 127 units and the 255th stays unused,
  // so the name must not run on into the record.
  std::memset(&longName[8], 'A', 255);
  FavoritesRead l = DecodeFavorites(longName.data(), longName.size(), 18);
  ASSERT_EQ(l.favorites.size(), 1u);
  EXPECT_EQ(l.favorites[0].name.size(), 127u);
}

// Damaged records: each is dropped alone, the ones around it are kept.
TEST(FavoritesFile, DamagedRecordsAreDropped) {
  struct Case {
    const char* what;
    void (*damage)(ScanSettings&);
  } cases[] = {
      {"scan source", [](ScanSettings& s) { s.scanSource = 2; }},
      {"image type", [](ScanSettings& s) { s.imageType = -1; }},
      {"resolution index", [](ScanSettings& s) { s.resolutionIndex = 12; }},
      {"feeder resolution index", [](ScanSettings& s) { s.scanSource = 1, s.resolutionIndex = 9; }},
      {"scan size index", [](ScanSettings& s) { s.scanSizeIndex = 8; }},
      {"custom resolution 0", [](ScanSettings& s) { s.customResolution[1] = 0; }},
      {"custom resolution negative", [](ScanSettings& s) { s.customResolution[2] = -400; }},
      {"area NaN", [](ScanSettings& s) { s.scanArea[2] = std::numeric_limits<float>::quiet_NaN(); }},
      {"area empty", [](ScanSettings& s) { s.scanArea[3] = 0; }},
      {"port kind", [](ScanSettings& s) { s.port.portKind = 3; }},
      {"port name without NUL", [](ScanSettings& s) { std::memset(s.port.portName, 'a', sizeof s.port.portName); }},
      {"community without NUL", [](ScanSettings& s) { std::memset(s.port.community, 'a', sizeof s.port.community); }},
      {"channel", [](ScanSettings& s) { s.channel = 4; }},
      {"threshold", [](ScanSettings& s) { s.threshold = 256; }},
      {"sharpness", [](ScanSettings& s) { s.sharpness = 3; }},
      {"descreen", [](ScanSettings& s) { s.descreen = 4; }},
      {"rotation", [](ScanSettings& s) { s.rotation = -1; }},
      {"edge width", [](ScanSettings& s) { s.edgeWidth[1] = 21; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good neighbours prove that the decoder steps over exactly one slot when it drops the
    // middle one.
    std::vector<Favorite> in = {Named(u"a"), Named(u"bad"), Named(u"c")};
    c.damage(in[1].settings);
    EXPECT_NE(CheckFavoriteRecord(in[1].settings), nullptr);
    std::vector<uint8_t> bytes = EncodeFavorites(in);
    FavoritesRead out = DecodeFavorites(bytes.data(), bytes.size(), 18);
    ASSERT_EQ(out.favorites.size(), 2u);
    EXPECT_EQ(out.favorites[0].name, u"a");
    EXPECT_EQ(out.favorites[1].name, u"c");
    EXPECT_EQ(out.dropped, 1);
  }
  // An empty name is dropped too.
  std::vector<uint8_t> bytes = EncodeFavorites({Named(u"a"), Named(u"b")});
  // Clears the first unit only; the name then ends before it begins, while its record is still
  // valid.
  std::memset(&bytes[8], 0, 2);
  FavoritesRead out = DecodeFavorites(bytes.data(), bytes.size(), 18);
  ASSERT_EQ(out.favorites.size(), 1u);
  EXPECT_EQ(out.dropped, 1);
  // The counterpart to the cases above: an undamaged record is accepted.
  EXPECT_EQ(CheckFavoriteRecord(Defaults()), nullptr);
}

// A favourite whose levels were damaged is kept, each damaged level at its
// default and every other value as stored: the page and the histogram view
// turn levels into integers and pixels, which a NaN or a level far out of
// range would not survive.
TEST(FavoritesFile, DamagedLevelsTakeTheirDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int channel, index;
    // The value put into the file and the one expected after decoding; they are equal where the
    // level lies just inside its range.
    float stored, read;
  } cases[] = {
      {"shadow NaN", 2, kLevelShadow, nan, 0},
      {"maximum 300", 1, kLevelMaximum, 300, 255},
      {"minimum far below", 3, kLevelMinimum, -1e30f, 0},
      {"highlight infinite", 0, kLevelHighlight, inf, 255},
      {"gamma 0", 0, kLevelGamma, 0, 1.0f},
      {"gamma above 10", 1, kLevelGamma, 10.5f, 1.0f},
      {"spare value infinite", 0, 7, -inf, 0},
      {"threshold copy NaN", 2, kLevelThreshold, nan, 127},
      {"shadow at its limit", 1, kLevelShadow, 254, 254},
      {"shadow past its limit", 1, kLevelShadow, 255, 0},
      {"highlight 0", 3, kLevelHighlight, 0, 255},
      {"gamma at its limit", 2, kLevelGamma, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Favorite> in = {Named(u"a"), Named(u"damaged", 200), Named(u"c")};
    // Gives another level of the same channel a value other than its default, so resetting the
    // whole channel would be noticed. It also shows that levels are judged singly: a shadow of 254
    // stays although the highlight is 20.
    in[1].settings.levels[c.channel][c.index == kLevelShadow ? kLevelHighlight : kLevelShadow] = 20;
    in[1].settings.levels[c.channel][c.index] = c.stored;
    std::vector<uint8_t> bytes = EncodeFavorites(in);
    FavoritesRead out = DecodeFavorites(bytes.data(), bytes.size(), 18);
    ASSERT_EQ(out.favorites.size(), 3u);
    EXPECT_EQ(out.dropped, 0);
    const ScanSettings& got = out.favorites[1].settings;
    EXPECT_EQ(got.levels[c.channel][c.index], c.read);
    // Only the level under test may differ from what was stored, so the expected record is the
    // input with that one value replaced.
    ScanSettings expected = in[1].settings;
    expected.levels[c.channel][c.index] = c.read;
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "every other value as stored";
    EXPECT_EQ(CheckFavoriteRecord(got), nullptr);
  }
}

TEST(FavoritesFile, SavingReplacesTheWholeFileOrNothing) {
  CMemorySettingsStore store;
  ASSERT_TRUE(SaveFavoritesFile(store, {Named(u"one"), Named(u"two")}));
  EXPECT_EQ(LoadFavoritesFile(store, 18).favorites.size(), 2u);
  // Makes the store refuse the next replacement, after a good file is already in place.
  store.failReplace = true;
  EXPECT_FALSE(SaveFavoritesFile(store, {Named(u"three")}));
  EXPECT_EQ(LoadFavoritesFile(store, 18).favorites.size(), 2u);  // the old file stays
  // A store that was never written to loads as an empty list, not as an error.
  CMemorySettingsStore empty;
  EXPECT_TRUE(LoadFavoritesFile(empty, 18).favorites.empty());
}

TEST(FavoritesOrder, NumbersFirstThenCodeUnits) {
  // "2x" counts as 2 and so precedes "10", which plain text order would reverse. " 20" is read
  // past its space and follows "3". Without numbers, code units decide, so "B" (0x42) comes before
  // "a" (0x61).
  struct Case {
    std::vector<std::u16string> in, out;
  } cases[] = {
      {{u"abc", u"10", u"9"}, {u"9", u"10", u"abc"}},
      {{u"2x", u"10"}, {u"2x", u"10"}},
      {{u"b", u"B", u"a"}, {u"B", u"a", u"b"}},
      {{u" 20", u"3", u"b"}, {u"3", u" 20", u"b"}},
  };
  for (const Case& c : cases) {
    std::vector<Favorite> list;
    for (const auto& n : c.in) list.push_back(Named(n.c_str()));
    SortFavorites(list);
    std::vector<std::u16string> names;
    for (const auto& f : list) names.push_back(f.name);
    EXPECT_EQ(names, c.out);
  }
  EXPECT_EQ(LeadingNumber(u"  -12ab"), -12);
  EXPECT_EQ(LeadingNumber(u"x1"), 0);
  // Eleven digits exceed 32 bits and are held at the maximum instead of wrapping.
  EXPECT_EQ(LeadingNumber(u"99999999999"), 2147483647);
}

TEST(FavoritesResolution, StandardAndCustomSlots) {
  ScanSettings s = Defaults();
  // Source 0 has its custom slots from index 9, source 1 from index 6. For source 1, 700 and 601
  // are above the maximum and give the slot defaults 125 and 400, whereas source 0 accepts 4800.
  struct Case {
    int source, index, custom[3], dpi;
  } cases[] = {
      {0, 0, {125, 250, 400}, 75},    {0, 8, {125, 250, 400}, 4800}, {0, 9, {100, 250, 400}, 100},
      {0, 11, {125, 250, 4800}, 4800}, {1, 5, {125, 250, 400}, 600}, {1, 6, {700, 250, 400}, 125},
      {1, 8, {125, 250, 601}, 400},
  };
  for (const Case& c : cases) {
    s.scanSource = c.source;
    s.resolutionIndex = c.index;
    // The record is shared by the cases, so all three slots are set anew each time.
    std::memcpy(s.customResolution, c.custom, sizeof c.custom);
    EXPECT_EQ(FavoriteResolutionDpi(s), c.dpi) << c.source << " " << c.index;
  }
}

}  // namespace
