// Print-time band rendering: a closed page's bands drawn one by one into the
// output band buffer by the print-time renderer, in output byte order.
//
// By page close every band with commands holds its stored bitmap (a packed
// band or raw image strips), so drawing a band is mostly copying or
// unpacking; the page's nodes and lists are neither changed nor freed, and
// drawing the same band again gives the same buffer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

struct pPageDesc;

// Draws band `band` (device lines 256 band .. + 255, all 256 rows) of the
// page into `buffer` (in the `BandBitmap` layout while it is drawn: leftmost
// pixel in bit 31 of each word, 1 black), which the caller has cleared to 256 rows of
// PageRowBytes(desc) bytes, then swaps it into output byte order. 1; 0 when a
// stored bitmap did not decode to the band's size or the band's list does not
// play: the band is then left white.
int RenderOutputBand(int band, const pPageDesc* desc, uint32_t* buffer);
// Whether RenderOutputBand writes every word of the band's buffer whatever
// it held (the band's list opens with the stored bitmap of the whole band),
// so that the buffer need not be cleared first.
bool OutputBandFillsBuffer(int band, const pPageDesc* desc);

}  // namespace rm
