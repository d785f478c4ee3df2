#include "ui/size_info.h"

#include <cwchar>

namespace {

bool NoBlankBeforeUnit(uint32_t langId) { return langId == 1081 || langId == 1093; }

std::wstring Format(const wchar_t* format, double value) {
  wchar_t buffer[64];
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
  const float pw = static_cast<float>(static_cast<int64_t>(d * width + 0.5f));
  const float ph = static_cast<float>(static_cast<int64_t>(d * height + 0.5f));
  if (imageType == 0) return static_cast<float>(static_cast<int64_t>((d * width + 0.5f + 7) / 8)) * ph;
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
      texts->width = FormatInt(tight ? L": %dpx" : L": %d px", static_cast<int>(dpi * width + 0.5f));
      texts->height = FormatInt(tight ? L": %dpx" : L": %d px", static_cast<int>(dpi * height + 0.5f));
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
  p.leftPanelRight = (clientWidth / 3) * 2 - 22;
  p.y = (clientHeight - 14) / 2 + 1;
  const int c = (clientWidth - 20) / 3;
  p.labelX[0] = 4;
  p.labelX[1] = c - 4;
  p.labelX[2] = 2 * c - 2;
  if (!rightToLeft) {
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
