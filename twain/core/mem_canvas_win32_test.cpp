// The off-screen canvas and the image buffer drawn into it through GDI:
// colours arrive in their own order, the palette of a 1-bit image is used,
// and a source rectangle beyond the image is clipped.
#include "core/mem_canvas_win32.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/global_memory.h"
#include "core/image.h"

namespace {

TEST(MemCanvas, CreatesOnlyRealSizes) {
  CMemCanvas canvas;
  EXPECT_EQ(canvas.Create(SIZE{0, 5}), 0);
  EXPECT_EQ(canvas.Create(SIZE{5, -1}), 0);
  EXPECT_EQ(canvas.Bitmap(), nullptr);
  ASSERT_EQ(canvas.Create(SIZE{20, 10}), 1);
  HBITMAP first = canvas.Bitmap();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(canvas.Create(SIZE{30, 12}), 1) << "resized";
  EXPECT_NE(canvas.Bitmap(), nullptr);
  canvas.ReleaseBitmap();
  EXPECT_EQ(canvas.Bitmap(), nullptr);
}

TEST(MemCanvas, ImageDrawsThroughTheSystem) {
  CHeapGlobalMemory memory;
  SetGlobalMemory(&memory);
  CMemCanvas canvas;
  ASSERT_EQ(canvas.Create(SIZE{16, 8}), 1);
  HDC dc = nullptr;
  canvas.GetMemDC(&dc);
  ASSERT_NE(dc, nullptr);
  RECT all = {0, 0, 16, 8};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));

  CImage colour;
  ASSERT_EQ(colour.Create(3, 8, 2, 2, 300, 300), 1);
  const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // red green / blue white
  std::memcpy(colour.GetBits(), rgb, sizeof rgb);
  // The source reaches past the image: only the image is drawn, pixel for pixel.
  EXPECT_EQ(colour.Draw(dc, {0, 0, 4, 4}, {0, 0, 4, 4}, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 2, 0), GetPixel(dc, 15, 7)) << "left as it was";

  CImage bw;
  ASSERT_EQ(bw.Create(1, 1, 10, 1, 300, 300), 1);
  bw.GetBits()[0] = 0x80 >> 3;  // pixel 3 white
  EXPECT_EQ(bw.Draw(dc, {4, 4, 14, 5}, {0, 0, 10, 1}, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(dc, 4 + 3, 4), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4 + 2, 4), RGB(0, 0, 0));
  SetGlobalMemory(nullptr);
}

}  // namespace
