// The image-band command (0x0C): an image node's rows painted with the
// current brush and ROP into one band.
#include "base/job_context.h"
#include "raster/band_tables.h"
#include "raster/recorder_p.h"

namespace rm {

using namespace recorder;

int BandPutImageNode(int band, ImageNode* node, int64_t cost) {
  if (band < 0 || band >= CurrentJob().device.BandCount || !node) return 1;
  if (!SyncRopAndMode(band)) return 0;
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

}  // namespace rm
