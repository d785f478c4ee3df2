// BeginPage: the page's media, orientation, resolution, size, printable
// rectangle, band geometry and page default transformation.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "graphics/graphics_state.h"
#include "images/image_lifecycle.h"
#include "job/job_lists.h"
#include "job/media_tables.h"
#include "job/operators.h"
#include "job/page_rules.h"
#include "job/page_transform.h"
#include "job/printer_writer.h"
#include "raster/band_tables.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

// Indexed by the device record's defaultMediaSourceIndex. SelectMediaSource uses entry 0 for an
// index above 3 or when there is no device record.
constexpr uint8_t kDefaultMediaSources[4] = {4, 5, 7, 8};
// Indexed by PageOrientation, which BeginPage has brought into 0..3 before the lookup.
constexpr int16_t kDitherRotation[4] = {1, 0, 3, 2};

bool ResolutionOption() { return JobByte(job::kResolutionChoice) != 0; }
bool RotatedFeedRequested() { return JobByte(job::kRotatedFeedRequest) == 1; }
// On a page fed rotated the device's axes carry the dpi the other way round,
// except for landscape pages under the job's resolution option.
bool DpiExchanged() { return PageFedRotated() && !(ResolutionOption() && LandscapeType(CurrentJob().page.PageOrientation)); }

// An empty array counts as 0. For a scalar of whatever type it is the first stored byte, since the
// attributes read this way (0x37 and 0x38) are collected without a type restriction.
uint8_t FirstByte(const AttributeEntry& e) {
  if (XlIsArray(e.type)) return e.count ? AttrBytes(e)[0] : 0;
  return e.value[0];
}

// The job record of a file-mode job may come from the host's job list; the
// module's own warning page takes none, which belongs to the next page. The
// keep-alive thread's low-disk warning reads the record's printer name and
// spooler id under the writer's box lock, so the record is handed over
// under it too (and waits for a warning being shown).
void TakeJobRecord() {
  if (CurrentJob().input.hostMode || CurrentJob().warningPageRunning || JobListEmpty()) return;
  std::lock_guard<std::mutex> box(CurrentJob().writer.boxLock);
  // Both bytes are read before the take, because a new record replaces the whole of printJobInfo.
  // Under rule 2 they are put back, so the rule and the alternation carry on from the old record
  // to the new one.
  const uint8_t rule = JobByte(job::kOrientationRule), alternate = JobByte(job::kAlternatePages);
  if (TakeNextJobInfo(CurrentJob().printJobInfo) != 0) return;  // the record stays as it was
  if (rule == 2) {
    SetJobByte(job::kOrientationRule, rule);
    SetJobByte(job::kAlternatePages, alternate);
  }
  // The new record holds the host's codes, so they are translated once, here. The early return
  // above keeps a record that was not replaced from being translated a second time.
  SetJobI32(job::kMediaType, MediaTypeCode(JobI32(job::kMediaType)));
  SetJobI32(job::kPaperCode, MapHostPaperCode(JobI32(job::kPaperCode)));
}

// A null pointer means the attribute was not given. The fields are filled by position, so their
// order must stay that of the list in CollectPageAttributes.
struct PageAttributes {
  const AttributeEntry *orientation, *mediaSize, *mediaSource, *mediaType, *simplex, *duplexMode, *duplexSide,
      *custom, *customUnits, *pageOption, *rotatedFeed, *box;
};

// Returns 1 with the pointers filled, or 0 with the error set. Only structural faults and a few
// values stop the page here; a bad orientation, media source or media size passes and gets a
// warning in ApplyPageAttributes.
int CollectPageAttributes(PageAttributes* a) {
  const AttributeEntry* f[12];
  if (!CollectAttributes(
          {{aOrientation, {kUByte}, KERNEL},
           {aMediaSize, {kUByte, kUByteArray}, KERNEL},
           {aMediaSource, {kUByte}, KERNEL},
           {aMediaType, {kUByte, kUByteArray}, KERNEL},
           {aSimplexPageMode, {kUByte}, KERNEL},
           {aDuplexPageMode, {kUByte}, KERNEL},
           {aDuplexPageSide, {kUByte}, KERNEL},
           {aCustomMediaSize, {kUInt16Xy, kReal32Xy}, KERNEL},
           {aCustomMediaSizeUnits, {kUByte}, KERNEL},
           {0x37, {}, KERNEL},
           {0x38, {}, KERNEL},
           {aBoundingBox, {}, KERNEL}},  // any type
          f,
          {{aMediaSize, aCustomMediaSize},
           {aMediaSize, aCustomMediaSizeUnits},
           {aSimplexPageMode, aDuplexPageMode},
           {aSimplexPageMode, aDuplexPageSide}}))
    return 0;
  *a = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
  if (a->duplexSide && !a->duplexMode) return SetXlError(IllegalAttributeCombination, KERNEL);
  // The orientation is required, and so is a size: either the media size, or a custom size
  // together with its units. A custom size without units is therefore a missing attribute, and
  // BeginPage can read customUnits whenever custom is set.
  if (!a->orientation || !(a->mediaSize || (a->custom && a->customUnits))) return SetXlError(MissingAttribute, KERNEL);
  if ((a->simplex && AttrInt(*a->simplex) != 0) || (a->duplexMode && AttrInt(*a->duplexMode) > 1) ||
      (a->duplexSide && AttrInt(*a->duplexSide) > 1) || (a->customUnits && AttrInt(*a->customUnits) > 2) ||
      (a->custom && !PositivePairValid(*a->custom)))
    return SetXlError(IllegalAttributeValue, PAGE);
  return 1;
}

// The range tests must come first, since they keep a bad code from indexing kMediaInfo.
bool UnusableMedia(int media) { return media >= kMediaCount || media < 0 || !kMediaInfo[media].supported; }
void Warn(uint16_t code) { AddXlWarning(code, nullptr, 0, nullptr, 0); }

// The media value of the page (a name becomes its code, 12 when unknown);
// warnings for unusable values; the job-record bytes the page attributes set.
int ApplyPageAttributes(const PageAttributes& a) {
  // A custom page has no paper code, so one left in the record by the host or an earlier page is
  // cleared.
  if (a.custom) SetJobI32(job::kPaperCode, 0);
  if (a.mediaSource && AttrInt(*a.mediaSource) >= 10) Warn(IllegalMediaSource);
  if (AttrInt(*a.orientation) > 3) Warn(IllegalOrientation);
  // Stays 0 for a custom page, where BeginPage ignores it and takes kCustomMedia instead.
  int media = 0;
  if (a.mediaSize) {
    if (a.mediaSize->type == kUByte) {
      media = AttrInt(*a.mediaSize);
    } else {
      // Only a recognised name also sets the record's paper code; an unknown name or an enumerated
      // value leaves that code as it was.
      const int m = MatchMediaName(AttrBytes(*a.mediaSize), a.mediaSize->count);
      if (m >= 0) SetJobI32(job::kPaperCode, kMediaInfo[m].paperCode);
      media = m >= 0 ? m : 12;
    }
    // An enumerated value or a name: "Custom" by name warns and prints as Letter.
    if (UnusableMedia(media)) Warn(IllegalMediaSize);
  }
  // The box's four values become margins 0 to 3 in order. Clamping keeps a large value from
  // wrapping to the other sign: 40000 is stored as 32767, not as -25536.
  if (a.box) {
    for (int i = 0; i < 4; ++i) {
      const int32_t v = AttrInt(*a.box, i);
      // The job record's margins are 16-bit words.
      SetPageMargin(i, static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)));
    }
  }
  if (a.pageOption) SetJobByte(job::kPageOptions, FirstByte(*a.pageOption));
  // Must be stored before BeginPage works out RotatedFeed, which reads this byte through
  // RotatedFeedRequested.
  if (a.rotatedFeed) SetJobByte(job::kRotatedFeedRequest, FirstByte(*a.rotatedFeed));
  if (a.mediaType && a.mediaType->type == kUByteArray) {
    const int t = MatchMediaTypeName(AttrBytes(*a.mediaType), a.mediaType->count);
    if (t >= 0) SetJobI32(job::kMediaType, MediaTypeCode(t));
  }
  return media;
}

// LastMediaSource outlives the page: a later page that names no source prints from the one used
// before. The device's default applies only to the first page, for which PagesBegun is already 1
// because BeginPage counts it beforehand.
void SelectMediaSource(const PageAttributes& a) {
  if (a.mediaSource) {
    const int source = AttrInt(*a.mediaSource);
    CurrentJob().page.LastMediaSource = static_cast<uint8_t>(source > 10 ? 0 : source);
  } else if (CurrentJob().session.PagesBegun == 1) {
    const uint8_t index = CurrentJob().deviceRecord ? CurrentJob().deviceRecord->defaultMediaSourceIndex : 0;
    CurrentJob().page.LastMediaSource = kDefaultMediaSources[index < 4 ? index : 0];
  }
  CurrentJob().page.MediaSourceCode = CurrentJob().page.LastMediaSource;
}

// The size of a custom page in device dots, with the job record's copy in
// thousandths of an inch.
void SizeCustomPage(uint32_t xDpi, uint32_t yDpi) {
  // On a page fed rotated, exactly one of this and DpiExchanged holds. The dpi are chosen here for
  // the sides before the swap below, and widthDpi and lengthDpi for the sides after it, so each
  // side keeps the dpi it was measured with.
  const bool turned = PageFedRotated() && ResolutionOption() && LandscapeType(CurrentJob().page.PageOrientation);
  int32_t width, length;
  CustomPageDots(CurrentJob().page.CustomMediaSize[0], CurrentJob().page.CustomMediaSize[1], CurrentJob().page.CustomMediaUnits,
                 turned ? yDpi : xDpi, turned ? xDpi : yDpi, &width, &length);
  LimitCustomPage(&width, &length, xDpi);
  if (CurrentJob().page.RotatedFeed) std::swap(width, length);
  const uint32_t widthDpi = DpiExchanged() ? yDpi : xDpi, lengthDpi = DpiExchanged() ? xDpi : yDpi;
  // dpi * 6 / 600 is dpi / 100, so this is dots * 1000 / dpi in integers. At 600 dpi 5100 dots
  // give 51000 / 6 = 8500, and at 1200 dpi 10200 dots give 102000 / 12 = 8500, both 8.5 inches.
  SetJobI32(job::kCustomWidth, static_cast<int32_t>(width * 10 / static_cast<int32_t>(widthDpi * 6 / 600)));
  SetJobI32(job::kCustomLength, static_cast<int32_t>(length * 10 / static_cast<int32_t>(lengthDpi * 6 / 600)));
  CurrentJob().page.CustomWidthDots = static_cast<float>(width);
  CurrentJob().page.CustomLengthDots = static_cast<float>(length);
  CurrentJob().device.PageWidthDots = width;
  CurrentJob().device.PageLengthDots = length;
}

// Reads the page size in dots, so it must run after the size is set and before LeaveOutMargins
// shrinks it. Pages not fed rotated keep all phases at 0.
void SetHalftonePhases() {
  CurrentJob().page.HalftonePhaseX = CurrentJob().page.HalftonePhaseY = CurrentJob().page.PatternPhaseY = 0;
  if (!PageFedRotated()) return;
  const uint8_t o = CurrentJob().page.PageOrientation;
  // The masked part is 0..15, so the computed phase is 1..16. A width of 5100 in orientation 0
  // gives 5099 & 15 = 11, (7 - 11) & 15 = 12 and a phase of 4.
  CurrentJob().page.HalftonePhaseX =
      static_cast<uint16_t>(o == 1 || o == 2 ? 1 : 16 - ((7 - ((CurrentJob().device.PageWidthDots - 1) & 15)) & 15));
  CurrentJob().page.HalftonePhaseY =
      static_cast<uint16_t>(o <= 1 ? 0 : 16 - ((8 - ((CurrentJob().device.PageLengthDots - 1) & 15)) & 15));
  // With a length of 6600 in orientation 2, HalftonePhaseY is 16 - 1 = 15 and this becomes 9. The
  // mask brings a negative difference back into 0..15.
  CurrentJob().page.PatternPhaseY =
      static_cast<uint16_t>(o <= 1 ? CurrentJob().page.HalftonePhaseY : (CurrentJob().page.HalftonePhaseY - 6) & 15);
}

// Margins are in 1/600 inch and are scaled to each axis's dpi. Unless edge is cleared, a further
// 98/600 inch comes off the right and bottom: a width of 5100 dots at 600 dpi with a right margin
// of 100 ends at 5100 - 100 - 98 = 4902.
void SetPrintableRect(uint32_t xDpi, uint32_t yDpi) {
  uint32_t rightDpi = xDpi, bottomDpi = yDpi;
  if (DpiExchanged()) std::swap(rightDpi, bottomDpi);
  int32_t right = PageMargin(kMarginRight), bottom = PageMargin(kMarginBottom);
  bool edge = true;
  // PagesEnded does not yet count this page, so in a job of four pages the first three take this
  // branch and the last keeps its own margins.
  if (JobDuplex() == 4 && CurrentJob().session.PagesEnded < JobPageCount() - 1) {
    // Early pages of this duplex kind are printed turned: the other pair.
    if (CurrentJob().input.hostMode) {
      if (!RotatedFeedRequested()) right = PageMargin(kMarginLeft), bottom = PageMargin(kMarginTop);
    } else if (CurrentJob().page.MediaCode != kCustomMedia) {
      right = PageMargin(kMarginLeft), bottom = PageMargin(kMarginTop);
      edge = JobByte(job::kOrientationRule) != 2;
    }
  }
  const int32_t marginRight = right * static_cast<int32_t>(rightDpi) / 600;
  const int32_t marginBottom = bottom * static_cast<int32_t>(bottomDpi) / 600;
  const float edgeRight = edge ? 98.0f * static_cast<float>(rightDpi) / 600.0f : 0.0f;
  const float edgeBottom = edge ? 98.0f * static_cast<float>(bottomDpi) / 600.0f : 0.0f;
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight =
      static_cast<int32_t>(static_cast<float>(CurrentJob().device.PageWidthDots - marginRight) - edgeRight);
  CurrentJob().device.PageClipBottom =
      static_cast<int32_t>(static_cast<float>(CurrentJob().device.PageLengthDots - marginBottom) - edgeBottom);
  // Large margins can push the right or bottom edge below 0, and negative ones past the page, so
  // the rectangle is brought back inside it.
  ClampPageClip();
}

// A page fed rotated leaves the margins out of its final size. The dpi go
// along the axes as for the printable rectangle, and the page never grows
// past the size its band lists were laid out for.
void LeaveOutMargins(uint32_t xDpi, uint32_t yDpi) {
  if (!PageFedRotated() || CurrentJob().page.MediaCode == kCustomMedia) return;
  const MediaInfo& m = kMediaInfo[CurrentJob().page.MediaCode];
  const int32_t acrossDpi = static_cast<int32_t>(DpiExchanged() ? yDpi : xDpi);
  const int32_t alongDpi = static_cast<int32_t>(DpiExchanged() ? xDpi : yDpi);
  const int32_t across = PageMargin(kMarginRight) * acrossDpi / 600 + PageMargin(kMarginLeft) * acrossDpi / 600;
  const int32_t along = PageMargin(kMarginBottom) * alongDpi / 600 + PageMargin(kMarginTop) * alongDpi / 600;
  // The media's length runs across the device and its width along it, because the sheet is fed
  // turned. A length of 6600 at 600 dpi with two margins of 100 leaves 6400 dots.
  const auto width = static_cast<int32_t>(static_cast<float>(m.length) * static_cast<float>(acrossDpi) / 600.0f -
                                          static_cast<float>(across));
  const auto length = static_cast<int32_t>(static_cast<float>(m.width) * static_cast<float>(alongDpi) / 600.0f -
                                           static_cast<float>(along));
  CurrentJob().device.PageWidthDots = std::clamp(width, 0, CurrentJob().device.PageWidthDots);
  CurrentJob().device.PageLengthDots = std::clamp(length, 0, CurrentJob().device.PageLengthDots);
  // The clip was computed for the larger page and may now reach past the new size.
  ClampPageClip();
}

}  // namespace

// The index must be 0..3, as nothing checks it. The word is copied because its place in the record
// need not be aligned for a 16-bit read.
int16_t PageMargin(int which) {
  int16_t v;
  std::memcpy(&v, CurrentJob().printJobInfo + job::kPageWords + 2 * which, 2);
  return v;
}

void SetPageMargin(int which, int16_t value) {
  std::memcpy(CurrentJob().printJobInfo + job::kPageWords + 2 * which, &value, 2);
}

// True when the 1200 dpi of the finer mode belong on y. The orientation is a parameter, so the
// answer need not be for the current page's orientation; RotatedFeed must already be set.
bool DpiAlongX(uint8_t orientation) {
  return CurrentJob().page.RotatedFeed && !(ResolutionOption() && LandscapeType(orientation));
}

// Besides returning the dpi, this stores the mode in the device record, where BeginPage reads it
// to look up the page size, and sets the device scales: 1200 dpi gives 2.0, 600 gives 1.0.
void SelectResolutionFor(uint8_t orientation, uint32_t* xDpi, uint32_t* yDpi) {
  uint8_t mode = 1;
  uint32_t x = 600, y = 600;
  if (JobByte(job::kResolutionMode) == 1) {
    mode = 2;
    if (DpiAlongX(orientation)) x = 600, y = 1200;
    else x = 1200, y = 600;
  }
  if (CurrentJob().deviceRecord) CurrentJob().deviceRecord->resolutionMode = mode;
  CurrentJob().device.DeviceScaleX = static_cast<float>(x) / 600.0f;
  CurrentJob().device.DeviceScaleY = static_cast<float>(y) / 600.0f;
  *xDpi = x;
  *yDpi = y;
}

void SelectDeviceResolution(uint32_t* xDpi, uint32_t* yDpi) {
  SelectResolutionFor(CurrentJob().page.CurrentOrientation, xDpi, yDpi);
}

// Tried in order: an orientation mode above 1 starts from the raw orientation, a selected
// orientation moves to its turned form (0 to 2, 1 to 3), and the rest fall back to 0 or 1. The
// first and last cases alternate by page when kAlternatePages is 2.
uint8_t ComputeDuplexRotation() {
  const int o = CurrentJob().page.RawOrientation;
  const int b = o > 1 ? o - 2 : o;
  const int turned = (o + 2) % 4;
  const uint8_t select = JobByte(job::kOrientationSelect);
  const bool selected = (select == 1 && b == 1) || (select == 2 && b == 0) || select == 3;
  // Turns every second page by half a turn. With kDuplexSide 0 and orientation 0, the first page
  // (PagesEnded 0) gets 2, the second 0 and the third 2; another kDuplexSide value swaps the two.
  const auto alternate = [&] {
    const bool even = CurrentJob().session.PagesEnded % 2 == 0;
    return (JobByte(job::kDuplexSide) == 0 ? even : !even) ? turned : o;
  };
  int result;
  if (JobByte(job::kOrientationMode) > 1) result = JobByte(job::kAlternatePages) != 2 ? o : alternate();
  else if (selected) result = o >= 2 ? o : o + 2;
  else result = JobByte(job::kAlternatePages) != 2 ? b : alternate();
  return static_cast<uint8_t>(result);
}

void ClampPageClip() {
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
  // its bounds are reversed.
  CurrentJob().device.PageClipRight = std::clamp(CurrentJob().device.PageClipRight, 0, std::max(CurrentJob().device.PageWidthDots, 0));
  CurrentJob().device.PageClipBottom = std::clamp(CurrentJob().device.PageClipBottom, 0, std::max(CurrentJob().device.PageLengthDots, 0));
}

int BeginPage() {
  if (!CurrentJob().session.SessionOpen || CurrentJob().session.PageOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  // Comes before the attributes are applied, so that what the page itself sets overrides the
  // record from the host's list.
  TakeJobRecord();
  SetKeepAliveState(0);
  ++CurrentJob().session.PagesBegun;

  PageAttributes a;
  if (!CollectPageAttributes(&a)) return 0;
  const int media = ApplyPageAttributes(a);
  SelectMediaSource(a);
  if (a.custom) {
    CurrentJob().page.MediaCode = kCustomMedia;
    CurrentJob().page.CustomMediaUnits = static_cast<uint8_t>(AttrInt(*a.customUnits));
    CurrentJob().page.CustomMediaSize[0] = static_cast<float>(AttrNumber(*a.custom, 0));
    CurrentJob().page.CustomMediaSize[1] = static_cast<float>(AttrNumber(*a.custom, 1));
  } else {
    CurrentJob().page.MediaCode = static_cast<uint8_t>(UnusableMedia(media) ? 0 : media);
  }
  CurrentJob().page.RawOrientation = static_cast<uint8_t>(AttrInt(*a.orientation));
  CurrentJob().page.PageOrientation =
      JobByte(job::kOrientationRule) == 2 ? ComputeDuplexRotation() : CurrentJob().page.RawOrientation;
  // Orientations above 3 were only warned about; they become 0 here, before the value indexes
  // kDitherRotation.
  if (CurrentJob().page.PageOrientation > 3) CurrentJob().page.PageOrientation = 0;
  CurrentJob().page.CurrentOrientation = CurrentJob().page.PageOrientation;
  CurrentJob().page.DitherRotation = kDitherRotation[CurrentJob().page.PageOrientation];

  CurrentJob().page.MediaMayFeedRotated = kMediaInfo[CurrentJob().page.MediaCode].mayFeedRotated ? 1 : 0;
  CurrentJob().page.RotatedFeed = CurrentJob().page.MediaMayFeedRotated && RotatedFeedRequested() ? 1 : 0;
  // The margins move round one side to follow the turned sheet: left, top, right, bottom of 10,
  // 20, 30, 40 become 40, 10, 20, 30. All four are read first because the writes overlap them.
  if (CurrentJob().page.RotatedFeed && (CurrentJob().page.PageOrientation == 0 || CurrentJob().page.PageOrientation == 2)) {
    const int16_t l = PageMargin(kMarginLeft), t = PageMargin(kMarginTop), r = PageMargin(kMarginRight),
                  b = PageMargin(kMarginBottom);
    SetPageMargin(kMarginLeft, b);
    SetPageMargin(kMarginTop, l);
    SetPageMargin(kMarginRight, t);
    SetPageMargin(kMarginBottom, r);
  }

  uint32_t xDpi, yDpi;
  // Needs RotatedFeed from above, and must precede the page size, which depends on the dpi and the
  // stored mode.
  SelectResolutionFor(CurrentJob().page.PageOrientation, &xDpi, &yDpi);
  ClearGlyphBandLists();

  if (CurrentJob().page.MediaCode == kCustomMedia) {
    SizeCustomPage(xDpi, yDpi);
  } else {
    // Pages fed rotated have their own table rows, 11 further on: media code 2 is looked up in row
    // 13.
    const uint32_t row = CurrentJob().page.RotatedFeed ? 11u + CurrentJob().page.MediaCode : CurrentJob().page.MediaCode;
    const uint32_t mode = CurrentJob().deviceRecord ? CurrentJob().deviceRecord->resolutionMode : 1;
    CurrentJob().device.PageWidthDots = static_cast<int32_t>(PagePixelsWide(row, mode, 1));
    CurrentJob().device.PageLengthDots = static_cast<int32_t>(PagePixelsLong(row, mode));
  }
  // The transform, phases, clip and band count below all work from this length, so it has to be
  // settled first.
  CurrentJob().device.PageLengthDots = BudgetPageLength(CurrentJob().device.PageLengthDots);

  ComputeUnitScale(xDpi, yDpi);
  BuildPageDefaultTransform(CurrentJob().device.PageWidthDots, CurrentJob().device.PageLengthDots);
  GraphicsState& gs = CurrentJob().graphicsState;
  gs.PageTextMatrix = {UnitScaleX(), 0, 0, UnitScaleY()};
  SetHalftonePhases();

  InitBrushTable();
  CurrentJob().session.PageOpen = 1;
  ResetRopState();
  ClearCurrentFont();
  ResetCharAttributes();
  std::memset(gs.charTransformOrder, 0, sizeof gs.charTransformOrder);

  SetPrintableRect(xDpi, yDpi);
  // SetClipToPage runs with an empty attribute list, so that BeginPage's own attributes are not
  // taken for its. The count is restored before the result is tested, on failure too.
  const int savedCount = CurrentJob().attributes.AttributeCount;
  CurrentJob().attributes.AttributeCount = 0;
  const int clipped = SetClipToPage();
  CurrentJob().attributes.AttributeCount = savedCount;
  if (!clipped) return 0;

  // Rows are rounded up to whole blocks of 512 dots, or 16 words of 32 bits. A width of 5100 gives
  // 10 blocks: 160 words, 5120 pixels, 640 bytes a line.
  CurrentJob().device.BandRowWords = ((CurrentJob().device.PageWidthDots + 511) / 512) * 16;
  CurrentJob().device.BandRowPixels = CurrentJob().device.BandRowWords * 32;
  CurrentJob().device.BandBytes = CurrentJob().device.BandRowWords * 4 * kBandLines;
  // A partly filled last band counts as a whole one, and the count stops at kMaxBands.
  CurrentJob().device.BandCount = std::min((CurrentJob().device.PageLengthDots + kBandLines - 1) / kBandLines, kMaxBands);
  ResetImagePageState();
  CurrentJob().page.PageOutOfMemory = 0;
  CurrentJob().page.MemoryExhausted = 0;
  ResetPageFontCounters();

  // Comes last, so that the clip, transform and band geometry are those of the full page; only the
  // final page size and the clamped clip change.
  LeaveOutMargins(xDpi, yDpi);
  return 1;
}

}  // namespace rm
