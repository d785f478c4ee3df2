// The job context's records, made here at the top, where every layer's
// record type is known.
//
// Module-wide here, and why: the idle context, what the current-context
// pointer (base/job_context.cpp) points at outside any job, so that a call
// outside a job reads defaults instead of failing.
#include "base/job_context.h"

#include "base/allocator.h"
#include "base/error_state.h"
#include "graphics/color_state.h"
#include "graphics/graphics_inputs.h"
#include "graphics/graphics_state.h"
#include "graphics/paint_recorder.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "graphics/stroker.h"
#include "graphics/stroker_p.h"
#include "images/image_operators.h"
#include "job/job_lifecycle.h"
#include "job/layer_inputs.h"
#include "job/page_output.h"
#include "job/printer_writer.h"
#include "job/user_streams.h"
#include "jpeg/jpeg_lifecycle.h"
#include "patterns/raster_pattern.h"
#include "raster/band_list.h"
#include "raster/band_renderer.h"
#include "raster/band_store.h"
#include "raster/band_tables.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"
#include "raster/span.h"
#include "scan_lines/scan_lines.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {

namespace {

template <class Record>
Record& MakeRecord() {
  return *new Record{};
}

// What a call outside any job reaches. It lives as long as the process: its
// records are not freed at exit, when other layers' module state may be gone.
JobContext g_idleJob;

}  // namespace

JobContext::JobContext()
    : recorder(MakeRecord<BandRecorderState>()),
      graphicsState(MakeRecord<GraphicsState>()),
      graphicsStack(MakeRecord<GraphicsStateStack>()),
      dashState(MakeRecord<DashState>()),
      dashStore(MakeRecord<DashStore>()),
      colorState(MakeRecord<ColorState>()),
      colorStore(MakeRecord<ColorStore>()),
      halftone(MakeRecord<HalftoneState>()),
      pathState(MakeRecord<PathState>()),
      pathStore(MakeRecord<PathStore>()),
      paintRecorder(MakeRecord<PaintRecorderState>()),
      scan(MakeRecord<ScanConversionState>()),
      stroker(MakeRecord<StrokerState>()),
      penStamps(MakeRecord<PenStampCache>()),
      images(MakeRecord<ImageRecord>()),
      patterns(MakeRecord<PatternRecord>()),
      scanLines(MakeRecord<ScanLineState>()),
      input(MakeRecord<InputRecord>()),
      attributes(MakeRecord<AttributeRecord>()),
      text(MakeRecord<TextRecord>()),
      output(MakeRecord<PageOutputRecord>()),
      streams(MakeRecord<UserStreamRecord>()),
      bandLists(MakeRecord<BandListState>()),
      bandTables(MakeRecord<BandTableState>()),
      renderers(MakeRecord<BandRenderers>()),
      bandStore(MakeRecord<BandStoreState>()),
      spanPhases(MakeRecord<SpanFillPhases>()),
      writer(MakeRecord<PrinterWriterRecord>()),
      graphicsInputs(MakeRecord<GraphicsInputs>()),
      recorderInputs(MakeRecord<RecorderInputs>()),
      rendererInputs(MakeRecord<RendererInputs>()) {
  baseInputs = {.flushGlyphCache = FlushGlyphCache, .initPageDescRing = InitPageDescRing};
  graphicsInputs = {.selectPatternSource = SelectPatternSource, .removeTemporaryPatterns = RemoveTemporaryPatterns};
  FillLayerInputs(*this);
  if (this == &g_idleJob) {
    // Made before the module's other state; from now on what CurrentJob()
    // reaches outside a job.
    job_context_detail::g_current = this;
    return;
  }
  JobScope self(*this);
  StartGraphicsRecords();
}

JobContext::~JobContext() {
  if (this == &g_idleJob) return;
  // First: a keep-alive thread still running reaches this job's other
  // records, and the writer joins it.
  delete &writer;
  {
    // The blocks the records hold go back to the module heap; the layers'
    // release functions reach them through the current context.
    JobScope self(*this);
    FreeGraphicsRecords();
    FreeRasterRecords();
    JpegFreeTables();  // a session the job never ended keeps them otherwise
    ClearXlError();    // the error's detail text and the warnings' texts
    ClearXlWarnings();
  }
  if (deviceRecord) FreeRounded16(deviceRecord);
  delete &rendererInputs;
  delete &recorderInputs;
  delete &graphicsInputs;
  delete &spanPhases;
  delete &bandStore;
  delete &renderers;
  delete &bandTables;
  delete &bandLists;
  delete &streams;
  delete &output;
  delete &text;
  delete &attributes;
  delete &input;
  delete &scanLines;
  delete &patterns;
  delete &images;
  delete &penStamps;
  delete &stroker;
  delete &scan;
  delete &paintRecorder;
  delete &pathStore;
  delete &pathState;
  delete &halftone;
  delete &colorStore;
  delete &colorState;
  delete &dashStore;
  delete &dashState;
  delete &graphicsStack;
  delete &graphicsState;
  delete &recorder;
}

bool JobContextInstalled() { return job_context_detail::g_current != &g_idleJob; }

}  // namespace rm
