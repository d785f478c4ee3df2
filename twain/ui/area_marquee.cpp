/*
 * Keeps the selection rectangle of the preview in two forms, pixels in m_rect and inches in
 * m_customArea, with one set of inches for source 1 and one for the other sources. SetAreaInches
 * goes from inches to pixels; a drag goes the other way, through HitTest, TrackDrag, ApplyDrag and
 * RecomputeInches. Each drag step starts again from the rectangle saved at the press, so rounding
 * does not add up. While the pointer is outside the view, AutoScrollStep repeats the last step
 * with the scrolled distance added. SetBounds has to come first, as the conversions divide the
 * page into its pixels.
 */
#include "ui/area_marquee.h"

#include <algorithm>

#include "scan/scan_area.h"

namespace {

int32_t Trunc(float v) noexcept { return TruncPixels(v); }

// Width or height in hundredths snapped to the grid of `step` hundredths.
float Snapped(float inches, int32_t step) noexcept {
  // Rounds to the nearest multiple of the step: with step 4, 853 becomes 852 and 854 becomes 856.
  // With step 1 the second branch runs and leaves the value unchanged.
  int32_t v = Trunc(inches * 100);
  if (v % step < step / 2) {
    v = (v / step) * step;
  } else {
    v = ((v + step / 2) / step) * step;
  }
  return static_cast<float>(v) / 100.0f;
}

// A side of `size` inches starting at `*start` kept on a page of `page`
// inches: the side shrinks to what is left of the page, and when that is
// below the smallest side the start moves back instead.
void KeepOnPage(float* start, float* size, float page, float smallest) noexcept {
  // With a page of 10, a smallest side of 0.5 and a start of 9.8, a side of 1 has only 0.2 left:
  // it becomes 0.5 and the start moves back to 9.5. From a start of 9 the side would fit and
  // nothing changes.
  if (*start + *size <= page) return;
  float rest = page - *start;
  if (rest >= smallest) {
    *size = rest;
  } else {
    *size = std::min(*size, std::max(smallest, rest));
    *start = std::max(0.0f, page - *size);
  }
}

}  // namespace

float CAreaMarquee::RightLimitOfSource() const noexcept {
  // Source 1 may use only the left part of the bounds: 850 of 1018 pixels.
  if (m_source == 1) return m_bounds.left + (m_bounds.right - m_bounds.left) * 85 / 101.8f;
  return static_cast<float>(m_bounds.right);
}

MarqueeArea CAreaMarquee::CustomArea(int32_t source) const noexcept {
  const float* a = m_customArea[source == 1 ? 1 : 0];
  return {a[0], a[1], a[2], a[3]};
}

// The marquee starts out covering the whole bounds. The right limit is the full width whatever the
// source, until SetAreaInches, Rescale or RecomputeInches works it out again.
void CAreaMarquee::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept {
  m_rect = m_viewRect = m_bounds = PixelRect{left, top, right, bottom};
  m_rightLimit = static_cast<float>(right);
}

void CAreaMarquee::Rescale(float newZoom) noexcept {
  if (newZoom <= 0 || m_zoom <= 0) return;
  const int32_t bl = m_bounds.left, bt = m_bounds.top;
  // Scales the distance from the page's top-left corner, which stays put: with the corner at 10,
  // an edge at 110 goes to 210 when the zoom doubles.
  auto about = [&](int32_t v, int32_t origin) { return Trunc(origin + (v - origin) * newZoom / m_zoom); };
  m_rect.left = about(m_rect.left, bl);
  m_rect.right = about(m_rect.right, bl);
  m_rect.top = about(m_rect.top, bt);
  m_rect.bottom = about(m_rect.bottom, bt);
  m_bounds.right = Trunc(bl + newZoom * (m_bounds.right - bl) / m_zoom);
  // Needs the new m_bounds.right, so it cannot move above that line.
  m_rightLimit = RightLimitOfSource();
  m_bounds.bottom = Trunc(bt + newZoom * (m_bounds.bottom - bt) / m_zoom);
  // Set last, because every line above still divides by the old zoom. The inches are not touched:
  // a zoom changes only the pixels.
  m_zoom = newZoom;
}

PixelRect CAreaMarquee::SetAreaInches(MarqueeOwner* owner, int32_t source, int32_t, const float area[4]) noexcept {
  m_source = source == 1 ? 1 : 0;
  // The inches are kept exactly as given. Only the pixels below are rounded and cut, so showing an
  // area does not alter its stored size.
  std::copy(area, area + 4, m_customArea[m_source]);
  m_rightLimit = RightLimitOfSource();
  const float pxW = static_cast<float>(Trunc(m_rightLimit - m_bounds.left));
  const float pxH = static_cast<float>(m_bounds.bottom - m_bounds.top);
  const float pageH = PageHeight();
  m_rect.left = Trunc(m_bounds.left + pxW * area[0] / kPageWidth);
  m_rect.top = Trunc(m_bounds.top + pxH * area[1] / pageH);
  // The half pixel rounds the width to the nearest pixel instead of down. It is added to the left
  // edge already truncated, so the width does not depend on the position.
  m_rect.right = Trunc(m_rect.left + (pxW * area[2] / kPageWidth + 0.5f));
  m_rect.bottom = Trunc(m_rect.top + (pxH * area[3] / pageH + 0.5f));
  // Only an area from damaged settings reaches beyond the page: it is shown
  // cut to the page.
  const int32_t limit = Trunc(m_rightLimit);
  // Left and top are clamped before right and bottom, which use them as their lower bound;
  // std::clamp needs a lower bound not above the upper one.
  m_rect.left = std::clamp(m_rect.left, m_bounds.left, limit);
  m_rect.right = std::clamp(m_rect.right, m_rect.left, limit);
  m_rect.top = std::clamp(m_rect.top, m_bounds.top, m_bounds.bottom);
  m_rect.bottom = std::clamp(m_rect.bottom, m_rect.top, m_bounds.bottom);
  if (owner) owner->InvalidatePreview();
  return m_rect;
}

int CAreaMarquee::GetPaperArea(float area[4], int32_t source, int32_t sizeIndex) noexcept {
  m_source = source == 1 ? 1 : 0;
  bool metric = false;
  float width = 0, height = 0;
  // A paper size fills only width and height; area[0] and area[1] stay as the caller had them. A
  // negative index, or one without a row, gives all four values of the custom area and returns 0.
  // Either way the call switches m_source.
  if (sizeIndex >= 0 && PaperSizeRow(m_source, sizeIndex, &metric, &width, &height)) {
    area[2] = width;
    area[3] = height;
    return metric ? 1 : 0;
  }
  std::copy(m_customArea[m_source], m_customArea[m_source] + 4, area);
  return 0;
}

void CAreaMarquee::RecomputeInches() noexcept {
  m_rightLimit = RightLimitOfSource();
  const float pxW = static_cast<float>(Trunc(m_rightLimit - m_bounds.left));
  const float pxH = static_cast<float>(m_bounds.bottom - m_bounds.top);
  const float pageH = PageHeight();
  // Bounds without extent would divide by zero. The changed flags stay set here, so the sizes are
  // still taken over by a later call.
  if (pxW <= 0 || pxH <= 0) return;
  float* area = m_customArea[m_source];
  area[0] = (m_rect.left - m_bounds.left) * kPageWidth / pxW;
  area[1] = (m_rect.top - m_bounds.top) * pageH / pxH;
  // The snapping grid gets finer as the zoom grows: 4 hundredths at zoom 1, 2 at zoom 2. Above
  // zoom 4 the quotient truncates to 0, and the lower bound of 1 keeps Snapped from dividing by
  // zero.
  const int32_t step = std::max(1, Trunc(4.0f / m_zoom));
  // Sizes are recomputed only when a drag changed them. A mere move updates the position and keeps
  // the exact width and height, which would otherwise drift with pixel rounding and snapping.
  if (m_widthChanged) {
    float width = Snapped((m_rect.right - m_rect.left) * kPageWidth / pxW, step);
    width = std::clamp(width, kMinimumInches, kPageWidth);
    // Rounding up may carry the area past the page's right edge.
    KeepOnPage(&area[0], &width, kPageWidth, kMinimumInches);
    area[2] = width;
  }
  if (m_heightChanged) {
    float height = Snapped((m_rect.bottom - m_rect.top) * pageH / pxH, step);
    // Snapping can miss the full glass: at step 4, 1169 hundredths become 1168. From there on the
    // height is therefore set to the full glass height.
    if (m_source != 1 && height >= 11.68f) height = kGlassHeight;
    if (height < kMinimumInches) height = kMinimumInches;
    KeepOnPage(&area[1], &height, pageH, kMinimumInches);
    area[3] = height;
  }
  m_widthChanged = m_heightChanged = false;
}

MarqueeHit CAreaMarquee::HitTest(int32_t x, int32_t y) const noexcept {
  // The view is tested with the raw point; the page and the marquee are tested with the scroll
  // offset taken off.
  if (!m_viewRect.Contains(x, y)) return HitOutside;
  const int32_t limit = Trunc(m_rightLimit);
  PixelRect r{m_rect.left - kHandle, m_rect.top - kHandle, m_rect.right + kHandle, m_rect.bottom + kHandle};
  // The grips reach kHandle beyond the marquee, but not beyond the page or the source's right
  // limit.
  r.left = std::max(r.left, m_bounds.left);
  r.top = std::max(r.top, m_bounds.top);
  r.right = std::min(r.right, limit);
  r.bottom = std::min(r.bottom, m_bounds.bottom);
  const int32_t px = Trunc(x - m_scrollX), py = Trunc(y - m_scrollY);
  if (r.Contains(px, py)) {
    const int32_t h = kHandle;
    const int32_t l = m_rect.left, t = m_rect.top, rt = m_rect.right, b = m_rect.bottom;
    const PixelRect areas[] = {
        {l - h, t - h, l + h, t + h},    {rt - h, t - h, rt + h, t + h}, {rt - h, b - h, rt + h, b + h},
        {l - h, b - h, l + h, b + h},    {l + h, t - h, rt - h, t + h},  {rt - h, t + h, rt + h, b - h},
        {l + h, b - h, rt - h, b + h},   {l - h, t + h, l + h, b - h},
    };
    // The index becomes the MarqueeHit value, so the order of the areas must match that enum and
    // the rows of kEdges in ApplyDrag. Corners come first and win where grips overlap on a small
    // marquee.
    for (int i = 0; i < 8; ++i) {
      if (areas[i].Contains(px, py)) return static_cast<MarqueeHit>(i);
    }
    return HitInside;
  }
  if (PixelRect{m_bounds.left, m_bounds.top, limit, m_bounds.bottom}.Contains(px, py)) return HitNewArea;
  return HitOutside;
}

bool CAreaMarquee::TrackDrag(MarqueeOwner* owner, DragQueue& queue, int32_t offsetX, int32_t offsetY, int32_t x,
                             int32_t y) {
  const MarqueeHit kind = HitTest(x, y);
  if (kind == HitOutside) return true;
  // ApplyDrag adds the total movement to this copy, so it must be taken before the loop starts and
  // stay unchanged during the drag.
  m_savedRect = m_rect;
  if (offsetX < 0) offsetX = 0;
  if (offsetY < 0) offsetY = 0;
  m_dragging = true;
  m_newAreaPending = true;
  const int32_t x0 = Trunc(x - m_scrollX), y0 = Trunc(y - m_scrollY);
  if (kind == HitInside && owner) owner->SetMarqueeCursor(MarqueeCursor::kMoving);
  int32_t lastX = x, lastY = y;

  DragEnd end = RunDragLoop(queue, [&](int mx, int my) {
    const int32_t px = mx - offsetX, py = my - offsetY;
    lastX = px;
    lastY = py;
    // Cleared at each move and set again below only while the pointer is outside the view, so
    // coming back inside stops the scrolling.
    m_autoScrollDirection = -1;
    const int32_t cx = Trunc(px - m_scrollX), cy = Trunc(py - m_scrollY);
    const int32_t dx = cx - x0, dy = cy - y0;
    if (dx == 0 && dy == 0) return;
    if (!ApplyDrag(kind, x0, y0, cx, cy, dx, dy, owner)) return;
    if (owner) owner->InvalidatePreview();
    // Everything AutoScrollStep needs to repeat this step while the pointer rests. A step that
    // ApplyDrag refused is not recorded.
    m_dragStartX = x0;
    m_dragStartY = y0;
    m_dragX = cx;
    m_dragY = cy;
    m_lastHit = kind;
    m_dragDeltaX = dx;
    m_dragDeltaY = dy;
    // Later tests win: outside both the left and the bottom edge, the view scrolls down.
    if (px < m_viewRect.left) m_autoScrollDirection = 0;
    if (px > m_viewRect.right) m_autoScrollDirection = 1;
    if (py < m_viewRect.top) m_autoScrollDirection = 2;
    if (py > m_viewRect.bottom) m_autoScrollDirection = 3;
  });
  // The preview, and this marquee with it, may be gone.
  if (end == DragEnd::kWindowGone) return true;

  m_autoScrollDirection = -1;
  if (m_moving) {
    m_moving = false;
    if (owner) owner->InvalidatePreview();
  }
  // Must come before UpdateCursor, which does nothing during a drag.
  m_dragging = false;
  UpdateCursor(owner, lastX, lastY);
  return true;
}

bool CAreaMarquee::ApplyDrag(MarqueeHit kind, int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t dx, int32_t dy,
                             MarqueeOwner* owner) noexcept {
  const float m = kMinSide * m_zoom;
  const PixelRect s = m_savedRect;
  const int32_t limit = Trunc(m_rightLimit);
  PixelRect& r = m_rect;
  // Each edge keeps the smallest side from the opposite one, and then the
  // page (a marquee narrower than the smallest side, at the page's edge,
  // does not leave the page).
  auto leftEdge = [&] {
    r.left = std::max(s.left + dx, m_bounds.left);
    if (r.right < r.left + m) r.left = std::max(Trunc(r.right - m), m_bounds.left);
  };
  auto rightEdge = [&] {
    r.right = s.right + dx;
    if (r.right > m_rightLimit) r.right = limit;
    if (r.right < r.left + m) r.right = std::min(Trunc(r.left + m), limit);
  };
  auto topEdge = [&] {
    r.top = std::max(s.top + dy, m_bounds.top);
    if (r.bottom < r.top + m) r.top = std::max(Trunc(r.bottom - m), m_bounds.top);
  };
  auto bottomEdge = [&] {
    r.bottom = std::min(s.bottom + dy, m_bounds.bottom);
    if (r.bottom < r.top + m) r.bottom = std::min(Trunc(r.top + m), m_bounds.bottom);
  };
  // A new side from the press to the pointer, at least m long, then cut at
  // the page.
  auto newSide = [&](int32_t d, int32_t from, int32_t to, int32_t low, int32_t high, int32_t* a, int32_t* b) {
    if (d > 0) {
      *a = from;
      *b = to;
      // With m at 20, a press at 100 and the pointer at 105, the side runs to 120; a page edge at
      // 110 then cuts it to 10.
      if (*b < *a + m) *b = Trunc(*a + m);
      if (*b > high) *b = high;
    } else {
      *a = to;
      *b = from;
      if (*b < *a + m) *a = Trunc(*b - m);
      if (*a < low) *a = low;
    }
  };

  switch (kind) {
    case HitNewArea:
      // A new area starts only once the pointer has moved both across and down, so a plain click
      // keeps the old marquee. After that a zero distance is accepted and gives the smallest side,
      // left of or above the press.
      if (m_newAreaPending && (dx == 0 || dy == 0)) return false;
      m_newAreaPending = false;
      m_widthChanged = m_heightChanged = true;
      newSide(dx, x0, cx, m_bounds.left, limit, &r.left, &r.right);
      newSide(dy, y0, cy, m_bounds.top, m_bounds.bottom, &r.top, &r.bottom);
      break;
    case HitTopLeft:
    case HitTopRight:
    case HitBottomRight:
    case HitBottomLeft:
    case HitTop:
    case HitRight:
    case HitBottom:
    case HitLeft: {
      // The edges each grip moves: left, top, right, bottom.
      static constexpr bool kEdges[8][4] = {{true, true, false, false}, {false, true, true, false},
                                            {false, false, true, true}, {true, false, false, true},
                                            {false, true, false, false}, {false, false, true, false},
                                            {false, false, false, true}, {true, false, false, false}};
      const bool* e = kEdges[kind];
      if (e[0]) leftEdge();
      if (e[2]) rightEdge();
      if (e[1]) topEdge();
      if (e[3]) bottomEdge();
      m_widthChanged = m_widthChanged || e[0] || e[2];
      m_heightChanged = m_heightChanged || e[1] || e[3];
      break;
    }
    case HitInside: {
      m_moving = true;
      const int32_t w = s.Width(), h = s.Height();
      r = PixelRect{s.left + dx, s.top + dy, s.right + dx, s.bottom + dy};
      // Pushed back whole at each page edge, keeping its size: 200 wide with the limit at 850, a
      // right edge at 900 gives 650 to 850. No changed flag is set, so the inches keep their size
      // too.
      if (r.left < m_bounds.left) r = {m_bounds.left, r.top, m_bounds.left + w, r.bottom};
      if (r.top < m_bounds.top) r = {r.left, m_bounds.top, r.right, m_bounds.top + h};
      if (r.right > m_rightLimit) r = {limit - w, r.top, limit, r.bottom};
      if (r.bottom > m_bounds.bottom) r = {r.left, m_bounds.bottom - h, r.right, m_bounds.bottom};
      break;
    }
    default:
      return false;
  }
  RecomputeInches();
  // A move skips NotifyAreaChanged but still switches the owner to the custom area. AutoScrollStep
  // passes no owner, so its steps notify nobody.
  if (owner) {
    if (kind != HitInside) owner->NotifyAreaChanged();
    owner->UseCustomAreaFromPreview();
  }
  return true;
}

MarqueeCursor CAreaMarquee::CursorOfHit(MarqueeHit kind) noexcept {
  switch (kind) {
    case HitTopLeft:
    case HitBottomRight: return MarqueeCursor::kSizeNwse;
    case HitTopRight:
    case HitBottomLeft: return MarqueeCursor::kSizeNesw;
    case HitTop:
    case HitBottom: return MarqueeCursor::kSizeNs;
    case HitRight:
    case HitLeft: return MarqueeCursor::kSizeWe;
    case HitInside: return MarqueeCursor::kPointing;
    default: return MarqueeCursor::kArrow;
  }
}

void CAreaMarquee::UpdateCursor(MarqueeOwner* owner, int32_t x, int32_t y) const noexcept {
  if (m_dragging || !owner) return;
  owner->SetMarqueeCursor(CursorOfHit(HitTest(x, y)));
}

void CAreaMarquee::Tick(MarqueeOwner* owner) noexcept {
  // Runs through 1 to 8, the length of one dash of 5 and its gap of 3, so the pattern closes
  // without a jump.
  m_dashPhase = (m_dashPhase % 8) + 1;
  if (owner) owner->InvalidatePreview();
}

void CAreaMarquee::AutoScrollStep(MarqueeOwner* owner) noexcept {
  if (!owner || m_autoScrollDirection == -1) return;
  int d = 0;
  if (m_autoScrollDirection == 0 || m_autoScrollDirection == 1) {
    d = owner->ScrollHorizontally(m_autoScrollDirection == 0 ? -1 : 1);
    m_dragDeltaX += d;
  } else {
    d = owner->ScrollVertically(m_autoScrollDirection == 2 ? -1 : 1);
    m_dragDeltaY += d;
  }
  // Nothing scrolled, so stop until a pointer move sets a direction again.
  if (d == 0) {
    m_autoScrollDirection = -1;
    return;
  }
  ApplyDrag(m_lastHit, m_dragStartX, m_dragStartY, m_dragX, m_dragY, m_dragDeltaX, m_dragDeltaY, nullptr);
}

std::vector<MarqueeLine> CAreaMarquee::Dashes() const {
  std::vector<MarqueeLine> lines;
  // One half of the outline from the top-left corner: along the first edge
  // (u from u0 to u1 at v0), then round the corner along the second (v
  // from v0 to v1 at u1). `swap` turns (u, v) into (y, x).
  auto half = [&](int32_t u0, int32_t u1, int32_t v0, int32_t v1, bool swap) {
    auto add = [&](int32_t ua, int32_t va, int32_t ub, int32_t vb) {
      lines.push_back(swap ? MarqueeLine{va, ua, vb, ub} : MarqueeLine{ua, va, ub, vb});
    };
    const int32_t p = m_dashPhase;
    // The tail of the dash that began before the corner: phase 5 draws 2 pixels, leaves the gap of
    // 3 and starts the next dash at 5. Up to phase 3 only gap is left there.
    if (p > 3) add(u0, v0, u0 + p - 3, v0);
    int32_t u = u0 + p, v = v0, carry = 0;
    while (u < u1) {
      add(u, v, std::min(u + 5, u1), v);
      // A dash starting 2 before the corner draws 2 here and carries 3 round it, followed by the
      // usual gap.
      if (u + 5 > u1) carry = u + 5 - u1;
      u += 8;
    }
    // The dash ended before the corner, so the rest of its gap goes round: starting 7 before the
    // corner, it leaves 1 pixel of gap on the second edge.
    if (carry == 0) v += u - u1;
    u = u1;
    if (carry > 0) {
      add(u, v, u, v + carry);
      v += carry + 3;
    }
    while (v < v1) {
      add(u, v, u, std::min(v + 5, v1));
      v += 8;
    }
  };
  half(m_rect.left, m_rect.right, m_rect.top, m_rect.bottom, false);  // top, then right
  half(m_rect.top, m_rect.bottom, m_rect.left, m_rect.right, true);   // left, then bottom
  return lines;
}
