// The job context: the records one print job owns, from the session and page
// values to the band recorder, reached through CurrentJob().
//
// Operator handlers take no arguments and the host calls the module one job
// at a time, so the context is not passed from call to call: the job's entry
// makes one and installs it (JobScope) for the job's length, and every layer
// reaches it through CurrentJob(). A test or benchmark that drives the
// module's parts makes a context of its own the same way, and starts from
// fresh records instead of resetting the module's state by hand.
//
// Module-wide here: the current-context pointer and the idle context that it
// points at outside any job (a call outside a job reads defaults instead of
// failing).
#pragma once
#include "base/error_state.h"
#include "base/host_interface.h"
#include "base/page_state.h"

namespace rm {

// The records of the layers above this one, which this header only names.
struct BandRecorderState;
struct GraphicsState;
struct GraphicsStateStack;
struct DashState;
struct DashStore;
struct ColorState;
struct ColorStore;
struct HalftoneState;
struct PathState;
struct PathStore;
struct PaintRecorderState;
struct ScanConversionState;
struct StrokerState;
struct PenStampCache;
struct ImageRecord;
struct PatternRecord;
struct ScanLineState;
struct InputRecord;
struct AttributeRecord;
struct TextRecord;
struct PageOutputRecord;
struct UserStreamRecord;
struct BandListState;
struct BandTableState;
struct BandRenderers;
struct BandStoreState;
struct SpanFillPhases;
struct PrinterWriterRecord;
struct GraphicsInputs;
struct RecorderInputs;
struct RendererInputs;
struct JpegHuffmanTable;

// What the base and stream layers ask of the layers above them, which the
// job fills in when it makes a context (job/job_context.cpp).
struct BaseInputs {
  // Called by the allocator when the heap refuses a block, before the
  // low-memory handlers: frees the cached glyphs that no waiting page needs
  // (FlushGlyphCache).
  void (*flushGlyphCache)() = nullptr;
  // Called by ResetInputReader: the page-descriptor ring and the output band
  // buffer (InitPageDescRing).
  void (*initPageDescRing)() = nullptr;
};

struct JobContext {
  JobContext();
  ~JobContext();
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;

  // The job's print-job record (bytes 0-4 are carried unread; in host mode
  // bytes 5 on come from the stream).
  uint8_t printJobInfo[job::kSize] = {};
  // The low-disk warning's text and caption, loaded by the job's entry.
  char16_t diskSpaceText[256] = {};
  char16_t diskSpaceCaption[128] = {};
  // The job's error record (set by the first failure) and the detail text it
  // owns; the warnings of the page being built.
  ErrorState error = {};
  uint8_t* errorText = nullptr;
  WarningList warnings = {};
  SessionState session;
  PageState page;
  DeviceState device;
  // The job's device record, made by ResetInputReader at job start (null
  // before, or when its allocation failed).
  DeviceRecord* deviceRecord = nullptr;
  // The operator sequence check: while the first is non-zero only these two
  // tags (or a session/page bracket) may come next.
  uint16_t expectedOperators[2] = {0, 0};
  // Byte offset in the copy spool file up to which copies were replayed.
  uint64_t replayOffset = 0;
  // Set while the warning page begins its page, which takes no job record.
  int warningPageRunning = 0;
  // EndPage calls since the scalable-font state was last released.
  int pagesSinceScalerReset = 0;
  // The session's eight JPEG Huffman tables (four DC, four AC), a block
  // allocated at the session's first JPEG image; whether they are loaded.
  JpegHuffmanTable* huffmanTables = nullptr;
  int huffmanTablesLoaded = 0;
  // What the layers below ask of those above; tests replace entries.
  BaseInputs baseInputs;

  // The records of the layers above, made in job/job_context.cpp with their
  // start values and freed with the context, with what they hold.
  BandRecorderState& recorder;        // the band recorder
  GraphicsState& graphicsState;       // the live graphics state
  GraphicsStateStack& graphicsStack;  // its saved levels and their depth
  DashState& dashState;               // the live line dash
  DashStore& dashStore;               // the dash elements' blocks
  ColorState& colorState;             // the live colour state
  ColorStore& colorStore;             // the saved colour states and the palette pool
  HalftoneState& halftone;            // dither selections, the cell pool, the halftone flags
  PathState& pathState;               // the current path, the clip path and the clip region
  PathStore& pathStore;               // the saved path states, the static block, the cursor
  PaintRecorderState& paintRecorder;  // the paint recorder's nodes
  ScanConversionState& scan;          // scan conversion: segment registers, edges, sweep modes
  StrokerState& stroker;              // the pen and the figure walk
  PenStampCache& penStamps;           // the pen stamps of the job's pages
  ImageRecord& images;                // the image being read and its buffers
  PatternRecord& patterns;            // raster patterns, their selections and realizations
  ScanLineState& scanLines;           // the scan lines being read
  InputRecord& input;                 // the input stream: reader hooks, reader, source
  AttributeRecord& attributes;        // the current operator's attributes
  TextRecord& text;                   // fonts, glyph lists, the text operator's glyph state
  PageOutputRecord& output;           // page descriptors, output band buffer, kept poster page
  UserStreamRecord& streams;          // user-defined streams
  BandListState& bandLists;           // the band lists of the page being built
  BandTableState& bandTables;         // its brush table, clip boxes and image nodes
  BandRenderers& renderers;           // the store-time and print-time band renderers
  BandStoreState& bandStore;          // the band store's inputs, pack scratch flag, memory rule
  SpanFillPhases& spanPhases;         // the image code's span painters' x phases
  PrinterWriterRecord& writer;        // output library, printer or host, copy spool, job tail, keep-alive
  GraphicsInputs& graphicsInputs;     // what the graphics layer asks of the raster patterns
  RecorderInputs& recorderInputs;     // what the band recorder asks of the layers above it
  RendererInputs& rendererInputs;     // what the band player asks of the layers above it
};

namespace job_context_detail {
extern JobContext* g_current;
}

// The context of the job being run (the idle context outside a job).
inline JobContext& CurrentJob() { return *job_context_detail::g_current; }
// Whether an error is set (base/error_state.h); asked once per character and
// operator, so inline.
inline bool XlErrorSet() { return CurrentJob().error.code != 0; }

// Installs a context for the scope's life and puts the previous one back.
class JobScope {
 public:
  explicit JobScope(JobContext& context) : previous_(job_context_detail::g_current) {
    job_context_detail::g_current = &context;
  }
  ~JobScope() { job_context_detail::g_current = previous_; }
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;

 private:
  JobContext* previous_;
};

// The job's resolution mode: 2 in the 1200-dot mode, else 1 (also before
// the device record exists).
inline int ResolutionMode() {
  const DeviceRecord* record = CurrentJob().deviceRecord;
  return record && record->resolutionMode == 2 ? 2 : 1;
}

}  // namespace rm
