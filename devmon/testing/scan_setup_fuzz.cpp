// Fuzzes the scan set-up arithmetic with whatever a caller might pass: the
// nine values of DevMon_SetScanParameter, the adjustment word, push mode and
// switch. A request that is accepted must give sizes that fit their fields
// and a colour-job page without a division by zero or a wrap.
//
// Seeds reach: dm::ComputeGeometry dm::PlanBuffers dm::BuildParameterWrite dm::ComputeKoraxPage
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devmon/colour_page.h"
#include "devmon/scan_parameters.h"

namespace {

int32_t Take(const uint8_t*& data, size_t& size) {
  int32_t v = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dm::ScanRequest r;
  r.xResolution = Take(data, size);
  r.yResolution = Take(data, size);
  r.scanMode = Take(data, size);
  r.startX = Take(data, size);
  r.startY = Take(data, size);
  r.endX = Take(data, size);
  r.endY = Take(data, size);
  r.threshold = Take(data, size);
  r.scanSource = Take(data, size);
  const int32_t extra = Take(data, size);

  dm::ScanGeometry g;
  if (dm::ComputeGeometry(r, &g) != dm::AreaCheck::kAreaOk) return 0;
  if (g.devicePixels == 0 || g.devicePixels % 32 != 0 || g.deviceLines == 0) std::abort();
  if (uint64_t{g.outputLineBytes} * 2 > 0xFFFFFFFFu) std::abort();

  const int32_t sourceIndex = dm::SourceIndexOf(r.scanSource) < 0 ? 0 : dm::SourceIndexOf(r.scanSource);
  const uint64_t k = uint64_t{g.deviceLineBytes} * (sourceIndex == 1 ? 2 : 1);
  const dm::BufferPlan plan = dm::PlanBuffers(k, sourceIndex, dm::DataFormatOf(r.scanSource));
  if (plan.ringSize > 0xFFFFFFFFu || plan.ringSize < k) std::abort();

  dm::BlockInput in;
  in.source = r.scanSource & 0x0F;
  in.toneMap = dm::ToneMap(static_cast<uint8_t>(extra), g.mode.modeAfterwards, static_cast<uint32_t>(extra));
  in.outputLineBytes = g.outputLineBytes;
  volatile uint8_t sink = dm::BuildParameterWrite(g, in)[8 + 108];
  (void)sink;

  dm::KoraxPageInput page;
  page.mode = dm::DataFormatOf(r.scanSource) != 0 ? 2 : g.mode.modeAfterwards;
  page.threshold = r.threshold;
  page.deviceXResolution = g.deviceXResolution;
  page.testFlag = extra & 0xFF;
  page.scanSource = r.scanSource;
  page.pushMode = (extra >> 8) & 7;
  page.adjustmentWord = static_cast<uint32_t>(extra) >> 8;
  page.devicePixels = g.devicePixels;
  page.outputPixels = g.outputPixels;
  page.deviceLines = g.deviceLines;
  page.outputLines = g.outputLines;
  page.deviceLineBytes = static_cast<uint32_t>(k);
  const dm::KoraxPage p = dm::ComputeKoraxPage(page);
  if (p.xScale <= 0 && g.outputPixels > 0) std::abort();
  if (p.outputLineBytes > 0xFFFFFFFFu) std::abort();
  return 0;
}
