// The job driver: job start, the main loop, copy replay and teardown.
//
// Module-wide here, and why: OperatorProbe, a benchmark's hook around every
// handler call, set before a job and never by one (null in the module).
#include "job/job_driver.h"

#include <cstring>
#include <vector>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/file_offsets.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "base/platform.h"
#include "graphics/graphics_lifecycle.h"
#include "images/image_lifecycle.h"
#include "job/job_lifecycle.h"
#include "job/operators.h"
#include "job/printer_writer.h"
#include "patterns/pattern_lifecycle.h"
#include "raster/band_list.h"
#include "raster/band_store.h"
#include "raster/raster_lifecycle.h"
#include "scan_lines/scan_line_lifecycle.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"
#include "text/font_store.h"
#include "text/text_lifecycle.h"

namespace rm {


int AtCollatedCopyEnd() {
  if (JobCollate() == 0 || JobCopies() <= 1 || JobDuplex() <= 2) return 0;
  uint32_t pages = static_cast<uint16_t>(JobPageCount() - 1);
  return pages / static_cast<uint32_t>(JobCopies()) == static_cast<uint32_t>(CurrentJob().session.PagesEnded) ? 1 : 0;
}

namespace {

// Opens a new attribute entry; null (with the error set) when all 33 are used.
// Its count and value are its value's to fill (ReadAttributeValue fills both).
AttributeEntry* OpenEntry(AttributeRecord& attributes, int& last, uint16_t id, uint8_t type) {
  if (last + 1 >= kMaxAttributes) {
    SetXlErrorDetail(InternalError, KERNEL, 255, nullptr, 0, nullptr, 0);
    return nullptr;
  }
  ++last;
  AttributeEntry& e = attributes.AttributeList[last];
  e.id = id;
  e.type = type;
  return &e;
}

// The entry of an id given without a value: no elements.
bool OpenIdEntry(AttributeRecord& attributes, int& last, uint16_t id) {
  AttributeEntry* e = OpenEntry(attributes, last, id, 0);
  if (!e) return false;
  e->count = 0;
  std::memset(e->value, 0, sizeof e->value);
  return true;
}

// Sends one block of replayed copy data to the printer or the host.
bool SendReplayBlock(const uint8_t* data, uint32_t length) {
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  return WriteWholeBlock(data, length);
}

// Sends `count` bytes of the copy spool file from `start`; stops early when
// the file has fewer bytes than promised. Offsets are 64-bit: a copy may
// pass 4 GiB.
void ReplayRange(uint64_t start, uint64_t count) {
  PrinterWriterRecord& w = CurrentJob().writer;
  if (!w.CopySpoolFile || count == 0) return;
  std::vector<uint8_t> block(65536);
  if (SeekFile(w.CopySpoolFile, static_cast<int64_t>(start), SEEK_SET) != 0) return;
  while (count && !w.JobAborted) {
    const uint32_t want = count < block.size() ? static_cast<uint32_t>(count) : static_cast<uint32_t>(block.size());
    std::fill(block.begin(), block.end(), 0);
    size_t got = std::fread(block.data(), 1, want, w.CopySpoolFile);
    if (got == 0) break;  // the file is shorter than its size said: nothing more to send
    if (!SendReplayBlock(block.data(), static_cast<uint32_t>(got)) && LowDiskAbort()) break;
    count -= got;
  }
  SeekFile(w.CopySpoolFile, 0, SEEK_END);  // further page data is appended
}

uint64_t CopySpoolSize() { return FileLength(CurrentJob().writer.CopySpoolFile); }

// `resumed`: the loop went on after a replay at a collated copy end.
void ReplayCopies(bool resumed) {
  SetKeepAliveState(-1);
  // Only collated copies are replayed; without collation the loop had
  // nothing to do but count to the record's copies (up to 2^31).
  if (JobCollate() != 1) return;
  for (int32_t pass = 1; pass < JobCopies(); ++pass) {
    if (CurrentJob().writer.JobAborted) break;
    const uint64_t size = CopySpoolSize();
    if (JobDuplex() > 2) {
      uint32_t perCopy = static_cast<uint16_t>(JobPageCount() - 1) / static_cast<uint32_t>(JobCopies());
      // Past the copy end, only what came after the earlier copies' replay
      // goes out. A loop that went on from a copy end is past it even when
      // its data ended, or stopped by ESC or an error, right there: the
      // ended-page count is still the copy end's then, and a replay from
      // the start would print the pages before it once more per copy.
      if (static_cast<uint32_t>(CurrentJob().session.PagesEnded) > perCopy || resumed) {
        ReplayRange(CurrentJob().replayOffset, size > CurrentJob().replayOffset ? size - CurrentJob().replayOffset : 0);
      } else {
        ReplayRange(0, size);
        CurrentJob().replayOffset = size;
      }
    } else {
      ReplayRange(0, size);
    }
  }
}

void SetUpJob() {
  StartKeepAliveThread();
  SetJobByte(job::kPageOption25, JobByte(job::kPageOptions + 1));
  SetJobByte(job::kPageResolution, JobByte(job::kResolutionMode));
  SetKeepAliveState(-1);
  ResetInputReader();
  CurrentJob().session.PagesPending = 0;
  CurrentJob().session.PrintedPageCount = 0;
  CurrentJob().session.PageSerial = 1;
  CurrentJob().device.BandHeightFixed = 0x1000000;
  if (CurrentJob().deviceRecord) CurrentJob().deviceRecord->resolutionMode = JobByte(job::kResolutionMode) == 0 ? 1 : 2;
  ResetModuleAllocator();
  MemoryBudget -= ScalerMemoryHeld();  // the engine's faces kept from an earlier job are this job's memory too
  InitAttributeChunks();
  InitFontLists();
  ResetStreams();
  ResetColorState();
  InitBandHeads();
  InitPathState();
  ResetPaintState();
  InitBandRecorder();
  ResetLineStyle();
  InitImageState();
  InitImageBands();
  ResetScanLineState();
  InitPatternStore();
  ClearXlError();
  InstallInputReaders();
  ClearAttributeIds();
  ResetSessionState();
  ClearXlWarnings();
  CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = 0;
  CurrentJob().replayOffset = 0;
  ForgetJobTail();
}

// Ends a session the stream left open, page and all. The first failure is
// what the job reports; ending the session must not replace it.
void CloseSessionLeftOpen() {
  CurrentJob().attributes.AttributeCount = 0;
  CurrentJob().session.PageOpen = 0;
  ResetPageLists();
  ErrorState saved = CurrentJob().error;
  EndSession();
  if (saved.code) CurrentJob().error = saved;
}

void TearDownJob() {
  if (fm::ZEndJobFn endJob = CurrentJob().writer.fm.ZEndJob) {
    std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
    endJob();
  }
  FreeBandBuffer();
  FreeAttributeArrays();
  FreeStreams();
  FlushGlyphCache();
  // The fonts go first: the glyphs an open page kept in their caches retire
  // as they go, and the retired list is then freed whole.
  FreeFontLists();
  FreeRetiredGlyphs();
  ReclaimBandMemory();
  RemoveAllPatterns();  // a session the job never ended keeps its patterns otherwise
  ReleaseImageBuffers();  // and an image it never ended, and the image node pool
  FreeImageBands();
  FreeScanLineBuffer();
  FreePackScratch();
  CloseCopySpoolFile();  // left behind by an aborted collated job otherwise
  ForgetJobTail();
  ClearXlWarnings();     // their texts are blocks of this job
  UnloadFmLibrary();
  StopKeepAliveThread();
}

}  // namespace

void (*OperatorProbe)(uint8_t tag, bool begin) = nullptr;

LoopExit RunMainLoop() {
  // Read for every byte and operator: the records are reached once. The
  // reader hooks are read at each byte, as a user stream replaces them.
  InputRecord& input = CurrentJob().input;
  AttributeRecord& attributes = CurrentJob().attributes;
  ErrorState& error = CurrentJob().error;
  int last = -1;
  for (;;) {
    int byte = ReadByteFrom(input);
    if (byte == 0x1B) return LoopExit::Escape;
    if (byte == kAttrIdTag) {
      int id = ReadByteFrom(input);
      if (last >= 0 && attributes.AttributeList[last].id == kPendingAttrId) {
        attributes.AttributeList[last].id = static_cast<uint16_t>(id);
      } else if (!OpenIdEntry(attributes, last, static_cast<uint16_t>(id))) {
        return LoopExit::Error;
      }
      continue;
    }
    const int cls = TagClassTable[byte];
    if (cls < 0) {
      AttributeEntry* e = OpenEntry(attributes, last, kPendingAttrId, static_cast<uint8_t>(byte));
      if (!e || !ReadAttributeValue(input, *e)) return LoopExit::Error;
      continue;
    }
    if (cls == 0) {
      if (byte == 0x00 || byte == 0x0A || byte == 0x0D || byte == 0x20) continue;
      SetXlError(IllegalTag, KERNEL);
      return LoopExit::Error;
    }
    ++error.OperatorPosition;
    attributes.AttributeCount = last + 1;
    if (!OperatorSequenceAllows(static_cast<uint8_t>(byte), cls)) {
      SetXlError(IllegalOperatorSequence, KERNEL);
      if (CurrentJob().session.SessionOpen) return LoopExit::Error;
      if (byte != 0x41) --error.OperatorPosition;
      return LoopExit::RefusedOutsideSession;
    }
    if (OperatorProbe) OperatorProbe(static_cast<uint8_t>(byte), true);
    const int handled = OperatorTable[byte]();
    if (OperatorProbe) OperatorProbe(static_cast<uint8_t>(byte), false);
    if (!handled) return LoopExit::Error;
    // Entries past the count are never read: the next operator's list opens
    // each of its entries afresh.
    FreeAttributeArrays(attributes);
    last = -1;
    attributes.AttributeCount = 0;
    if (byte == 0x42) return LoopExit::EndSession;
    if (byte == 0x44 && AtCollatedCopyEnd()) return LoopExit::CollatedCopyEnd;
  }
}

namespace {

// The main loop with its copy replays, from the job's set-up to before its
// teardown.
void RunJob() {
  for (int resumes = 0;; ++resumes) {
    LoopExit exit = RunMainLoop();
    if (exit != LoopExit::RefusedOutsideSession && CurrentJob().session.SessionOpen && !AtCollatedCopyEnd())
      CloseSessionLeftOpen();
    const std::atomic<int>& aborted = CurrentJob().writer.JobAborted;
    if (JobCopies() <= 1 || aborted) break;
    ReplayCopies(resumes > 0);
    // Only a loop that stopped at the end of a collated copy goes on; the
    // end of input reads as EndSession and never resumes. An error or ESC
    // right after a copy's last page ends the job there: it does not resume
    // reading past the byte that stopped it.
    if (exit == LoopExit::CollatedCopyEnd && AtCollatedCopyEnd() && !aborted && resumes < kMaxCopyResumes)
      continue;
    // A loop that stopped at a copy end for good left its session open: it
    // ends now, after the copy's replay and before the copy spool file
    // closes, so that the job tail its document end hands over is kept and
    // sent after the last copy like any other job's.
    if (CurrentJob().session.SessionOpen) CloseSessionLeftOpen();
    if (JobCollate() == 1) {
      CloseCopySpoolFile();
      if (CurrentJob().writer.JobTailLength) {
        if (!SendReplayBlock(JobTailData(), CurrentJob().writer.JobTailLength)) LowDiskAbort();
      }
    }
    break;
  }
  // A collated copy that stopped on an error leaves its session open: its
  // page lists and session memory go before the job does.
  if (CurrentJob().session.SessionOpen) CloseSessionLeftOpen();
}

}  // namespace

int InterpretJob() {
  try {
    SetUpJob();
    RunJob();
  } catch (...) {
    // An exception out of the set-up (the keep-alive thread's start), an
    // operator or a host callback ends the job where it stands: nothing
    // more is interpreted or sent, the page being built is dropped, and
    // the job's memory, the output library and the keep-alive thread go
    // as at any other end before the exception goes on to the caller.
    CurrentJob().session.PageOpen = 0;
    ResetPageLists();
    TearDownJob();
    throw;
  }
  TearDownJob();
  return 1;
}

}  // namespace rm
