/*
 * Keeps the table of open colour jobs and carries their lines from the caller's input to the
 * caller's buffers. Init copies a block and hands out the handle that the later calls look up; the
 * Start calls check it and log, and the curve one also stores its table. Create marks the job
 * runnable, Run passes each input line through convert and the block's callbacks, and End drops
 * the job. Jobs and log are plain members with no lock here, so callers must not overlap calls.
 */
#include "colourlib_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "colourlib_logfile_p.h"

namespace vexorcl {
namespace {

constexpr uint32_t kTwoSides = 0x4000;
constexpr uint32_t kBlackAndWhite = 0x30;

// Text past 511 characters is cut, so a very long profile path can cost a log line its end.
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Output samples for input samples at a scale of x 10000 (nearest whole).
uint64_t Scaled(uint64_t input, int32_t scale) {
  // A scale of zero or less counts as 1:1. Otherwise the 5000 rounds halves up: 3 samples at scale
  // 5000 give (15000 + 5000) / 10000 = 2.
  if (scale <= 0) return input;
  return (input * static_cast<uint64_t>(scale) + 5000) / 10000;
}

// Limits the value before the cast, which would otherwise wrap; halves round away from zero, so
// 127.5 becomes 128.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// At namespace scope, not as a function's static: the first guarded static
// starts the static thread runtime, whose TLS slot is never given back when
// the library is unloaded, and the device monitor loads and frees the library
// for every session, so a long-running host would run out of slots.
Engine g_engine;

}  // namespace

Engine& TheEngine() { return g_engine; }

// Handles start over, so one kept from before a reset can name a new job. Lines already in the log
// file stay there.
void Engine::reset() {
  jobs_.clear();
  next_ = 1;
  log_.clear();
}

void Engine::record(const std::string& line) {
  log_ += line;
  log_ += '\n';
  // The path is asked for at each line, so file logging can be switched on or off between calls.
  // Closing the file each time makes the line readable at once; if it can't be opened, the line is
  // still in log_.
  const std::string path = LogFilePath();
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// The pointer leads into the map: it survives other jobs being added or erased, and dies when this
// job is erased.
Engine::Job* Engine::find(KoraxJob job) {
  auto it = jobs_.find(job);
  return it == jobs_.end() ? nullptr : &it->second;
}

KoraxJob Engine::Init(const KoraxJobBlock* b) {
  // A refused block uses up no handle, and the value returned is -1 as an unsigned number.
  if (!b || !b->getReadPointer || !b->advanceReadPointer) {
    record("InitKORAX(no block or no callbacks) -> -1");
    return 0xFFFFFFFFu;
  }
  const KoraxJob job = next_++;
  jobs_[job].block = *b;
  record(Format("InitKORAX(flags=0x%x,width=%u,xscale=%d,yscale=%d,mode=%d,resolution=%d,descreen=%d,in=%u,out=%u,"
                "filter=%u,level=%u,word=%d,fixed=%d,profile=%s) -> %u",
                b->flags, b->inputWidth, b->xScale, b->yScale, b->colourMode, b->resolution, b->descreen,
                b->inputFormat, b->outputFormat, b->filterFlag, b->threshold, b->jobWord, b->fixed,
                b->profileLocation ? b->profileLocation : "(null)", job));
  return job;
}

int32_t Engine::StartFilterJob(KoraxJob job, int32_t kind, int32_t reserved, uint8_t strength, int32_t a,
                               int32_t b, int32_t c) {
  const int32_t r = find(job) ? 0 : -1;
  record(Format("StartFilterJob(job=%u,kind=%d,%d,strength=%u,%d,%d,%d) -> %d", job, kind, reserved, strength, a, b, c,
                r));
  return r;
}

int32_t Engine::StartAdjustJob(KoraxJob job, const ScanAdjustBlock* a) {
  const int32_t r = find(job) && a ? 0 : -1;
  if (!a) {
    record(Format("StartAdjustJob(job=%u,no block) -> %d", job, r));
  } else {
    record(Format("StartAdjustJob(job=%u,flag=%d,temperature=%d,gamma=%d,brightness=%d/%d/%d/%d,"
                  "contrast=%d/%d/%d/%d,further=%d) -> %d",
                  job, a->flag, a->temperature, a->gamma, a->brightness[0], a->brightness[1], a->brightness[2],
                  a->brightness[3], a->contrast[0], a->contrast[1], a->contrast[2], a->contrast[3], a->further[0], r));
  }
  return r;
}

int32_t Engine::StartAdjustCurveJob(KoraxJob job, const RgbCurveTable* curve, const ScanAdjustBlock* adjust) {
  Job* j = find(job);
  // A null curve is refused and leaves an earlier one in place; a second curve replaces the first.
  // The adjust block is only noted in the log.
  const int32_t r = j && curve ? 0 : -1;
  if (r == 0) j->curve = *curve;  // the caller may free its table right after
  record(Format("StartAdjustCurveJob(job=%u,curve=%s,red[128]=%d,green[128]=%d,blue[128]=%d,adjust=%s) -> %d", job,
                curve ? "given" : "null", curve ? curve->red[128] : -1, curve ? curve->green[128] : -1,
                curve ? curve->blue[128] : -1, adjust ? "given" : "null", r));
  return r;
}

int32_t Engine::StartCisInfoJob(KoraxJob job, int32_t source, int32_t reserved, uint32_t offset, uint32_t chipSize,
                                int32_t a, int32_t b, const GapTriple* t) {
  // The log line reads entries 0 and 14, so a table that isn't null must have at least 15.
  const int32_t r = find(job) && t ? 0 : -1;
  record(Format("StartCisInfoJob(job=%u,source=%d,%d,offset=%u,chip=%u,%d,%d,gap0=(%d,%d,%d),gap14=(%d,%d,%d)) -> %d",
                job, source, reserved, offset, chipSize, a, b, t ? t[0].low : 0, t ? t[0].position : 0,
                t ? t[0].high : 0, t ? t[14].low : 0, t ? t[14].position : 0, t ? t[14].high : 0, r));
  return r;
}

int32_t Engine::Create(KoraxJob job) {
  Job* j = find(job);
  if (j) j->created = true;
  const int32_t r = j ? 0 : -1;
  record(Format("CreateKORAX(job=%u) -> %d", job, r));
  return r;
}

std::vector<uint8_t> Engine::convert(const Job& job, const uint8_t* line) const {
  const KoraxJobBlock& b = job.block;
  const uint32_t sides = (b.flags & kTwoSides) ? 2 : 1;
  const uint32_t inBpp = b.inputFormat == 2 ? 3 : 1;
  const bool colourOut = b.outputFormat == 2;
  const bool packed = !colourOut && (b.flags & kBlackAndWhite) != 0;
  const uint64_t sideIn = b.inputWidth / sides;
  // Also 0 when sideIn is 0, so the pixel loop, which divides by sideOut, is then never entered.
  const uint64_t sideOut = Scaled(sideIn, b.xScale);
  const RgbCurveTable* curve = job.curve ? &*job.curve : nullptr;

  std::vector<uint8_t> out;
  for (uint32_t side = 0; side < sides; ++side) {
    const uint8_t* in = line + side * sideIn * inBpp;
    std::vector<uint8_t> bits(packed ? (sideOut + 7) / 8 : 0, 0);
    for (uint64_t x = 0; x < sideOut; ++x) {
      // Maps an output pixel back to its source, rounding down: from 8 samples to 4, pixels 0 to 3
      // take samples 0, 2, 4 and 6.
      const uint64_t from = sideIn == 0 ? 0 : std::min(sideIn - 1, x * sideIn / sideOut);
      const uint8_t* p = in + from * inBpp;
      uint8_t r = p[0], g = p[0], bl = p[0];
      if (inBpp == 3) {
        g = p[1];
        bl = p[2];
      }
      if (colourOut) {
        if (curve) {
          r = curve->red[r];
          g = curve->green[g];
          bl = curve->blue[bl];
        }
        out.insert(out.end(), {r, g, bl});
        continue;
      }
      // The sum is done in int, so three bytes can't overflow; the average drops its fraction. The
      // curve comes after the averaging and before the threshold, so the threshold is compared
      // with the curved value.
      uint8_t grey = inBpp == 3 ? static_cast<uint8_t>((r + g + bl) / 3) : r;
      if (curve) grey = curve->red[grey];
      if (!packed) {
        out.push_back(grey);
      } else if (grey >= b.threshold) {
        bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    // Empty unless packed. Appending per side starts the second side on a fresh byte, with the
    // first side's last byte padded with zero bits.
    out.insert(out.end(), bits.begin(), bits.end());
  }
  return out;
}

int32_t Engine::Run(KoraxJob job, const uint8_t* lines, int32_t reserved, int32_t count, int32_t firstLine) {
  Job* j = find(job);
  if (!j || !j->created || !lines || count < 0) {
    record(Format("KORAX(job=%u,lines=%d,first=%d) -> -1 (no job ready)", job, count, firstLine));
    return -1;
  }
  const KoraxJobBlock& b = j->block;
  const uint64_t stride = uint64_t{b.inputWidth} * (b.inputFormat == 2 ? 3 : 1);
  const uint64_t yScale = b.yScale > 0 ? static_cast<uint64_t>(b.yScale) : 10000;
  uint64_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<uint8_t> out = convert(*j, lines + static_cast<uint64_t>(i) * stride);
    ++j->linesIn;
    // Output owed so far, from the job's running total, so splitting the input over several calls
    // changes nothing. At yScale 5000 the third line gives 3 * 5000 / 10000 = 1 and the fourth 2;
    // at 20000 each line is written twice.
    const uint64_t due = j->linesIn * yScale / 10000;
    for (; j->linesOut < due; ++j->linesOut) {
      uint8_t* target = b.getReadPointer();
      // Without a buffer linesOut stays behind, so the next input line tries the owed lines again
      // with its own samples. A buffer must hold a whole converted line, since its size isn't
      // passed.
      if (!target) break;
      std::memcpy(target, out.data(), out.size());
      b.advanceReadPointer();
      ++written;
    }
  }
  record(Format("KORAX(job=%u,%d,lines=%d,first=%d) -> %llu lines", job, reserved, count, firstLine,
                static_cast<unsigned long long>(written)));
  return 0;
}

int32_t Engine::End(KoraxJob job) {
  // An unknown or already ended handle still returns 0; only the log tells the difference.
  const bool known = jobs_.erase(job) > 0;
  record(Format("EndKORAX(job=%u) -> 0%s", job, known ? "" : " (no such job)"));
  return 0;
}

int32_t Engine::CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* inputLow, const int32_t* inputHigh,
                               const int32_t* outputLow, const int32_t* outputHigh, RgbCurveTable* table) {
  // All three channels are checked before the first write, so a refused call leaves the table as
  // it was. Low below high also keeps the division further down from being by zero.
  bool ok = gamma && inputLow && inputHigh && outputLow && outputHigh && table;
  for (int c = 0; ok && c < 3; ++c) ok = gamma[c] > 0 && inputLow[c] < inputHigh[c];
  if (!ok) {
    record(Format("CreateRGBCurve(kind=%d) -> 0", kind));
    return 0;
  }
  // Kind 5, the per-channel curves, works on what the table already maps to
  // (the RGB channel's kind-4 curve built into it first), so both count.
  uint8_t* channels[3] = {table->red, table->green, table->blue};
  const bool onTop = kind == 5;
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      const int in = onTop ? channels[c][v] : v;
      const double x = std::clamp((in - inputLow[c]) / double(inputHigh[c] - inputLow[c]), 0.0, 1.0);
      // With input 50 to 150, output 0 to 255 and gamma 100, entry 100 gives x = 0.5, y = 0.5 and
      // 127.5, stored as 128. Inputs outside the range take the nearer end's output.
      const double y = std::pow(x, 100.0 / gamma[c]);  // gamma x 100: above 100 brightens
      channels[c][v] = Clamp(outputLow[c] + y * (outputHigh[c] - outputLow[c]));
    }
  }
  record(Format("CreateRGBCurve(kind=%d,gamma=%d/%d/%d,in=%d-%d/%d-%d/%d-%d,out=%d-%d/%d-%d/%d-%d) -> 1", kind,
                gamma[0], gamma[1], gamma[2], inputLow[0], inputHigh[0], inputLow[1], inputHigh[1], inputLow[2],
                inputHigh[2], outputLow[0], outputHigh[0], outputLow[1], outputHigh[1], outputLow[2],
                outputHigh[2]));
  return 1;
}

int32_t Engine::OneValue(const char* entry, int32_t value) {
  record(Format("%s(%d) -> 0", entry, value));
  return 0;
}

}  // namespace vexorcl
