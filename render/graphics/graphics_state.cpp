#include "graphics/graphics_state.h"


#include "base/job_context.h"
#include "graphics/color_state.h"

namespace rm {

namespace {

// ROP3 bits are numbered pattern x 4 + source x 2 + destination, 1 = white.
constexpr uint8_t kSourceBits = 0xCC;       // bits whose source is 1
constexpr uint8_t kPatternBits = 0xF0;      // bits whose pattern is 1
constexpr uint8_t kDestinationBits = 0xAA;  // the destination's own value at every bit

constexpr bool DependsOnSource(uint8_t rop) { return ((rop ^ (rop >> 2)) & 0x33) != 0; }
constexpr bool DependsOnPattern(uint8_t rop) { return ((rop ^ (rop >> 4)) & 0x0F) != 0; }

// Transparent source: where the source is white the destination shows.
// Transparent paint: where the pattern is white and the source black the
// destination shows. Each applies only to codes that use that operand.
constexpr uint8_t WithTransparency(uint8_t rop, bool paint, bool source) {
  uint8_t keep = 0;
  if (source && DependsOnSource(rop)) keep |= kSourceBits;
  if (paint && DependsOnPattern(rop)) keep |= kPatternBits & static_cast<uint8_t>(~kSourceBits);
  return static_cast<uint8_t>((rop & ~keep) | (kDestinationBits & keep));
}

// With the null brush a code that uses the pattern leaves the destination,
// except the two codes that keep a trace of it.
constexpr uint8_t WithNullBrush(uint8_t rop, bool paint, bool source) {
  if (!DependsOnPattern(rop)) return WithTransparency(rop, paint, source);
  if (rop == 0xA0) return 0xA8;
  if (rop == 0xF0) return paint ? 0xA8 : 0xAA;
  return 0xAA;
}

constexpr std::array<uint8_t, 2048> BuildEffectiveRopTable() {
  std::array<uint8_t, 2048> t{};
  for (int rop = 0; rop < 256; ++rop)
    for (int mode = 0; mode < 4; ++mode) {
      const bool paint = (mode & 2) != 0, source = (mode & 1) != 0;
      t[rop * 8 + mode] = WithTransparency(static_cast<uint8_t>(rop), paint, source);
      t[rop * 8 + 4 + mode] = WithNullBrush(static_cast<uint8_t>(rop), paint, source);
    }
  return t;
}

constexpr std::array<uint8_t, 256> BuildBitReverse() {
  std::array<uint8_t, 256> m{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (i & (1 << bit)) r |= 0x80 >> bit;
    m[i] = static_cast<uint8_t>(r);
  }
  return m;
}

static_assert(BuildEffectiveRopTable()[252 * 8 + 1] == 0xB8 && BuildEffectiveRopTable()[204 * 8 + 1] == 0x88);
static_assert(BuildBitReverse()[255 - 252] == 0xC0);

bool BrushIsNull(const JobContext& job) { return job.colorState.brushKind == kNullColor; }

}  // namespace

const std::array<uint8_t, 2048> EffectiveRopTable = BuildEffectiveRopTable();
const std::array<uint8_t, 256> RopBitReverse = BuildBitReverse();

void UpdateEffectiveRop() {
  JobContext& job = CurrentJob();
  GraphicsState& gs = job.graphicsState;
  gs.effectiveRop = EffectiveRop(gs.rop3, BrushIsNull(job), gs.paintTxMode != 0, gs.sourceTxMode != 0);
}

uint8_t TextEffectiveRop() {
  const JobContext& job = CurrentJob();
  const GraphicsState& gs = job.graphicsState;
  // The blackness and whiteness codes take the copy code's transparent entry
  // and that of its inverse, so that glyphs still show their shape.
  if (gs.rop3 == 0) return RopBitReverse[255 - EffectiveRopTable[EffectiveRopIndex(204, false, false, true)]];
  if (gs.rop3 == 255) return RopBitReverse[255 - EffectiveRopTable[EffectiveRopIndex(243, false, false, true)]];
  return EffectiveRop(gs.rop3, BrushIsNull(job), gs.paintTxMode != 0, true);
}

void ResetRopState() {
  GraphicsState& gs = CurrentJob().graphicsState;
  gs.paintTxMode = 0;
  gs.sourceTxMode = 0;
  gs.rop3 = 252;
  gs.effectiveRop = RopBitReverse[255 - 252];
}

void ResetCharAttributes() {
  GraphicsState& gs = CurrentJob().graphicsState;
  gs.charAngle = 0;
  gs.charScaleX = gs.charScaleY = 1;
  gs.charShearX = gs.charShearY = 0;
  gs.charBoldValue = 0;
  gs.charSubMode = 0;
  gs.writingMode = 0;
  gs.fillMode = 0;
  gs.penWidth = 1;
  gs.clipMode = 0;
}

}  // namespace rm
