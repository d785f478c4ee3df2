// The page rules of BeginPage (begin_page.cpp) that the page transform and
// the page output apply again: the job record's margin box, the resolution
// rule, the duplex rotation and the printable rectangle.
#pragma once
#include <cstdint>

namespace rm {

// The margin box of the job record (+48..+54, MarginIndex of
// base/page_state.h), 600-dpi dots.
int16_t PageMargin(int which);
void SetPageMargin(int which, int16_t value);

// The resolution rule of BeginPage for an orientation: sets the device
// record's resolution mode, DeviceScaleX and DeviceScaleY and gives the dpi.
void SelectResolutionFor(uint8_t orientation, uint32_t* xDpi, uint32_t* yDpi);
// Whether the x dpi is the dpi along the paper for a page of `orientation`
// (the page output's last-band margin and band count take it): on a page fed
// rotated, unless the job's resolution option turns landscape pages back.
// The rule above lays out the 1200-dot mode's dpi by the same test.
bool DpiAlongX(uint8_t orientation);
// The same rule with CurrentOrientation (used by the page transform and the
// page output).
void SelectDeviceResolution(uint32_t* xDpi, uint32_t* yDpi);
// The page orientation that the duplex rotation rule of the job gives.
uint8_t ComputeDuplexRotation();
// Keeps the printable rectangle inside the page: left and top 0, right and
// bottom within 0..PageWidthDots and 0..PageLengthDots.
void ClampPageClip();

}  // namespace rm
