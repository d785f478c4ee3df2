// The preview control's arithmetic: zoom steps and the tool state, the
// scroll offsets that keep the zoom's anchor in place, step scrolling, the
// part of the image drawn, the lines a preview scan repaints, and the
// histograms of the preview image. No Windows call.
#pragma once
#include <cstdint>

enum PreviewTool : int32_t { ToolMarquee = 0, ToolZoomIn = 1, ToolZoomOut = 2 };

constexpr int kRulerBand = 21;  // the rulers' band along the top and the left
constexpr int kHistogramSize = 512;  // entries per table; 0 to 255 are used

// Zoom levels 1 to 8 and the active tool.
struct PreviewZoom {
  float zoom = 1.0f;
  bool limitReached = false;  // the last step reached 8 or 1: the limit cursor
  PreviewTool tool = ToolMarquee;

  // One step; false at the limit (nothing changes).
  bool ZoomIn() noexcept;
  bool ZoomOut() noexcept;
  void Reset() noexcept;
  void SetTool(PreviewTool t) noexcept;
  bool ZoomInEnabled() const noexcept { return zoom < 8.0f; }
  bool ZoomOutEnabled() const noexcept { return zoom > 1.0f; }
};

// The cursor resource of a zoom tool over a point of the image area (0: the
// arrow, outside the area).
int ZoomToolCursor(const PreviewZoom& state, bool inImageArea) noexcept;

// The width the page's 8.5 inches cover at zoom 1.
int PreviewPageWidth(int areaWidth, int source) noexcept;

// One axis of a zoom about an anchor: the bar's old maximum and minimum,
// the page shown and the area's size at zoom 1.
struct ZoomAxis {
  float scroll;  // 0 or negative
  int maximum;   // the bar's new range maximum
  int position;  // the bar's new position
};
ZoomAxis ZoomAboutAnchor(float scroll, int anchor, int oldMaximum, int barMinimum, int page, int area,
                         float zoom) noexcept;

// A step of `delta` pixels from `position` within minimum .. maximum - page:
// the new position; *applied the delta that remained.
int StepScroll(int position, int delta, int minimum, int maximum, int page, int* applied) noexcept;

struct PreviewRect {
  int32_t left, top, right, bottom;
};
// The image rectangle drawn into the image area of dw x dh at a zoom and
// scroll offsets.
PreviewRect PreviewSourceRect(float scrollX, float scrollY, float zoom, int imageWidth, int imageHeight, int dw,
                              int dh) noexcept;
// The destination's size: the whole area, or for the feeder the glass's
// 8.5 x 11.69 inches at the 14-inch page's scale.
void PreviewDestinationSize(int dw, int dh, int source, int* width, int* height) noexcept;

// The first client line a preview scan repaints for lines first .. of
// total (the control's bottom is the end); -1 when total is not above 0.
int InvalidatedTop(int first, int total, int clientHeight) noexcept;

// Histograms of width x height pixels of red, green, blue bytes.
void GreyHistogram(const uint8_t* rgb, int width, int height, int32_t table[kHistogramSize]) noexcept;
// channel 0 red, 1 green, 2 blue: entries 0 to 254 weigh three times.
void ChannelHistogram(const uint8_t* rgb, int width, int height, int channel, int32_t table[kHistogramSize]) noexcept;
