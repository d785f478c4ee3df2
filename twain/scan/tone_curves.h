// Tone levels of the settings record turned into what the colour library
// takes: the two curve records of the preview's colour job, the 768-byte
// tone table sent to the device for a final scan, the test whether a scan
// needs any adjustment at all, and the record of what the preview was last
// processed with.
#pragma once
#include <cstdint>
#include <functional>

#include "core/korax_dll.h"
#include "core/scan_settings.h"

// The 64-byte curve record the colour job takes by value: the kind (4 the
// RGB curve on every component, 5 the per-channel curves), then gamma,
// shadow, highlight, minimum and maximum per channel.
using CurveBlock = ColourCurveRecord;

// The per-component level arrays of the record's selected channel, in the
// curve record's form (shadow as input low, highlight as input high,
// minimum and maximum as output low and high): channel 0 gives every
// component the RGB channel's values, channel c > 0 gives component i the
// values of channel i + 1. Gamma stays a float, the rest is truncated to
// integers. Kind is 4.
CurveBlock BuildLevelArrays(const ScanSettings& settings);
// The arrays as the colour job's curve record of `kind`.
CurveBlock PackCurveBlock(int32_t kind, const CurveBlock& arrays);

// The preview's two curve records: kind 4 from the RGB channel, kind 5
// from the per-channel levels. All zero for a black-and-white image type.
void BuildPreviewCurveBlocks(const ScanSettings& settings, CurveBlock* rgb, CurveBlock* perChannel);

// Gamma as the library's integer, gamma x 100 truncated. The product is
// formed in double, where it is exact for every float, so every build and
// every floating-point unit gives the same integer.
int32_t GammaTimes100(float gamma) noexcept;

// The colour library's curve builder (CKORAXDll::CreateRGBCurve).
using CreateCurveFn = std::function<int32_t(int32_t kind, const int32_t* gamma, const int32_t* shadow,
                                            const int32_t* highlight, const int32_t* minimum,
                                            const int32_t* maximum, RgbCurveTable* table)>;
// The device's tone table: kind 4 from the RGB channel, then for a colour
// image kind 5 from the per-channel levels into the same table. 0, or -1
// when the builder answers a negative result.
int BuildRgbCurveTable(const ScanSettings& settings, const CreateCurveFn& create, RgbCurveTable* table);

// True when nothing needs adjusting: every channel at gamma 1, shadow 0,
// highlight 255, minimum 0 and maximum 255, no descreen, no sharpness and
// sRGB matching on.
bool NeedsNoAdjustment(const ScanSettings& settings);

// What the preview was processed with last: the quality block of the record
// (channel, threshold, sRGB and the levels) and sharpness, descreen, image
// type and rotation (a rotation chosen on the options page must show).
struct LastProcessedCache {
  static constexpr size_t kQualityBytes = 140;
  uint8_t quality[kQualityBytes] = {};
  int32_t sharpness = -1;
  int32_t descreen = -1;
  int32_t imageType = -1;
  int32_t rotation = -1;

  // Forces the next processing.
  void Invalidate() noexcept;
  bool Matches(const ScanSettings& settings) const noexcept;
  void Store(const ScanSettings& settings) noexcept;
};
