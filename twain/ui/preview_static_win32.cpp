/*
 * Runs the preview control: it composes image, rulers and marquee in a memory canvas, copies that
 * to the window, and turns mouse, timer and scroll input into calls on the marquee and the zoom
 * state. Scroll offsets are kept as zero or negative floats, while the bars hold the same distance
 * as a positive position. Whatever changes an offset also hands it to the marquee and invalidates
 * the window, so the three layers stay aligned. Init has to come before the first useful paint,
 * because it creates the canvas and sets the ruler and marquee sizes. The owner may be null; its
 * notifications are then skipped.
 */
#include "ui/preview_static.h"

#include <cstring>

#include "core/image.h"
#include "ui/drag_loop_win32.h"

namespace {

constexpr COLORREF kRulerColour = RGB(198, 198, 188);

// LineTo draws along the right and bottom coordinates themselves, while FillRect stops one pixel
// short of them, so the outline frames the filled body.
void Outline(HDC dc, const PixelRect& r) {
  ::MoveToEx(dc, r.left, r.top, nullptr);
  ::LineTo(dc, r.right, r.top);
  ::LineTo(dc, r.right, r.bottom);
  ::LineTo(dc, r.left, r.bottom);
  ::LineTo(dc, r.left, r.top);
}

// A template because ruler lines and marquee dashes both pass through it; the element type only
// needs x0, y0, x1 and y1. LineTo leaves out the end point, so a tick from 19 to 14 paints five
// pixels.
template <class Line>
void Stroke(HDC dc, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    ::MoveToEx(dc, l.x0, l.y0, nullptr);
    ::LineTo(dc, l.x1, l.y1);
  }
}

// The caller owns the returned region. It is null if the first rectangle fails, and just the first
// rectangle if only the second does.
HRGN UnionRegion(const PixelRect& a, const PixelRect& b) {
  HRGN first = ::CreateRectRgn(a.left, a.top, a.right, a.bottom);
  HRGN second = ::CreateRectRgn(b.left, b.top, b.right, b.bottom);
  if (first && second) ::CombineRgn(first, first, second, RGN_OR);
  if (second) ::DeleteObject(second);
  return first;
}

void ClipTo(HDC dc, const PixelRect& a, const PixelRect& b) {
  HRGN region = UnionRegion(a, b);
  // Selecting a null region would remove the clip altogether, so on failure the previous one
  // stays. SelectClipRgn copies the region, which is why it can be deleted right after, and
  // replaces the old clip instead of narrowing it.
  if (!region) return;
  ::SelectClipRgn(dc, region);
  ::DeleteObject(region);
}

}  // namespace

void PaintRulers(HDC dc, const RulerLayout& l) {
  // Restoring this state puts back the caller's clip, colours and objects in one step.
  const int saved = ::SaveDC(dc);
  HBRUSH brush = ::CreateSolidBrush(kRulerColour);
  HPEN black = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN white = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HFONT font = ::CreateFontW(12, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 2, 6, L"Arial");
  ::SetBkColor(dc, kRulerColour);
  ::SelectObject(dc, black);
  if (font) ::SelectObject(dc, font);

  ClipTo(dc, l.clip, l.clipLeft);
  // Both bodies cover the corner at zero scroll, so the unit text has to be written after the two
  // fills.
  for (const PixelRect& body : {l.top, l.left}) {
    RECT r = {body.left, body.top, body.right, body.bottom};
    if (brush) ::FillRect(dc, &r, brush);
    Outline(dc, body);
  }
  ::TextOutW(dc, l.unitText.x, l.unitText.y, l.unitText.text.c_str(), static_cast<int>(l.unitText.text.size()));

  // From here the corner is excluded, so scrolled ticks and labels leave the unit text intact.
  ClipTo(dc, l.tickClip, l.tickClipLeft);
  ::SelectObject(dc, white);
  Stroke(dc, l.highlights);
  ::SelectObject(dc, black);
  Stroke(dc, l.ticks);
  ::SelectObject(dc, white);
  Stroke(dc, l.whiteTicks);
  ::SelectObject(dc, black);
  for (const RulerText& t : l.labels) ::TextOutW(dc, t.x, t.y, t.text.c_str(), static_cast<int>(t.text.size()));

  ::RestoreDC(dc, saved);
  // Deleted only after RestoreDC, since GDI does not delete a pen or font that is still selected.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(black), static_cast<HGDIOBJ>(white),
                    static_cast<HGDIOBJ>(font)}) {
    if (o) ::DeleteObject(o);
  }
}

// The clip is set before the origin moves, so it stays fixed on the view while the marquee, held
// in unscrolled coordinates, is drawn shifted by the scroll offsets.
void PaintMarquee(HDC dc, const CAreaMarquee& m, const RECT& view) {
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
  ::SetViewportOrgEx(dc, static_cast<int>(m.ScrollX()), static_cast<int>(m.ScrollY()), nullptr);
  HPEN white = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN dotted = ::CreatePen(PS_DOT, 1, RGB(128, 128, 128));
  HPEN black = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  ::SelectObject(dc, white);
  Outline(dc, m.Rect());
  if (m.Moving()) {
    ::SelectObject(dc, dotted);
    Outline(dc, m.SavedRect());
  }
  ::SelectObject(dc, black);
  // Black dashes go over the solid white outline, so the marquee shows on light and dark images
  // alike.
  Stroke(dc, m.Dashes());
  ::RestoreDC(dc, saved);
  for (HPEN p : {white, dotted, black}) {
    if (p) ::DeleteObject(p);
  }
}

BEGIN_MESSAGE_MAP(CPreviewStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_SETCURSOR()
  ON_MESSAGE(WM_LBUTTONDOWN, &CPreviewStatic::OnLButtonDown)
  ON_MESSAGE(WM_MOUSEMOVE, &CPreviewStatic::OnMouseOver)
  ON_MESSAGE(WM_LBUTTONUP, &CPreviewStatic::OnMouseOver)
  ON_MESSAGE(WM_NCHITTEST, &CPreviewStatic::OnNcHitTest)
END_MESSAGE_MAP()

CPreviewStatic::CPreviewStatic() {
  // The getters hand out these arrays at any time, so they must hold zeros until a histogram is
  // computed.
  std::memset(m_histogramGrey, 0, sizeof m_histogramGrey);
  std::memset(m_histogramRed, 0, sizeof m_histogramRed);
  std::memset(m_histogramGreen, 0, sizeof m_histogramGreen);
  std::memset(m_histogramBlue, 0, sizeof m_histogramBlue);
}

void CPreviewStatic::Init(PreviewOwner* owner, HWND hScroll, HWND vScroll) {
  m_owner = owner;
  m_hScroll = hScroll;
  m_vScroll = vScroll;
  RECT client;
  GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  m_canvas.Create(SIZE{w, h});
  m_marquee.SetBounds(kRulerBand, kRulerBand, w - 1, h - 1);
  // A 253 x 345 control leaves an image area of 231 x 323. Page and area widths start equal;
  // ApplyZoom later adapts the page width to the source.
  m_areaWidth = m_pageWidth = w - 22;
  m_areaHeight = h - 22;
  m_ruler.Init(20, m_areaWidth, m_areaHeight);
  for (auto [bar, size] : {std::pair{m_hScroll, m_areaWidth}, {m_vScroll, m_areaHeight}}) {
    if (!bar) continue;
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, size, static_cast<UINT>(size), 0, 0};
    ::SetScrollInfo(bar, SB_CTL, &info, TRUE);
  }
  // The timer keeps running when animation is switched off; OnTimer checks the flag.
  SetTimer(kAnimationTimer, 62);
}

// The last line is ignored: the strip from the first changed line to the bottom of the control is
// redrawn. A negative top means there is nothing to redraw.
void CPreviewStatic::InvalidateLines(int first, int, int total) {
  RECT client;
  GetClientRect(&client);
  const int top = InvalidatedTop(first, total, client.bottom);
  if (top < 0) return;
  RECT r = {0, top, client.right, client.bottom};
  ::InvalidateRect(m_hWnd, &r, TRUE);
}

void CPreviewStatic::ComputeGreyHistogram(const uint8_t* rgb, int width, int height) {
  GreyHistogram(rgb, width, height, m_histogramGrey);
  // Only the grey histogram notifies the owner; the three channel versions fill their arrays
  // silently.
  if (m_owner) m_owner->InvalidateHistogramView();
}
void CPreviewStatic::ComputeRedHistogram(const uint8_t* rgb, int width, int height) {
  ChannelHistogram(rgb, width, height, 0, m_histogramRed);
}
void CPreviewStatic::ComputeGreenHistogram(const uint8_t* rgb, int width, int height) {
  ChannelHistogram(rgb, width, height, 1, m_histogramGreen);
}
void CPreviewStatic::ComputeBlueHistogram(const uint8_t* rgb, int width, int height) {
  ChannelHistogram(rgb, width, height, 2, m_histogramBlue);
}

PixelRect CPreviewStatic::SetScanArea(int source, int sizeIndex, const float area[4]) {
  // Stored first, because ApplyZoom derives the page width from it.
  m_source = source;
  ApplyZoom(0, 0);
  return m_marquee.SetAreaInches(this, source, sizeIndex, area);
}

int CPreviewStatic::GetPaperArea(float area[4], int source, int sizeIndex) {
  // Not a pure query: the stored source also decides the next paint's ruler scale and image size.
  m_source = source;
  return m_marquee.GetPaperArea(area, source, sizeIndex);
}

void CPreviewStatic::SetRulerUnit(int unit, int dpi) {
  m_ruler.unit = unit;
  m_ruler.dpi = dpi;
  // The image does not depend on the unit, so only the two bands are repainted.
  for (const PixelRect& band : {m_ruler.TopBand(), m_ruler.LeftBand()}) {
    RECT r = {band.left, band.top, band.right, band.bottom};
    ::InvalidateRect(m_hWnd, &r, TRUE);
  }
}

void CPreviewStatic::ResetZoom() {
  m_zoom.Reset();
  ApplyZoom(0, 0);
  m_marquee.Rescale(1);
  if (m_owner) m_owner->EnableZoomButtons(true, false);
}

void CPreviewStatic::ZoomIn(int x, int y) {
  // At the end of the zoom range nothing changes, and neither the bars nor the marquee are
  // touched.
  if (!m_zoom.ZoomIn()) return;
  ApplyZoom(x, y);
  if (m_owner) m_owner->EnableZoomButtons(!m_zoom.limitReached, true);
  // Rescale receives the absolute zoom, not the factor of this step.
  m_marquee.Rescale(m_zoom.zoom);
}

void CPreviewStatic::ZoomOut(int x, int y) {
  if (!m_zoom.ZoomOut()) return;
  ApplyZoom(x, y);
  if (m_owner) m_owner->EnableZoomButtons(true, !m_zoom.limitReached);
  m_marquee.Rescale(m_zoom.zoom);
}

void CPreviewStatic::ApplyZoom(int x, int y) {
  // Turns the click from control coordinates into image-area coordinates by taking off the
  // 20-pixel ruler.
  x -= 20;
  y -= 20;
  m_pageWidth = PreviewPageWidth(m_areaWidth, m_source);
  const float zoom = m_zoom.zoom;
  struct Axis {
    HWND bar;
    float* scroll;
    int anchor, page, area;
  };
  // Only the horizontal page depends on the source; vertically page and area are the same height.
  for (const Axis& a : {Axis{m_hScroll, &m_scrollX, x, m_pageWidth, m_areaWidth},
                        Axis{m_vScroll, &m_scrollY, y, m_areaHeight, m_areaHeight}}) {
    if (!a.bar) continue;
    // The bar itself remembers the range of the previous zoom, so it must be read before
    // SetScrollInfo replaces it.
    int minimum = 0, oldMaximum = 0;
    ::GetScrollRange(a.bar, SB_CTL, &minimum, &oldMaximum);
    ZoomAxis z = ZoomAboutAnchor(*a.scroll, a.anchor, oldMaximum, minimum, a.page, a.area, zoom);
    *a.scroll = z.scroll;
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, z.maximum, static_cast<UINT>(a.page),
                       z.position, 0};
    ::SetScrollInfo(a.bar, SB_CTL, &info, TRUE);
    ::EnableWindow(a.bar, zoom != 1.0f);
    ::ShowWindow(a.bar, zoom != 1.0f ? SW_SHOW : SW_HIDE);
  }
  // Done after the loop so that the marquee gets both new offsets together.
  m_marquee.SetScroll(m_scrollX, m_scrollY);
  InvalidatePreview();
}

void CPreviewStatic::SetHorizontalScroll(int position) {
  // Position 40 on the bar becomes offset -40. The bar is not moved here, so the caller passes a
  // position it already has.
  m_scrollX = static_cast<float>(-position);
  m_marquee.SetScroll(m_scrollX, m_scrollY);
  InvalidatePreview();
}

void CPreviewStatic::SetVerticalScroll(int position) {
  m_scrollY = static_cast<float>(-position);
  m_marquee.SetScroll(m_scrollX, m_scrollY);
  InvalidatePreview();
}

// Moves one bar by up to delta and returns the distance applied, or 0 at zoom 1, without a bar, or
// when the bar cannot be read. The scroll argument points at m_scrollX or m_scrollY, so the
// SetScroll call below already sees the new value.
int CPreviewStatic::StepBar(HWND bar, int delta, int page, float* scroll) {
  if (m_zoom.zoom == 1.0f || !bar) return 0;
  SCROLLINFO info = {sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(bar, SB_CTL, &info)) return 0;
  int applied = 0;
  const int position = StepScroll(info.nPos, delta, info.nMin, info.nMax, page, &applied);
  ::SetScrollPos(bar, SB_CTL, position, TRUE);
  *scroll = static_cast<float>(-position);
  m_marquee.SetScroll(m_scrollX, m_scrollY);
  InvalidatePreview();
  return applied;
}

int CPreviewStatic::ScrollHorizontally(int delta) { return StepBar(m_hScroll, delta, m_pageWidth, &m_scrollX); }
int CPreviewStatic::ScrollVertically(int delta) { return StepBar(m_vScroll, delta, m_areaHeight, &m_scrollY); }

void CPreviewStatic::InvalidatePreview() {
  // InvalidateRect with a null window would redraw every window on the desktop.
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPreviewStatic::NotifyAreaChanged() {
  if (m_owner) m_owner->UpdateSizeInfo();
}

void CPreviewStatic::UseCustomAreaFromPreview() {
  if (m_owner) m_owner->UseCustomAreaFromPreview();
}

void CPreviewStatic::ApplyCursor(LPCWSTR id, bool fromModule) {
  // Records the requested id, even when the module lacks that cursor and the arrow is shown
  // instead.
  m_lastCursor = id;
  HCURSOR cursor = fromModule ? ::LoadCursorW(AfxGetResourceHandle(), id) : nullptr;
  if (!cursor) cursor = ::LoadCursorW(nullptr, fromModule ? IDC_ARROW : id);
  ::SetCursor(cursor);
}

void CPreviewStatic::SetMarqueeCursor(MarqueeCursor cursor) {
  switch (cursor) {
    case MarqueeCursor::kSizeNwse: ApplyCursor(IDC_SIZENWSE, false); break;
    case MarqueeCursor::kSizeNesw: ApplyCursor(IDC_SIZENESW, false); break;
    case MarqueeCursor::kSizeNs: ApplyCursor(IDC_SIZENS, false); break;
    case MarqueeCursor::kSizeWe: ApplyCursor(IDC_SIZEWE, false); break;
    case MarqueeCursor::kPointing: ApplyCursor(MAKEINTRESOURCEW(10083), true); break;
    case MarqueeCursor::kMoving: ApplyCursor(MAKEINTRESOURCEW(10325), true); break;
    case MarqueeCursor::kArrow: ApplyCursor(IDC_ARROW, false); break;
  }
}

void CPreviewStatic::OnPaint() {
  // Constructed before the canvas check so that the update region is validated even on the early
  // return; otherwise WM_PAINT would keep coming.
  CPaintDC paint(m_hWnd);
  HDC dc = nullptr;
  m_canvas.GetMemDC(&dc);
  if (!dc) return;
  RECT client;
  GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  const int dw = w - kRulerBand, dh = h - kRulerBand;
  if (m_image && m_image->GetWidth() > 0 && m_image->GetHeight() > 0) {
    ::SetStretchBltMode(dc, COLORONCOLOR);
    // Scroll and zoom choose the part of the image to show; the destination depends only on the
    // control's size and the source.
    PreviewRect s = PreviewSourceRect(m_scrollX, m_scrollY, m_zoom.zoom, static_cast<int>(m_image->GetWidth()),
                                      static_cast<int>(m_image->GetHeight()), dw, dh);
    int width = 0, height = 0;
    PreviewDestinationSize(dw, dh, m_source, &width, &height);
    ImageRect destination = {kRulerBand, kRulerBand, kRulerBand + width, kRulerBand + height};
    ImageRect source = {s.left, s.top, s.right, s.bottom};
    m_image->Draw(dc, destination, source, SRCCOPY);
  }
  // Drawn after the image, with source 1 selecting the feeder scales. The marquee follows, clipped
  // so that it cannot run over the rulers.
  PaintRulers(dc, m_ruler.Layout(m_zoom.zoom, static_cast<int>(m_scrollX), static_cast<int>(m_scrollY), m_source == 1));
  PaintMarquee(dc, m_marquee, RECT{kRulerBand, kRulerBand, w, h});
  ::BitBlt(paint, 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

void CPreviewStatic::OnTimer(UINT_PTR id) {
  if (id == kAnimationTimer && m_animate) {
    m_marquee.Tick(this);
    if (m_zoom.zoom > 1.0f) {
      // Many small steps per tick, each leaving it to the marquee whether to scroll.
      for (int i = 0; i < kAutoScrollSteps; ++i) m_marquee.AutoScrollStep(this);
    }
  }
  Default();
}

void CPreviewStatic::OnDestroy() {
  Default();
  KillTimer(kAnimationTimer);
}

LRESULT CPreviewStatic::OnLButtonDown(WPARAM, LPARAM lParam) {
  // The casts keep the sign: with the mouse captured, a point left of or above the control arrives
  // as a negative 16-bit value.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  if (m_zoom.tool == ToolMarquee) {
    // TrackDrag handles messages until the drag ends, and one of them may delete this object. The
    // handle is therefore copied to a local, and no member may be used until both checks have
    // passed.
    CWndLiveness alive(this);
    HWND self = m_hWnd;
    ::SetCapture(self);
    CWin32DragQueue queue(self);
    m_marquee.TrackDrag(this, queue, 0, 0, x, y);
    // A message of the drag may have closed the dialog with this control.
    if (!alive.Alive() || !::IsWindow(self)) return 0;
    // Released only if still held here, so a capture another window has taken meanwhile is left
    // alone.
    if (::GetCapture() == self) ::ReleaseCapture();
  } else if (m_marquee.HitTest(x, y) != HitOutside) {
    if (m_zoom.tool == ToolZoomIn) {
      ZoomIn(x, y);
    } else {
      ZoomOut(x, y);
    }
  }
  return Default();
}

// WM_SETCURSOR is answered with TRUE elsewhere in the class, so the cursor chosen here stays until
// the next mouse message.
LRESULT CPreviewStatic::OnMouseOver(WPARAM, LPARAM lParam) {
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  if (m_zoom.tool == ToolMarquee) {
    m_marquee.UpdateCursor(this, x, y);
  } else {
    const int id = ZoomToolCursor(m_zoom, m_marquee.HitTest(x, y) != HitOutside);
    // Zero stands for the plain system arrow; other ids are loaded from the module's resources.
    if (id == 0) {
      ApplyCursor(IDC_ARROW, false);
    } else {
      ApplyCursor(MAKEINTRESOURCEW(id), true);
    }
  }
  return Default();
}
