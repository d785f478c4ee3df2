/*
 * Stretches a prepared ImageDisplay onto a device context; the source rectangle starts at 0, 0
 * because the rows already hold just the clipped part.
 */
#include <windows.h>

#include "core/image.h"

void DrawDisplay(void* dc, const ImageDisplay& d, uint32_t rasterOp) {
  const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(d.bitmapInfo);
  SetStretchBltMode(static_cast<HDC>(dc), COLORONCOLOR);
  StretchDIBits(static_cast<HDC>(dc), d.destination.left, d.destination.top, d.destination.Width(),
                d.destination.Height(), 0, 0, header->biWidth, header->biHeight, d.rows.data(),
                reinterpret_cast<const BITMAPINFO*>(d.bitmapInfo), DIB_RGB_COLORS, rasterOp);
}
