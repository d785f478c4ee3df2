/*
 * Turns a scan area in inches into the size bar's three texts and works out where the bar draws
 * them. MakeSizeInfoTexts formats width and height by unit, then takes the byte count from
 * ScanImageBytes and picks its unit by threshold. Pixel and row counts pass through Whole, so a
 * wild float cannot overflow an integer. PlaceSizeInfo is plain arithmetic on the client size and
 * needs none of the others.
 */
#include "ui/size_info.h"

#include <cwchar>

namespace {

bool NoBlankBeforeUnit(uint32_t langId) { return langId == 1081 || langId == 1093; }

// Truncation to whole pixels that saturates (an area from a damaged
// settings file is no undefined conversion).
int64_t Whole(float v, int64_t limit) {
  // Only NaN differs from itself. It would fail both range tests below and reach the cast, which
  // is undefined for it.
  if (!(v == v)) return 0;
  // As a float, 2147483647 rounds up to 2147483648. Testing with >= and returning the integer
  // limit keeps the result within an int.
  if (v >= static_cast<float>(limit)) return limit;
  if (v <= -static_cast<float>(limit)) return -limit;
  return static_cast<int64_t>(v);
}
constexpr int64_t kIntLimit = 2147483647;
// Two counts at this limit and three bytes a pixel multiply to about 3.6e24, well inside a float's
// range.
constexpr int64_t kPixelLimit = int64_t{1} << 40;

std::wstring Format(const wchar_t* format, double value) {
  wchar_t buffer[64];
  // swprintf gives a negative count on failure or when the text does not fit, and the result is
  // then an empty string.
  int n = std::swprintf(buffer, 64, format, value);
  return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

std::wstring FormatInt(const wchar_t* format, int value) {
  wchar_t buffer[64];
  int n = std::swprintf(buffer, 64, format, value);
  return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

float ScanImageBytes(float width, float height, int dpi, int imageType) {
  const float d = static_cast<float>(dpi);
  const float pw = static_cast<float>(Whole(d * width + 0.5f, kPixelLimit));
  const float ph = static_cast<float>(Whole(d * height + 0.5f, kPixelLimit));
  // One bit a pixel, with rows rounded up to whole bytes: 2550 pixels give (2550 + 0.5 + 7) / 8 =
  // 319.7, cut to 319.
  if (imageType == 0) return static_cast<float>(Whole((d * width + 0.5f + 7) / 8, kPixelLimit)) * ph;
  if (imageType == 1) return pw * ph;
  return pw * 3 * ph;
}

void MakeSizeInfoTexts(SizeInfoTexts* texts, float width, float height, int unit, int dpi, int imageType,
                       uint32_t langId) {
  const bool tight = NoBlankBeforeUnit(langId);
  switch (unit) {
    case 0:
      texts->width = Format(tight ? L": %.2fin" : L": %.2f in", width);
      texts->height = Format(tight ? L": %.2fin" : L": %.2f in", height);
      break;
    case 1:
      texts->width = Format(tight ? L": %.1fmm" : L": %.1f mm", width * 25.4f);
      texts->height = Format(tight ? L": %.1fmm" : L": %.1f mm", height * 25.4f);
      break;
    case 2:
      texts->width = FormatInt(tight ? L": %dpx" : L": %d px", static_cast<int>(Whole(dpi * width + 0.5f, kIntLimit)));
      texts->height = FormatInt(tight ? L": %dpx" : L": %d px", static_cast<int>(Whole(dpi * height + 0.5f, kIntLimit)));
      break;
    default:
      break;
  }
  const float bytes = ScanImageBytes(width, height, dpi, imageType);
  if (bytes > 1073741824.0f) {
    texts->size = Format(L": %.2fGB", bytes / 1073741824.0f);
  } else if (bytes > 1048576.0f) {
    texts->size = Format(L": %.2fMB", bytes / 1048576.0f);
  } else if (bytes > 1024.0f) {
    texts->size = Format(L": %.2fKB", bytes / 1024.0f);
  } else {
    texts->size = Format(L": %.2fB", bytes);
  }
}

SizeInfoPlacement PlaceSizeInfo(int clientWidth, int clientHeight, bool rightToLeft, uint32_t langId) {
  SizeInfoPlacement p;
  // Dividing before doubling drops the remainder first: a width of 320 gives 106 * 2 - 22 = 190.
  p.leftPanelRight = (clientWidth / 3) * 2 - 22;
  p.y = (clientHeight - 14) / 2 + 1;
  const int c = (clientWidth - 20) / 3;
  p.labelX[0] = 4;
  p.labelX[1] = c - 4;
  p.labelX[2] = 2 * c - 2;
  if (!rightToLeft) {
    // With -1 the caller draws label and value as one string, so no column is needed.
    p.valueX[0] = p.valueX[1] = p.valueX[2] = -1;
  } else if (langId == 1056) {
    p.valueX[0] = 16;
    p.valueX[1] = c + 5;
    p.valueX[2] = 2 * c + 22;
  } else {
    p.valueX[0] = 12;
    p.valueX[1] = c + 4;
    p.valueX[2] = 2 * c + 24;
  }
  return p;
}
