// 1-bit images that map one sample onto one dot: copied rows and
// quarter-turned rows (in batches, a wide one handed to the page batch by
// batch) against the runs every other image takes, on whole pages in every
// orientation and under every kind of clip; the full-width copy that stands
// for its bands; the node pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "heap_faults.h"
#include "images/image_bands.h"
#include "images/image_lifecycle.h"
#include "images/image_operators.h"
#include "job/job_lifecycle.h"
#include "painting_page.h"
#include "raster/band_command.h"
#include "raster/band_list.h"
#include "raster/recorder.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::AttrList;
using Bytes = std::vector<uint8_t>;

// Rows of a w x h 1-bit image, padded to 4 bytes: diagonal stripes, a ring
// and a few isolated dots, so that every bit position and row shows.
Bytes ImageRows(int w, int h) {
  const int rowBytes = ((w + 7) / 8 + 3) & ~3;
  Bytes rows(static_cast<size_t>(rowBytes) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      const int r2 = dx * dx + dy * dy, r = w < h ? w : h;
      const bool on = (x + 2 * y) % 7 < 3 || (r2 > r * r / 16 && r2 < r * r / 9) || (x * 13 + y * 7) % 31 == 0;
      if (on) rows[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return rows;
}

class ImageCopyTest : public PaintingPage {
 protected:
  void SetUp() override {
    PaintingPage::SetUp();
    CurrentJob().session.DataSourceOpen = 1;
    CurrentJob().session.DataOrg = 1;
  }
  void TearDown() override {
    CloseImage();
    ReleaseImageBuffers();
    FreeImageBands();
    PrepareHostInput(nullptr, 0);
    CurrentJob().session.DataSourceOpen = 0;
    PaintingPage::TearDown();
  }
  // A fresh page in `orientation`, black brush, gray space.
  void PageIn(uint8_t orientation) {
    ResetPageLists();
    Session(0, 600, 600);
    ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, orientation).ubyte(aMediaSize, 0)), 1);
    ASSERT_EQ(AttrList().ubyte(aNullPen, 0).Run(SetPenSource), 1);
    ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).Run(SetColorSpace), 1);
    ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetBrushSource), 1);
  }
  void FeedData(const Bytes& data) {
    input_ = rmtest::XlStream().data(data).bytes();
    PrepareHostInput(input_.data(), static_cast<uint32_t>(input_.size()));
  }
  struct Drawn {
    int32_t mode = 0;
    int32_t batched = 0;  // handed to the page batch by batch
    int ok = 0;
  };
  // Draws the image at user point (x, y), its rows in blocks of `block`
  // rows; `runs` has it drawn by runs whatever its mode; `batchRows` (when
  // not 0) makes the batch that short.
  Drawn Draw(int x, int y, int w, int h, const Bytes& rows, bool runs, uint32_t batchRows = 0, int block = 0,
             uint8_t mapping = 0) {
    Drawn d;
    if (Move(x, y) != 1) return d;
    const AttrList image = AttrList()
                               .ubyte(aColorMapping, mapping)
                               .ubyte(aColorDepth, 0)
                               .uint16_xy(aDestinationSize, static_cast<uint16_t>(w), static_cast<uint16_t>(h))
                               .uint16(aSourceHeight, static_cast<uint16_t>(h))
                               .uint16(aSourceWidth, static_cast<uint16_t>(w));
    if (image.Run(BeginImage) != 1) return d;
    ImageState& s = CurrentJob().images.image;
    d.mode = s.renderMode;
    d.batched = s.attachEachBatch;
    if (runs && s.renderMode != kImageRuns) {
      s.renderMode = kImageRuns;
      s.ImageInvert = 0;
      CurrentJob().images.bands.compressAsWritten = 0;
      if (s.attachEachBatch) {
        s.attachEachBatch = 0;
        SetUpImageBands(s.ImageBounds.left, s.ImageBounds.top, s.ImageBounds.right, s.ImageBounds.bottom, 0);
      }
    }
    if (batchRows && batchRows < s.batchRows) s.batchRows = batchRows;
    const int rowBytes = ((w + 7) / 8 + 3) & ~3;
    if (!block) block = h;
    for (int r = 0; r < h; r += block) {
      const int n = std::min(block, h - r);
      FeedData(Bytes(rows.begin() + static_cast<ptrdiff_t>(r) * rowBytes,
                     rows.begin() + static_cast<ptrdiff_t>(r + n) * rowBytes));
      const AttrList read = AttrList()
                                .uint16(aStartLine, static_cast<uint16_t>(r))
                                .uint16(aBlockHeight, static_cast<uint16_t>(n))
                                .ubyte(aCompressMode, 0);
      if (read.Run(ReadImage) != 1) return d;
    }
    d.ok = AttrList().Run(EndImage);
    return d;
  }
  // The page as its lists stand, and again after every band was rendered
  // early by the store-time renderer.
  static std::pair<rmtest::PagePixels, rmtest::PagePixels> Pages() {
    rmtest::PagePixels recorded = rmtest::RecordedPage();
    EXPECT_EQ(FlushAllBands(), 1);
    return {recorded, rmtest::RecordedPage()};
  }
  static size_t Differing(const rmtest::PagePixels& a, const rmtest::PagePixels& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.words.size() && i < b.words.size(); ++i)
      n += static_cast<size_t>(__builtin_popcount(a.words[i] ^ b.words[i]));
    return n + (a.words.size() != b.words.size());
  }
  static std::vector<uint32_t> Opcodes(int band) {
    std::vector<uint32_t> out;
    BandListReader in(CurrentJob().bandLists.heads[band].first);
    for (int i = 0; i < CurrentJob().bandLists.heads[band].commandCount; ++i) {
      const uint32_t w = in.Next();
      out.push_back(OpcodeOf(w));
      // Black brushes only: no brush pointers.
      if (OpcodeOf(w) == kOpImageBand || OpcodeOf(w) == kOpStoredBand || OpcodeOf(w) == kOpRectangle) in.Skip(2);
    }
    return out;
  }

  std::vector<uint8_t> input_;
};

// The clips cut into an image at (700, 900): 301 x 220 user units, or 40 x
// 1100 for the wide ones (still wide enough through their clips).
enum ClipKind { kNoClip, kRectangleClip, kExteriorClip, kRegionClip, kWideRectangleClip, kWideRegionClip };

// Sets the clip of the next image (user units).
void ClipFor(ClipKind kind) {
  switch (kind) {
    case kNoClip:
      break;
    case kRectangleClip:
      ASSERT_EQ(AttrList().ubyte(aClipRegion, 0).sint16_box(aBoundingBox, 730, 930, 1010, 1140).Run(SetClipRectangle), 1);
      break;
    case kExteriorClip:
      ASSERT_EQ(AttrList().ubyte(aClipMode, 1).Run(SetClipMode), 1);
      ASSERT_EQ(AttrList().ubyte(aClipRegion, 1).sint16_box(aBoundingBox, 760, 950, 905, 1080).Run(SetClipRectangle), 1);
      break;
    case kRegionClip:
    case kWideRegionClip: {
      const bool wide = kind == kWideRegionClip;
      ASSERT_EQ(AttrList().sint16_xy(aPoint, 650, wide ? 850 : 900).Run(SetCursor), 1);
      ASSERT_EQ(AttrList().sint16_xy(aEndPoint, wide ? 800 : 1300, wide ? 850 : 1000).Run(LinePath), 1);
      ASSERT_EQ(AttrList().sint16_xy(aEndPoint, wide ? 710 : 800, wide ? 2100 : 1400).Run(LinePath), 1);
      ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
      ASSERT_EQ(AttrList().ubyte(aClipRegion, 0).Run(SetClipReplace), 1);
      break;
    }
    case kWideRectangleClip:
      ASSERT_EQ(AttrList().ubyte(aClipRegion, 0).sint16_box(aBoundingBox, 710, 920, 730, 1990).Run(SetClipRectangle), 1);
      break;
  }
}

TEST_F(ImageCopyTest, CopiesAndQuarterTurnsPaintWhatTheRunsPaint) {
  struct Case {
    const char* what;
    uint8_t orientation;
    ClipKind clip;
    int w, h;
    uint32_t batchRows;
    int block;
    uint8_t mapping;  // 1: indexed with the palette (255, 0), copied uninverted
    int32_t mode;     // the path the image takes
    size_t edgeDots = 0;  // dots that may differ
  };
  const Case cases[] = {
      {"portrait, copied", 0, kNoClip, 301, 220, 0, 0, 0, kImageCopy},
      {"portrait, batches of 7 rows in blocks of 5", 0, kNoClip, 301, 220, 7, 5, 0, kImageCopy},
      {"portrait, clip rectangle", 0, kRectangleClip, 301, 220, 0, 0, 0, kImageCopy},
      {"portrait, outside a rectangle", 0, kExteriorClip, 301, 220, 13, 0, 0, kImageCopy},
      {"portrait, clip region", 0, kRegionClip, 301, 220, 0, 0, 0, kImageCopy},
      {"portrait, wider than 80 words", 0, kNoClip, 2700, 90, 11, 0, 0, kImageCopy},
      {"landscape, turned", 1, kNoClip, 301, 220, 0, 0, 0, kImageQuarterTurn},
      {"landscape, batches of 9 rows", 1, kNoClip, 301, 220, 9, 4, 0, kImageQuarterTurn},
      {"landscape, indexed", 1, kNoClip, 99, 40, 0, 0, 1, kImageQuarterTurn},
      {"landscape, clip rectangle", 1, kRectangleClip, 301, 220, 0, 0, 0, kImageQuarterTurn},
      {"landscape, outside a rectangle", 1, kExteriorClip, 301, 220, 17, 0, 0, kImageQuarterTurn},
      {"landscape, clip region", 1, kRegionClip, 301, 220, 0, 0, 0, kImageQuarterTurn},
      {"landscape, wider than 32 words: bands by batch", 1, kNoClip, 40, 1100, 200, 0, 0, kImageQuarterTurn},
      // Batch by batch the region is cut into pieces of each batch's columns,
      // whose slanted edges are stepped from other end points: a dot or two
      // along them lands apart.
      {"landscape, wide, clip region", 1, kWideRegionClip, 40, 1100, 333, 0, 0, kImageQuarterTurn, 4},
      {"reversed portrait: runs", 2, kNoClip, 301, 220, 0, 0, 0, kImageRuns},
      {"reversed landscape, turned", 3, kNoClip, 301, 220, 0, 0, 0, kImageQuarterTurn},
      {"reversed landscape, batches of 8", 3, kExteriorClip, 301, 220, 8, 0, 0, kImageQuarterTurn},
      {"reversed landscape, wide", 3, kWideRectangleClip, 40, 1100, 250, 0, 0, kImageQuarterTurn},
  };
  uint8_t palette[2] = {255, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes rows = ImageRows(c.w, c.h);
    std::pair<rmtest::PagePixels, rmtest::PagePixels> pages[2];
    for (int runs = 0; runs < 2; ++runs) {
      PageIn(c.orientation);
      if (c.mapping) {
        ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).ubyte(aPaletteDepth, 2).ubyte_array(aPaletteData, std::vector<uint8_t>{palette[0], palette[1]})
                      .Run(SetColorSpace), 1);
      }
      ClipFor(c.clip);
      const Drawn d = Draw(700, 900, c.w, c.h, rows, runs != 0, c.batchRows, c.block, c.mapping);
      ASSERT_EQ(d.ok, 1) << XlErrorName(CurrentJob().error.code);
      EXPECT_EQ(d.mode, c.mode);
      EXPECT_EQ(d.batched, c.mode == kImageQuarterTurn && c.h > 1024);
      pages[runs] = Pages();
    }
    EXPECT_GT(pages[1].first.BlackCount(), 1000u);
    EXPECT_LE(Differing(pages[0].first, pages[1].first), c.edgeDots);
    EXPECT_LE(Differing(pages[0].second, pages[1].second), c.edgeDots);
  }
}

// A copy as wide as the band rows on bands that hold nothing, under ROP
// 0xCC, stands for those bands' rows (0x0E, left x 0, W words); on bands
// that hold something it paints as an image band (0x0C). Both give one
// page, also with a rectangle drawn over it afterwards.
TEST_F(ImageCopyTest, FullWidthCopyStandsForItsBands) {
  const int w = CurrentJob().device.BandRowWords * 32, h = 512;
  const Bytes rows = ImageRows(w, h);
  std::pair<rmtest::PagePixels, rmtest::PagePixels> pages[2];
  for (int occupied = 0; occupied < 2; ++occupied) {
    PageIn(0);
    CurrentJob().device.PageClipLeft = 0;
    CurrentJob().device.PageClipRight = w - 1;
    ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
    // Rectangles the copy will cover, in each of its bands.
    if (occupied) {
      for (int y : {150, 300, 600}) ASSERT_EQ(Box(Rectangle, 40, y, 90, y + 5), 1);
    }
    ASSERT_EQ(AttrList().ubyte(aROP3, 0xCC).Run(SetROP), 1);
    const Drawn d = Draw(0, 100, w, h, rows, false);
    ASSERT_EQ(d.ok, 1) << XlErrorName(CurrentJob().error.code);
    EXPECT_EQ(d.mode, kImageCopy);
    if (occupied) {
      for (int band : {0, 1, 2}) EXPECT_EQ(Opcodes(band).back(), kOpImageBand) << band;
    } else {
      // The lines 100..611: band 1 whole (no ROP word), bands 0 and 2 in part.
      EXPECT_EQ(Opcodes(0), (std::vector<uint32_t>{kOpRop, kOpStoredBand}));
      EXPECT_EQ(Opcodes(1), std::vector<uint32_t>{kOpStoredBand});
      EXPECT_EQ(Opcodes(2), (std::vector<uint32_t>{kOpRop, kOpStoredBand}));
      const ImageNode* node = CurrentJob().bandTables.imageNodes;
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->leftX, 0);
      EXPECT_EQ(node->width, CurrentJob().device.BandRowWords);
      EXPECT_EQ(node->firstLine, 100);
    }
    ASSERT_EQ(AttrList().ubyte(aROP3, 252).Run(SetROP), 1);
    ASSERT_EQ(Box(Rectangle, 1000, 80, 1400, 700), 1);
    pages[occupied] = Pages();
  }
  EXPECT_EQ(Differing(pages[0].first, pages[1].first), 0u);
  EXPECT_EQ(Differing(pages[0].second, pages[1].second), 0u);
  EXPECT_TRUE(pages[0].first.Black(1200, 90));
}

// Packing the buffers of an image packs the page's raw image nodes first,
// once for each node handed over since; a hand-over while memory runs low
// renders every band after the 11th quarter-turned image more than one
// word wide.
TEST_F(ImageCopyTest, PackingAndFlushingFollowTheHandOvers) {
  PageIn(0);
  // Rows alike: they pack well.
  Bytes rows(8 * 40, 0);
  for (size_t i = 0; i < rows.size(); i += 8) rows[i] = 0xF0;
  ASSERT_EQ(Draw(100, 200, 64, 40, rows, false).ok, 1);
  ImageNode* first = CurrentJob().bandTables.imageNodes;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->packedSize, 0u);
  ASSERT_EQ(CompressImageBands(), 1);
  EXPECT_NE(first->packedSize, 0u);
  EXPECT_EQ(CurrentJob().images.bands.packedTail, first);

  const int64_t budget = MemoryBudget;
  struct Case {
    const char* what;
    uint8_t orientation;
    int w, h;            // 1-bit, one sample a dot
    int first;           // its first device column
    int64_t budget;
    int32_t attachesLeft;  // after 11 images
  };
  const Case cases[] = {
      {"quarter-turned, three words, memory short", 1, 40, 40, 30, 0x140000, 0},
      {"quarter-turned, three words, memory enough", 1, 40, 40, 30, 0x160000, 11},
      {"quarter-turned, one word, memory short", 1, 40, 20, 32, 0x140000, 11},
      {"copied, three words, memory short", 0, 40, 40, 30, 0x140000, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageIn(c.orientation);
    const Bytes r = ImageRows(c.w, c.h);
    for (int i = 0; i < 11; ++i) {
      MemoryBudget = c.budget;
      // Landscape user y runs along the sheet's columns.
      const Drawn d =
          Draw(c.orientation ? 1200 + 70 * i : c.first, c.orientation ? c.first : 200 + 70 * i, c.w, c.h, r, false);
      MemoryBudget = budget;
      ASSERT_EQ(d.ok, 1) << i;
    }
    EXPECT_EQ(CurrentJob().images.bands.ImageAttachCount, c.attachesLeft);
  }
}

// Image nodes come from a pool filled at set-up with one node a band; a
// failure while filling leaves the pool empty, and the hand-over fills it
// again or fails with InsufficientMemory.
TEST_F(ImageCopyTest, NodesComeFromThePool) {
  PageIn(0);
  const Bytes rows = ImageRows(64, 600);
  const Drawn d = Draw(100, 200, 64, 600, rows, false);
  ASSERT_EQ(d.ok, 1);
  int nodes = 0;
  for (const ImageNode* n = CurrentJob().bandTables.imageNodes; n; n = n->next) ++nodes;
  EXPECT_EQ(nodes, 4);  // lines 200..799
  EXPECT_EQ(CurrentJob().images.bands.poolCount, 0);

  for (const int64_t fail : {int64_t{1}, int64_t{3}}) {
    SCOPED_TRACE(fail);
    PageIn(0);
    ASSERT_EQ(Move(100, 200), 1);
    ASSERT_EQ(AttrList().ubyte(aColorMapping, 0).ubyte(aColorDepth, 0).uint16_xy(aDestinationSize, 64, 600)
                  .uint16(aSourceHeight, 600).uint16(aSourceWidth, 64).Run(BeginImage), 1);
    FreeImageBandsAndPool();  // as if the set-up had found no memory for the pool
    const auto& bounds = CurrentJob().images.image.ImageBounds;
    SetUpImageBands(bounds.left, bounds.top, bounds.right, bounds.bottom, 0);
    ASSERT_EQ(CurrentJob().images.bands.poolCount, 4);
    FreeImageBandsAndPool();
    {
      rmtest::HeapFaults faults;
      faults.FailFrom(fail);
      SetUpImageBands(bounds.left, bounds.top, bounds.right, bounds.bottom, 0);
    }
    EXPECT_EQ(CurrentJob().images.bands.poolCount, 0);  // all or none
    FeedData(rows);
    ASSERT_EQ(AttrList().uint16(aStartLine, 0).uint16(aBlockHeight, 600).ubyte(aCompressMode, 0).Run(ReadImage), 1);
    if (fail == 1) {
      // The hand-over fills the pool itself.
      EXPECT_EQ(AttrList().Run(EndImage), 1);
      continue;
    }
    rmtest::HeapFaults faults;
    faults.FailAlways();
    EXPECT_EQ(AttrList().Run(EndImage), 0);
    EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
    ClearXlError();
  }
}

}  // namespace
}  // namespace rm
