// A real Ghostscript job of paths and grays through the module: every path
// and colour operator it writes runs, and the paths land where the
// PostScript put them. The job, render/testing/ghostscript_paths.pxl, is what
// Ghostscript's pxlmono device writes from ghostscript_paths.ps beside it:
// three Letter pages (the second in landscape) of lines, curves, rectangles,
// fills and strokes in gray levels and colours, with paths of several hundred
// points. Made with
//   gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlmono -sPAPERSIZE=letter -r600
//      -sOutputFile=ghostscript_paths.pxl ghostscript_paths.ps
// It starts with PJL and the stream header line, as Ghostscript writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/error_state.h"
#include "fake_output.h"
#include "graphics/color_state.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "job/render_exports.h"
#include "test_paths.h"
#include "xl_scan.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::JobRecord;

constexpr double kDegree = 3.14159265358979323846 / 180;

// Paint and text operators. Taken out of the job, they leave each path in
// the path store, where a pause can look at its points.
bool PaintsOrWrites(uint8_t op) {
  switch (op) {
    case 0x86: case 0xA0: case 0x96: case 0x98: case 0x9E: case 0xA2:  // paint
    case 0x4F: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x6F: case 0xA8: case 0xA9:
      return true;
    default:
      return false;
  }
}

bool PathOrColour(uint8_t op) {
  switch (op) {
    case 0x63: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x79:
    case 0x84: case 0x85: case 0x93: case 0x95: case 0x9B: case 0x9D: case 0xA1:
      return true;
    default:
      return false;
  }
}

const std::vector<uint8_t>& Bare() {
  static const std::vector<uint8_t> bare =
      rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/ghostscript_paths.pxl");
  return bare;
}

// Ghostscript's device space is PostScript points at 600 dots per inch,
// y down from the top of the page.
UserPoint FromPostScript(double x, double y, double pageHeight) {
  return {static_cast<float>(x * 600 / 72), static_cast<float>((pageHeight - y) * 600 / 72)};
}

// Within `dots` of where the user point lands (Ghostscript rounds its
// coordinates to whole units).
::testing::AssertionResult Near(const PathPoint& p, UserPoint u, float dots) {
  const DevicePoint d = TransformPoint(u.x, u.y);
  if (std::fabs(p.x - d.x) <= dots && std::fabs(p.y - d.y) <= dots) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is not near (" << d.x << ", " << d.y << ")";
}

TEST(GhostscriptPaths, WholeJobPrints) {
  const std::vector<rmtest::XlOperator> ops = rmtest::SplitOperators(Bare());
  size_t pathOrColour = 0, painting = 0;
  for (const auto& op : ops) pathOrColour += PathOrColour(op.op), painting += PaintsOrWrites(op.op);
  ASSERT_GT(pathOrColour, 100u);
  ASSERT_GT(painting, 10u);
  FakeOutput out;
  const uint32_t result = out.RunHostJob(Bare(), JobRecord(), 1 << 20);
  XlJobError e;
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name << " in " << e.subsystemName << " at operator " << e.operatorPosition;
  EXPECT_EQ(e.code, 0);
  ASSERT_EQ(out.pages.size(), 3u);
  for (const auto& page : out.pages) {
    EXPECT_EQ(page.width, 5120u);
    EXPECT_EQ(page.length, 6600u);
    EXPECT_GT(page.BlackCount(), 0u);
  }
  EXPECT_EQ(out.Count("ZEndDoc"), 1u);
}

TEST(GhostscriptPaths, EveryPathAndColourOperatorRuns) {
  const std::vector<uint8_t> stream = rmtest::KeepOperators(Bare(), [](uint8_t op) { return !PaintsOrWrites(op); });
  const std::vector<rmtest::XlOperator> ops = rmtest::SplitOperators(stream);
  auto find = [&](uint8_t op, size_t from = 0) {
    for (size_t i = from; i < ops.size(); ++i)
      if (ops[i].op == op) return i;
    return ops.size();
  };
  // Where to look: behind the long polyline (before the brush of the curved
  // shape), behind the curved shape, at the second page and behind its
  // triangle.
  const size_t shape = find(0x95);  // the first BezierRelPath
  ASSERT_LT(shape, ops.size());
  ASSERT_EQ(ops[shape - 3].op, 0x63);
  const size_t shapeEnd = find(0x6E, shape);  // SetFillMode
  const size_t page2 = find(0x43, find(0x43) + 1);
  const size_t triangleEnd = find(0x79, page2);
  ASSERT_LT(triangleEnd, ops.size());

  FakeOutput out;
  out.pauses = {ops[shape - 3].begin, ops[shapeEnd].begin, ops[page2].begin, ops[triangleEnd].begin};
  int seen = 0;
  out.onPause = [&](size_t at) {
    const PathRecord& path = CurrentJob().pathState.currentPath;
    const std::vector<PathPoint> points = [&] {
      std::vector<PathPoint> v;
      for (uint32_t i = 0; i < path.pointCount; ++i) v.push_back(*PathPointAt(path, i));
      return v;
    }();
    ++seen;
    if (at == ops[shape - 3].begin) {
      // 50 40 moveto, then 600 lineto of (0.85 i + 50, 4 (i mod 7) + 40): 601
      // points, more than the static block holds.
      ASSERT_EQ(points.size(), 601u);
      EXPECT_FALSE(IsStaticPathBlock(path.first));
      EXPECT_TRUE(IsStaticPathBlock(path.last));
      EXPECT_EQ(points[0].type, PointMove);
      EXPECT_TRUE(Near(points[0], FromPostScript(50, 40, 792), 1));
      EXPECT_TRUE(Near(points[1], FromPostScript(50.85, 44, 792), 1));
      EXPECT_TRUE(Near(points[340], FromPostScript(0.85 * 340 + 50, 4 * (340 % 7) + 40, 792), 1));
      EXPECT_TRUE(Near(points[600], FromPostScript(560, 60, 792), 1));
      for (size_t i = 1; i < points.size(); ++i) ASSERT_EQ(points[i].type, PointLine) << i;
      EXPECT_EQ(CurrentJob().colorState.penGray, 76);  // 0.3 setgray
      EXPECT_EQ(CurrentJob().colorState.colorSpace, kGraySpace);
    } else if (at == ops[shapeEnd].begin) {
      // 150 curveto around the ellipse, relative, back at its start.
      ASSERT_EQ(points.size(), 451u);
      EXPECT_TRUE(Near(points[0], FromPostScript(366, 520, 792), 1));
      EXPECT_TRUE(Near(points[3], FromPostScript(306 + 60 * std::cos(2.4 * kDegree), 520 + 40 * std::sin(2.4 * kDegree), 792), 2));
      EXPECT_TRUE(Near(points[225], FromPostScript(306 + 60 * std::cos(180 * kDegree), 520, 792), 2));
      EXPECT_TRUE(Near(points[450], FromPostScript(366, 520, 792), 2));
      for (size_t i = 1; i < points.size(); ++i) ASSERT_EQ(points[i].type, PointCurve) << i;
      EXPECT_EQ(CurrentJob().colorState.brushGray, 153);  // 0.6 setgray
      EXPECT_EQ(CurrentJob().colorState.brushKind, kSolidGray);
    } else if (at == ops[page2].begin) {
      // EndPage left nothing behind.
      EXPECT_EQ(path.pointCount, 0u);
      EXPECT_EQ(CurrentJob().colorState.colorSpace, kRgbSpace);
      EXPECT_EQ(DitherSelectionCount(), 0);
      EXPECT_EQ(PalettePoolBlockCount(), 0);
    } else {
      // A landscape page: the triangle turns onto the portrait device.
      ASSERT_EQ(points.size(), 3u);
      const Transform& t = CurrentJob().graphicsState.CurrentTransform;
      EXPECT_EQ(t.a, 0);
      EXPECT_EQ(t.d, 0);
      EXPECT_TRUE(Near(points[0], FromPostScript(100, 100, 612), 1));
      EXPECT_TRUE(Near(points[1], FromPostScript(600, 100, 612), 1));
      EXPECT_TRUE(Near(points[2], FromPostScript(350, 500, 612), 1));
      for (const PathPoint& p : points) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 5100);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, 6600);
      }
      EXPECT_EQ(CurrentJob().colorState.brushGray, 102);  // 0.4 setgray
    }
  };
  const uint32_t result = out.RunHostJob(stream, JobRecord(), 1 << 20);
  XlJobError e;
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name << " in " << e.subsystemName << " at operator " << e.operatorPosition;
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(seen, 4);
  ASSERT_EQ(out.pages.size(), 3u);
  EXPECT_EQ(out.pages[1].length, 6600u);
}

}  // namespace
}  // namespace rm
