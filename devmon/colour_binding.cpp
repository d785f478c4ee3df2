/*
 * Connects a session to the colour library and collects the library's output lines in the
 * session's buffer. Binding comes first and fills the part of the job block that does not depend
 * on the page. Page set-up then computes the sizes, secures the buffer, fills in the rest of the
 * block and has the library make a job. While that job runs, the library calls the two callbacks,
 * which place lines by the session's count of bytes held. Unbinding clears the entries, so a job
 * has to be ended before it.
 */
#include "devmon/colour_binding.h"

#include <cstdlib>
#include <cstring>

#include "devmon/colour_page.h"
#include "devmon/log.h"
#include "devmon/model_table.h"
#include "devmon/platform.h"
#include "devmon/session.h"

namespace dm {
namespace {

// The profile folder text of the session: at most 255 characters and a NUL.
constexpr size_t kProfileFolderBytes = sizeof(DevMonSession::colourProfileFolder);

template <class Fn>
Fn Bind(void* library, const char* name) {
  // Without a library each entry comes out null, so a failed load is reported through the same
  // lines as a missing entry.
  if (!library) return nullptr;
  return reinterpret_cast<Fn>(g_platform.findSymbol(library, name));
}

// The entries in binding order, with the line that reports each one missing.
struct EntrySlot {
  const char* name;
  const char* missing;
  bool bound;
};

bool FillProfileFolder(DevMonSession& s, const std::string& modelPrefix) {
  std::string directory;
  if (!g_platform.colourDirectory(&directory)) {
    Log("***SetKoraxJobParameter ColorPath: the colour directory is not known");
    return false;
  }
  const std::string folder = directory + "\\" + modelPrefix;
  if (directory.size() > 256 || folder.size() >= kProfileFolderBytes) {
    Log("***SetKoraxJobParameter ColorPath too long(%d):%s", static_cast<int>(folder.size()), folder.c_str());
    return false;
  }
  // The copy below brings no NUL; clearing all the bytes first supplies it and removes the tail of
  // a longer earlier name.
  std::memset(s.colourProfileFolder, 0, kProfileFolderBytes);
  std::memcpy(s.colourProfileFolder, folder.data(), folder.size());
  Log("SetKoraxJobParameter ColorPath:%s", s.colourProfileFolder);
  return true;
}

void LogGapTable(const GapTriple* t) {
  for (int i = 0; i < 15; i += 3)
    Log("pdata->GapInfo:(%d,%d,%d),(%d,%d,%d),(%d,%d,%d)", t[i].low, t[i].position, t[i].high, t[i + 1].low,
        t[i + 1].position, t[i + 1].high, t[i + 2].low, t[i + 2].position, t[i + 2].high);
}

// Gives the colour output buffer room for size bytes and a spare line. The
// buffer is replaced only when it is too small; a refusal keeps it as it was.
bool EnsureColourOutput(DevMonSession& s, uint64_t size, uint64_t spare) {
  // Both measures must suffice: a page with fewer bytes in total can still have longer lines than
  // the spare one holds.
  if (s.colourOutput && s.colourOutputSize >= size && s.colourOutputSpare >= spare) return true;
  // The session keeps both sizes in 32 bits, so a larger sum is refused before the casts could cut
  // it.
  if (size + spare > 0xFFFFFFFFu) return false;
  void* fresh = g_platform.zeroAlloc(static_cast<size_t>(size + spare));
  if (!fresh) return false;
  // The old buffer goes only once the new one exists. zeroAlloc has to give memory that std::free
  // can release.
  std::free(s.colourOutput);
  s.colourOutput = static_cast<uint8_t*>(fresh);
  s.colourOutputSize = static_cast<uint32_t>(size);
  s.colourOutputSpare = static_cast<uint32_t>(spare);
  // Both positions counted bytes of the old buffer and mean nothing in the new one.
  s.colourOutputHeld = 0;
  s.colourOutputReadPos = 0;
  return true;
}

}  // namespace

// Filled only after all eight entries were found, so a non-null init stands for the whole set.
ColourEntries g_colour;

// On failure g_colour stays empty, but a library that did load remains in the session, where the
// next FreeColourLibrary finds and unloads it.
int32_t SetKoraxJobParameter(const std::string& prefixPath, const std::string& modelPrefix) {
  Log("SetKoraxJobParameter Called!");
  DevMonSession* s = CurrentSession();
  if (!s) return DEVMON_ERROR_NO_SESSION;
  FreeColourLibrary(*s);  // a library bound before for this session is let go first

  const std::string path = prefixPath.empty() ? std::string() : prefixPath + kColourLibrarySuffix;
  Log("SetKoraxJobParameter CmsDll:%s", path.c_str());
  s->colourLibrary = path.empty() ? nullptr : g_platform.loadLibrary(path.c_str());
  void* lib = s->colourLibrary;

  // Collected in a local first, so that an incomplete set never reaches g_colour.
  ColourEntries e;
  e.init = Bind<InitKORAXFn>(lib, "InitKORAX");
  e.startFilterJob = Bind<StartFilterJobFn>(lib, "StartFilterJob");
  e.startAdjustJob = Bind<StartAdjustJobFn>(lib, "StartAdjustJob");
  e.startAdjustCurveJob = Bind<StartAdjustCurveJobFn>(lib, "StartAdjustCurveJob");
  e.create = Bind<CreateKORAXFn>(lib, "CreateKORAX");
  e.korax = Bind<KORAXFn>(lib, "KORAX");
  e.endJob = Bind<EndKORAXFn>(lib, "EndKORAX");
  e.startCisInfoJob = Bind<StartCisInfoJobFn>(lib, "StartCisInfoJob");
  const EntrySlot slots[] = {
      {"InitKORAX", "***SetKoraxJobParameter load InitKORAX fail", e.init != nullptr},
      {"StartFilterJob", "***SetKoraxJobParameter load StartFilterJob fail", e.startFilterJob != nullptr},
      {"StartAdjustJob", "***SetKoraxJobParameter load StartAdjustJob fail", e.startAdjustJob != nullptr},
      {"StartAdjustCurveJob", "***SetKoraxJobParameter load StartAdjustCurveJob fail",
       e.startAdjustCurveJob != nullptr},
      {"CreateKORAX", "***SetKoraxJobParameter load CreateKORAX fail", e.create != nullptr},
      {"KORAX", "***SetKoraxJobParameter load KORAX fail", e.korax != nullptr},
      {"EndKORAX", "***SetKoraxJobParameter load EndKORAX fail", e.endJob != nullptr},
      {"StartCisInfoJob", "***SetKoraxJobParameter load StartCisInfoJob fail", e.startCisInfoJob != nullptr},
  };
  bool complete = true;
  // Runs on after a miss, so one failed attempt names all the entries that are lacking.
  for (const EntrySlot& slot : slots) {
    if (slot.bound) continue;
    Log("%s", slot.missing);
    complete = false;
  }
  if (!complete) return DEVMON_ERROR;
  if (!FillProfileFolder(*s, modelPrefix)) return DEVMON_ERROR;

  g_colour = e;
  KoraxJobBlock& b = s->koraxJob;
  b.getReadPointer = CmsGetReadPointer;
  b.advanceReadPointer = CmsAdvanceReadPointer;
  b.reserved = nullptr;
  b.filterFlag = 1;
  b.threshold = 1;
  b.jobWord = 2;
  b.fixed = 0;
  // The block points into the session itself, so the session must stay in place as long as a job
  // may read the folder.
  b.profileLocation = s->colourProfileFolder;
  Log("SetKoraxJobParameter Return OK(1)");
  return 1;
}

// Works on the current session, not on its argument. An unknown folder becomes an empty prefix
// path, which loads nothing and ends in false.
bool BindColourLibrary(DevMonSession&) {
  const std::string prefixPath = g_modelPath.folderKnown ? g_modelPath.prefixPath : std::string();
  return SetKoraxJobParameter(prefixPath, g_modelPath.prefix) == 1;
}

int32_t SetKoraxPageParameter(int32_t mode, int32_t threshold, uint32_t deviceXResolution, uint32_t deviceStartX,
                              int32_t testFlag, int32_t scanSource) {
  Log("SetKoraxPageParameter Called!");
  DevMonSession* s = CurrentSession();
  if (!s) return DEVMON_ERROR_NO_SESSION;
  if (!g_colour.init) {
    Log("***SetKoraxPageParameter Return=%d: the colour library is not bound", DEVMON_ERROR);
    return DEVMON_ERROR;
  }

  KoraxPageInput in;
  in.mode = mode;
  in.threshold = threshold;
  in.deviceXResolution = deviceXResolution;
  in.testFlag = testFlag;
  in.scanSource = scanSource;
  in.pushMode = s->pushMode;
  // The word is input and result: bits added for this page are stored back below and are there
  // again for the next page.
  in.adjustmentWord = s->adjustmentWord;
  in.devicePixels = s->devicePixelsPerLine;
  in.outputPixels = s->outputPixelsPerLine;
  in.deviceLines = s->deviceLines.load();
  in.outputLines = s->outputLines.load();
  in.deviceLineBytes = s->deviceLineBytes;
  const KoraxPage page = ComputeKoraxPage(in);

  // The buffer is made before the session takes anything of the new page, so
  // that a refusal leaves no job behind in the library and the old buffer
  // with the line size and job block it was made for: a caller that scans
  // after the refusal writes the old page's lines into the old buffer.
  if (!EnsureColourOutput(*s, page.colourOutputSize, page.outputLineBytes)) {
    Log("***SetKoraxPageParameter CmsBuffer calloc fail(%llu)", static_cast<unsigned long long>(page.colourOutputSize));
    return DEVMON_ERROR_BUFFER_ALLOC;
  }

  s->adjustmentWord = page.adjustmentWord;
  // Modes from 3 up drop a waiting adjustment and tone curve here, before the steps further down
  // would pass them to the job.
  if (page.clearsAdjustments) {
    s->scanAdjust.flag = 0;
    std::free(s->toneCurve);
    s->toneCurve = nullptr;
  }
  KoraxJobBlock& b = s->koraxJob;
  b.flags = page.flags;
  b.inputWidth = page.inputWidth;
  b.xScale = page.xScale;
  b.yScale = page.yScale;
  b.colourMode = page.colourMode;
  b.reserved2 = 0;
  b.resolution = page.resolution;
  b.descreen = page.descreen;
  b.inputFormat = page.format;
  b.outputFormat = page.format;
  // Only mode 0 sets this; other pages keep the last threshold, or the 1 from binding.
  if (page.setsThreshold) b.threshold = page.threshold;
  // The cast loses nothing: the spare line, kept in 32 bits, is at least this long.
  s->outputLineBytes = static_cast<uint32_t>(page.outputLineBytes);

  // The library's order is fixed: init gives the handle, the Start calls add steps to it, and
  // create closes the set-up.
  const KoraxJob job = g_colour.init(&b);
  s->colourJob = job;
  if (page.filterJob) g_colour.startFilterJob(job, page.filterKind, 0, page.filter, 0, 0, 0);
  // An adjustment serves one page; clearing the flag keeps it from the next.
  if (s->scanAdjust.flag != 0) {
    g_colour.startAdjustJob(job, &s->scanAdjust);
    s->scanAdjust.flag = 0;
  }
  // The library copies the curve, so it can be freed at once and, like the adjustment, is used for
  // one page.
  if (s->toneCurve) {
    g_colour.startAdjustCurveJob(job, s->toneCurve, nullptr);
    std::free(s->toneCurve);
    s->toneCurve = nullptr;
  }
  // Bits 4 to 7 of the test flag must hold 3, as in 0x30; otherwise the job gets no sensor data.
  if (((testFlag >> 4) & 0x0F) == 3) {
    const GapTriple* table = GapTableFor(s->gapInfo, deviceXResolution);
    const uint32_t chip = ChipSize(table, deviceXResolution);
    const bool flatbed = (scanSource & 0x0F) == 0;
    // The stored offsets count at 1200 dpi: 100 becomes 50 at 600 dpi. Multiplying before dividing
    // keeps the fraction from being lost early. Only the feeder adds the start column.
    const uint32_t offset =
        flatbed ? deviceXResolution * static_cast<uint32_t>(s->flatbedOffset) / 1200
                : deviceXResolution * static_cast<uint32_t>(s->feederOffset) / 1200 + deviceStartX;
    Log("SetKoraxPageParameter FBoffset:%d,ADFoffset:%d,Chip Size=%d,BufferOffset:%d", s->flatbedOffset,
        s->feederOffset, chip, offset);
    LogGapTable(table);
    g_colour.startCisInfoJob(job, flatbed ? 1 : 2, 0, offset, chip, 3, 5, table);
  }
  g_colour.create(job);
  // The size is that of the buffer in hand, which may be larger than this page needs; the line
  // count is the page's own.
  Log("SetKoraxPageParameter CmsBufSize=%d(%d),CmsJobNum=%d", s->colourOutputSize,
      static_cast<int>(page.colourOutputLines), static_cast<int>(job));
  return static_cast<int32_t>(job);
}

uint8_t* CmsGetReadPointer() {
  DevMonSession* s = g_session;
  if (!s || !s->colourOutput) {
    Log("***CmsGetReadPointer: no colour output buffer");
    return nullptr;
  }
  // The sum is taken in 64 bits so that it cannot wrap. With lines of 2560 bytes and a size of
  // 40960, 38400 held still fits and 40960 held goes to the spare line.
  if (uint64_t{s->colourOutputHeld} + s->outputLineBytes <= s->colourOutputSize)
    return s->colourOutput + s->colourOutputHeld;
  return s->colourOutput + s->colourOutputSize;  // the spare line
}

uint32_t CmsAdvanceReadPointer() {
  DevMonSession* s = g_session;
  if (!s || !s->colourOutput) {
    Log("***CmsAdvanceReadPointer: no colour output buffer");
    return 0;
  }
  // Must stay the same test as in CmsGetReadPointer; otherwise a line written to the spare place
  // would be counted, or a stored one lost.
  if (uint64_t{s->colourOutputHeld} + s->outputLineBytes <= s->colourOutputSize) {
    s->colourOutputHeld += s->outputLineBytes;
  } else {
    Log("***CmsAdvanceReadPointer buffer full(Held=%d,Line=%d,Size=%d): line dropped", s->colourOutputHeld,
        s->outputLineBytes, s->colourOutputSize);
  }
  return s->outputLineBytes;
}

// The library may write its remaining lines through the callbacks during this call, so the output
// buffer must still exist. The handle stays in the session.
void EndColourJob(DevMonSession& s) {
  if (g_colour.endJob) g_colour.endJob(s.colourJob);
}

void FreeColourLibrary(DevMonSession& s) {
  // Cleared before the unload, so that no entry points into a library that is gone.
  g_colour = ColourEntries{};
  if (s.colourLibrary) g_platform.freeLibrary(s.colourLibrary);
  s.colourLibrary = nullptr;
}

}  // namespace dm
