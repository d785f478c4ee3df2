// A level marker dragged by messages posted to a real view window: the
// centres it reports, the press outside its hit rectangle, a press without
// a move, and drags that end by a lost capture, a quit request or the
// view's end.
#include "ui/level_marker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kDropCapture = WM_APP + 1;
constexpr UINT kDestroySelf = WM_APP + 2;

class CMarkerView : public CWnd, public LevelMarkerView {
 public:
  struct Report {
    int index;
    float x, y;
  };
  std::vector<Report> reports;
  HWND MarkerWindow() const override { return m_hWnd; }
  void OnMarkerMoved(int index, float x, float y) override { reports.push_back({index, x, y}); }
  LRESULT OnDropCapture(WPARAM, LPARAM) {
    ::ReleaseCapture();
    return 0;
  }
  LRESULT OnDestroySelf(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMarkerView, CWnd)
  ON_MESSAGE(kDropCapture, &CMarkerView::OnDropCapture)
  ON_MESSAGE(kDestroySelf, &CMarkerView::OnDestroySelf)
END_MESSAGE_MAP()

void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class LevelMarkerDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.CreateEx(0, L"histogram", WS_POPUP, 0, 0, 300, 120, nullptr, 0));
    Drain();
    // A bitmap id the module does not have: the marker is 14 x 14.
    SIZE size = marker.LoadImage(59999);
    EXPECT_EQ(size.cx, 14);
    EXPECT_EQ(size.cy, 14);
    // Without an image the rectangle keeps its zero size: the centre is
    // the marker's point.
    marker.Place(0, 0, true);
  }
  void Post(UINT message, int x = 0, int y = 0) { view.PostMessage(message, 0, MAKELPARAM(x, y)); }

  CMarkerView view;
  LevelMarker marker{3};
};

TEST_F(LevelMarkerDrag, FollowsMovesWithinLimitsAndReportsOnRelease) {
  marker.SetLimits(10, 0, 200, 0, 0, 0, 300, 120);
  Post(WM_MOUSEMOVE, 50, 40);
  Post(WM_MOUSEMOVE, 250, 40);  // beyond maxX
  Post(WM_LBUTTONUP, 250, 40);
  EXPECT_TRUE(marker.TrackDrag(&view, 0, 0, 30, 40));
  ASSERT_EQ(view.reports.size(), 3u);
  EXPECT_EQ(view.reports[0].index, 3);
  EXPECT_FLOAT_EQ(view.reports[0].x, 50.0f);
  EXPECT_FLOAT_EQ(view.reports[1].x, 200.0f) << "held at the limit";
  EXPECT_FLOAT_EQ(view.reports[2].x, 200.0f) << "the release reports the centre again";
  EXPECT_EQ(GetCapture(), nullptr) << "the capture it took is given back";
}

TEST_F(LevelMarkerDrag, PressOutsideTheHitRectangleChangesNothing) {
  marker.SetLimits(0, 0, 300, 0, 100, 0, 120, 20);
  PixelRect before = marker.Rect();
  EXPECT_FALSE(marker.TrackDrag(&view, 0, 0, 99, 5));
  EXPECT_FALSE(marker.TrackDrag(&view, 0, 0, 120, 5)) << "right edge outside";
  EXPECT_EQ(marker.Rect(), before);
  EXPECT_TRUE(view.reports.empty());
}

TEST_F(LevelMarkerDrag, PressAndReleaseWithoutMoveReportsOnce) {
  marker.SetLimits(0, 0, 300, 0, 0, 0, 300, 120);
  Post(WM_LBUTTONUP, 60, 10);
  EXPECT_TRUE(marker.TrackDrag(&view, 0, 0, 60, 10));
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_FLOAT_EQ(view.reports[0].x, 60.0f);
}

TEST_F(LevelMarkerDrag, EndsWhenTheCaptureGoesOrQuitArrives) {
  marker.SetLimits(0, 0, 300, 0, 0, 0, 300, 120);
  Post(WM_MOUSEMOVE, 70, 10);
  Post(kDropCapture);  // no button-up follows
  EXPECT_TRUE(marker.TrackDrag(&view, 0, 0, 60, 10));
  EXPECT_EQ(view.reports.size(), 2u);

  Post(WM_MOUSEMOVE, 80, 10);
  PostQuitMessage(5);
  EXPECT_TRUE(marker.TrackDrag(&view, 0, 0, 60, 10));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT)) << "posted again for the outer loop";
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(LevelMarkerDrag, ViewDestroyedDuringTheDrag) {
  marker.SetLimits(0, 0, 300, 0, 0, 0, 300, 120);
  Post(WM_MOUSEMOVE, 70, 10);
  Post(kDestroySelf);
  Post(WM_MOUSEMOVE, 90, 10);  // for a window that is gone
  EXPECT_TRUE(marker.TrackDrag(&view, 0, 0, 60, 10));
  EXPECT_EQ(view.m_hWnd, nullptr);
  EXPECT_EQ(view.reports.size(), 1u) << "nothing reported after the view's end";
  Drain();
}

}  // namespace
