// The colour library stand-in's jobs, in the simplest honest way a colour
// library could do them: each job scales the device's lines by its block's x
// and y scale (nearest neighbour), converts between grey and colour when the
// block asks, applies the tone curve it was given, thresholds black-and-white
// lines into packed bits (1 = at or above the threshold, leftmost pixel in the
// high bit) and writes every output line through the block's two callbacks.
// Filter, adjustment and sensor-gap steps are recorded and change no pixel;
// the library holds no lines between calls, so ending a job writes nothing.
//
// Lines: the input line has inputWidth samples of one byte per pixel (input
// format 1) or three, red, green, blue (format 2). Flag 0x4000 means two
// sides side by side: each half is scaled and packed on its own. Flags 0x10
// and 0x20 with output format 1 mean black and white. A grey line takes the
// curve's red table.
//
// Every call is recorded as one line of the call log ("CreateKORAX(job=1) ->
// 0"); the log is what tests read.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devmon/colour_library.h"

namespace vexorcl {

class Engine {
 public:
  KoraxJob Init(const KoraxJobBlock* block);
  int32_t StartFilterJob(KoraxJob job, int32_t kind, int32_t reserved, uint8_t strength, int32_t a, int32_t b,
                         int32_t c);
  int32_t StartAdjustJob(KoraxJob job, const ScanAdjustBlock* adjust);
  int32_t StartAdjustCurveJob(KoraxJob job, const RgbCurveTable* curve, const ScanAdjustBlock* adjust);
  int32_t StartCisInfoJob(KoraxJob job, int32_t source, int32_t reserved, uint32_t offset, uint32_t chipSize,
                          int32_t a, int32_t b, const GapTriple* table);
  int32_t Create(KoraxJob job);
  int32_t Run(KoraxJob job, const uint8_t* lines, int32_t reserved, int32_t count, int32_t firstLine);
  int32_t End(KoraxJob job);
  int32_t CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* inputLow, const int32_t* inputHigh,
                         const int32_t* outputLow, const int32_t* outputHigh, RgbCurveTable* table);
  int32_t OneValue(const char* entry, int32_t value);

  const std::string& callLog() const { return log_; }
  size_t jobsOpen() const { return jobs_.size(); }
  void reset();

 private:
  struct Job {
    KoraxJobBlock block{};
    bool created = false;
    std::optional<RgbCurveTable> curve;
    uint64_t linesIn = 0;
    uint64_t linesOut = 0;
  };
  Job* find(KoraxJob job);
  void record(const std::string& line);
  // One output line of the job from one input line.
  std::vector<uint8_t> convert(const Job& job, const uint8_t* line) const;

  std::map<KoraxJob, Job> jobs_;
  KoraxJob next_ = 1;
  std::string log_;
};

// One engine per process.
Engine& TheEngine();

}  // namespace vexorcl
