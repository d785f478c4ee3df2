// The texts of the size information bar under the preview: the scan
// area's width and height in the chosen unit and the size of the image a
// scan would give.
#pragma once
#include <cstdint>
#include <string>

// The labels' string ids: "W", "H" and "Size".
constexpr uint32_t kSizeBarLabels[3] = {26, 27, 28};

struct SizeInfoTexts {
  std::wstring width, height, size;  // the parts after "W", "H" and "Size"
};

// width and height in inches; unit 0 inches, 1 millimetres, 2 pixels (any
// other unit leaves width and height as they are); imageType 0 black and
// white, 1 grey, anything else colour. Hindi (1081) and Bengali (1093)
// write no blank before the unit.
void MakeSizeInfoTexts(SizeInfoTexts* texts, float width, float height, int unit, int dpi, int imageType,
                       uint32_t langId);

// The image's bytes, computed in single precision as the bar shows them.
float ScanImageBytes(float width, float height, int dpi, int imageType);

// Where the bar writes its texts, client size W x H.
struct SizeInfoPlacement {
  int leftPanelRight;  // the left panel runs from 0 to here
  int y;
  int labelX[3];  // "W", "H", "Size"
  int valueX[3];  // the values: right after the labels (-1) when reading left to right
};
SizeInfoPlacement PlaceSizeInfo(int clientWidth, int clientHeight, bool rightToLeft, uint32_t langId);
