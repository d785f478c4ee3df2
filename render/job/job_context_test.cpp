// The job context's records: where a new context starts, and what its end
// gives back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "attr_list.h"
#include "base/allocator.h"
#include "base/job_context.h"
#include "graphics/color_state.h"
#include "graphics/color_state_p.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "job/operators.h"
#include "job/printer_writer.h"
#include "raster/band_list.h"
#include "raster/band_tables.h"
#include "stream/attributes.h"

namespace rm {
namespace {

using rmtest::AttrList;

// The fields whose zero value is not where a job starts: a test that makes
// its own context relies on them instead of resetting by hand.
TEST(JobContextRecords, ANewContextStartsFromTheJobStartValues) {
  JobContext job;
  JobScope scope(job);
  const ColorState& cs = CurrentJob().colorState;
  EXPECT_EQ(cs.brushKind, kSolidGray);
  EXPECT_EQ(cs.penKind, kSolidGray);
  EXPECT_EQ(cs.colorSpace, kRgbSpace);
  EXPECT_EQ(cs.deviceHalftone, 1);
  EXPECT_EQ(cs.matrix.width, DeviceDitherMatrix().width);
  EXPECT_EQ(CurrentJob().graphicsState.miterLimit, 10);
  EXPECT_EQ(CurrentJob().pathStore.consolidationMark, kPathBlockPoints);
  EXPECT_EQ(CurrentJob().scan.paintPhase, PaintPhase::kFillOnly);
  EXPECT_EQ(CurrentJob().scan.curveFlatness, 1.0f);
}

// Paths shared with a saved level, the clip work path, dash elements and a
// palette are blocks of the module heap that only the records point to.
TEST(JobContextRecords, ItsEndGivesBackEveryBlockTheGraphicsRecordsHold) {
  ResetModuleAllocator();
  const int64_t before = MemoryBudget;
  {
    JobContext job;
    JobScope scope(job);
    PathRecord& path = CurrentJob().pathState.currentPath;
    for (int i = 0; i < 200; ++i) {
      const float y = static_cast<float>(i * 10);
      ASSERT_EQ(AppendQuadFigure(&path, {0, y}, {50, y}, {50, y + 5}, {0, y + 5}), 1);
    }
    ASSERT_EQ(AppendQuadFigure(&CurrentJob().scan.clipWorkPath, {0, 0}, {9, 0}, {9, 9}, {0, 9}), 1);
    ASSERT_EQ(AttrList().Run(PushGS), 1);
    ASSERT_EQ(AttrList().uint16_array(aLineDashStyle, {4, 2}).Run(SetLineDash), 1);
    ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).ubyte(aPaletteDepth, 2).ubyte_array(aPaletteData, "ab").Run(SetColorSpace),
              1);
    ASSERT_EQ(AttrList().Run(PushGS), 1);
    ASSERT_LT(MemoryBudget, before);
  }
  EXPECT_EQ(MemoryBudget, before);
}

// A context's band lists are its own: puts go to the current context's band
// from its start, and a context made and ended meanwhile leaves them alone.
TEST(JobContextRecords, BandListsBelongToTheirContext) {
  JobContext outer;
  JobScope outerScope(outer);
  SelectBand(2);
  const uint32_t words[3] = {11, 22, 33};
  ASSERT_EQ(BandListPutWords(words, 3), 1);
  {
    JobContext inner;
    JobScope innerScope(inner);
    EXPECT_EQ(CurrentBandIndex(), 0);
    ASSERT_EQ(BandListPutWord(44), 1);
    EXPECT_EQ(CurrentJob().bandLists.memory, 512);
    for (int b = 1; b < kMaxBands; ++b) EXPECT_EQ(CurrentJob().bandLists.heads[b].first, nullptr) << b;
  }
  EXPECT_EQ(CurrentBandIndex(), 2);
  EXPECT_EQ(CurrentJob().bandLists.memory, 512);
  EXPECT_EQ(CurrentJob().bandLists.heads[0].first, nullptr);
  const BandHead& head = CurrentJob().bandLists.heads[2];
  BandListReader in(head.first);
  for (uint32_t w : words) EXPECT_EQ(in.Next(), w);
  EXPECT_EQ(in.position(), head.cursor);
}

// A context that ends in the middle of a page (a job given up) gives back
// the page's band blocks, its brush table and clip boxes, and its image
// nodes with their data.
TEST(JobContextRecords, ItsEndGivesBackThePageBeingBuilt) {
  ResetModuleAllocator();
  const int64_t before = MemoryBudget;
  {
    JobContext job;
    JobScope scope(job);
    for (int band = 0; band < 3; ++band) {
      SelectBand(band);
      for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(BandListPutWord(i), 1);
    }
    ASSERT_EQ(InitBrushTable(), 1);
    static const uint32_t cell[5] = {1, 1, 1, 32, 0x55555555u};
    for (int i = 0; i < 300; ++i) ASSERT_NE(AddBrushPattern(cell, nullptr), 0);
    for (uint16_t i = 0; i < 45; ++i) ASSERT_NE(AppendClipBox(ClipBox{i, i, 100, 100}, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
      auto* node = static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
      ASSERT_NE(node, nullptr);
      *node = ImageNode{};
      node->data = ModuleAlloc(4096);
      AppendImageNode(node);
    }
    ASSERT_LT(MemoryBudget, before);
  }
  EXPECT_EQ(MemoryBudget, before);
}

// What a job left open when its context ends without the job's teardown:
// the session's JPEG tables go back to the module heap, and the copy spool
// file is closed and deleted.
TEST(JobContextRecords, ItsEndReleasesWhatTheJobLeftOpen) {
  ResetModuleAllocator();
  const int64_t before = MemoryBudget;
  const std::string spool =
      (std::filesystem::temp_directory_path() / ("Tolm_context_" + std::to_string(reinterpret_cast<uintptr_t>(&before))))
          .string();
  {
    JobContext job;
    job.huffmanTables = static_cast<JpegHuffmanTable*>(ModuleAlloc(512));
    ASSERT_NE(job.huffmanTables, nullptr);
    job.writer.CopySpoolFile = std::fopen(spool.c_str(), "w+b");
    ASSERT_NE(job.writer.CopySpoolFile, nullptr);
    std::snprintf(job.writer.CopySpoolFileName, sizeof job.writer.CopySpoolFileName, "%s", spool.c_str());
    ASSERT_LT(MemoryBudget, before);
  }
  EXPECT_EQ(MemoryBudget, before);
  EXPECT_FALSE(std::filesystem::exists(spool));
}

}  // namespace
}  // namespace rm
