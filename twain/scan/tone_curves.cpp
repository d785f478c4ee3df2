/*
 * Turns the record's tone levels into curve records for the preview and, through a caller-supplied
 * builder, into the device's tone table. Both paths set the channel on a copy of the settings and
 * let BuildLevelArrays pick the level rows, so the caller's selected channel does not affect them.
 * LastProcessedCache separately keeps the values last processed, and Matches compares a record
 * with what Store saved.
 */
#include "scan/tone_curves.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(ColourCurveRecord) == 64, "the colour job takes the curve record as 64 bytes");
// Store copies this span as one block and Matches indexes into it: 12 bytes of channel, threshold
// and sRGB, then 128 bytes of levels.
static_assert(offsetof(ScanSettings, sharpness) - offsetof(ScanSettings, channel) == LastProcessedCache::kQualityBytes);

namespace {

// A level value of the record as an integer, truncated; a settings file
// may hold any bits, so values outside the int32 range and NaN are held
// at the ends (NaN as 0).
int32_t LevelInteger(float v) noexcept {
  // NaN must go first: it fails both range tests below and would reach the cast, which is
  // undefined for it.
  if (!(v == v)) return 0;
  // As a float this constant is 2147483648, the first value too large for int32, hence >= and not
  // >.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

ColourCurveRecord BuildLevelArrays(const ScanSettings& settings) {
  ColourCurveRecord a;
  a.kind = 4;
  for (int i = 0; i < 3; ++i) {
    // Any channel other than 0 selects rows 1, 2 and 3 together; channel 2 does not give row 2 to
    // every component.
    const float* v = settings.levels[settings.channel == 0 ? 0 : i + 1];
    a.gamma[i] = v[kLevelGamma];
    a.inputLow[i] = LevelInteger(v[kLevelShadow]);
    a.inputHigh[i] = LevelInteger(v[kLevelHighlight]);
    a.outputLow[i] = LevelInteger(v[kLevelMinimum]);
    a.outputHigh[i] = LevelInteger(v[kLevelMaximum]);
  }
  return a;
}

ColourCurveRecord PackCurveBlock(int32_t kind, const ColourCurveRecord& arrays) {
  ColourCurveRecord r = arrays;
  r.kind = kind;
  return r;
}

void BuildPreviewCurveBlocks(const ScanSettings& settings, ColourCurveRecord* rgb, ColourCurveRecord* perChannel) {
  if (settings.imageType == 0) {
    ColourCurveRecord zero;
    zero.kind = 0;
    for (int i = 0; i < 3; ++i) {
      zero.gamma[i] = 0.0f;
      zero.inputLow[i] = zero.inputHigh[i] = zero.outputLow[i] = zero.outputHigh[i] = 0;
    }
    *rgb = *perChannel = zero;
    return;
  }
  ScanSettings s = settings;
  s.channel = 0;
  *rgb = PackCurveBlock(4, BuildLevelArrays(s));
  s.channel = 1;
  *perChannel = PackCurveBlock(5, BuildLevelArrays(s));
}

int32_t GammaTimes100(float gamma) noexcept {
  // 1.15f is slightly below 1.15, so this gives 114; a float product would round up to 115.
  double product = static_cast<double>(gamma) * 100.0;
  // The negated test also catches NaN, which then yields INT32_MIN.
  if (!(product > -2147483648.0 && product < 2147483648.0)) return product > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(product);
}

namespace {

int CreateFromChannel(const ScanSettings& settings, int32_t channel, int32_t kind, const CreateCurveFn& create,
                      RgbCurveTable* table) {
  ScanSettings s = settings;
  s.channel = channel;
  ColourCurveRecord a = BuildLevelArrays(s);
  int32_t gamma[3];
  for (int i = 0; i < 3; ++i) gamma[i] = GammaTimes100(a.gamma[i]);
  return create(kind, gamma, a.inputLow, a.inputHigh, a.outputLow, a.outputHigh, table) < 0 ? -1 : 0;
}

}  // namespace

int BuildRgbCurveTable(const ScanSettings& settings, const CreateCurveFn& create, RgbCurveTable* table) {
  if (!create || !table) return -1;
  if (CreateFromChannel(settings, 0, 4, create, table) < 0) return -1;
  // Runs second on the same table, so a failure here returns -1 after the first call has already
  // been given the table.
  if (settings.imageType == 2 && CreateFromChannel(settings, 1, 5, create, table) < 0) return -1;
  return 0;
}

bool NeedsNoAdjustment(const ScanSettings& settings) {
  for (const float* v : settings.levels) {
    // The match is exact: a gamma of 1.001 counts as an adjustment although GammaTimes100 makes it
    // 100.
    if (v[kLevelGamma] != 1.0f || v[kLevelShadow] != 0.0f || v[kLevelHighlight] != 255.0f ||
        v[kLevelMinimum] != 0.0f || v[kLevelMaximum] != 255.0f)
      return false;
  }
  return settings.descreen <= 0 && settings.sharpness <= 0 && settings.useSRGB != 0;
}

void LastProcessedCache::Invalidate() noexcept {
  std::memset(quality, 0, sizeof quality);
  // One of these four differing from the record is enough for Matches to fail, whatever the levels
  // hold.
  sharpness = descreen = imageType = rotation = -1;
}

bool LastProcessedCache::Matches(const ScanSettings& s) const noexcept {
  if (s.sharpness != sharpness || s.descreen != descreen || s.imageType != imageType || s.rotation != rotation) {
    return false;
  }
  // Storing into a temporary gives both sides the same byte layout, so one offset serves for both.
  LastProcessedCache now;
  now.Store(s);
  // Channel, threshold and sRGB, then the five level values of each
  // channel that the processing uses; the three spare values do not count.
  if (std::memcmp(quality, now.quality, 12) != 0) return false;
  for (int c = 0; c < kLevelChannels; ++c) {
    for (int v = 0; v <= kLevelGamma; ++v) {
      float a, b;
      std::memcpy(&a, quality + 12 + (c * kLevelValues + v) * 4, 4);
      std::memcpy(&b, now.quality + 12 + (c * kLevelValues + v) * 4, 4);
      // Compared as floats, 0 equals -0, while a NaN level never matches, even itself.
      if (a != b) return false;
    }
  }
  return true;
}

void LastProcessedCache::Store(const ScanSettings& s) noexcept {
  std::memcpy(quality, reinterpret_cast<const uint8_t*>(&s) + offsetof(ScanSettings, channel), kQualityBytes);
  sharpness = s.sharpness;
  descreen = s.descreen;
  imageType = s.imageType;
  rotation = s.rotation;
}
