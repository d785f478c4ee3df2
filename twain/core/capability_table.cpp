// The capability rows and the static storage of their values.
#include <array>
#include <cstring>
#include <iterator>

#include "core/capabilities.h"
#include "core/image_frame.h"

namespace {

using U16 = TW_UINT16;
constexpr U16 kTrue = 1;
constexpr U16 kFalse = 0;

// What CAP_SUPPORTEDCAPS lists: every capability of the table but the three
// of the document feeder. The list ends with the last real code: three
// trailing zero entries, as an older table kept them, would tell an
// application that walks the list that code 0 is supported three times,
// and asking the source about it only answers TWCC_CAPUNSUPPORTED.
constexpr std::array<U16, 37> kListedCaps = {
    CAP_SUPPORTEDCAPS,   ICAP_XFERMECH,        ICAP_PIXELFLAVOR,     ICAP_PLANARCHUNKY,
    ICAP_COMPRESSION,    ICAP_PHYSICALWIDTH,   ICAP_PHYSICALHEIGHT,  ICAP_MINIMUMHEIGHT,
    ICAP_MINIMUMWIDTH,   ICAP_UNITS,           CAP_DEVICEONLINE,     ICAP_AUTOBRIGHT,
    ICAP_BRIGHTNESS,     ICAP_CONTRAST,        ICAP_HIGHLIGHT,       ICAP_ORIENTATION,
    ICAP_SHADOW,         ICAP_XSCALING,        ICAP_YSCALING,        ICAP_PIXELTYPE,
    ICAP_BITDEPTH,       ICAP_BITDEPTHREDUCTION, ICAP_BITORDER,      ICAP_HALFTONES,
    ICAP_THRESHOLD,      ICAP_FRAMES,          ICAP_MAXFRAMES,       ICAP_SUPPORTEDSIZES,
    ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION, ICAP_XRESOLUTION, ICAP_YRESOLUTION,
    CAP_XFERCOUNT,       ICAP_IMAGEFILEFORMAT, ICAP_UNDEFINEDIMAGESIZE, CAP_INDICATORS,
    CAP_UICONTROLLABLE};
// The 37 in the array type has to match the number of codes: one code too few leaves a zero entry
// at the end, one too many does not compile.
constexpr TW_UINT32 kListedCapCount = kListedCaps.size();

// The current values. Their values at load are also the defaults.
struct Values {
  std::array<U16, kListedCapCount> supportedCaps = kListedCaps;
  U16 feederEnabled = kTrue;
  U16 pixelFlavor = TWPF_CHOCOLATE;
  U16 xferMech = TWSX_NATIVE;
  U16 planarChunky = TWPC_CHUNKY;
  U16 compression = TWCP_NONE;
  float minimumWidth = 1.0f;
  float minimumHeight = 1.0f;
  float physicalWidth = 8.5f;
  float physicalHeight = 11.0f;
  U16 units = TWUN_INCHES;
  U16 deviceOnline = kTrue;
  U16 autoFeed = kFalse;
  U16 feederLoaded = kFalse;
  U16 autoBright = kFalse;
  float brightness = 0.0f;
  float contrast = 0.0f;
  float highlight = 128.0f;
  U16 orientation = TWOR_ROT0;
  float shadow = 128.0f;
  float scaling = 100.0f;  // ICAP_XSCALING and ICAP_YSCALING alike
  U16 bitDepth = 8;
  U16 bitDepthGrey = 8;     // second ICAP_BITDEPTH row, never found
  U16 bitDepthColour = 24;  // third ICAP_BITDEPTH row, never found
  U16 pixelType = TWPT_RGB;
  U16 bitDepthReduction = TWBR_THRESHOLD;
  U16 bitOrder = TWBO_MSBFIRST;
  float threshold = 128.0f;
  // Sized as a full TW_STR32, which is also what StoredItemSize reports. The literal is shorter
  // and the rest of the array is zero, so the whole item can be copied.
  char halftone[sizeof(TW_STR32)] = "FLOYD/STEINBURG";
  U16 maxFrames = 1;
  U16 supportedSizes = TWSS_USLETTER;
  float xNativeResolution = 100.0f;
  float yNativeResolution = 100.0f;
  float xResolution = 75.0f;
  float yResolution = 75.0f;
  TW_INT16 xferCount = 1;
  U16 imageFileFormat = TWFF_BMP;
  U16 undefinedImageSize = kTrue;
  U16 indicators = kTrue;
  U16 uiControllable = kTrue;
};

constexpr Values kAtLoad{};
// Starts from the same member initialisers as kAtLoad. The rows hold pointers into it, so it has
// to be changed in place, as RestoreCapabilityValuesAtLoad does by assignment.
Values s_current;
constexpr const Values& kDefault = kAtLoad;

// A resolution as the scan is set up with it: within the supported list's ends.
int32_t ScanDpiOf(float dpi) {
  // The bounds equal the first and last entries of kResolutions and have to change with them. The
  // cast drops the fraction: 20 gives 50, 150.9 gives 150 and 9600 gives 4800.
  constexpr float kLowest = 50.0f, kHighest = 4800.0f;
  return static_cast<int32_t>(dpi < kLowest ? kLowest : dpi > kHighest ? kHighest : dpi);
}

// A pixel type other than TWPT_BW or TWPT_GRAY falls through to 24. The value of ICAP_BITDEPTH
// plays no part.
constexpr int32_t BitDepthOf(U16 pixelType) { return pixelType == TWPT_BW ? 1 : pixelType == TWPT_GRAY ? 8 : 24; }

// The scan globals as at load: no brightness, contrast or resolution set
// yet, the pixel type's depth, the feeder not chosen.
struct ScanGlobals {
  int32_t brightness, contrast, resolution, yResolution, bitDepth, feederEnabled;
  int16_t pixelType;
};
// The capability values do not all match these: ICAP_XRESOLUTION starts at 75 and
// CAP_FEEDERENABLED at TRUE, while their scan globals hold 0 until RefreshScanGlobals is called
// for them. Pixel type and depth are derived from kAtLoad, giving TWPT_RGB and 24.
constexpr ScanGlobals kScanGlobalsAtLoad = {0, 0, 0, 0, BitDepthOf(kAtLoad.pixelType), 0,
                                            static_cast<int16_t>(kAtLoad.pixelType)};

// Supported lists.
constexpr U16 kTrueOnly[] = {kTrue};
constexpr U16 kTrueFalse[] = {kTrue, kFalse};
// The order of a list does not mark the default, which comes from Values: ICAP_UNDEFINEDIMAGESIZE
// lists FALSE first and still starts TRUE.
constexpr U16 kFalseTrue[] = {kFalse, kTrue};
constexpr U16 kPixelFlavors[] = {TWPF_CHOCOLATE, TWPF_VANILLA};
constexpr U16 kXferMechs[] = {TWSX_NATIVE, TWSX_MEMORY};
constexpr U16 kPlanarChunky[] = {TWPC_CHUNKY, TWPC_PLANAR};
constexpr U16 kCompressions[] = {TWCP_NONE};
constexpr float kOne[] = {1.0f};
constexpr float kLetterWidth[] = {8.5f};
constexpr float kLetterLength[] = {11.0f};
constexpr U16 kUnits[] = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS};
constexpr float kPercentRange[] = {-100.0f, 100.0f, 1.0f};
constexpr float kLevelRange[] = {0.0f, 255.0f, 1.0f};
constexpr float kThresholdRange[] = {0.0f, 255.0f, 1.0f, 0.0f, 0.0f};
constexpr U16 kOrientations[] = {TWOR_ROT0, TWOR_ROT90, TWOR_ROT180, TWOR_ROT270};
constexpr float kScalings[] = {100.0f};
constexpr U16 kBitDepths[] = {1, 8, 24, 48};
constexpr U16 kGreyBitDepths[] = {8, 16};
constexpr U16 kColourBitDepths[] = {24, 48};
constexpr U16 kPixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
constexpr U16 kBitDepthReductions[] = {TWBR_THRESHOLD, TWBR_HALFTONE, TWBR_DIFFUSION};
constexpr U16 kBitOrders[] = {TWBO_MSBFIRST, TWBO_LSBFIRST};
constexpr char kHalftones[][sizeof(TW_STR32)] = {"FLOYD/STEINBURG", "ORDERED"};
constexpr ScanRect kFrames[8] = {kFrameAtLoad};
constexpr U16 kMaxFrames[8] = {1};
constexpr U16 kPaperSizes[] = {TWSS_USLETTER};
constexpr float kNativeResolution[] = {100.0f};
constexpr float kResolutions[] = {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800};
// 0 is left out: the list holds -1, which in TWAIN stands for any number of images, and then 1 to
// 25, so 26 entries.
constexpr TW_INT16 kXferCounts[] = {-1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
constexpr U16 kFileFormats[] = {TWFF_TIFF, TWFF_BMP};

constexpr TW_UINT32 kAll = TWQC_GET | TWQC_SET | TWQC_GETDEFAULT | TWQC_GETCURRENT | TWQC_RESET;  // 31
constexpr TW_UINT32 kNoReset = kAll & ~TWQC_RESET;                                              // 15
constexpr TW_UINT32 kReadOnly = kNoReset & ~TWQC_SET;                                           // 13

template <typename T, size_t N>
constexpr TW_UINT32 Count(const T (&)[N]) {
  return static_cast<TW_UINT32>(N);
}

// A row whose default and current are one value each.
template <typename T, size_t N, typename V>
constexpr CapabilityRow Row(U16 cap, U16 type, U16 get, TW_UINT32 qc, const T (&supported)[N], const V& def, V& cur) {
  // Addresses are stored, not copies, so supported, def and cur all need static storage. T and V
  // are independent of the type argument, so the compiler does not check one against the other: a
  // float passed with TWTY_UINT16 would compile, although StoredItemSize gives 2 bytes for that
  // code.
  return {cap, type, get, TWON_ONEVALUE, qc, Count(supported), supported, 1, &def, 1, &cur};
}

// The rows MSG_OPENDS fills, in table order.
constexpr const Values& d = kDefault;
constexpr Values& c = s_current;
// Order matters for a repeated code, since FindCapabilityRow stops at the first match. The 42 rows
// cover 40 codes because ICAP_BITDEPTH appears three times, and the row with 1, 8, 24 and 48 has
// to come first. BuildCapabilityRows copies from here, so changes made to the live table do not
// reach this template.
constexpr CapabilityRow kRows[] = {
    {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, TWON_ARRAY, kReadOnly, kListedCapCount, kListedCaps.data(), kListedCapCount, d.supportedCaps.data(), kListedCapCount, c.supportedCaps.data()},
    Row(CAP_FEEDERENABLED, TWTY_BOOL, TWON_ONEVALUE, kAll, kTrueOnly, d.feederEnabled, c.feederEnabled),
    Row(ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, kAll, kPixelFlavors, d.pixelFlavor, c.pixelFlavor),
    Row(ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, kAll, kXferMechs, d.xferMech, c.xferMech),
    Row(ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, kReadOnly, kPlanarChunky, d.planarChunky, c.planarChunky),
    Row(ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, kAll, kCompressions, d.compression, c.compression),
    Row(ICAP_MINIMUMWIDTH, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kOne, d.minimumWidth, c.minimumWidth),
    Row(ICAP_MINIMUMHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kOne, d.minimumHeight, c.minimumHeight),
    Row(ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kLetterWidth, d.physicalWidth, c.physicalWidth),
    Row(ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kLetterLength, d.physicalHeight, c.physicalHeight),
    Row(ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, kAll, kUnits, d.units, c.units),
    Row(CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, kTrueFalse, d.deviceOnline, c.deviceOnline),
    Row(CAP_AUTOFEED, TWTY_BOOL, TWON_ONEVALUE, kNoReset, kTrueFalse, d.autoFeed, c.autoFeed),
    Row(CAP_FEEDERLOADED, TWTY_BOOL, TWON_ONEVALUE, kNoReset, kFalseTrue, d.feederLoaded, c.feederLoaded),
    Row(ICAP_AUTOBRIGHT, TWTY_BOOL, TWON_ONEVALUE, kAll, kTrueFalse, d.autoBright, c.autoBright),
    Row(ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, kAll, kPercentRange, d.brightness, c.brightness),
    Row(ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, kAll, kPercentRange, d.contrast, c.contrast),
    Row(ICAP_HIGHLIGHT, TWTY_FIX32, TWON_RANGE, kAll, kLevelRange, d.highlight, c.highlight),
    Row(ICAP_ORIENTATION, TWTY_UINT16, TWON_ENUMERATION, kAll, kOrientations, d.orientation, c.orientation),
    Row(ICAP_SHADOW, TWTY_FIX32, TWON_RANGE, kAll, kLevelRange, d.shadow, c.shadow),
    Row(ICAP_XSCALING, TWTY_FIX32, TWON_ENUMERATION, kAll, kScalings, d.scaling, c.scaling),
    Row(ICAP_YSCALING, TWTY_FIX32, TWON_ENUMERATION, kAll, kScalings, d.scaling, c.scaling),
    Row(ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, kBitDepths, d.bitDepth, c.bitDepth),
    Row(ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, kGreyBitDepths, d.bitDepthGrey, c.bitDepthGrey),
    Row(ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, kColourBitDepths, d.bitDepthColour, c.bitDepthColour),
    Row(ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, kAll, kPixelTypes, d.pixelType, c.pixelType),
    Row(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWON_ENUMERATION, kAll, kBitDepthReductions, d.bitDepthReduction, c.bitDepthReduction),
    Row(ICAP_BITORDER, TWTY_UINT16, TWON_ENUMERATION, kReadOnly, kBitOrders, d.bitOrder, c.bitOrder),
    Row(ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, kAll, kThresholdRange, d.threshold, c.threshold),
    Row(ICAP_HALFTONES, TWTY_STR32, TWON_ENUMERATION, kAll, kHalftones, d.halftone, c.halftone),
    Row(ICAP_FRAMES, TWTY_FRAME, TWON_ONEVALUE, kAll, kFrames, kFrameAtLoad, g_frame),
    Row(ICAP_MAXFRAMES, TWTY_UINT16, TWON_ONEVALUE, kReadOnly, kMaxFrames, d.maxFrames, c.maxFrames),
    Row(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWON_ENUMERATION, kAll, kPaperSizes, d.supportedSizes, c.supportedSizes),
    Row(ICAP_XNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kNativeResolution, d.xNativeResolution, c.xNativeResolution),
    Row(ICAP_YNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kNativeResolution, d.yNativeResolution, c.yNativeResolution),
    Row(ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, kAll, kResolutions, d.xResolution, c.xResolution),
    Row(ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, kAll, kResolutions, d.yResolution, c.yResolution),
    Row(CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, kAll, kXferCounts, d.xferCount, c.xferCount),
    Row(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWON_ENUMERATION, kAll, kFileFormats, d.imageFileFormat, c.imageFileFormat),
    Row(ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, TWON_ONEVALUE, kAll, kFalseTrue, d.undefinedImageSize, c.undefinedImageSize),
    Row(CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, kAll, kTrueFalse, d.indicators, c.indicators),
    Row(CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, kTrueFalse, d.uiControllable, c.uiControllable),
};
constexpr size_t kFilledRows = std::size(kRows);

// Every filled row and one that stays empty.
CapabilityRow s_table[kFilledRows + 1];

}  // namespace

// Covers all 43 slots of s_table. The span itself is const, but the rows seen through it can be
// changed; they stay empty until BuildCapabilityRows runs.
const std::span<CapabilityRow> g_capabilityTable(s_table);

int32_t g_capBrightness = kScanGlobalsAtLoad.brightness;
int32_t g_capContrast = kScanGlobalsAtLoad.contrast;
int32_t g_capResolution = kScanGlobalsAtLoad.resolution;
int32_t g_capYResolution = kScanGlobalsAtLoad.yResolution;
int32_t g_capBitDepth = kScanGlobalsAtLoad.bitDepth;
int32_t g_capFeederEnabled = kScanGlobalsAtLoad.feederEnabled;
int16_t g_capPixelType = kScanGlobalsAtLoad.pixelType;

// Rows with no current storage are skipped, so before BuildCapabilityRows or after
// ClearCapabilityRows the answer is nullptr whatever the code. Callers have to test for that.
CapabilityRow* FindCapabilityRow(TW_UINT16 cap) {
  for (CapabilityRow& row : g_capabilityTable) {
    if (row.current && row.cap == cap) return &row;
  }
  return nullptr;
}

// Gives the size of one item as stored behind a row, not in a TWAIN container: TWTY_FIX32 is a
// float here and TWTY_FRAME a ScanRect. The 37 TWTY_UINT16 codes of CAP_SUPPORTEDCAPS thus take 37
// x 2 = 74 bytes. A type not handled here gives 0.
size_t StoredItemSize(TW_UINT16 itemType) noexcept {
  switch (itemType) {
    case TWTY_BOOL:
    case TWTY_UINT16:
    case TWTY_INT16: return 2;
    case TWTY_FIX32: return sizeof(float);
    case TWTY_FRAME: return sizeof(ScanRect);
    case TWTY_STR32: return sizeof(TW_STR32);
    default: return 0;
  }
}

void BuildCapabilityRows() {
  // Writes every slot, so a second call gives the same table; index 42, past the last template
  // row, gets an empty row. The values in s_current are left as they are, so neither clearing nor
  // rebuilding the rows resets what has been set.
  for (size_t i = 0; i < g_capabilityTable.size(); ++i) g_capabilityTable[i] = i < kFilledRows ? kRows[i] : CapabilityRow();
}

void ClearCapabilityRows() {
  for (CapabilityRow& row : g_capabilityTable) row = CapabilityRow();
}

// These accessors go to s_current directly, so they work while the table is cleared. Setting the
// feeder here does not update g_capFeederEnabled; that takes
// RefreshScanGlobals(CAP_FEEDERENABLED).
TW_UINT16 CurrentFeederEnabled() { return s_current.feederEnabled; }
void SetCurrentFeederEnabled(TW_UINT16 value) { s_current.feederEnabled = value; }
TW_UINT16 CurrentUnits() { return s_current.units; }
TW_UINT16 CurrentFeederLoaded() { return s_current.feederLoaded; }

void CopyResolutionCapsToScanGlobals() {
  // Until this runs the two globals may still hold 0 from load; afterwards each lies between 50
  // and 4800, or at 75 with the default values. The axes are handled separately and can differ.
  RefreshScanGlobals(ICAP_XRESOLUTION);
  RefreshScanGlobals(ICAP_YRESOLUTION);
}

// Carries one capability from s_current to its scan global, so it has to be called after the value
// is written. Codes without a scan global reach the default branch and change nothing;
// ICAP_BITDEPTH is one of them.
void RefreshScanGlobals(TW_UINT16 cap) {
  switch (cap) {
    case ICAP_BRIGHTNESS: g_capBrightness = static_cast<int32_t>(s_current.brightness); break;
    case ICAP_CONTRAST: g_capContrast = static_cast<int32_t>(s_current.contrast); break;
    case ICAP_XRESOLUTION: g_capResolution = ScanDpiOf(s_current.xResolution); break;
    case ICAP_YRESOLUTION: g_capYResolution = ScanDpiOf(s_current.yResolution); break;
    case ICAP_PIXELTYPE:
      g_capPixelType = static_cast<int16_t>(s_current.pixelType);
      // Both globals are set together so that the depth stays in step with the type: TWPT_BW gives
      // 1, TWPT_GRAY gives 8.
      g_capBitDepth = BitDepthOf(s_current.pixelType);
      break;
    case CAP_FEEDERENABLED: g_capFeederEnabled = s_current.feederEnabled ? 1 : 0; break;
    default: break;
  }
}

// Unlike the ICAP_PIXELTYPE case of RefreshScanGlobals, this leaves g_capBitDepth as it was.
void RefreshPixelTypeGlobal() { g_capPixelType = static_cast<int16_t>(s_current.pixelType); }

void RestoreCapabilityValuesAtLoad() {
  // The rows are cleared and not rebuilt, so FindCapabilityRow finds nothing until
  // BuildCapabilityRows is called again.
  ClearCapabilityRows();
  s_current = kAtLoad;
  // The frame lives outside Values, so the assignment above does not cover it. Its units go back
  // to inches, matching ICAP_UNITS at load.
  g_frame = kFrameAtLoad;
  g_frameUnits = TWUN_INCHES;
  g_layoutEdges = LayoutEdges();
  // Taken from the constants and not through RefreshScanGlobals, which would give 75 for the
  // resolutions and 1 for the feeder where load has 0.
  g_capBrightness = kScanGlobalsAtLoad.brightness;
  g_capContrast = kScanGlobalsAtLoad.contrast;
  g_capResolution = kScanGlobalsAtLoad.resolution;
  g_capYResolution = kScanGlobalsAtLoad.yResolution;
  g_capBitDepth = kScanGlobalsAtLoad.bitDepth;
  g_capFeederEnabled = kScanGlobalsAtLoad.feederEnabled;
  g_capPixelType = kScanGlobalsAtLoad.pixelType;
}
