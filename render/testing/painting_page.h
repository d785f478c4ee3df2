// A Letter page begun by BeginPage in a session of 600 units per inch (one
// user unit per dot), black brush and null pen, for painting through the
// path, clip and paint operators; its pixels are the band lists as they
// stand (RecordedPage).
#pragma once
#include <gtest/gtest.h>

#include "attr_list.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "graphics/clip_region.h"
#include "graphics/color_state.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "job/job_lifecycle.h"
#include "job/operators.h"
#include "page_fixture.h"
#include "raster/band_list.h"
#include "recorded_page.h"
#include "stream/attributes.h"

namespace rm {

class PaintingPage : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    BeginAt(600);
  }
  // Begins the page again with `units` user units per inch.
  void BeginAt(float units) {
    ResetPageLists();
    Session(0, units, units);
    ASSERT_EQ(Begin(rmtest::AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
    ASSERT_EQ(rmtest::AttrList().ubyte(aNullPen, 0).Run(SetPenSource), 1);
    ASSERT_EQ(rmtest::AttrList().ubyte(aColorSpace, 1).Run(SetColorSpace), 1);
    ASSERT_EQ(rmtest::AttrList().ubyte(aGrayLevel, 0).Run(SetBrushSource), 1);
  }

  static int Move(int x, int y) { return rmtest::AttrList().sint16_xy(aPoint, static_cast<int16_t>(x), static_cast<int16_t>(y)).Run(SetCursor); }
  static int Line(int x, int y) {
    return rmtest::AttrList().sint16_xy(aEndPoint, static_cast<int16_t>(x), static_cast<int16_t>(y)).Run(LinePath);
  }
  // A closed polygon of the current path.
  static void Polygon(std::initializer_list<std::pair<int, int>> points) {
    auto p = points.begin();
    ASSERT_EQ(Move(p->first, p->second), 1);
    for (++p; p != points.end(); ++p) ASSERT_EQ(Line(p->first, p->second), 1);
    ASSERT_EQ(rmtest::AttrList().Run(CloseSubPath), 1);
  }
  static int Box(int (*op)(), int x0, int y0, int x1, int y1) {
    return rmtest::AttrList()
        .sint16_box(aBoundingBox, static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
                    static_cast<int16_t>(y1))
        .Run(op);
  }
  static int Clip(int (*op)(), uint8_t region) { return rmtest::AttrList().ubyte(aClipRegion, region).Run(op); }
  static int Paint() { return rmtest::AttrList().Run(PaintPath); }
  static int CommandsOnPage() {
    int n = 0;
    for (int b = 0; b < CurrentJob().device.BandCount; ++b) n += CurrentJob().bandLists.heads[b].commandCount;
    return n;
  }
  static bool Failed(uint16_t code, uint8_t subsystem) {
    return CurrentJob().error.code == code && CurrentJob().error.subsystem == subsystem;
  }
};

}  // namespace rm
