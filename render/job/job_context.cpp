// The job context's records, made here at the top, where every layer's
// record type is known.
#include "base/job_context.h"

#include "base/allocator.h"
#include "images/image_operators.h"
#include "job/page_output.h"
#include "job/user_streams.h"
#include "patterns/raster_pattern.h"
#include "raster/recorder.h"
#include "scan_lines/scan_lines.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"
#include "text/text_record.h"

namespace rm {

JobContext::JobContext()
    : recorderRecord_(new BandRecorderState{}),
      imageRecord_(new ImageRecord{}),
      patternRecord_(new PatternRecord{}),
      scanLineRecord_(new ScanLineState{}),
      inputRecord_(new InputRecord{}),
      attributeRecord_(new AttributeRecord{}),
      textRecord_(new TextRecord{}),
      outputRecord_(new PageOutputRecord{}),
      streamRecord_(new UserStreamRecord{}),
      recorder(*recorderRecord_),
      images(*imageRecord_),
      patterns(*patternRecord_),
      scanLines(*scanLineRecord_),
      input(*inputRecord_),
      attributes(*attributeRecord_),
      text(*textRecord_),
      output(*outputRecord_),
      streams(*streamRecord_) {}

JobContext::~JobContext() {
  if (deviceRecord) FreeRounded16(deviceRecord);
}

namespace {
// What a call outside any job reaches.
JobContext g_idleJob;
}  // namespace

namespace job_context_detail {
JobContext* g_current = &g_idleJob;
}

bool JobContextInstalled() { return job_context_detail::g_current != &g_idleJob; }

}  // namespace rm
