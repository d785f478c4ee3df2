// The scan-area marquee of the preview: the marching-ants rectangle the
// user draws, moves and resizes over the preview image. It keeps the
// rectangle in content pixels (the preview's client pixels shifted by its
// scroll offsets), turns it into an area in inches for each scan source,
// runs the drag with its hit test, size limits and automatic scrolling, and
// lays out its dashes. No Windows call: the preview paints the dashes and
// sets the cursors it asks for.
//
// Page geometry: the page is 8.5 inches wide. On the glass it is 11.69
// inches high and fills the bounds; in the feeder it is 14 inches high,
// fills their height and 85/101.8 of their width. Zooming scales everything
// about the bounds' top-left corner.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/drag_loop.h"
#include "ui/pixel_rect.h"

enum MarqueeHit : int32_t {
  HitOutside = -2,  // outside the view
  HitNewArea = -1,  // on the page, outside the marquee: a drag draws a new one
  HitTopLeft = 0,
  HitTopRight = 1,
  HitBottomRight = 2,
  HitBottomLeft = 3,
  HitTop = 4,
  HitRight = 5,
  HitBottom = 6,
  HitLeft = 7,
  HitInside = 8,  // a drag moves the marquee
};

enum class MarqueeCursor {
  kArrow,
  kSizeNwse,
  kSizeNesw,
  kSizeNs,
  kSizeWe,
  kPointing,  // over the marquee
  kMoving,    // while it is moved
};

// What the marquee uses of the preview that holds it.
class MarqueeOwner {
 public:
  virtual ~MarqueeOwner() = default;
  virtual void InvalidatePreview() = 0;
  // The marquee was resized: the size information is out of date.
  virtual void NotifyAreaChanged() = 0;
  // Scroll by `delta` pixels; the delta actually scrolled.
  virtual int ScrollHorizontally(int delta) = 0;
  virtual int ScrollVertically(int delta) = 0;
  // The user drew an area: the settings switch to the custom size.
  virtual void UseCustomAreaFromPreview() = 0;
  virtual void SetMarqueeCursor(MarqueeCursor cursor) = 0;
};

struct MarqueeLine {
  int32_t x0, y0, x1, y1;
  bool operator==(const MarqueeLine& o) const noexcept {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
};

// {left, top, width, height} in inches.
struct MarqueeArea {
  float left, top, width, height;
};

class CAreaMarquee {
 public:
  static constexpr float kPageWidth = 8.5f;
  static constexpr float kGlassHeight = 11.69f;
  static constexpr float kFeederHeight = 14.0f;
  static constexpr float kFeederWidthShare = 85.0f / 101.8f;
  static constexpr float kMinimumInches = 0.4f;
  static constexpr int kHandle = 6;    // half the side of a grip
  static constexpr int kMinSide = 11;  // smallest side in pixels at zoom 1

  // The view, the bounds and the marquee itself become this rectangle.
  void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;
  void SetScroll(float x, float y) noexcept {
    m_scrollX = x;
    m_scrollY = y;
  }
  void Rescale(float newZoom) noexcept;
  // Takes an area in inches for a source (the size index is not used);
  // the marquee's rectangle.
  PixelRect SetAreaInches(MarqueeOwner* owner, int32_t source, int32_t sizeIndex, const float area[4]) noexcept;
  // The page size of a standard size into area's width and height (left and
  // top as the caller set them) and the unit flag (1 millimetres, 0
  // inches); for the custom index all four values of the source's custom
  // area and 0.
  int GetPaperArea(float area[4], int32_t source, int32_t sizeIndex) noexcept;
  // For a point in client pixels.
  MarqueeHit HitTest(int32_t x, int32_t y) const noexcept;
  // The whole drag from a press at (x, y) in client pixels to the button's
  // release (or the end of the capture, a quit request or the preview's
  // end), running the thread's messages through `queue`. True.
  bool TrackDrag(MarqueeOwner* owner, DragQueue& queue, int32_t offsetX, int32_t offsetY, int32_t x, int32_t y);
  // One step of a drag: false when it changes nothing.
  bool ApplyDrag(MarqueeHit kind, int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t dx, int32_t dy,
                 MarqueeOwner* owner) noexcept;
  void UpdateCursor(MarqueeOwner* owner, int32_t x, int32_t y) const noexcept;
  static MarqueeCursor CursorOfHit(MarqueeHit kind) noexcept;
  // One animation step of the dashes.
  void Tick(MarqueeOwner* owner) noexcept;
  // One pixel of automatic scrolling while the pointer rests outside the
  // view during a drag.
  void AutoScrollStep(MarqueeOwner* owner) noexcept;
  // The black dashes of the outline, in content pixels: 5 drawn, 3 left
  // out, shifted by the animation phase.
  std::vector<MarqueeLine> Dashes() const;

  const PixelRect& Rect() const noexcept { return m_rect; }
  const PixelRect& SavedRect() const noexcept { return m_savedRect; }
  const PixelRect& Bounds() const noexcept { return m_bounds; }
  const PixelRect& View() const noexcept { return m_viewRect; }
  float RightLimit() const noexcept { return m_rightLimit; }
  float Zoom() const noexcept { return m_zoom; }
  float ScrollX() const noexcept { return m_scrollX; }
  float ScrollY() const noexcept { return m_scrollY; }
  bool Moving() const noexcept { return m_moving; }
  bool Dragging() const noexcept { return m_dragging; }
  int32_t DashPhase() const noexcept { return m_dashPhase; }
  int32_t AutoScrollDirection() const noexcept { return m_autoScrollDirection; }
  int32_t Source() const noexcept { return m_source; }
  MarqueeArea CustomArea(int32_t source) const noexcept;

  // For tests: the rectangle as if drawn.
  void SetRectForTesting(const PixelRect& r) noexcept { m_rect = r; }

 private:
  float RightLimitOfSource() const noexcept;
  float PageHeight() const noexcept { return m_source == 1 ? kFeederHeight : kGlassHeight; }
  void RecomputeInches() noexcept;

  PixelRect m_rect{0, 0, 11, 11};
  PixelRect m_savedRect;
  PixelRect m_viewRect;
  PixelRect m_bounds;
  bool m_moving = false;
  bool m_dragging = false;
  int32_t m_dashPhase = 0;
  float m_zoom = 1.0f;
  float m_scrollX = 0, m_scrollY = 0;
  int32_t m_autoScrollDirection = -1;  // 0 left, 1 right, 2 up, 3 down
  bool m_newAreaPending = false;
  MarqueeHit m_lastHit = HitOutside;
  int32_t m_dragStartX = 0, m_dragStartY = 0, m_dragX = 0, m_dragY = 0, m_dragDeltaX = 0, m_dragDeltaY = 0;
  float m_rightLimit = 0;
  int32_t m_source = 0;
  bool m_widthChanged = false, m_heightChanged = false;
  float m_customArea[2][4] = {{0, 0, 8.5f, 11.69f}, {0, 0, 8.5f, 11.69f}};
};
