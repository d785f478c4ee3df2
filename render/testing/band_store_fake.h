// Fakes of the recorder's inputs for tests: an effective ROP, a clip path, a
// realized raster pattern, and an early band rendering that keeps what the
// band held (as text) and replaces the list by a stored-bitmap command, as
// the band store does.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rmtest {

struct FakePattern {
  rm::PatternBandUse use{0, 100, -1, 1};
};

struct RecorderFakes {
  uint8_t rop = 0xC0;
  bool haveClip = false;
  rm::BandClipSource clip{};
  FakePattern pattern;
  int realizeResult = 1;
  int originSet = 0;
  // Early renderings: per band, the text of every list rendered so far.
  std::map<int, std::vector<std::string>> rendered;
  int renderCalls = 0;
  // Every reference stored for a gray level.
  std::vector<std::pair<int, uint64_t>> storedReferences;
  // A downloaded dither matrix in place of the device halftone.
  bool downloaded = false;
  uint32_t downloadedCell[8] = {2, 1, 4, 8, 0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u};
  uint64_t downloadedReference = 0;

  RecorderFakes();   // installs itself into CurrentJob().recorderInputs (one at a time)
  ~RecorderFakes();  // puts back what was there before
  void Install();    // again, after the inputs were reset

  void ClipTo(double x0, double y0, double x1, double y1, bool exterior = false);
  // The recorder's clip from the fake clip path (SetBandClip); 1.
  int PrepareClip() const;
};

// The commands of a band with the state they are drawn under: every drawing
// command (and every piece and fill entry) becomes one line prefixed with the
// ROP and mode in force and its group or fill head; ROP and mode words,
// piece counts and stored bitmaps leave no line of their own.
std::vector<std::string> NormalizedCommands(const std::string& dump);

}  // namespace rmtest
