// The scan settings record: every choice of the scanning dialog in one
// fixed 1244-byte record. The main-settings file and each favourite hold
// one; the transfer code reads the dialog's live copy while it builds the
// image. The layout is the file format: 32-bit little-endian integers,
// IEEE single-precision reals, zero-terminated narrow texts zero-filled to
// their width, no padding.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

constexpr size_t kPortTextSize = 256;
constexpr int kLevelChannels = 4;  // RGB, red, green, blue
constexpr int kLevelValues = 8;    // see ScanSettings::levels

// Indices of ScanSettings::levels[channel][...].
enum LevelValue : int {
  kLevelMaximum = 0,
  kLevelMinimum = 1,
  kLevelShadow = 2,
  kLevelHighlight = 3,
  kLevelGamma = 4,
  kLevelThreshold = 5,  // a copy of ScanSettings::threshold
};

enum ScanSource : int32_t { kSourceGlass = 0, kSourceFeeder = 1 };
enum PortKind : int32_t { kPortUsb = 0, kPortNetwork = 1, kPortNetworkShownByName2 = 2 };

struct PortBlock {
  int32_t portKind;                 // PortKind
  char portName[kPortTextSize];     // network device text as listed to the user
  char portName2[kPortTextSize];    // second copy; the title bar shows it for kind 2
  char portAddress[kPortTextSize];  // bare network address for the device locator
  char community[kPortTextSize];    // SNMP community of the network device
};

struct ScanSettings {
  int32_t scanSource;           // ScanSource
  int32_t imageType;            // 0 black and white, 1 8-bit grey, 2 24-bit colour
  int32_t resolutionIndex;      // into the source's resolution list
  int32_t scanSizeIndex;        // slot of the source's paper list; past the standard slots: the custom area
  int32_t customResolution[3];  // dpi
  float scanArea[4];            // custom area in inches: left, top, width, height
  PortBlock port;
  int32_t channel;    // colour channel being edited: 0 RGB, 1 red, 2 green, 3 blue
  int32_t threshold;  // black-and-white threshold 1..255
  int32_t useSRGB;    // sRGB colour matching on (nonzero)
  float levels[kLevelChannels][kLevelValues];
  int32_t sharpness;       // 0 normal, 1 sharp, 2 sharper
  int32_t descreen;        // 0 none, 1 175 lpi, 2 135 lpi, 3 85 lpi
  int32_t rotation;        // 0 none, 1 90 clockwise, 2 90 anticlockwise, 3 180
  int32_t edgeErase;       // nonzero: erase the edges
  int32_t edgeEraseSides;  // nonzero: top only (first width); 0: top and bottom (second width)
  int32_t autoFit;         // erased margins are cut off at device set-up
  int32_t edgeWidth[2];    // edge-erase widths in half-millimetre steps, 0..20
};

constexpr size_t kScanSettingsSize = 1244;
constexpr size_t kPortBlockSize = 1028;

// The record is copied to and from files as its bytes.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(float) == 4);
static_assert(sizeof(PortBlock) == kPortBlockSize);
static_assert(sizeof(ScanSettings) == kScanSettingsSize);
static_assert(offsetof(ScanSettings, customResolution) == 16);
static_assert(offsetof(ScanSettings, scanArea) == 28);
static_assert(offsetof(ScanSettings, port) == 44);
static_assert(offsetof(ScanSettings, port) + offsetof(PortBlock, portName) == 48);
static_assert(offsetof(ScanSettings, port) + offsetof(PortBlock, portName2) == 304);
static_assert(offsetof(ScanSettings, port) + offsetof(PortBlock, portAddress) == 560);
static_assert(offsetof(ScanSettings, port) + offsetof(PortBlock, community) == 816);
static_assert(offsetof(ScanSettings, channel) == 1072);
static_assert(offsetof(ScanSettings, levels) == 1084);
static_assert(offsetof(ScanSettings, sharpness) == 1212);
static_assert(offsetof(ScanSettings, edgeWidth) == 1236);
