/*
 * Turns a resolution index and a paper slot into dpi and inches, and works out the rectangle a
 * scan covers. A slot passes through PaperSizeRow for its table row, PaperSizeInches for the unit,
 * PaperArea for the position and ScanAreaOfSlot for the edges. ScanAreaOfJob tries the
 * application's frame before that path when there is no dialog. ResolutionDpiOfSettings reads the
 * shared g_scanResolutionList, so changed custom resolutions must first be copied in with
 * CustomResolutionsToList.
 */
#include "scan/scan_area.h"

#include <cmath>

#include "core/twain.h"

// Holds the same values that ResetResolutionList writes; a change to one has to be made in the
// other.
int32_t g_scanResolutionList[kResolutionCount] = {75, 100, 150, 200, 300, 600, 1200, 2400, 4800, 125, 250, 400};

namespace {

constexpr ScanSourceLimits kGlassLimits = {75, 4800, 12, 9};
// The six standard entries are indices 0 to 5 of the shared list, 75 to 600, so standardCount and
// maximumDpi have to change together.
constexpr ScanSourceLimits kFeederLimits = {75, 600, 9, 6};
constexpr int32_t kDefaultResolutionIndex = 4;  // 300 dpi in both lists

struct PaperRow {
  bool metric;  // width and height in millimetres, else inches
  float width;
  float height;
};
// The standard slots; both sources share the first five.
constexpr PaperRow PaperSizeTable[] = {
    {true, 210, 297},   // A4
    {true, 148, 210},   // A5
    {true, 182, 257},   // B5
    {false, 8.5f, 11},  // Letter
    {false, 4, 6},      // 4 x 6 in
    {false, 8.5f, 13},  // feeder only
    {false, 8.5f, 14},  // feeder only
};

bool Finite(const ScanRect& r) {
  return std::isfinite(r.top) && std::isfinite(r.left) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

}  // namespace

void ResetResolutionList(int32_t list[kResolutionCount]) {
  const int32_t values[kResolutionCount] = {75, 100, 150, 200, 300, 600, 1200, 2400, 4800, 125, 250, 400};
  for (int i = 0; i < kResolutionCount; ++i) list[i] = values[i];
}

const ScanSourceLimits& LimitsOfSource(int32_t source) {
  return source == kSourceFeeder ? kFeederLimits : kGlassLimits;
}

int32_t ResolutionDpi(const int32_t list[kResolutionCount], int32_t source, int32_t index) {
  const ScanSourceLimits& limits = LimitsOfSource(source);
  // The default has to be below both standardCount values, or the next line would shift it to a
  // custom entry.
  if (index < 0 || index >= limits.listCount) index = kDefaultResolutionIndex;
  // The feeder's custom entries follow its sixth standard one, but the list keeps them from index
  // 9: feeder index 7 becomes 7 + 9 - 6 = 10. On the glass the shift is 0.
  if (index >= limits.standardCount) index = index + kStandardResolutionCount - limits.standardCount;
  return list[index];
}

int32_t ResolutionDpiOfSettings(const ScanSettings& settings) {
  return ResolutionDpi(g_scanResolutionList, settings.scanSource, settings.resolutionIndex);
}

void CustomResolutionsToList(const ScanSettings& settings, int32_t list[kResolutionCount]) {
  for (int i = 0; i < 3; ++i) list[kStandardResolutionCount + i] = settings.customResolution[i];
}

void CustomResolutionsFromList(const int32_t list[kResolutionCount], ScanSettings* settings) {
  for (int i = 0; i < 3; ++i) settings->customResolution[i] = list[kStandardResolutionCount + i];
}

int32_t DeviceDpi(int32_t dpi) { return dpi > kMaxDeviceDpi ? kMaxDeviceDpi : dpi; }

float StretchScale(int32_t dpi) { return dpi > kMaxDeviceDpi ? static_cast<float>(dpi) / kMaxDeviceDpi : 1.0f; }

int32_t CustomSlotOfSource(int32_t source) { return source == kSourceFeeder ? kFeederCustomSlot : kGlassCustomSlot; }

// This also keeps the slot inside PaperSizeTable: the feeder reaches rows 0 to 6, the glass stops
// at row 4.
bool IsStandardSlot(int32_t source, int32_t slot) { return slot >= 0 && slot < CustomSlotOfSource(source); }

bool PaperSizeRow(int32_t source, int32_t slot, bool* metric, float* width, float* height) {
  if (!IsStandardSlot(source, slot)) return false;
  const PaperRow& row = PaperSizeTable[slot];
  *metric = row.metric;
  *width = row.width;
  *height = row.height;
  return true;
}

bool PaperSizeInches(int32_t source, int32_t slot, float* width, float* height) {
  bool metric = false;
  if (!PaperSizeRow(source, slot, &metric, width, height)) return false;
  if (metric) {
    *width /= 25.4f;
    *height /= 25.4f;
  }
  return true;
}

AreaInches PaperArea(int32_t source, int32_t slot, const AreaInches customArea[2]) {
  AreaInches area;
  if (!PaperSizeInches(source, slot, &area.width, &area.height))
    return customArea[source == kSourceFeeder ? kSourceFeeder : kSourceGlass];
  // Centres the page: 148 mm is 5.83 inches wide, so left is (8.5 - 5.83) / 2 = 1.34.
  if (source == kSourceFeeder) area.left = (kFeederPathInches - area.width) / 2;
  return area;
}

ScanRect ScanAreaOfSlot(int32_t source, int32_t slot, const AreaInches customArea[2]) {
  AreaInches a = PaperArea(source, slot, customArea);
  return {a.top, a.left, a.left + a.width, a.top + a.height};
}

void UseCustomArea(ScanSettings* settings, const AreaInches& drawn, AreaInches customArea[2]) {
  bool feeder = settings->scanSource == kSourceFeeder;
  settings->scanSizeIndex = feeder ? kFeederCustomSlot : kGlassCustomSlot;
  customArea[feeder ? kSourceFeeder : kSourceGlass] = drawn;
}

bool ScanAreaFromFrame(const ScanRect& frame, int32_t units, int32_t dpi, ScanRect* area) {
  if (units == TWUN_PIXELS && dpi <= 0) return false;
  if (!Finite(frame)) return false;
  ScanRect inches = FrameToInches(frame, units, static_cast<float>(dpi));
  // Checked again because the conversion can itself overflow to a value that is not finite.
  if (!Finite(inches) || !(inches.right > inches.left) || !(inches.bottom > inches.top)) return false;
  // Without a dpi, a frame in inches or centimetres is accepted with no pixel count.
  if (dpi > 0) {
    PixelSize size = AreaPixelSize(inches, static_cast<float>(dpi));
    if (size.pixels == 0 || size.lines == 0) return false;
  }
  *area = inches;
  return true;
}

ScanRect ScanAreaOfJob(bool withDialog, int32_t source, int32_t slot, const AreaInches customArea[2],
                       const ScanRect& frame, int32_t units, int32_t dpi) {
  ScanRect area;
  if (!withDialog && ScanAreaFromFrame(frame, units, dpi, &area)) {
    // A frame is fitted to the bed, whose 14 inches the feeder's pages
    // use: on the glass only its 11.69 inches exist, and the scanner
    // refuses an area beyond them.
    if (source == kSourceFeeder || area.bottom <= kGlassLengthInches) return area;
    area.bottom = kGlassLengthInches;
    // The cut can leave nothing: a frame from 12 to 14 inches would end at 11.69, above its own
    // top, and the paper slot is used. One starting at 10 keeps 1.69 inches. Only the lines are
    // counted again, since the width has not changed.
    if (area.bottom > area.top && (dpi <= 0 || AreaPixelSize(area, static_cast<float>(dpi)).lines > 0)) return area;
  }
  return ScanAreaOfSlot(source, slot, customArea);
}

CPaperSizeList::CPaperSizeList(const std::wstring* names, int count) {
  for (int slot = 0; slot < count; ++slot) {
    if (!names[slot].empty()) slots_.push_back(slot);
  }
}

int32_t CPaperSizeList::SlotOfItem(int item) const {
  return item >= 0 && item < Count() ? slots_[static_cast<size_t>(item)] : -1;
}

int CPaperSizeList::ItemOfSlot(int32_t slot) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == slot) return static_cast<int>(i);
  }
  return -1;
}
