// The path and colour state of a page, without a page: a transform set by
// hand, an open data source, embedded data fed through the host reader, and
// everything released again afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "attr_list.h"
#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "graphics/stroker.h"
#include "stream/input_stream.h"
#include "xl_stream.h"

namespace rm {

class GraphicsFixture : public ::testing::Test {
 protected:
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    CreateDeviceRecord();
    SetTransform({1, 0, 0, 1, 0, 0});
    CurrentJob().graphicsState.rop3 = 252;
    CurrentJob().graphicsState.paintTxMode = CurrentJob().graphicsState.sourceTxMode = 0;
    UpdateEffectiveRop();
    CurrentJob().session.DataSourceOpen = 1;
    CurrentJob().session.DataOrg = 1;
    CurrentJob().input.hostMode = 1;
    PrepareHostInput(nullptr, 0);
    budget_ = MemoryBudget;
  }
  void TearDown() override {
    PopAllGraphicsStates();
    FreePagePaths();
    ResetPageColorState();
    // Every block the state took went back.
    EXPECT_EQ(MemoryBudget, budget_);
  }

  static void SetTransform(Transform t) { CurrentJob().graphicsState.CurrentTransform = t; }
  static void SetResolutionMode(uint8_t mode) { CurrentJob().deviceRecord->resolutionMode = mode; }
  // The bytes the next reads of the input return, then the end of input.
  void Feed(const std::vector<uint8_t>& bytes) {
    input_ = bytes;
    PrepareHostInput(input_.data(), static_cast<uint32_t>(input_.size()));
  }
  // Embedded data with its dataLengthByte or dataLength prefix.
  void FeedData(const std::vector<uint8_t>& data) { Feed(rmtest::XlStream().data(data).bytes()); }

  // The current path's points in path order.
  static std::vector<PathPoint> Points(const PathRecord& path = CurrentJob().pathState.currentPath) {
    std::vector<PathPoint> out;
    for (uint32_t i = 0; i < path.pointCount; ++i) out.push_back(*PathPointAt(path, i));
    return out;
  }
  static int Blocks(const PathRecord& path = CurrentJob().pathState.currentPath) {
    int n = 0;
    if (path.pointCount)
      for (const PathBlock* b = path.first; b; b = b->next) ++n;
    return n;
  }

  static bool Failed(uint16_t code, uint8_t subsystem) {
    return CurrentJob().error.code == code && CurrentJob().error.subsystem == subsystem;
  }

 private:
  std::vector<uint8_t> input_;
  int64_t budget_ = 0;
};

inline bool operator==(const PathPoint& a, const PathPoint& b) { return a.type == b.type && a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& o, const PathPoint& p) {
  return o << "{" << p.type << ", " << p.x << ", " << p.y << "}";
}

}  // namespace rm
