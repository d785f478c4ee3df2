/*
 * Computes zoom steps, scroll offsets, drawing rectangles and histograms for the preview from
 * plain numbers. PreviewZoom holds the only lasting state; the other functions work from their
 * arguments alone. Scroll offsets are zero or negative, and ZoomAboutAnchor negates them for the
 * bar's position. PreviewSourceRect takes offsets of the same sign to pick the part of the image
 * to draw.
 */
#include "ui/preview_geometry.h"

#include <algorithm>
#include <cstring>

bool PreviewZoom::ZoomIn() noexcept {
  if (zoom >= 8.0f) return false;
  zoom += 1.0f;
  limitReached = zoom >= 8.0f;
  return true;
}

bool PreviewZoom::ZoomOut() noexcept {
  if (zoom <= 1.0f) return false;
  zoom -= 1.0f;
  limitReached = zoom <= 1.0f;
  return true;
}

void PreviewZoom::Reset() noexcept {
  // Cleared here because SetTool returns early when the marquee is already active.
  limitReached = false;
  zoom = 1.0f;
  SetTool(ToolMarquee);
}

void PreviewZoom::SetTool(PreviewTool t) noexcept {
  if (t == tool) return;
  limitReached = false;
  tool = t;
}

int ZoomToolCursor(const PreviewZoom& state, bool inImageArea) noexcept {
  if (!inImageArea) return 0;
  if (state.limitReached) return 10353;
  return state.tool == ToolZoomIn ? 10333 : 10334;
}

int PreviewPageWidth(int areaWidth, int source) noexcept {
  return source == 1 ? static_cast<int>(areaWidth * 85 / 101.8f) : areaWidth;
}

ZoomAxis ZoomAboutAnchor(float scroll, int anchor, int oldMaximum, int barMinimum, int page, int area,
                         float zoom) noexcept {
  ZoomAxis a;
  a.maximum = zoom > 1.0f ? static_cast<int>(page * zoom - (area - page)) : static_cast<int>(page * zoom);
  if (oldMaximum <= 0 || zoom == 1.0f) {
    a.scroll = 0;
  } else {
    // The content point under the anchor grows with the range and is put back under it: scroll 0,
    // anchor 116 and a range going from 231 to 462 give (0 - 116) x 2 + 116 = -116.
    a.scroll = ((scroll - anchor) * a.maximum + static_cast<float>(oldMaximum) * anchor) / oldMaximum;
  }
  if (a.scroll > -barMinimum) a.scroll = static_cast<float>(-barMinimum);
  if (a.scroll < page - a.maximum) a.scroll = static_cast<float>(page - a.maximum);
  a.position = static_cast<int>(-a.scroll);
  return a;
}

int StepScroll(int position, int delta, int minimum, int maximum, int page, int* applied) noexcept {
  int target = position + delta;
  target = std::min(target, maximum - page);
  // The minimum is applied last, so it wins when the range is shorter than the page: 0 to 100 with
  // a page of 231 gives 0.
  target = std::max(target, minimum);
  *applied = target - position;
  return target;
}

PreviewRect PreviewSourceRect(float scrollX, float scrollY, float zoom, int imageWidth, int imageHeight, int dw,
                              int dh) noexcept {
  PreviewRect r;
  // dw pixels span dw - 1 steps, so a width of 1 would divide by zero.
  r.left = dw > 1 ? static_cast<int32_t>((-scrollX / zoom * imageWidth) / (dw - 1)) : 0;
  r.top = dh > 1 ? static_cast<int32_t>((-scrollY / zoom * imageHeight) / (dh - 1)) : 0;
  r.right = r.left + static_cast<int32_t>(imageWidth / zoom);
  r.bottom = r.top + static_cast<int32_t>(imageHeight / zoom);
  return r;
}

void PreviewDestinationSize(int dw, int dh, int source, int* width, int* height) noexcept {
  *width = dw;
  *height = dh;
  if (source == 1) {
    *width = static_cast<int>(dw * 85 / 101.8f);
    *height = static_cast<int>(dh * 116.9f / 140);
  }
}

int InvalidatedTop(int first, int total, int clientHeight) noexcept {
  if (total <= 0) return -1;
  const int64_t h = clientHeight - kRulerBand;
  return kRulerBand + static_cast<int>(static_cast<int64_t>(first) * h / total);
}

void GreyHistogram(const uint8_t* rgb, int width, int height, int32_t table[kHistogramSize]) noexcept {
  std::memset(table, 0, sizeof(int32_t) * kHistogramSize);
  if (!rgb || width <= 0 || height <= 0) return;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + 3 * i;
    // The weights add up to 255, so a grey pixel keeps its value and the index stays within 0 to
    // 255.
    ++table[(76 * p[0] + 150 * p[1] + 29 * p[2]) / 255];
  }
}

void ChannelHistogram(const uint8_t* rgb, int width, int height, int channel, int32_t table[kHistogramSize]) noexcept {
  std::memset(table, 0, sizeof(int32_t) * kHistogramSize);
  if (!rgb || width <= 0 || height <= 0 || channel < 0 || channel > 2) return;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < pixels; ++i) ++table[rgb[3 * i + channel]];
  for (int i = 0; i < 255; ++i) table[i] *= 3;
}
