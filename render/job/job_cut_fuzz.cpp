// Fuzzes where a text job ends: two pages of text in a downloaded bitmap
// font, the resident "Line Printer" bitmap font and two resident scalable
// fonts, ended at the operator the input picks. Each job has a context of
// its own, so that a block the job leaves behind is lost with it and
// LeakSanitizer reports it; and the budget must be back where the job
// started (with the output band buffer taken before its reset, and less
// what the font engine keeps for the next job), else the target stops.
//
// Layout: bytes 0-1 the operator (little-endian, modulo the job's count);
// byte 2: bits 0-1 how the job ends there (0 cut after the operator, 1 cut
// before its tag, 2 its tag replaced by byte 3, 3 the bytes from byte 3 put
// in after it), bit 2 the host refusing its first write (the user cancels).
//
// Seeds reach: rm::Text rm::GetScalableGlyph rm::BuildBitmapGlyph rm::FreeFontLists rm::FreeRetiredGlyphs
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "fuzz_job.h"
#include "job/page_output.h"
#include "text/resident_data.h"
#include "text/text_lifecycle.h"
#include "xl_scan.h"
#include "xl_stream.h"

namespace {


void TextLine(rmtest::XlStream& s, const char* font, uint16_t symbolSet, float size, int16_t y) {
  s.real32(size).attr(166).ubyte_array(font).attr(168).uint16(symbolSet).attr(170).op(0x6F);
  s.sint16_xy(300, y).attr(76).op(0x6B);
  s.ubyte_array("ABCD ABCD").attr(171).op(0xA8);
}

const std::vector<uint8_t>& TextJob() {
  static const std::vector<uint8_t> job = [] {
    rmtest::XlStream s;
    s.beginSession().openDataSource();
    for (int page = 0; page < 2; ++page) {
      s.beginPage();
      if (page == 0) rmtest::DownloadBitmapFont(s, "f", 0x41, 0x45);
      TextLine(s, "f", 0, 12, 300);
      TextLine(s, "Line Printer  0N", 14, 66, 500);
      TextLine(s, "Univers       Md", 590, 60, 700);
      TextLine(s, "CG Times      Bd", 277, 300, 1100);  // large: glyphs for one placement
      s.endPage();
    }
    s.closeDataSource().endSession();
    return s.bytes();
  }();
  return job;
}

}  // namespace

// The resident font data beside the target, as the module finds it beside
// itself (read only).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string self = *argc > 0 ? (*argv)[0] : "";
  const size_t slash = self.find_last_of('/');
  rm::SetResidentFontFolder((slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/fonts");
  return rmtest::StartJobFuzzer();
}
extern "C" const char* __asan_default_options() { return rmtest::kJobFuzzerAsanOptions; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::vector<uint8_t>& whole = TextJob();
  static const std::vector<rmtest::XlOperator> ops = rmtest::SplitOperators(whole);
  const rmtest::XlOperator& op = ops[(data[0] | data[1] << 8) % ops.size()];
  std::vector<uint8_t> job;
  switch (data[2] & 3) {
    case 0: job.assign(whole.begin(), whole.begin() + static_cast<long>(op.end)); break;
    case 1: job.assign(whole.begin(), whole.begin() + static_cast<long>(op.tag)); break;
    case 2:
      job = whole;
      job[op.tag] = size > 3 ? data[3] : 0xBF;
      break;
    default:
      job.assign(whole.begin(), whole.begin() + static_cast<long>(op.end));
      job.insert(job.end(), data + 3, data + size);
      job.insert(job.end(), whole.begin() + static_cast<long>(op.end), whole.end());
  }
  {
    rm::JobContext context;
    rm::JobScope scope(context);
    rmtest::FuzzJobOutput out;
    if (data[2] & 4) {
      out.printerWriteFails = true;
      out.freeDiskBytes = 1024;
      out.userAnswersOk = true;
    }
    out.RunHostJob(job, rmtest::JobRecord(), 1u << 16);
  }
  if (rm::MemoryBudget != rm::kMemoryBudgetStart + rm::ModuleBlockTotal(rm::kBandBufferBytes) - rm::ScalerMemoryHeld())
    std::abort();  // the job kept blocks of the module heap
  return 0;
}
