// The scan entries: the set-up (DevMon_SetScanParameter,
// DevMon_GetScanParameter, DevMon_SetScanParameterAdj and
// DevMon_SetScanAdjustment) and DevMon_ReadScanData, which hands out what the
// workers (scan_workers.cpp) take from the rings.
#include <cstdlib>
#include <cstring>

#include "devmon/colour_binding.h"
#include "devmon/commands.h"
#include "devmon/devmon.h"
#include "devmon/guard.h"
#include "devmon/jpeg_band_decoder.h"
#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/protocol.h"
#include "devmon/registry.h"
#include "devmon/scan_parameters.h"
#include "devmon/scan_workers.h"
#include "devmon/session.h"
#include "devmon/status.h"

namespace dm {
namespace {

// Makes the buffers the page needs that the session does not hold yet (or
// holds too small): 0, or the number of the buffer that could not be made
// (1 ring 0, 2 band buffer 0, 11 ring 1, 12 band buffer 1, 13 pair line).
int MakeScanBuffers(DevMonSession& s, const BufferPlan& plan) {
  struct Need {
    uint8_t** buffer;
    uint64_t* held;
    uint64_t bytes;
    int code;
  } needs[] = {
      {&s.rings[0], &s.ringBytes[0], plan.ring[0], 1},
      {&s.jpegBand[0], &s.jpegBandBytes[0], plan.jpegBand[0], 2},
      {&s.rings[1], &s.ringBytes[1], plan.ring[1], 11},
      {&s.jpegBand[1], &s.jpegBandBytes[1], plan.jpegBand[1], 12},
      {&s.pairLine, &s.pairLineBytes, plan.pairLine, 13},
  };
  if (plan.ringSize > 0xFFFFFFFFu) return 1;
  for (const Need& n : needs)
    if (n.bytes > 0 && !EnsureBuffer(n.buffer, n.held, n.bytes)) return n.code;
  s.ringSize = static_cast<uint32_t>(plan.ringSize);
  return 0;
}

void LogReply(const char* format, const uint8_t* r) {
  Log(format, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
}

int32_t SetScanParameter(const ScanRequest& q) {
  Log("-------------------------->DevMon_SetScanParameter Called!");
  DevMonSession* s = CurrentSession();
  if (!s) return DEVMON_ERROR_NO_SESSION;
  if (s->scanStatus.load() == DEVMON_STATUS_SCANNING) {
    // The reader thread may be writing into the rings this would replace.
    Log("***DevMon_SetScanParameter Return=%d(%s): a page is still being scanned", DEVMON_ERROR,
        StatusText(DEVMON_ERROR));
    return DEVMON_ERROR;
  }
  uint8_t testFlag = 0;
  ReadRegistry(kTestFlag, &testFlag);
  Log("SetScanParameter ResoX=%d, ResoY=%d, ScanMode=%d", q.xResolution, q.yResolution, q.scanMode);
  Log("SetScanParameter StartX=%d, StartY=%d, EndX=%d, EndY=%d", q.startX, q.startY, q.endX, q.endY);
  Log("SetScanParameter Thrshold=%d, ScanSource=%d, TestFlag=%d", q.threshold, q.scanSource, testFlag);

  // Nothing of the session changes and nothing is sent for a request that
  // cannot be scanned.
  ScanGeometry g;
  const AreaCheck check = ComputeGeometry(q, &g);
  if (check != AreaCheck::kAreaOk) {
    Log("***DevMon_SetScanParameter Return=%d(%s): %s", DEVMON_ERROR, StatusText(DEVMON_ERROR),
        AreaCheckText(check));
    return DEVMON_ERROR;
  }
  if ((testFlag >> 4) == 3 && !s->networkFlag) {
    const int32_t r = writeStatusCommand(s);
    if (r < 0) return r;
  }

  // The line size, the rings and the decoders may change from here on: the
  // workers try every stream's bytes again.
  for (auto& at : s->needDataAt) at.reset();
  s->devicePixelsPerLine = g.devicePixels;
  s->deviceLines = g.deviceLines;
  s->outputPixelsPerLine = g.outputPixels;
  s->outputLines = g.outputLines;
  s->deviceLineBytes = g.deviceLineBytes;
  // The output line size belongs to the colour buffer and job: the page
  // set-up below takes it with them, and a failure before or in it leaves
  // the one the kept buffer was made for.
  Log("SetScanParameter ResoFW=(%d,%d),InWidth=%d,InHeight=%d,OutWidth=%d,OutHeight=%d", g.deviceXResolution,
      g.deviceYResolution, g.devicePixels, g.deviceLines, g.outputPixels, g.outputLines);

  LocalDateTime now;
  g_platform.localDateTime(&now);
  const int32_t toneMap = ToneMap(testFlag, g.mode.modeAfterwards, s->adjustmentWord);
  Log("SetScanParameter DATE=%02d/%02d/%04d,TIME=%02d:%02d(%4d)", now.month, now.day, now.year, now.hour, now.minute,
      now.utcOffsetMinutes);
  // Without the sensor offsets no sensor-gap job can be set up.
  const int32_t passedFlag = s->flatbedOffset == -1 ? (testFlag & 0x1F) : testFlag;

  const int32_t sourceIndex = SourceIndexOf(q.scanSource);
  if (sourceIndex >= 0) s->sourceIndex = sourceIndex;
  const int32_t dataFormat = DataFormatOf(q.scanSource);
  if (dataFormat != 0) s->dataFormat = dataFormat;
  if (s->sourceIndex == 1) s->deviceLineBytes *= 2;
  Log("SetScanParameter for Gap TestFlag=%d,ToneMap=%d,ImageEdge=%d(%d)", passedFlag, toneMap,
      g.deviceStartX + g.devicePixels, g.deviceStartY + g.deviceLines);

  g_scanWorker = ChooseWorker(s->dataFormat, s->sourceIndex);
  const int failed = MakeScanBuffers(*s, PlanBuffers(s->deviceLineBytes, s->sourceIndex, s->dataFormat));
  if (failed != 0) {
    Log("***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=%d", failed);
    return DEVMON_ERROR_BUFFER_ALLOC;
  }
  int32_t colourMode = g.mode.modeAfterwards;
  if (s->dataFormat != 0) {
    if (!ResetJpegDecoding(s->sourceIndex != 0, s->deviceLineBytes)) {
      Log("***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=%d", 2);
      return DEVMON_ERROR_BUFFER_ALLOC;
    }
    // The colour job reads what the band decoder writes: colour lines when
    // the device sends three samples a pixel; grey JPEG bands go to a job
    // of the mode used afterwards, which reads one sample a pixel.
    if (s->dataFormat != 1 || g.mode.bytesPerPixel == 3) colourMode = 2;
  }

  BlockInput block;
  block.source = q.scanSource & 0x0F;
  block.dataFormat = s->dataFormat;
  block.toneMap = toneMap;
  block.outputLineBytes = g.outputLineBytes;
  block.now = now;
  const ParameterWrite write = BuildParameterWrite(g, block);
  uint8_t reply[8] = {};
  int32_t r = ChannelOf(*s).exchange(write.data(), kParameterWriteBytes, reply, sizeof reply);
  if (r != 0) {
    Log("***DevMon_SetScanParameter Pstatus: %x,%x,%x,%x,%x,%x,%x,%x,Ret=%d(%s)", reply[0], reply[1], reply[2],
        reply[3], reply[4], reply[5], reply[6], reply[7], r, StatusText(r));
    return r;
  }
  if (reply[0] != kReplyTag || reply[1] != 0) {
    // Refused: the scanner is let go, and the caller locks again before the
    // next try. A block that is no reply at all is a failure too.
    LogReply("***SetScanParameter Pstatus: %x,%x,%x,%x,%x,%x,%x,%x", reply);
    Log("***DevMon_SetScanParameter Return DEVMON_ERROR");
    WriteCommand(DEVMON_CMD_UNLOCK);
    return CommandReplyStatus(reply, ReplyKind::kReadyIsZero);
  }

  const int32_t job = SetKoraxPageParameter(colourMode, q.threshold, g.deviceXResolution, g.deviceStartX, passedFlag,
                                            q.scanSource);
  if (job < 0) {
    Log("***SetKoraxPageParameter Error=%d", job);
    return job;
  }
  Log("DevMon_SetScanParameter Return DEVMON_STATUS_OK");
  return 0;
}

}  // namespace
}  // namespace dm

using namespace dm;

extern "C" DevMonStatus DEVMON_CALL DevMon_SetScanParameter(int32_t xResolution, int32_t yResolution,
                                                            int32_t scanMode, int32_t startX, int32_t startY,
                                                            int32_t endX, int32_t endY, int32_t threshold,
                                                            int32_t scanSource) {
  return Guarded("DevMon_SetScanParameter", DevMonStatus{DEVMON_ERROR}, [&] {
    ScanRequest q;
    q.xResolution = xResolution;
    q.yResolution = yResolution;
    q.scanMode = scanMode;
    q.startX = startX;
    q.startY = startY;
    q.endX = endX;
    q.endY = endY;
    q.threshold = threshold;
    q.scanSource = scanSource;
    return SetScanParameter(q);
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_GetScanParameter(int32_t* pixelsPerLine, int32_t* lines) {
  return Guarded("DevMon_GetScanParameter", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    Log("DevMon_GetScanParameter Called!");
    DevMonSession* s = CurrentSession();
    if (!s) return DEVMON_ERROR_NO_SESSION;
    if (pixelsPerLine) *pixelsPerLine = static_cast<int32_t>(s->outputPixelsPerLine);
    if (lines) *lines = static_cast<int32_t>(s->outputLines.load());
    return 0;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                                                               const ScanAdjustBlock* block) {
  return Guarded("DevMon_SetScanParameterAdj", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    Log("DevMon_SetScanParameterAdj Called!");
    DevMonSession* s = CurrentSession();
    if (!s) return DEVMON_ERROR_NO_SESSION;
    if (block) std::memcpy(&s->scanAdjust, block, sizeof s->scanAdjust);
    SetAdjustmentWord(*s, media, filter, descreen);
    const ScanAdjustBlock& a = s->scanAdjust;
    Log("SetScanParameterAdj Media=%d,Filter=%d,Descrn=%d,Adjust.Flag=%d", media, filter, descreen, a.flag);
    if (a.flag != 0) {
      Log("SetScanParameterAdj BrightnessRGB: %d,%d,%d", a.brightness[0], a.brightness[1], a.brightness[2]);
      Log("SetScanParameterAdj ContrastRGB: %d,%d,%d", a.contrast[0], a.contrast[1], a.contrast[2]);
      Log("SetScanParameterAdj Temperature=%d,GammaValue=%d", a.temperature, a.gamma);
    }
    Log("DevMon_SetScanParameterAdj Return DEVMON_STATUS_OK");
    return 0;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen,
                                                             const RgbCurveTable* curve) {
  return Guarded("DevMon_SetScanAdjustment", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    Log("DevMon_SetScanAdjustment Called!");
    DevMonSession* s = CurrentSession();
    if (!s) return DEVMON_ERROR_NO_SESSION;
    if (curve) {
      if (!s->toneCurve) {
        s->toneCurve = static_cast<RgbCurveTable*>(g_platform.zeroAlloc(sizeof(RgbCurveTable)));
        if (!s->toneCurve) {
          Log("***DevMon_SetScanAdjustment RGBcurve calloc fail");
          return DEVMON_ERROR_BUFFER_ALLOC;
        }
      }
      std::memcpy(s->toneCurve, curve, sizeof(RgbCurveTable));
      Log("DevMon_SetScanAdjustment RGBcurve copy OK");
    }
    SetAdjustmentWord(*s, media, filter, descreen);
    Log("DevMon_SetScanAdjustment Media=%d,Filter=%d,Descrn=%d,GBcurve=%s", media, filter, descreen,
        curve ? "Enable" : "Disable");
    Log("DevMon_SetScanAdjustment Return DEVMON_STATUS_OK");
    return 0;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_ReadScanData(uint8_t* buffer, int32_t length, int32_t* delivered,
                                                        int32_t* side) {
  return Guarded("DevMon_ReadScanData", DevMonStatus{DEVMON_ERROR},
                 [&] { return ReadScanData(buffer, length, delivered, side); });
}
