// The state of the scan lines being read (BeginScan to EndScan), a record
// of the job context (CurrentJob().scanLines).
#pragma once
#include <cstdint>

namespace rm {

struct ScanLineState {
  int32_t inScan;
  int32_t linesRead;
  int32_t mode;  // 1 clipped, 3 nothing visible
  int32_t draw;  // 0 with a null brush
  int32_t pattern;
  // The pending one-column run: columns left..right-1, lines top..bottom-1.
  int32_t pending;
  int64_t left, top, right, bottom;
};

}  // namespace rm
