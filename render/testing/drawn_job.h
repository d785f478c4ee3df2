// Jobs whose pages are drawn by the raster engine itself: the stream brackets
// sessions and pages, and at a pause inside each page the test records
// rectangles and runs straight into the page's band lists (the drawing
// operators are not needed for that).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/job_context.h"
#include "base/page_state.h"
#include "fake_output.h"
#include "graphics/clip_region.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "xl_stream.h"

namespace rmtest {

struct DrawnJob {
  XlStream stream;
  std::vector<size_t> pageStarts;  // stream offsets just after each BeginPage

  // Adds `count` pages to the session (opened when the stream is empty).
  DrawnJob& Pages(int count, uint8_t media = 0, uint8_t orientation = 0) {
    if (stream.size() == 0) stream.beginSession();
    for (int i = 0; i < count; ++i) {
      stream.beginPage(media, orientation);
      pageStarts.push_back(stream.size());
      stream.endPage();
    }
    return *this;
  }
  DrawnJob& End() {
    stream.endSession();
    return *this;
  }

  // Runs the job in host mode; draw(page index) runs inside each page.
  uint32_t Run(FakeOutput& out, const std::vector<uint8_t>& record, const std::function<void(int)>& draw) {
    out.pauses = pageStarts;
    out.onPause = [this, &draw](size_t offset) {
      for (size_t i = 0; i < pageStarts.size(); ++i)
        if (pageStarts[i] == offset) draw(static_cast<int>(i));
    };
    return out.RunHostJob(stream.bytes(), record, 1 << 20);
  }
};

inline rm::Fixed16 Dots(int v) { return static_cast<rm::Fixed16>(v) * 65536; }

// A rectangle of columns x0..x1-1 and lines y0..y1-1 with a brush id.
inline void DrawRect(int x0, int y0, int x1, int y1, uint32_t brush = rm::kBrushBlack) {
  rm::PrepareBandClip();
  rm::CurrentJob().recorder.brushId = brush;
  ASSERT_NE(rm::BandPutRect(Dots(x0), Dots(y0), Dots(x1), Dots(y1)), 0);
}
// The same with the halftone cell of a gray level (0 black .. 255 white).
inline void DrawGrayRect(int x0, int y0, int x1, int y1, int gray) {
  rm::PrepareBandClip();
  ASSERT_NE(rm::SetBandBrush(rm::kBrushGray, gray, nullptr, 2), 0);
  ASSERT_NE(rm::BandPutRect(Dots(x0), Dots(y0), Dots(x1), Dots(y1)), 0);
}
inline void DrawRun(int x0, int y0, int x1, int y1) {
  rm::PrepareBandClip();
  rm::CurrentJob().recorder.brushId = rm::kBrushBlack;
  ASSERT_NE(rm::BandPutRun(Dots(x0), Dots(y0), Dots(x1), Dots(y1)), 0);
}

}  // namespace rmtest
