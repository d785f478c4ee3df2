// Resolutions, paper sizes and the scan area: the tables that turn the
// record's resolution index and paper slot into dots per inch and inches,
// and the area a scan covers with and without the dialog.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/image_frame.h"
#include "core/scan_settings.h"
#include "scan/settings_record.h"

// 75 .. 4800 dpi, then the three custom entries (mirroring the record's
// customResolution).
constexpr int kResolutionCount = 12;
constexpr int kStandardResolutionCount = 9;
extern int32_t g_scanResolutionList[kResolutionCount];
// Back to 75, 100, 150, 200, 300, 600, 1200, 2400, 4800, 125, 250, 400.
void ResetResolutionList(int32_t list[kResolutionCount]);

struct ScanSourceLimits {
  int32_t minimumDpi;
  int32_t maximumDpi;
  int32_t listCount;      // entries the source offers, the custom ones included
  int32_t standardCount;  // entries before the custom ones
};
// Glass {75, 4800, 12, 9}, feeder {75, 600, 9, 6}; any source but the
// feeder counts as the glass.
const ScanSourceLimits& LimitsOfSource(int32_t source);

// The dpi of a resolution index of the source: standard entries as listed,
// the indices after them the three custom entries. An index outside the
// source's list gives the default 300 dpi.
int32_t ResolutionDpi(const int32_t list[kResolutionCount], int32_t source, int32_t index);

// The dpi of the record's resolution index in g_scanResolutionList.
int32_t ResolutionDpiOfSettings(const ScanSettings& settings);
// The custom entries of the list mirror the record's custom resolutions.
void CustomResolutionsToList(const ScanSettings& settings, int32_t list[kResolutionCount]);
void CustomResolutionsFromList(const int32_t list[kResolutionCount], ScanSettings* settings);

// The device scans at most 1200 dpi; above that the transfer enlarges the
// 1200-dpi lines by dpi / 1200.
constexpr int32_t kMaxDeviceDpi = 1200;
int32_t DeviceDpi(int32_t dpi);
float StretchScale(int32_t dpi);

// Paper slots: glass 0-4 and feeder 0-6 are standard sizes, the next slot
// (5 or 7) and anything outside the standard slots is the custom area.
constexpr int kGlassCustomSlot = 5;
constexpr int kFeederCustomSlot = 7;
constexpr float kFeederPathInches = 8.5f;
int32_t CustomSlotOfSource(int32_t source);
bool IsStandardSlot(int32_t source, int32_t slot);
// The table row of a standard slot: whether its sizes are millimetres, its
// width and height; false for the custom slot.
bool PaperSizeRow(int32_t source, int32_t slot, bool* metric, float* width, float* height);
// Width and height of a standard slot in inches; false for the custom slot.
bool PaperSizeInches(int32_t source, int32_t slot, float* width, float* height);

// The area of a slot {left, top, width, height}: the custom area of the
// source, or the page from the top left corner of the glass, or on the
// feeder from the top, centred in the 8.5-inch path.
AreaInches PaperArea(int32_t source, int32_t slot, const AreaInches customArea[2]);
// The same as top, left, right, bottom: the area scanned with the dialog.
ScanRect ScanAreaOfSlot(int32_t source, int32_t slot, const AreaInches customArea[2]);

// An area the user drew on the preview: the record switches to the custom
// slot of its source, which takes the area.
void UseCustomArea(ScanSettings* settings, const AreaInches& drawn, AreaInches customArea[2]);

// The area scanned without the dialog: the application's frame in `units`
// (centimetres, pixels at `dpi`, anything else taken as inches). False for
// a frame that is empty or inverted, not finite, or that gives no pixel
// across or down at `dpi` (counted in 64 bits); `area` is then untouched.
bool ScanAreaFromFrame(const ScanRect& frame, int32_t units, int32_t dpi, ScanRect* area);

// The area a scan covers: with the dialog the paper slot of the source (or
// its custom area); without it the application's frame in `units` at
// `dpi`, on the glass cut at the glass's end, and the paper slot when the
// frame gives no area there.
ScanRect ScanAreaOfJob(bool withDialog, int32_t source, int32_t slot, const AreaInches customArea[2],
                       const ScanRect& frame, int32_t units, int32_t dpi);

// The items of a source's paper list: the slots whose names are not empty,
// in slot order. The record keeps the slot, never the list position, so a
// list that leaves some slots out still selects the size that was chosen.
class CPaperSizeList {
 public:
  CPaperSizeList(const std::wstring* names, int count);
  int Count() const { return static_cast<int>(slots_.size()); }
  // The slot of list position `item`; -1 outside the list.
  int32_t SlotOfItem(int item) const;
  // The list position of `slot`; -1 when the list does not show it.
  int ItemOfSlot(int32_t slot) const;

 private:
  std::vector<int32_t> slots_;
};
