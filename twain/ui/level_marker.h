// One draggable marker of the Image Quality page's histogram view (maximum,
// minimum, shadow, highlight, gamma, threshold): its bitmap, drawn with
// SRCAND, and a drag along one axis that reports the marker's centre to the
// view. Windows only.
#pragma once
#include "afxwin.h"
#include "ui/level_marker_track.h"

// What a marker needs of the view that owns it.
class LevelMarkerView {
 public:
  virtual ~LevelMarkerView() = default;
  // The view's window: invalidated where the marker was and is, and the
  // window that holds the capture during a drag.
  virtual HWND MarkerWindow() const = 0;
  // The marker's new centre, in the view's client pixels.
  virtual void OnMarkerMoved(int index, float centreX, float centreY) = 0;
};

class LevelMarker : public CBitmap {
 public:
  explicit LevelMarker(int index) noexcept : m_index(index) {}

  // Loads the marker's bitmap: its size (also in the rectangle's right and
  // bottom), or 14 x 14 with the rectangle unchanged when it fails.
  SIZE LoadImage(UINT bitmapId) noexcept;
  void Place(int x, int y, bool horizontal) noexcept { m_track.Place(x, y, horizontal); }
  void SetLimits(int minX, int minY, int maxX, int maxY, int hitLeft, int hitTop, int hitRight, int hitBottom) noexcept {
    m_track.limits = {minX, minY, maxX, maxY};
    m_track.hitRect = {hitLeft, hitTop, hitRight, hitBottom};
  }
  void Draw(HDC dc) const noexcept;
  // The drag from a press at (x, y): false when the press is outside the
  // hit rectangle (nothing changes). The view's window takes the capture
  // for the drag unless it holds it; the drag ends when the button comes
  // up, the capture goes, a quit request arrives or the view is destroyed
  // (then nothing of the marker is touched any more).
  bool TrackDrag(LevelMarkerView* view, int offsetX, int offsetY, int x, int y) noexcept;
  void CentreOn(LevelMarkerView* view, float x, float y) noexcept;

  const PixelRect& Rect() const noexcept { return m_track.rect; }
  int Index() const noexcept { return m_index; }

 private:
  void InvalidateMove(LevelMarkerView* view, const PixelRect& old) const noexcept;

  LevelMarkerTrack m_track;
  int m_index;
};
