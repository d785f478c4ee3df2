// Raster-pattern groups and image fills.
#include <algorithm>

#include "raster/recorder_p.h"

#include "base/job_context.h"

namespace rm {

using namespace recorder;

namespace {

PatternBandUse* CurrentPatternUse() {
  return CurrentJob().recorder.pattern ? CurrentJob().recorderInputs.patternBandUse(CurrentJob().recorder.pattern) : nullptr;
}

// One more group header names the current pattern. A realization serves
// every fill that asks for the same pattern placement, so its count adds up
// the groups of all of them: it may only be freed once each has played.
void CountPatternGroup() {
  if (PatternBandUse* use = CurrentPatternUse()) ++use->bandsLeft;
}

// Writes a group header into the band (after its ROP word) and makes it the
// band's open group.
int OpenGroup(int band, uint32_t minPoint, uint32_t maxPoint) {
  RecorderBand& rb = Band(band);
  if (rb.ropCache != CurrentJob().recorder.ropWord) {
    if (!PutTopLevel(band, &CurrentJob().recorder.ropWord, 1)) return 0;
    rb.ropCache = CurrentJob().recorder.ropWord;
    ForgetAppendGroup(rb);
  }
  uint32_t words[5] = {CommandWord(kOpGroup, 0), minPoint, maxPoint, 0, 0};
  SplitPointer(CurrentJob().recorder.pattern, words + 3);
  uint32_t* where[3];
  if (!PutTopLevel(band, words, 5, where, 3)) return 0;
  rb.groupHeader = where[0];
  rb.groupBox[0] = where[1];
  rb.groupBox[1] = where[2];
  CountPatternGroup();
  return 1;
}

}  // namespace

int PutGroupHeader(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  const int32_t top = FixedInt(std::min(y0, y1)), bottom = FixedInt(std::max(y0, y1));
  const int32_t left = FixedInt(std::min(x0, x1)), right = FixedInt(std::max(x0, x1));
  int first, last;
  if (!BandRange(top, bottom, &first, &last)) return 1;
  for (int b = first; b <= last; ++b)
    if (!OpenGroup(b, PointWord(left, top), PointWord(right, bottom))) return 0;
  return 1;
}

int OpenGroupInBands(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  const int64_t l = std::max<int64_t>(std::min(x0, x1), CurrentJob().recorder.clip.left);
  const int64_t r = std::min<int64_t>(std::max(x0, x1), CurrentJob().recorder.clip.right);
  const int64_t t = std::max<int64_t>(std::min(y0, y1), CurrentJob().recorder.clip.top);
  const int64_t b = std::min<int64_t>(std::max(y0, y1), CurrentJob().recorder.clip.bottom);
  if (l > r || t > b) return 0;
  const int32_t left = static_cast<int32_t>(l >> 16), right = static_cast<int32_t>(r >> 16);
  const int32_t top = static_cast<int32_t>(t >> 16), bottom = static_cast<int32_t>(b >> 16);
  int first, last;
  if (!BandRange(top, bottom, &first, &last)) return 0;
  if (PatternBandUse* use = CurrentPatternUse()) {
    use->lowestBand = static_cast<int16_t>(std::min<int>(use->lowestBand, first));
    use->highestBand = static_cast<int16_t>(std::max<int>(use->highestBand, last));
  }
  for (int band = first; band <= last; ++band) {
    RecorderBand& rb = Band(band);
    if (rb.groupHeader && rb.groupBox[0]) {
      uint32_t minWord = *rb.groupBox[0], maxWord = *rb.groupBox[1];
      *rb.groupBox[0] = PointWord(std::min<int32_t>(PointX(minWord), left), std::min<int32_t>(PointY(minWord), top));
      *rb.groupBox[1] = PointWord(std::max<int32_t>(PointX(maxWord), right), std::max<int32_t>(PointY(maxWord), bottom));
      continue;
    }
    if (!OpenGroup(band, PointWord(left, top), PointWord(right, bottom))) return 0;
  }
  return 1;
}

int ResumeImageFillInBand(int band) {
  if (band < 0 || band >= kMaxBands) return 0;
  RecorderBand& rb = Band(band);
  const uint32_t ropWord = CommandWord(kOpRop, CurrentJob().recorderInputs.effectiveRop());
  if (rb.ropCache != ropWord) {
    if (!PutTopLevel(band, &ropWord, 1)) return 0;
    rb.ropCache = ropWord;
    ForgetAppendGroup(rb);
  }
  uint32_t words[10];
  uint32_t n = 0;
  uint32_t* where[10];
  if (CurrentJob().recorder.groupRecording) {
    // The group's body is the fill's command word; the fill counts its own
    // entries.
    words[n++] = CommandWord(kOpGroup, 1);
    words[n++] = CurrentJob().recorder.imageFillBox[0];
    words[n++] = CurrentJob().recorder.imageFillBox[1];
    SplitPointer(CurrentJob().recorder.pattern, words + n);
    n += 2;
  }
  // The fill's own brush, remembered when the image began: the brush
  // pointer words follow the fill word's brush id, not the brush of the
  // rectangle recorded last.
  const BandRecorderState& r = CurrentJob().recorder;
  words[n++] = r.imageFillWord;
  AppendBrushPointer(OperandOf(r.imageFillWord), r.imageFillSlot, words, &n);
  const uint32_t countAt = n;
  words[n++] = 0;
  words[n++] = 0;
  if (!PutTopLevel(band, words, n, where, n)) return 0;
  if (CurrentJob().recorder.groupRecording) {
    rb.groupHeader = where[0];
    rb.groupBox[0] = where[1];
    rb.groupBox[1] = where[2];
    CountPatternGroup();
  }
  rb.fillCount[0] = where[countAt];
  rb.fillCount[1] = where[countAt + 1];
  rb.fillEntries = 0;
  return 1;
}

int BeginImageBands(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  CurrentJob().recorder.imageFillWord = CommandWord(kOpImageFill, CurrentJob().recorder.brushId);
  CurrentJob().recorder.imageFillSlot = CurrentJob().recorder.brushSlot;
  const int32_t top = FixedInt(std::min(y0, y1)), bottom = FixedInt(std::max(y0, y1));
  const int32_t left = FixedInt(std::min(x0, x1)), right = FixedInt(std::max(x0, x1));
  int first, last;
  if (!BandRange(top, bottom, &first, &last)) return 1;
  CurrentJob().recorder.imageFillBox[0] = PointWord(left, top);
  CurrentJob().recorder.imageFillBox[1] = PointWord(right, bottom);
  for (int b = first; b <= last; ++b)
    if (!ResumeImageFillInBand(b)) return 0;
  return 1;
}

}  // namespace rm
