// Levels set on the Image Quality page, through the tone table the colour
// library builds from them, applied to an image buffer, against a per-pixel
// model of input range, gamma and output range: on a colour image the RGB
// channel's levels and each component's own both count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "colourlib_engine.h"
#include "scan/settings_record.h"
#include "scan/tone_curves.h"

namespace {

struct Levels {
  float maximum, minimum, shadow, highlight, gamma;
};

int Model(int in, const Levels& l) {
  const double x = std::clamp((in - int(l.shadow)) / double(int(l.highlight) - int(l.shadow)), 0.0, 1.0);
  const int gamma100 = static_cast<int>(static_cast<double>(l.gamma) * 100);
  const double y = std::pow(x, 100.0 / gamma100);
  return static_cast<int>(std::lround(std::clamp(int(l.minimum) + y * (int(l.maximum) - int(l.minimum)), 0.0, 255.0)));
}

void SetRow(ScanSettings* s, int channel, const Levels& l) {
  float* row = s->levels[channel];
  row[kLevelMaximum] = l.maximum;
  row[kLevelMinimum] = l.minimum;
  row[kLevelShadow] = l.shadow;
  row[kLevelHighlight] = l.highlight;
  row[kLevelGamma] = l.gamma;
}

TEST(LevelsOnAnImage, EveryPixelFollowsTheModel) {
  ScanSettings s;
  AreaInches areas[2];
  ResetSettings(&s, areas, false);
  const Levels rgb{230, 20, 30, 220, 1.8f};
  const Levels perChannel[3] = {{255, 0, 0, 255, 0.6f}, {200, 40, 10, 250, 1.0f}, {250, 5, 60, 180, 2.5f}};
  SetRow(&s, 0, rgb);
  for (int c = 0; c < 3; ++c) SetRow(&s, c + 1, perChannel[c]);

  vexorcl::Engine engine;
  CreateCurveFn create = [&engine](int32_t kind, const int32_t* gamma, const int32_t* shadow, const int32_t* highlight,
                                   const int32_t* minimum, const int32_t* maximum, RgbCurveTable* table) {
    return engine.CreateRGBCurve(kind, gamma, shadow, highlight, minimum, maximum, table);
  };
  // An image of every level in every component: pixel v is (v, 255 - v, v).
  std::vector<uint8_t> image(256 * 3);
  for (int v = 0; v < 256; ++v) {
    image[v * 3] = static_cast<uint8_t>(v);
    image[v * 3 + 1] = static_cast<uint8_t>(255 - v);
    image[v * 3 + 2] = static_cast<uint8_t>(v);
  }
  for (int imageType : {1, 2}) {
    SCOPED_TRACE(imageType);
    s.imageType = imageType;
    RgbCurveTable table;
    ASSERT_EQ(BuildRgbCurveTable(s, create, &table), 0);
    const uint8_t* channels[3] = {table.red, table.green, table.blue};
    for (int v = 0; v < 256; ++v) {
      for (int c = 0; c < 3; ++c) {
        const int in = image[v * 3 + c];
        // Grey images take the RGB channel's levels; colour images the RGB
        // channel's and then each component's own channel.
        const int expected = imageType == 1 ? Model(in, rgb) : Model(Model(in, rgb), perChannel[c]);
        EXPECT_LE(std::abs(channels[c][in] - expected), 1) << "component " << c << " level " << in;
      }
    }
  }
}

}  // namespace
