// Tone levels to curve records and tone tables: every gamma the pages can
// set against an exact model of gamma x 100, the level arrays of each
// channel choice, what reaches the colour library's curve builder, and the
// tests for no adjustment and for an unchanged preview.
#include "scan/tone_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scan/settings_record.h"

namespace {

ScanSettings Defaults() {
  ScanSettings s{};
  AreaInches area[2];
  ResetSettings(&s, area, false);
  return s;
}

// gamma x 100 truncated, from the float's exact binary value: mantissa x
// 2^exponent x 100 in integers.
int64_t ExactGammaTimes100(float gamma) {
  int exponent = 0;
  double fraction = std::frexp(static_cast<double>(gamma), &exponent);  // exact for a float
  int64_t mantissa = static_cast<int64_t>(std::ldexp(fraction, 24));     // 24 bits
  exponent -= 24;
  const int64_t product = mantissa * 100;  // below 2^31; the gammas here are below 32
  if (exponent >= 0) return product << exponent;
  return exponent <= -63 ? 0 : product / (int64_t{1} << -exponent);
}

TEST(ToneCurves, GammaTimes100IsTheExactTruncation) {
  // Gamma from 0.01 to 10 in hundredths as the pages store it, plus values
  // just below and above each step.
  int singlePrecisionDiffers = 0;
  for (int k = 1; k <= 1000; ++k) {
    const float g = static_cast<float>(k) / 100.0f;
    for (float v : {g, std::nextafter(g, 0.0f), std::nextafter(g, 20.0f)}) {
      ASSERT_EQ(GammaTimes100(v), ExactGammaTimes100(v)) << v;
    }
    volatile float product = g * 100.0f;  // what a single-precision evaluation gives
    if (static_cast<int32_t>(product) != GammaTimes100(g)) ++singlePrecisionDiffers;
  }
  // The reason for the fixed evaluation type: the two evaluations differ.
  EXPECT_GT(singlePrecisionDiffers, 0);
  EXPECT_EQ(GammaTimes100(1.0f), 100);
  EXPECT_EQ(GammaTimes100(2.2f), 220);
  EXPECT_EQ(GammaTimes100(1e30f), INT32_MAX);
  EXPECT_EQ(GammaTimes100(std::nanf("")), INT32_MIN);
}

TEST(ToneCurves, LevelArraysOfEachChannelChoice) {
  ScanSettings s = Defaults();
  for (int c = 0; c < kLevelChannels; ++c) {
    s.levels[c][kLevelMaximum] = 250.9f - c;
    s.levels[c][kLevelMinimum] = 3.7f + c;
    s.levels[c][kLevelShadow] = 10.2f + c;
    s.levels[c][kLevelHighlight] = 240.99f - c;
    s.levels[c][kLevelGamma] = 1.25f + 0.25f * c;
  }
  for (int channel = 0; channel < kLevelChannels; ++channel) {
    s.channel = channel;
    ColourCurveRecord a = BuildLevelArrays(s);
    EXPECT_EQ(a.kind, 4);
    for (int i = 0; i < 3; ++i) {
      const int from = channel == 0 ? 0 : i + 1;
      EXPECT_EQ(a.gamma[i], 1.25f + 0.25f * from);
      EXPECT_EQ(a.outputHigh[i], 250 - from);
      EXPECT_EQ(a.outputLow[i], 3 + from);
      EXPECT_EQ(a.inputLow[i], 10 + from);
      EXPECT_EQ(a.inputHigh[i], 240 - from);
    }
  }
  // Every whole level value survives the conversion.
  for (int v = 0; v <= 255; ++v) {
    s.channel = 0;
    s.levels[0][kLevelShadow] = static_cast<float>(v);
    EXPECT_EQ(BuildLevelArrays(s).inputLow[1], v);
  }
  // A settings file may hold anything: such values are held at the ends.
  s.levels[0][kLevelShadow] = std::nanf("");
  s.levels[0][kLevelHighlight] = 1e20f;
  s.levels[0][kLevelMinimum] = -1e20f;
  ColourCurveRecord odd = BuildLevelArrays(s);
  EXPECT_EQ(odd.inputLow[0], 0);
  EXPECT_EQ(odd.inputHigh[0], INT32_MAX);
  EXPECT_EQ(odd.outputLow[0], INT32_MIN);
}

TEST(ToneCurves, PreviewCurveBlocks) {
  ScanSettings s = Defaults();
  s.imageType = 2;
  s.channel = 0;
  s.levels[1][kLevelGamma] = 1.8f;  // red changed while the selector shows RGB
  ColourCurveRecord rgb, perChannel;
  BuildPreviewCurveBlocks(s, &rgb, &perChannel);
  EXPECT_EQ(rgb.kind, 4);
  EXPECT_EQ(perChannel.kind, 5);
  EXPECT_EQ(rgb.gamma[0], 1.0f);
  EXPECT_EQ(perChannel.gamma[0], 1.8f);
  EXPECT_EQ(perChannel.gamma[1], 1.0f);
  EXPECT_EQ(s.channel, 0);

  s.imageType = 0;
  BuildPreviewCurveBlocks(s, &rgb, &perChannel);
  const uint8_t zero[sizeof rgb] = {};
  EXPECT_EQ(std::memcmp(&rgb, zero, sizeof rgb), 0);
  EXPECT_EQ(std::memcmp(&perChannel, zero, sizeof perChannel), 0);
}

TEST(ToneCurves, ToneTableCallsTheBuilderPerImageType) {
  struct Call {
    int32_t kind;
    std::vector<int32_t> gamma, shadow, highlight, minimum, maximum;
  };
  std::vector<Call> calls;
  int failAt = -1;
  CreateCurveFn create = [&](int32_t kind, const int32_t* g, const int32_t* sh, const int32_t* hi, const int32_t* mn,
                             const int32_t* mx, RgbCurveTable*) {
    calls.push_back({kind, {g, g + 3}, {sh, sh + 3}, {hi, hi + 3}, {mn, mn + 3}, {mx, mx + 3}});
    return static_cast<int>(calls.size()) - 1 == failAt ? -1 : 0;
  };
  ScanSettings s = Defaults();
  s.channel = 3;
  s.levels[0][kLevelGamma] = 0.29f;
  s.levels[2][kLevelGamma] = 2.2f;
  s.levels[3][kLevelShadow] = 17.5f;
  RgbCurveTable table;

  s.imageType = 2;
  ASSERT_EQ(BuildRgbCurveTable(s, create, &table), 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, 4);
  EXPECT_EQ(calls[0].gamma, (std::vector<int32_t>{28, 28, 28}));  // 0.29f is just below 0.29
  EXPECT_EQ(calls[1].kind, 5);
  EXPECT_EQ(calls[1].gamma, (std::vector<int32_t>{100, 220, 100}));
  EXPECT_EQ(calls[1].shadow, (std::vector<int32_t>{0, 0, 17}));
  EXPECT_EQ(calls[1].highlight, (std::vector<int32_t>{255, 255, 255}));
  EXPECT_EQ(s.channel, 3);

  calls.clear();
  s.imageType = 1;
  ASSERT_EQ(BuildRgbCurveTable(s, create, &table), 0);
  EXPECT_EQ(calls.size(), 1u);

  for (int fail : {0, 1}) {
    calls.clear();
    failAt = fail;
    s.imageType = 2;
    EXPECT_EQ(BuildRgbCurveTable(s, create, &table), -1);
    EXPECT_EQ(calls.size(), static_cast<size_t>(fail + 1));
  }
}

TEST(ToneCurves, NeedsNoAdjustment) {
  struct Case {
    const char* name;
    void (*change)(ScanSettings&);
    bool none;
  } cases[] = {
      {"defaults with sRGB", [](ScanSettings& s) { s.useSRGB = 1; }, true},
      {"sRGB off", [](ScanSettings& s) { s.useSRGB = 0; }, false},
      {"blue gamma", [](ScanSettings& s) { s.levels[3][kLevelGamma] = 1.01f; }, false},
      {"red shadow", [](ScanSettings& s) { s.levels[1][kLevelShadow] = 1; }, false},
      {"green highlight", [](ScanSettings& s) { s.levels[2][kLevelHighlight] = 254; }, false},
      {"output minimum", [](ScanSettings& s) { s.levels[0][kLevelMinimum] = 5; }, false},
      {"output maximum", [](ScanSettings& s) { s.levels[0][kLevelMaximum] = 200; }, false},
      {"sharpness", [](ScanSettings& s) { s.sharpness = 1; }, false},
      {"descreen", [](ScanSettings& s) { s.descreen = 2; }, false},
      {"negative choices", [](ScanSettings& s) { s.sharpness = s.descreen = -1; }, true},
      {"threshold", [](ScanSettings& s) { s.threshold = 40; }, true},
  };
  for (const Case& c : cases) {
    ScanSettings s = Defaults();
    s.useSRGB = 1;
    c.change(s);
    EXPECT_EQ(NeedsNoAdjustment(s), c.none) << c.name;
  }
}

TEST(ToneCurves, LastProcessedCache) {
  ScanSettings s = Defaults();
  LastProcessedCache cache;
  EXPECT_FALSE(cache.Matches(s));
  cache.Store(s);
  EXPECT_TRUE(cache.Matches(s)) << "the same settings twice";
  s.levels[1][6] = 99;  // a spare value the processing does not use
  EXPECT_TRUE(cache.Matches(s));
  for (auto change : std::vector<void (*)(ScanSettings&)>{
           [](ScanSettings& x) { x.levels[1][kLevelGamma] = 2.0f; },
           [](ScanSettings& x) { x.levels[3][kLevelMaximum] = 254; }, [](ScanSettings& x) { x.threshold++; },
           [](ScanSettings& x) { x.channel = 2; }, [](ScanSettings& x) { x.useSRGB = !x.useSRGB; },
           [](ScanSettings& x) { x.sharpness = 2; }, [](ScanSettings& x) { x.descreen = 1; },
           [](ScanSettings& x) { x.imageType = 0; }, [](ScanSettings& x) { x.rotation = 3; }}) {
    ScanSettings changed = s;
    change(changed);
    EXPECT_FALSE(cache.Matches(changed));
  }
  cache.Invalidate();
  EXPECT_FALSE(cache.Matches(s));
}

}  // namespace
