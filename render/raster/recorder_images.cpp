// The image-band commands: an image node's rows painted with the current
// brush and ROP into one band (0x0C), or standing for the band's rows as a
// band rendered early does (0x0E).
#include "base/job_context.h"
#include "raster/band_tables.h"
#include "raster/recorder_p.h"

namespace rm {

using namespace recorder;

int BandPutImageNode(int band, ImageNode* node, int64_t cost) {
  if (band < 0 || band >= CurrentJob().device.BandCount || !node) return 1;
  // While a pattern group is recorded the ROP word goes into the band's open
  // group and no mode word is written: a word at the top level would end the
  // group, and the band would drop what the pattern brush paints next.
  if (!SyncBandState(band) || !BandPutRop(band)) return 0;
  uint32_t words[5];
  uint32_t n = 0;
  words[n++] = CommandWord(kOpImageBand, CurrentJob().recorder.brushId);
  AppendBrushPointer(words, &n);
  SplitPointer(node, words + n);
  n += 2;
  if (!PutCommand(band, words, n)) return 0;
  ReferenceImageNode(node);
  AddBandCost(band, cost);
  return 1;
}

int BandPutStoredImageNode(int band, ImageNode* node, int64_t cost) {
  if (band < 0 || band >= CurrentJob().device.BandCount || !node) return 1;
  // A node of fewer lines than the band leaves room for what follows, which
  // draws with the ROP in force.
  if (node->rows < kBandLines && !BandPutRop(band)) return 0;
  uint32_t words[3] = {CommandWord(kOpStoredBand, 0), 0, 0};
  SplitPointer(node, words + 1);
  if (!PutTopLevel(band, words, 3)) return 0;
  ReferenceImageNode(node);
  AddBandCost(band, cost);
  return 1;
}

}  // namespace rm
