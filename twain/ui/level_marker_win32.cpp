/*
 * Ties the marker's geometry to Windows: loads and draws the bitmap, and turns a press into a
 * drag. For each position the drag loop delivers, the rectangle moves, its old and new areas are
 * invalidated, and the view hears the centre after the limits were applied.
 */
#include "ui/level_marker.h"

#include "ui/drag_loop_win32.h"

SIZE LevelMarker::LoadImage(UINT bitmapId) noexcept {
  Attach(static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, 0)));
  BITMAP info = {};
  if (!m_handle || !::GetObjectW(m_handle, sizeof info, &info)) return SIZE{14, 14};
  m_track.rect.right = info.bmWidth;
  m_track.rect.bottom = info.bmHeight;
  return SIZE{info.bmWidth, info.bmHeight};
}

void LevelMarker::Draw(HDC dc) const noexcept {
  if (!m_handle || !dc) return;
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  // The previous object is kept so that the bitmap can be deselected before the DC is deleted;
  // SRCAND leaves the background as it is under white pixels.
  HGDIOBJ old = ::SelectObject(memory, m_handle);
  const PixelRect& r = m_track.rect;
  ::BitBlt(dc, r.left, r.top, r.Width(), r.Height(), memory, 0, 0, SRCAND);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

void LevelMarker::InvalidateMove(LevelMarkerView* view, const PixelRect& old) const noexcept {
  if (!view) return;
  HWND window = view->MarkerWindow();
  for (const PixelRect& r : {old, m_track.rect}) {
    RECT area = {r.left, r.top, r.right, r.bottom};
    ::InvalidateRect(window, &area, TRUE);
  }
}

bool LevelMarker::TrackDrag(LevelMarkerView* view, int offsetX, int offsetY, int x, int y) noexcept {
  if (!view || !m_track.hitRect.Contains(x, y)) return false;
  if (offsetX < 0) offsetX = 0;
  if (offsetY < 0) offsetY = 0;
  PixelRect old = m_track.rect;
  // The press alone already centres the marker on the pointer; this move is reported only by the
  // drag or at its end.
  m_track.MoveTo(x, y);
  InvalidateMove(view, old);

  HWND window = view->MarkerWindow();
  const bool tookCapture = ::GetCapture() != window;
  if (tookCapture) ::SetCapture(window);
  DragEnd end = RunWindowDrag(window, [&](int px, int py) {
    PixelRect before = m_track.rect;
    m_track.MoveTo(px - offsetX, py - offsetY);
    InvalidateMove(view, before);
    MarkerCentre c = m_track.Centre();
    view->OnMarkerMoved(m_index, c.x, c.y);
  });
  if (end == DragEnd::kWindowGone) return true;  // the view, and this marker with it, may be gone
  // Capture that was held before the drag stays, and capture that has since passed to another
  // window is not taken from it.
  if (tookCapture && ::GetCapture() == window) ::ReleaseCapture();
  MarkerCentre c = m_track.Centre();
  view->OnMarkerMoved(m_index, c.x, c.y);
  return true;
}

void LevelMarker::CentreOn(LevelMarkerView* view, float x, float y) noexcept {
  PixelRect old = m_track.rect;
  m_track.CentreOn(x, y);
  InvalidateMove(view, old);
}
