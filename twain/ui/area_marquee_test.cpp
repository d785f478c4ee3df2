// The scan-area marquee without windows: inches and pixels per source, the
// hit test, drags played back through a scripted queue (resizing at every
// edge, new areas, moves, automatic scrolling, the preview's end during a
// drag), snapping and its limits, zoom, paper sizes and the dashes.
#include "ui/area_marquee.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "testing/scripted_drag_queue.h"

namespace {

// The preview's image area of a 253 x 345 control.
constexpr PixelRect kArea{21, 21, 252, 344};

class FakeOwner : public MarqueeOwner {
 public:
  int invalidations = 0, areaChanges = 0, customAreas = 0;
  int hScrollLeft = 0;  // how many one-pixel steps ScrollHorizontally grants
  std::vector<int> scrolls;
  std::vector<MarqueeCursor> cursors;
  void InvalidatePreview() override { ++invalidations; }
  void NotifyAreaChanged() override { ++areaChanges; }
  int ScrollHorizontally(int delta) override {
    scrolls.push_back(delta);
    if (hScrollLeft <= 0) return 0;
    --hScrollLeft;
    return delta;
  }
  int ScrollVertically(int delta) override {
    scrolls.push_back(100 + delta);
    return 0;
  }
  void UseCustomAreaFromPreview() override { ++customAreas; }
  void SetMarqueeCursor(MarqueeCursor c) override { cursors.push_back(c); }
};

CAreaMarquee Marquee(int source, MarqueeArea a) {
  CAreaMarquee m;
  m.SetBounds(kArea.left, kArea.top, kArea.right, kArea.bottom);
  const float area[4] = {a.left, a.top, a.width, a.height};
  m.SetAreaInches(nullptr, source, 0, area);
  return m;
}

// A press at (x, y), moves to the points, a release at the last.
void Drag(CAreaMarquee& m, FakeOwner* owner, int x, int y, std::vector<std::pair<int, int>> moves) {
  ScriptedQueue q;
  for (auto [mx, my] : moves) q.Message(kDragMsgMouseMove, mx, my);
  q.Message(kDragMsgLButtonUp);
  EXPECT_TRUE(m.TrackDrag(owner, q, 0, 0, x, y));
  EXPECT_TRUE(q.steps.empty());
  EXPECT_FALSE(q.beyondScript);
}

TEST(AreaMarquee, InchesBecomePixelsPerSource) {
  struct Case {
    int source;
    MarqueeArea area;
    PixelRect expected;
  };
  const Case cases[] = {
      {0, {0, 0, 8.5f, 11.69f}, {21, 21, 252, 344}},
      {0, {1, 2, 4, 5}, {48, 76, 157, 214}},
      // The feeder's page: 14 inches over the full height, 8.5 inches over
      // 85/101.8 of the width (192 pixels).
      {1, {0, 0, 8.5f, 14}, {21, 21, 213, 344}},
      {1, {1, 7, 2, 7}, {43, 182, 88, 344}},
      // Areas only damaged settings hold: shown cut to the page.
      {0, {-2, 10, 20, 5}, {21, 297, 252, 344}},
      {0, {NAN, 1e30f, INFINITY, -INFINITY}, {21, 344, 252, 344}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    CAreaMarquee m = Marquee(c.source, c.area);
    EXPECT_EQ(m.Rect(), c.expected);
    MarqueeArea stored = m.CustomArea(c.source);
    if (std::isfinite(c.area.width)) {
      EXPECT_FLOAT_EQ(stored.width, c.area.width) << "kept as given";
    }
  }
}

TEST(AreaMarquee, HitTestAnswersCornersBeforeEdgesAndInterior) {
  CAreaMarquee m = Marquee(0, {0, 0, 1, 1});
  m.SetRectForTesting({50, 60, 150, 160});
  struct Case {
    int x, y;
    MarqueeHit hit;
  };
  const Case big[] = {
      {50, 60, HitTopLeft},    {155, 55, HitTopRight}, {150, 160, HitBottomRight}, {44, 165, HitBottomLeft},
      {100, 60, HitTop},       {150, 100, HitRight},   {100, 165, HitBottom},      {45, 100, HitLeft},
      {100, 100, HitInside},   {30, 30, HitNewArea},   {200, 300, HitNewArea},     {10, 10, HitOutside},
      {252, 100, HitOutside},  {251, 343, HitNewArea}, {156, 100, HitNewArea},
  };
  for (const Case& c : big) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(m.HitTest(c.x, c.y), c.hit);
  }
  // A marquee smaller than two grips: the corners win.
  m.SetRectForTesting({100, 100, 111, 111});
  const Case small[] = {
      {105, 105, HitTopLeft}, {110, 100, HitTopRight}, {110, 110, HitBottomRight}, {100, 110, HitBottomLeft}};
  for (const Case& c : small) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(m.HitTest(c.x, c.y), c.hit);
  }
  // Scrolled content: the client point 90 is content point 100.
  m.SetScroll(-10, 0);
  EXPECT_EQ(m.HitTest(95, 105), HitTopLeft);
  // In the feeder the page ends at 85/101.8 of the width.
  CAreaMarquee f = Marquee(1, {0, 0, 1, 1});
  EXPECT_EQ(f.HitTest(212, 300), HitNewArea);
  EXPECT_EQ(f.HitTest(230, 300), HitOutside);
}

TEST(AreaMarquee, CornerDraggedToTheWholePageGivesTheWholeGlass) {
  CAreaMarquee m = Marquee(0, {1, 1, 4, 4});
  FakeOwner owner;
  PixelRect r = m.Rect();
  Drag(m, &owner, r.right, r.bottom, {{400, 500}});
  Drag(m, &owner, r.left, r.top, {{0, 0}});
  EXPECT_EQ(m.Rect(), kArea);
  MarqueeArea a = m.CustomArea(0);
  EXPECT_FLOAT_EQ(a.left, 0);
  EXPECT_FLOAT_EQ(a.top, 0);
  EXPECT_FLOAT_EQ(a.width, 8.5f);    // 8.50 snaps to 8.52, limited
  EXPECT_FLOAT_EQ(a.height, 11.69f);  // 11.68 and more is the full glass
  EXPECT_EQ(owner.areaChanges, 2);
  EXPECT_EQ(owner.customAreas, 2);
  EXPECT_GE(owner.invalidations, 2);
  EXPECT_FALSE(m.Dragging());
}

TEST(AreaMarquee, EveryEdgeStopsAtThePageAndAtTheSmallestSide) {
  struct Case {
    const char* what;
    int px, py;  // press, relative to the marquee (100, 100, 200, 200)
    int mx, my;  // pointer
    PixelRect expected;
  };
  const Case cases[] = {
      {"left beyond page", 100, 150, -50, 150, {21, 100, 200, 200}},
      {"left past right", 100, 150, 300, 150, {189, 100, 200, 200}},
      {"right beyond page", 200, 150, 400, 150, {100, 100, 252, 200}},
      {"right past left", 200, 150, 0, 150, {100, 100, 111, 200}},
      {"top beyond page", 150, 100, 150, -9, {100, 21, 200, 200}},
      {"top past bottom", 150, 100, 150, 340, {100, 189, 200, 200}},
      {"bottom beyond page", 150, 200, 150, 999, {100, 100, 200, 344}},
      {"bottom past top", 150, 200, 150, 30, {100, 100, 200, 111}},
      {"top-left corner out", 100, 100, 0, 0, {21, 21, 200, 200}},
      {"bottom-right corner out", 200, 200, 999, 999, {100, 100, 252, 344}},
      {"top-right corner", 200, 100, 230, 80, {100, 80, 230, 200}},
      {"bottom-left corner", 100, 200, 90, 220, {90, 100, 200, 220}},
      {"move against the top left", 150, 150, 0, 0, {21, 21, 121, 121}},
      {"move against the bottom right", 150, 150, 999, 999, {152, 244, 252, 344}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAreaMarquee m = Marquee(0, {1, 1, 1, 1});
    m.SetRectForTesting({100, 100, 200, 200});
    FakeOwner owner;
    Drag(m, &owner, c.px, c.py, {{c.mx, c.my}});
    EXPECT_EQ(m.Rect(), c.expected);
  }
}

TEST(AreaMarquee, ANarrowMarqueeAtThePageEdgeStaysOnThePage) {
  // 0.4 inch in the feeder is 9 pixels, less than the smallest side of 11.
  CAreaMarquee m = Marquee(1, {0, 0, 0.4f, 0.4f});
  ASSERT_EQ(m.Rect(), (PixelRect{21, 21, 30, 30}));
  FakeOwner owner;
  Drag(m, &owner, 21, 25, {{40, 25}});  // the left edge towards the right one
  EXPECT_EQ(m.Rect().left, 21);
  EXPECT_GE(m.CustomArea(1).left, 0.0f);
  Drag(m, &owner, 25, 21, {{25, 40}});  // the top edge down
  EXPECT_EQ(m.Rect().top, 21);
}

TEST(AreaMarquee, NewAreaIsTheSameDrawnEitherWay) {
  FakeOwner owner;
  CAreaMarquee forward = Marquee(0, {0, 0, 0.5f, 0.5f});
  Drag(forward, &owner, 100, 100, {{150, 100}});  // moved in one direction only
  EXPECT_EQ(forward.Rect(), (PixelRect{21, 21, 35, 35})) << "unchanged";
  Drag(forward, &owner, 100, 100, {{150, 100}, {200, 250}});
  CAreaMarquee backward = Marquee(0, {0, 0, 0.5f, 0.5f});
  Drag(backward, &owner, 200, 250, {{100, 100}});
  EXPECT_EQ(forward.Rect(), (PixelRect{100, 100, 200, 250}));
  EXPECT_EQ(backward.Rect(), forward.Rect());
  // A tiny new area is widened to the smallest side, then cut at the page.
  CAreaMarquee edge = Marquee(0, {0, 0, 0.5f, 0.5f});
  Drag(edge, &owner, 248, 340, {{250, 342}});
  EXPECT_EQ(edge.Rect(), (PixelRect{248, 340, 252, 344}));
}

TEST(AreaMarquee, MovingInTheFeederStopsAtItsPageEdge) {
  CAreaMarquee m = Marquee(1, {1, 1, 2, 2});
  FakeOwner owner;
  const PixelRect before = m.Rect();
  Drag(m, &owner, (before.left + before.right) / 2, (before.top + before.bottom) / 2, {{999, 30}});
  EXPECT_EQ(m.Rect().right, 213);  // 21 + 231 x 85 / 101.8
  EXPECT_EQ(m.Rect().Width(), before.Width());
  EXPECT_EQ(m.Rect().Height(), before.Height());
  EXPECT_EQ(owner.areaChanges, 0) << "a move is no resize";
  EXPECT_EQ(owner.customAreas, 1);
  EXPECT_FALSE(m.Moving());
  ASSERT_FALSE(owner.cursors.empty());
  EXPECT_EQ(owner.cursors.front(), MarqueeCursor::kMoving);
}

// Widths snap to 0.04 inch at zoom 1, 0.02 at zoom 2 and 0.01 from zoom 3;
// whatever the snap, the area never leaves the page.
TEST(AreaMarquee, SnappingFollowsTheZoomAndKeepsTheAreaOnThePage) {
  for (int zoom : {1, 2, 3, 5}) {
    for (int source : {0, 1}) {
      for (int edge = 0; edge < 40; ++edge) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << " source " << source << " offset " << edge);
        CAreaMarquee m = Marquee(source, {0, 0, 1, 1});
        m.Rescale(static_cast<float>(zoom));
        const int right = static_cast<int>(m.RightLimit()), bottom = m.Bounds().bottom;
        // Right edge: a marquee starting `edge` + 12 pixels before the
        // page's edge, dragged past it, the content scrolled so that the
        // edge shows (client = content + scroll).
        const int sx = std::min(0, 200 - right), sy = std::min(0, 200 - bottom);
        m.SetScroll(static_cast<float>(sx), 0);
        m.SetRectForTesting({right - 12 * zoom - edge, 100, right - 12 * zoom - edge + 11 * zoom, 160});
        FakeOwner owner;
        Drag(m, &owner, m.Rect().right + sx, 130, {{right + 50 + sx, 130}});
        MarqueeArea a = m.CustomArea(source);
        EXPECT_LE(a.left + a.width, 8.5f + 1e-5f);
        EXPECT_GE(a.width, 0.4f - 1e-6f);
        // Bottom edge the same way.
        m.SetScroll(0, static_cast<float>(sy));
        m.SetRectForTesting({100, bottom - 12 * zoom - edge, 160, bottom - 12 * zoom - edge + 11 * zoom});
        Drag(m, &owner, 130, m.Rect().bottom + sy, {{130, bottom + 50 + sy}});
        a = m.CustomArea(source);
        const float pageH = source == 1 ? 14.0f : 11.69f;
        EXPECT_LE(a.top + a.height, pageH + 1e-5f);
        EXPECT_GE(a.height, 0.4f - 1e-6f);
      }
    }
  }
  // The grid itself, away from the edges.
  const int steps[] = {0, 4, 2, 1, 1, 1};
  for (int zoom : {1, 2, 3, 5}) {
    for (int width = 30; width < 60; ++width) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << " width " << width);
      CAreaMarquee m = Marquee(0, {0, 0, 1, 1});
      m.Rescale(static_cast<float>(zoom));
      m.SetRectForTesting({100, 100, 100 + 11 * zoom, 200});
      FakeOwner owner;
      Drag(m, &owner, m.Rect().right, 150, {{100 + width * zoom, 150}});
      const int hundredths = static_cast<int>(std::lround(m.CustomArea(0).width * 100));
      EXPECT_EQ(hundredths % steps[zoom], 0);
    }
  }
}

TEST(AreaMarquee, RescalesAboutTheBoundsCorner) {
  CAreaMarquee m = Marquee(0, {1, 2, 4, 5});
  m.Rescale(2);
  EXPECT_EQ(m.Rect(), (PixelRect{75, 131, 293, 407}));
  EXPECT_EQ(m.Bounds(), (PixelRect{21, 21, 483, 667}));
  EXPECT_FLOAT_EQ(m.RightLimit(), 483);
  m.Rescale(1);
  EXPECT_EQ(m.Rect(), (PixelRect{48, 76, 157, 214}));
  EXPECT_EQ(m.Bounds(), kArea);
}

TEST(AreaMarquee, AutomaticScrollingFollowsThePointerOutsideTheView) {
  CAreaMarquee m = Marquee(0, {1, 1, 1, 1});
  m.Rescale(2);
  m.SetRectForTesting({100, 100, 200, 200});
  FakeOwner owner;
  owner.hScrollLeft = 2;
  ScriptedQueue q;
  q.Message(kDragMsgMouseMove, 300, 150);  // right of the view
  q.Message(0x0113);                       // a timer tick: two scroll steps
  q.Message(0x0113);
  q.Message(0x0113);                       // no scrolling left: stops
  q.Message(kDragMsgLButtonUp);
  std::vector<int> rights;
  q.onDispatch = [&](const DragMessage& msg) {
    if (msg.message != 0x0113) return;
    m.AutoScrollStep(&owner);
    rights.push_back(m.Rect().right);
  };
  m.TrackDrag(&owner, q, 0, 0, 200, 150);
  EXPECT_EQ(rights, (std::vector<int>{301, 302, 302}));
  EXPECT_EQ(owner.scrolls, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(m.AutoScrollDirection(), -1);
}

TEST(AreaMarquee, ThePreviewsEndDuringADragIsNotTouched) {
  auto m = std::make_unique<CAreaMarquee>(Marquee(0, {1, 1, 4, 4}));
  FakeOwner owner;
  ScriptedQueue q;
  q.Message(kDragMsgMouseMove, 120, 120);
  q.steps.back().destroysWindow = true;
  q.Message(kDragMsgLButtonUp);
  CAreaMarquee* raw = m.get();
  q.onDestroy = [&] { m.reset(); };  // the dialog deletes the preview and its marquee
  EXPECT_TRUE(raw->TrackDrag(&owner, q, 0, 0, 100, 100));
  EXPECT_EQ(m, nullptr);
  // The moving cursor of the press, and nothing after the end.
  EXPECT_EQ(owner.cursors, (std::vector<MarqueeCursor>{MarqueeCursor::kMoving}));
}

TEST(AreaMarquee, PaperAreaOfStandardSizesAndTheCustomArea) {
  CAreaMarquee m = Marquee(1, {0.5f, 1, 3, 4});
  struct Case {
    int source, index, unit;
    float expected[4];
  };
  const Case cases[] = {
      {0, 0, 1, {9, 9, 210, 297}},     // A4 in millimetres, left and top kept
      {0, 3, 0, {9, 9, 8.5f, 11}},     // Letter
      {0, 5, 0, {0, 0, 8.5f, 11.69f}},  // the glass's custom area (untouched)
      {1, 6, 0, {9, 9, 8.5f, 14}},
      {1, 7, 0, {0.5f, 1, 3, 4}},      // the feeder's custom area
      {1, 42, 0, {0.5f, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.index);
    float area[4] = {9, 9, 9, 9};
    EXPECT_EQ(m.GetPaperArea(area, c.source, c.index), c.unit);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(area[i], c.expected[i]);
    EXPECT_EQ(m.Source(), c.source);
  }
}

TEST(AreaMarquee, CursorsFollowTheHitAndPauseDuringADrag) {
  CAreaMarquee m = Marquee(0, {1, 1, 1, 1});
  m.SetRectForTesting({50, 60, 150, 160});
  FakeOwner owner;
  m.UpdateCursor(&owner, 50, 60);
  m.UpdateCursor(&owner, 155, 55);
  m.UpdateCursor(&owner, 100, 60);
  m.UpdateCursor(&owner, 45, 100);
  m.UpdateCursor(&owner, 100, 100);
  m.UpdateCursor(&owner, 30, 30);
  m.UpdateCursor(&owner, 5, 5);
  using C = MarqueeCursor;
  EXPECT_EQ(owner.cursors, (std::vector<C>{C::kSizeNwse, C::kSizeNesw, C::kSizeNs, C::kSizeWe, C::kPointing,
                                           C::kArrow, C::kArrow}));
}

TEST(AreaMarquee, DashesMarchFromTheTopLeftCorner) {
  CAreaMarquee m = Marquee(0, {1, 1, 1, 1});
  m.SetRectForTesting({0, 0, 20, 10});
  EXPECT_EQ(m.Dashes(), (std::vector<MarqueeLine>{{0, 0, 5, 0},
                                                  {8, 0, 13, 0},
                                                  {16, 0, 20, 0},
                                                  {20, 0, 20, 1},  // the dash carried round the corner
                                                  {20, 4, 20, 9},
                                                  {0, 0, 0, 5},
                                                  {0, 8, 0, 10},
                                                  {0, 10, 3, 10},
                                                  {6, 10, 11, 10},
                                                  {14, 10, 19, 10}}));
  for (int i = 0; i < 4; ++i) m.Tick(nullptr);
  EXPECT_EQ(m.DashPhase(), 4);
  std::vector<MarqueeLine> d = m.Dashes();
  ASSERT_GE(d.size(), 3u);
  EXPECT_EQ(d[0], (MarqueeLine{0, 0, 1, 0}));  // the tail of the dash before the corner
  EXPECT_EQ(d[1], (MarqueeLine{4, 0, 9, 0}));
  for (int i = 0; i < 4; ++i) m.Tick(nullptr);
  EXPECT_EQ(m.DashPhase(), 8);
  m.Tick(nullptr);
  EXPECT_EQ(m.DashPhase(), 1) << "cycles 1 to 8";
}

}  // namespace
