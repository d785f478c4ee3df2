// The rulers' layout: ticks on the page's inches, the feeder's shorter top
// scale, labels per unit, zoom and resolution, and stacked digits.
#include "ui/preview_ruler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A thickness of 20 gives offset 19, so both scales start at 19 + 2.5 = 21.5, the number the
// expectations below are built on. Width 231 and height 323 are the 253 x 345 control less 22 each
// way.
CPreviewRuler Ruler(int unit, int dpi = 300) {
  CPreviewRuler r;
  r.Init(20, 231, 323);  // the image area of a 253 x 345 preview
  r.unit = unit;
  r.dpi = dpi;
  return r;
}

// The texts of one ruler: the top one's labels stand at y 3, the left
// one's at x 6.
std::vector<std::wstring> TopLabels(const RulerLayout& l) {
  std::vector<std::wstring> out;
  for (const RulerText& t : l.labels)
    if (t.y == 3) out.push_back(t.text);
  return out;
}
std::vector<RulerText> LeftTexts(const RulerLayout& l) {
  std::vector<RulerText> out;
  // The y test keeps out a top label that happens to stand at x 6.
  for (const RulerText& t : l.labels)
    if (t.x == 6 && t.y != 3) out.push_back(t);
  return out;
}
std::vector<RulerLine> TopTicks(const RulerLayout& l) {
  std::vector<RulerLine> out;
  // A top tick is vertical, so its x values agree; a left tick is horizontal. This split works
  // because no tick has zero length.
  for (const RulerLine& t : l.ticks)
    if (t.x0 == t.x1) out.push_back(t);
  return out;
}
std::vector<RulerLine> LeftTicks(const RulerLayout& l) {
  std::vector<RulerLine> out;
  for (const RulerLine& t : l.ticks)
    if (t.y0 == t.y1) out.push_back(t);
  return out;
}

TEST(PreviewRuler, InchTicksFallOnThePage) {
  RulerLayout l = Ruler(kRulerInches).Layout(1, 0, 0, false);
  std::vector<RulerLine> top = TopTicks(l);
  ASSERT_EQ(top.size(), 17u);
  // Ticks come every half inch, so inch n is at index 2n - 1.
  for (int inch = 1; inch <= 8; ++inch) {
    const RulerLine& t = top[2 * inch - 1];
    EXPECT_EQ(t.x0, static_cast<int>(21.5f + inch * 231 / 8.5f)) << inch;
    EXPECT_EQ(t.y0 - t.y1, 5) << "long at whole inches";
  }
  // The 17th tick is at 21.5 + 231 = 252.5, truncated to 252.
  EXPECT_EQ(top.back().x0, 252) << "8.5 inches: the page's right edge";
  EXPECT_EQ(top.back().y0 - top.back().y1, 2);
  EXPECT_EQ(top.front().y0, 19) << "ticks stand on the band's inner line";
  // 116.9 tenths of an inch hold 23 whole half-inch steps.
  EXPECT_EQ(LeftTicks(l).size(), 23u);
  EXPECT_EQ(TopLabels(l), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"}));
  EXPECT_EQ(l.unitText.text, L"in");
  EXPECT_EQ(l.top, (PixelRect{1, 1, 252, 20}));
  EXPECT_EQ(l.left, (PixelRect{1, 1, 20, 344}));
}

TEST(PreviewRuler, FeederTopScaleEndsAtItsPageAndTheLeftRunsTo14Inches) {
  RulerLayout l = Ruler(kRulerInches).Layout(1, 0, 0, true);
  std::vector<RulerLine> top = TopTicks(l), left = LeftTicks(l);
  ASSERT_EQ(top.size(), 17u);
  // The feeder's top scale is 231 * 85 / 101.8, truncated to 192.
  EXPECT_EQ(top.back().x0, 213);  // 21.5 + 192
  ASSERT_EQ(left.size(), 28u);
  EXPECT_EQ(left.back().y0, 344);  // 21.5 + 323: 14 inches
  std::vector<RulerText> texts = LeftTexts(l);
  // 1 to 9 as one character, 10 to 14 as a "1" above the last digit.
  ASSERT_EQ(texts.size(), 9u + 2 * 5);
  EXPECT_EQ(texts[8].text, L"9");
  // Entries 9 and 10 are the two halves of the label 10, written 10 pixels apart.
  EXPECT_EQ(texts[9].text, L"1");
  EXPECT_EQ(texts[10].text, L"0");
  EXPECT_EQ(texts[10].y - texts[9].y, 10);
  EXPECT_EQ(texts.back().text, L"4");
}

TEST(PreviewRuler, LabelsPerUnitZoomAndResolution) {
  struct Case {
    const char* what;
    int unit, dpi;
    float zoom;
    bool feeder;
    std::vector<std::wstring> top;
    std::vector<std::wstring> left;  // whole labels, first ones
  };
  // The pixel cases sit on both sides of the rule that thins out the left labels. 1200 dpi at zoom
  // 2 halves to 600, which is not above the limit, so the left ruler keeps one label per inch.
  // 2400 dpi halves to 1200, so the left labels go to every second inch. The feeder thins them at
  // any resolution: 300 dpi starts at 1200, four inches down.
  const Case cases[] = {
      {"mm zoom 1", kRulerMillimetres, 300, 1, false, {L"50", L"100", L"150", L"200"}, {L"50", L"100", L"150", L"200", L"250"}},
      {"mm zoom 2", kRulerMillimetres, 300, 2, false,
       {L"20", L"40", L"60", L"80", L"100", L"120", L"140", L"160", L"180", L"200"}, {L"20", L"40", L"60"}},
      {"px 300 zoom 1", kRulerPixels, 300, 1, false, {L"600", L"1200", L"1800", L"2400"}, {L"600", L"1200"}},
      {"px 1200 zoom 2", kRulerPixels, 1200, 2, false,
       {L"1200", L"2400", L"3600", L"4800", L"6000", L"7200", L"8400", L"9600"}, {L"1200", L"2400", L"3600"}},
      {"px 2400 zoom 2", kRulerPixels, 2400, 2, false,
       {L"2400", L"4800", L"7200", L"9600", L"12000", L"14400", L"16800", L"19200"}, {L"4800", L"9600"}},
      {"px 300 feeder", kRulerPixels, 300, 1, true, {L"600", L"1200", L"1800", L"2400"}, {L"1200", L"2400", L"3600"}},
      {"px 4800 zoom 1", kRulerPixels, 4800, 1, false, {L"9600", L"19200", L"28800", L"38400"}, {L"19200", L"38400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RulerLayout l = Ruler(c.unit, c.dpi).Layout(c.zoom, 0, 0, c.feeder);
    EXPECT_EQ(TopLabels(l), c.top);
    // The left labels are stacked digits: join the texts of each label.
    std::vector<RulerText> texts = LeftTexts(l);
    std::vector<std::wstring> left;
    // A text exactly 10 pixels below the one before continues the same label. This holds as long
    // as neighbouring labels of these cases are not themselves 10 pixels apart.
    for (size_t i = 0; i < texts.size();) {
      std::wstring v = texts[i].text;
      size_t j = i + 1;
      while (j < texts.size() && texts[j].y == texts[j - 1].y + 10) v += texts[j++].text;
      left.push_back(v);
      i = j;
    }
    // Checked before the resize, which would otherwise pad a short list with empty strings.
    ASSERT_GE(left.size(), c.left.size());
    left.resize(c.left.size());
    EXPECT_EQ(left, c.left);
  }
}

TEST(PreviewRuler, PixelLabelsAtTheInchesTheyName) {
  // 1200 dpi at zoom 2: the top labels at every inch of the zoomed scale.
  RulerLayout l = Ruler(kRulerPixels, 1200).Layout(2, 0, 0, false);
  // Pixels per tenth of an inch at zoom 2, so 10 * s is one inch.
  const float s = 231 * 2 / 85.0f;
  int k = 0;
  for (const RulerText& t : l.labels) {
    if (t.y != 3) continue;
    ++k;
    const int x = static_cast<int>(21.5f + 10 * s * k - 2);
    // Each digit after the first moves the text 3 pixels left, which keeps it roughly centred on
    // its tick.
    EXPECT_EQ(t.x, x - 3 * static_cast<int>(t.text.size() - 1)) << k;
  }
  // 17 half-inch steps divided by u = 2 leave 8 labels.
  EXPECT_EQ(k, 8);
}

TEST(PreviewRuler, FiveDigitsStackOnTheLeftRuler) {
  RulerLayout l = Ruler(kRulerPixels, 4800).Layout(1, 0, 0, false);
  std::vector<RulerText> texts = LeftTexts(l);
  ASSERT_GE(texts.size(), 5u);
  // The third of five digits sits on the label's centre, so the stack runs from centre - 20 to
  // centre + 20.
  const int centre = texts[2].y;
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(texts[j].text, std::wstring(1, L"19200"[j]));
    EXPECT_EQ(texts[j].y, centre - 20 + 10 * j);
  }
}

TEST(PreviewRuler, BodiesScrollWithTheContent) {
  RulerLayout l = Ruler(kRulerInches).Layout(2, -100, -40, false);
  // At zoom 2 the body is 2 * 231 = 462 wide, and its left edge is scroll + 1 = -99.
  EXPECT_EQ(l.top, (PixelRect{-99, 1, -98 + 19 + 462, 20}));
  EXPECT_EQ(l.left, (PixelRect{1, -39, 20, -38 + 19 + 646}));
  // The first long tick: one inch into the zoomed page, shifted left.
  EXPECT_EQ(TopTicks(l)[1].x0, static_cast<int>(-100 + 21.5f + 2 * 231 * 10 / 85.0f));
  // The bands take neither zoom nor scroll; the left one ends at 20 + 2 + 323 = 345.
  CPreviewRuler r = Ruler(kRulerInches);
  EXPECT_EQ(r.TopBand(), (PixelRect{1, 1, 252, 20}));
  EXPECT_EQ(r.LeftBand(), (PixelRect{1, 20, 20, 345}));
}

}  // namespace
