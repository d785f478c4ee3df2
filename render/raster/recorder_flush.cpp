// Early band rendering: flushes, the memory rule and the low-memory handler.
#include "base/job_context.h"
#include "raster/band_store.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder_p.h"

namespace rm {

using namespace recorder;

namespace {

int LastPageBand() { return (CurrentJob().device.BandCount < kMaxBands ? CurrentJob().device.BandCount : kMaxBands) - 1; }

// createBandBitmap takes no band number, so the band has to be selected first.
void RenderBand(int band) {
  SelectBand(band);
  CurrentJob().recorderInputs.createBandBitmap();
}

}  // namespace

int FlushBands(int first, int last) {
  // Judged on the range as passed, before it is clamped; a partial flush makes no freeBandGlyphs
  // call here.
  const bool wholePage = first <= 0 && last >= LastPageBand();
  if (first < 0) first = 0;
  if (last >= kMaxBands) last = kMaxBands - 1;
  for (int b = first; b <= last; ++b) {
    ForgetBandGroups(b);
    if (Head(b).commandCount > 0) RenderBand(b);
    if (wholePage) CurrentJob().recorderInputs.freeBandGlyphs(b);
    Head(b).cost = 0;
    if (CurrentJob().page.PageOutOfMemory) return 0;
  }
  return 1;
}

// Unlike a whole-page FlushBands, this calls freeBandGlyphs itself only for bands without
// commands. clearPageGlyphBytes is reached only if no band ended with PageOutOfMemory raised.
int FlushAllBands() {
  for (int b = 0; b < kMaxBands; ++b) {
    ForgetBandGroups(b);
    if (Head(b).commandCount > 0)
      RenderBand(b);
    else
      CurrentJob().recorderInputs.freeBandGlyphs(b);
    Head(b).cost = 0;
    if (CurrentJob().page.PageOutOfMemory) return 0;
  }
  CurrentJob().recorderInputs.clearPageGlyphBytes();
  return 1;
}

void PickCostliestBand() {
  int best = -1;
  int32_t bestCost = 0;
  for (int b = 0; b <= LastPageBand(); ++b) {
    const int32_t cost = Head(b).cost;
    // Strictly greater, starting from 0: costs 5, 9, 9 pick band 1, and with no cost above 0
    // nothing is rendered.
    if (cost > bestCost) {
      bestCost = cost;
      best = b;
    }
  }
  if (best < 0) return;
  ForgetBandGroups(best);
  RenderBand(best);
  Head(best).cost = 0;
}

void ReclaimBandMemory() {
  // Makes a nested call, arriving while the steps below run, return at once.
  bool& running = CurrentJob().bandStore.reclaimRunning;
  if (running) return;
  running = true;
  CurrentJob().recorderInputs.freeUnusedPenBitmaps();
  const bool bands = CurrentJob().recorderInputs.imageBandsPackable() != 0;
  // The walk reads next after packing, so packImageNode must leave the node valid and linked.
  for (ImageNode* node = CurrentJob().bandTables.imageNodes; node; node = node->next) {
    if (node->packedSize || !node->data) continue;
    if (node->kind == 1 && !bands) continue;
    CurrentJob().recorderInputs.packImageNode(node);
  }
  running = false;
}

}  // namespace rm
