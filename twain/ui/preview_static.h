// The picture area of the main scanning dialog (static 10139, subclassed):
// the preview image of the whole glass, the rulers along its top and left
// edges and the scan-area marquee, with the marquee, zoom-in and zoom-out
// tools and the dialog's two scroll bars for panning while zoomed. It keeps
// the four histograms of the last preview image. Painted through an
// off-screen canvas. Windows only.
#pragma once
#include <cstdint>

#include "afxwin.h"
#include "core/mem_canvas_win32.h"
#include "ui/area_marquee.h"
#include "ui/preview_geometry.h"
#include "ui/preview_ruler.h"

class CImage;

// What the preview needs of the main dialog.
class PreviewOwner {
 public:
  virtual ~PreviewOwner() = default;
  virtual void EnableZoomButtons(bool zoomIn, bool zoomOut) = 0;
  // The marquee was resized: the size information is recomputed.
  virtual void UpdateSizeInfo() = 0;
  // The user drew an area: the settings take the custom size.
  virtual void UseCustomAreaFromPreview() = 0;
  // The grey histogram changed.
  virtual void InvalidateHistogramView() = 0;
};

class CPreviewStatic : public CStatic, public MarqueeOwner {
 public:
  static constexpr UINT_PTR kAnimationTimer = 1;  // every 62 ms
  static constexpr int kAutoScrollSteps = 30;     // pixels per tick at most

  CPreviewStatic();

  // Once, after the control was placed: the canvas, the marquee's bounds,
  // the rulers, the bars (either may be null) and the animation timer.
  void Init(PreviewOwner* owner, HWND hScroll, HWND vScroll);
  // The preview image (the dialog's; not owned).
  void SetImage(CImage* image) noexcept { m_image = image; }
  void InvalidateLines(int first, int last, int total);

  void ComputeGreyHistogram(const uint8_t* rgb, int width, int height);
  void ComputeRedHistogram(const uint8_t* rgb, int width, int height);
  void ComputeGreenHistogram(const uint8_t* rgb, int width, int height);
  void ComputeBlueHistogram(const uint8_t* rgb, int width, int height);
  const int32_t* GetGreyHistogram() const noexcept { return m_histogramGrey; }
  const int32_t* GetRedHistogram() const noexcept { return m_histogramRed; }
  const int32_t* GetGreenHistogram() const noexcept { return m_histogramGreen; }
  const int32_t* GetBlueHistogram() const noexcept { return m_histogramBlue; }

  // The area {left, top, width, height} in inches for a source: the zoom
  // is applied again from the corner; the marquee's rectangle.
  PixelRect SetScanArea(int source, int sizeIndex, const float area[4]);
  int GetPaperArea(float area[4], int source, int sizeIndex);
  void SetRulerUnit(int unit, int dpi);
  void EnableAnimation(int enable) noexcept { m_animate = enable; }
  bool AnimationEnabled() const noexcept { return m_animate != 0; }
  void SetToolMode(PreviewTool tool) noexcept { m_zoom.SetTool(tool); }
  void ResetZoom();
  void ZoomIn(int x, int y);
  void ZoomOut(int x, int y);
  // The scroll bars' new positions less their minimum.
  void SetHorizontalScroll(int position);
  void SetVerticalScroll(int position);

  // MarqueeOwner.
  void InvalidatePreview() override;
  void NotifyAreaChanged() override;
  int ScrollHorizontally(int delta) override;
  int ScrollVertically(int delta) override;
  void UseCustomAreaFromPreview() override;
  void SetMarqueeCursor(MarqueeCursor cursor) override;

  const CAreaMarquee& Marquee() const noexcept { return m_marquee; }
  float Zoom() const noexcept { return m_zoom.zoom; }
  bool ZoomLimitReached() const noexcept { return m_zoom.limitReached; }
  PreviewTool Tool() const noexcept { return m_zoom.tool; }
  float ScrollX() const noexcept { return m_scrollX; }
  float ScrollY() const noexcept { return m_scrollY; }
  int Source() const noexcept { return m_source; }
  // The cursor resource id or system cursor the control set last.
  LPCWSTR LastCursor() const noexcept { return m_lastCursor; }

 protected:
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  BOOL OnSetCursor(HWND, UINT, UINT) { return TRUE; }
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnMouseOver(WPARAM, LPARAM);  // WM_MOUSEMOVE and WM_LBUTTONUP
  LRESULT OnNcHitTest(WPARAM, LPARAM) { return HTCLIENT; }  // a static is otherwise transparent to the mouse
  DECLARE_MESSAGE_MAP()

 private:
  void ApplyZoom(int x, int y);
  void ApplyCursor(LPCWSTR id, bool fromModule);
  int StepBar(HWND bar, int delta, int page, float* scroll);

  int32_t m_histogramGrey[kHistogramSize];
  int32_t m_histogramRed[kHistogramSize];
  int32_t m_histogramGreen[kHistogramSize];
  int32_t m_histogramBlue[kHistogramSize];
  CAreaMarquee m_marquee;
  CPreviewRuler m_ruler;
  CImage* m_image = nullptr;
  CMemCanvas m_canvas;
  PreviewZoom m_zoom;
  PreviewOwner* m_owner = nullptr;
  int m_animate = 1;
  HWND m_hScroll = nullptr, m_vScroll = nullptr;
  float m_scrollX = 0, m_scrollY = 0;
  int m_pageWidth = 0;
  int m_areaHeight = 0;
  int m_source = 0;
  int m_areaWidth = 0;
  LPCWSTR m_lastCursor = nullptr;
};

// Strokes a ruler layout and a marquee into a device context (the
// preview's canvas).
void PaintRulers(HDC dc, const RulerLayout& layout);
void PaintMarquee(HDC dc, const CAreaMarquee& marquee, const RECT& view);
