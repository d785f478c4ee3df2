/*
 * Binds the colour library's entries by name and runs two kinds of job over an image in place.
 * Each job fills the profile texts, an adjustment block and a job block, points the shared line
 * state at the first line, then hands over to RunJob, which makes the job, feeds it batches and
 * ends it. The block's two callbacks share that line state: one gives the current line, the other
 * widens it and moves on. PrepareJob must therefore come before RunJob, and two jobs cannot
 * interleave.
 */
#include "core/korax_dll.h"

#include <cstring>
#include <string>

#include "core/fault_guard.h"
#include "core/library_loader.h"
#include "core/library_names.h"

int32_t g_colourJobHandle = -1;
int32_t g_adjustJobHandle = -1;
char g_deviceProfilePath[kProfileTextBytes];
char g_srgbProfilePath[kProfileTextBytes];
char g_profilePrefix[kProfileTextBytes];

namespace {

constexpr int32_t kBatchLines = 200;
constexpr int32_t kUnbound = -1;

// The line state of the running job.
uint8_t* g_linePosition = nullptr;
uint32_t g_lineBytes = 0;
uint32_t g_greyBytes = 0;    // pixels per line of a grey image, else 0
uint32_t g_packedBytes = 0;  // packed bytes per line of a black-and-white image, else 0
uint32_t g_linePixels = 0;

uint32_t ExpandCallback() {
  ColorJobExpandLines();
  return g_lineBytes;
}

// The entry is tested on each call, so a library without some entry still serves the others.
// RunJob reads the -1 of an unbound InitKORAX as no job.
template <class Fn, class Call>
int32_t IfBound(Fn entry, Call call) {
  return entry ? static_cast<int32_t>(call(entry)) : kUnbound;
}

bool CopyText(char (&to)[kProfileTextBytes], const std::string& text) {
  // One byte is kept for the terminator: 255 characters fit, 256 are refused. The zero fill
  // supplies that terminator.
  if (text.size() >= kProfileTextBytes) return false;
  std::memset(to, 0, kProfileTextBytes);
  std::memcpy(to, text.data(), text.size());
  return true;
}

bool IsIdentity(const ColourCurveRecord& c) {
  for (int i = 0; i < 3; ++i)
    if (c.gamma[i] != 1.0f || c.inputLow[i] != 0 || c.inputHigh[i] != 255 || c.outputLow[i] != 0 ||
        c.outputHigh[i] != 255)
      return false;
  return true;
}

bool DescreenChoice(int32_t descreen) { return descreen >= 1 && descreen <= 3; }

void SetLineState(uint8_t* bits, int32_t pixels, const ColourJobSettings& s) {
  const uint32_t w = pixels > 0 ? static_cast<uint32_t>(pixels) : 0;
  g_linePosition = bits;
  g_linePixels = w;
  // Ten pixels give 10 bytes with code 1 and 30 with any other code. The packed size rounds up to
  // whole bytes: ten pixels need (10 + 7) / 8 = 2.
  g_lineBytes = w * (s.bytesPerPixelCode == 1 ? 1 : 3);
  g_greyBytes = s.imageType == 1 ? w : 0;
  g_packedBytes = s.imageType == 0 ? (w + 7) / 8 : 0;
}

void FillAdjustBlock(ScanAdjustBlock* a, const ColourJobSettings& s) {
  std::memset(a, 0, sizeof *a);
  a->flag = 5;
  a->deviceProfilePath = g_deviceProfilePath;
  a->srgbProfilePath = g_srgbProfilePath;
  a->temperature = 0;
  a->gamma = static_cast<int32_t>(s.gamma * 100.0f);
  for (int i = 0; i < 4; ++i) {
    a->brightness[i] = s.brightness;
    a->contrast[i] = s.contrast;
    a->further[i] = s.fourth;
  }
}

// The mode part of the job block: flags, filter flag and the threshold or
// level byte.
struct JobMode {
  uint32_t flags = 0;
  uint8_t filterFlag = 0;
  uint8_t level = 0;
};

// A descreen choice 1 to 3 filters and takes the level byte.
void ApplyDescreen(JobMode* mode, int32_t descreen) {
  if (!DescreenChoice(descreen)) return;
  // Added to the flags already there: 4 becomes 0x204 and 0x08 becomes 0x208.
  mode->flags |= 0x200;
  mode->filterFlag = 1;
  mode->level = static_cast<uint8_t>(descreen);
}

// The job block for these lines, with the line state of the callbacks set
// to the image's first line.
void PrepareJob(KoraxJobBlock* b, uint8_t* bits, int32_t pixels, const ColourJobSettings& s, const JobMode& mode) {
  std::memset(b, 0, sizeof *b);
  b->getReadPointer = ColorJobReadLines;
  b->advanceReadPointer = ExpandCallback;
  b->flags = mode.flags;
  b->inputWidth = static_cast<uint32_t>(pixels);
  b->xScale = 10000;
  b->yScale = 10000;
  b->colourMode = 5;
  b->resolution = 1;
  b->descreen = s.descreen;
  b->inputFormat = static_cast<uint8_t>(s.bytesPerPixelCode);
  b->outputFormat = s.imageType == 2 ? 2 : 1;
  b->filterFlag = mode.filterFlag;
  b->threshold = mode.level;
  b->profileLocation = g_profilePrefix;
  // Runs on every call, also one that continues an earlier job: each call brings its own image
  // lines, and RunJob takes its stride from here.
  SetLineState(bits, pixels, s);
}

bool PrepareProfiles() {
  std::string folder;
  return LibraryLoader().SystemFolder(&folder) && FillProfileTexts(folder.c_str());
}

}  // namespace

bool FillProfileTexts(const char* systemFolder) {
  g_deviceProfilePath[0] = g_srgbProfilePath[0] = g_profilePrefix[0] = '\0';
  if (!systemFolder) return false;
  const std::string folder = std::string(systemFolder) + "\\spool\\drivers\\color\\";
  // All three texts fit or none is kept: && stops at the first that does not fit, and the lines
  // below then empty the ones already copied.
  if (CopyText(g_deviceProfilePath, folder + g_modulePrefix + "N.icm") &&
      CopyText(g_srgbProfilePath, folder + "sRGB Color Space Profile.icm") && CopyText(g_profilePrefix, g_modulePrefix))
    return true;
  g_deviceProfilePath[0] = g_srgbProfilePath[0] = g_profilePrefix[0] = '\0';
  return false;
}

uint8_t* ColorJobReadLines() { return g_linePosition; }

uint8_t* ColorJobExpandLines() {
  uint8_t* line = g_linePosition;
  // With one byte per pixel, 7 pixels give 7 bytes where 21 are needed, so the line stays as it
  // is; expanding would run over the next line.
  if (line && g_lineBytes >= 3 * g_linePixels) {  // room for three bytes per pixel
    if (g_greyBytes) {
      // From the last pixel back, because source and target share the line: pixel i is written
      // from byte 3i on, past every source byte still to be read. Going forwards, pixel 0 would
      // overwrite pixels 1 and 2.
      for (uint32_t i = g_linePixels; i-- > 0;) {
        const uint8_t v = line[i];
        line[3 * i] = line[3 * i + 1] = line[3 * i + 2] = v;
      }
    } else if (g_packedBytes) {
      for (uint32_t i = g_linePixels; i-- > 0;) {
        // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1, so a byte of 0x40
        // there gives 255.
        const uint8_t v = (line[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
        line[3 * i] = line[3 * i + 1] = line[3 * i + 2] = v;
      }
    }
  }
  // The position moves on even when nothing was expanded, so that the next read gets the next
  // line. After the last line it points just past the image.
  if (line) g_linePosition = line + g_lineBytes;
  return g_linePosition;
}

// Paired by index with the fields in Slot: both lists must keep the same order and length, or an
// entry is called through the wrong signature.
const char* const CKORAXDll::kEntryNames[11] = {"StartFilter", "StartFilterJob",   "KORAX",          "StartKORAX",
                                                "InitKORAX",   "CreateKORAX",      "EndKORAX",       "StartColorAdjust",
                                                "StartAdjustJob", "CreateRGBCurve", "StartAdjustCurveJob"};

CKORAXDll::~CKORAXDll() {
  for (int i = 0; i < 11; ++i) *Slot(i) = nullptr;
  if (m_module) LibraryLoader().Free(m_module);
  m_module = nullptr;
}

// Gives the entry fields as plain pointer slots, so that loading, lookup and clearing can loop
// over them. The index must be 0 to 10.
void** CKORAXDll::Slot(int index) noexcept {
  void** slots[11] = {reinterpret_cast<void**>(&m_startFilter),      reinterpret_cast<void**>(&m_startFilterJob),
                      reinterpret_cast<void**>(&m_korax),            reinterpret_cast<void**>(&m_startKORAX),
                      reinterpret_cast<void**>(&m_initKORAX),        reinterpret_cast<void**>(&m_createKORAX),
                      reinterpret_cast<void**>(&m_endKORAX),         reinterpret_cast<void**>(&m_startColorAdjust),
                      reinterpret_cast<void**>(&m_startAdjustJob),   reinterpret_cast<void**>(&m_createRGBCurve),
                      reinterpret_cast<void**>(&m_startAdjustCurveJob)};
  return slots[index];
}

void* CKORAXDll::BoundEntry(const char* name) const noexcept {
  for (int i = 0; i < 11; ++i)
    if (std::strcmp(kEntryNames[i], name) == 0) return *const_cast<CKORAXDll*>(this)->Slot(i);
  return nullptr;
}

int CKORAXDll::LoadColorLibrary() {
  if (m_module) return 1;
  m_module = LibraryLoader().LoadBesideSource(std::string(g_modulePrefix) + kColourLibrarySuffix);
  if (!m_module) return 0;
  // A missing entry does not fail the load: its field stays null and its wrapper answers -1.
  for (int i = 0; i < 11; ++i) *Slot(i) = LibraryLoader().Find(m_module, kEntryNames[i]);
  return 1;
}

int32_t CKORAXDll::StartFilter(int32_t value) {
  return IfBound(m_startFilter, [&](KoraxOneValueFn f) { return f(value); });
}

int32_t CKORAXDll::StartFilterJob(int32_t job, int32_t sharpness) {
  const uint8_t strength = sharpness == 1 ? 20 : sharpness == 2 ? 50 : 0;
  return IfBound(m_startFilterJob,
                 [&](StartFilterJobFn f) { return f(static_cast<KoraxJob>(job), 0, 0, strength, 0, 0, 0); });
}

int32_t CKORAXDll::KORAX(int32_t job, uint8_t* lines, int32_t count, int32_t firstLine) {
  return IfBound(m_korax, [&](KORAXFn f) { return f(static_cast<KoraxJob>(job), lines, 0, count, firstLine); });
}

int32_t CKORAXDll::StartKORAX(int32_t value) {
  return IfBound(m_startKORAX, [&](KoraxOneValueFn f) { return f(value); });
}

int32_t CKORAXDll::InitKORAX(KoraxJobBlock* block) {
  return IfBound(m_initKORAX, [&](InitKORAXFn f) { return static_cast<int32_t>(f(block)); });
}

int32_t CKORAXDll::CreateKORAX(int32_t job) {
  return IfBound(m_createKORAX, [&](CreateKORAXFn f) { return f(static_cast<KoraxJob>(job)); });
}

int32_t CKORAXDll::EndKORAX(int32_t job) {
  return IfBound(m_endKORAX, [&](EndKORAXFn f) { return f(static_cast<KoraxJob>(job)); });
}

int32_t CKORAXDll::StartColorAdjust(int32_t value) {
  return IfBound(m_startColorAdjust, [&](KoraxOneValueFn f) { return f(value); });
}

int32_t CKORAXDll::StartAdjustJob(int32_t job, const ScanAdjustBlock* adjust) {
  return IfBound(m_startAdjustJob, [&](StartAdjustJobFn f) { return f(static_cast<KoraxJob>(job), adjust); });
}

int32_t CKORAXDll::CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* inputLow,
                                  const int32_t* inputHigh, const int32_t* outputLow, const int32_t* outputHigh,
                                  RgbCurveTable* table) {
  return IfBound(m_createRGBCurve, [&](CreateRGBCurveFn f) {
    return f(kind, gamma, inputLow, inputHigh, outputLow, outputHigh, table);
  });
}

int32_t CKORAXDll::StartAdjustCurveJob(int32_t job, const RgbCurveTable* curve, const ScanAdjustBlock* adjust) {
  return IfBound(m_startAdjustCurveJob,
                 [&](StartAdjustCurveJobFn f) { return f(static_cast<KoraxJob>(job), curve, adjust); });
}

void CKORAXDll::RunJob(int32_t* handle, KoraxJobBlock* block, const ColourJobSettings& s, uint8_t* bits,
                       int32_t lines, const std::function<void(int32_t job)>& steps) {
  // Without create the handle of an earlier call is used again. A failed InitKORAX is stored too,
  // so a later call without create also does nothing.
  if (s.create) *handle = InitKORAX(block);
  const int32_t job = *handle;
  if (job < 0) return;
  if (s.create) {
    // The steps have to come between InitKORAX, which gives the handle they need, and CreateKORAX.
    steps(job);
    CreateKORAX(job);
  }
  uint8_t* start = bits;
  for (int32_t first = 0; first < lines; first += kBatchLines) {
    // The last batch takes the rest: 450 lines go as 200, 200 and 50, with first at 0, 200 and
    // 400.
    const int32_t count = lines - first < kBatchLines ? lines - first : kBatchLines;
    KORAX(job, start, count, first);
    start += static_cast<size_t>(count) * g_lineBytes;
  }
  if (s.end) EndKORAX(job);
}

// Both jobs run under the fault guard: a C++ exception or a processor fault
// (an access violation and the like) inside the library ends the call
// there, with no further batch and no end of the job, and the host
// application goes on. The blocks and the job's steps are made before the
// guarded part, so that nothing of theirs is lost with its frames.
uint8_t* CKORAXDll::RunColorJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& s,
                                const ColourCurveRecord& first, const ColourCurveRecord& second, bool mode4) {
  if (!PrepareProfiles()) return bits;
  ScanAdjustBlock adjust;
  FillAdjustBlock(&adjust, s);
  JobMode mode;
  if (s.imageType == 0) {
    // Black and white takes the threshold as its level byte and leaves the filter flag 0, whatever
    // the descreen choice; that choice still goes into the block's own descreen field.
    mode.flags = 0x28;
    mode.level = static_cast<uint8_t>(s.threshold);
  } else {
    mode.flags = s.imageType == 1 ? 0x08 : mode4 ? 4 : 0;
    ApplyDescreen(&mode, s.descreen);
  }
  KoraxJobBlock block;
  PrepareJob(&block, bits, pixels, s, mode);
  RgbCurveTable table;
  // Runs within this call, so the captured references to the local blocks stay valid; without
  // create it is not run at all.
  const std::function<void(int32_t)> steps = [&](int32_t job) {
    std::memset(&table, 0, sizeof table);
    auto curve = [&](const ColourCurveRecord& c) {
      int32_t gamma[3];
      for (int i = 0; i < 3; ++i) gamma[i] = static_cast<int32_t>(c.gamma[i] * 100.0f);
      return CreateRGBCurve(c.kind, gamma, c.inputLow, c.inputHigh, c.outputLow, c.outputHigh, &table);
    };
    // A result of 0 for the first curve leaves out the second curve and the curve job, but not the
    // sharpening. The second curve goes into the same table.
    if (curve(first) != 0) {
      if (s.imageType == 2) curve(second);
      if (!(IsIdentity(first) && IsIdentity(second))) StartAdjustCurveJob(job, &table, &adjust);
    }
    if (s.sharpness != 0) StartFilterJob(job, s.sharpness);
  };
  CallFaultGuarded([&] { RunJob(&g_colourJobHandle, &block, s, bits, lines, steps); });
  return g_linePosition;
}

uint8_t* CKORAXDll::RunAdjustJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& s) {
  if (!PrepareProfiles()) return bits;
  ScanAdjustBlock adjust;
  FillAdjustBlock(&adjust, s);
  JobMode mode;
  mode.flags = 4;
  ApplyDescreen(&mode, s.descreen);
  // Has to follow ApplyDescreen, since it replaces its flags and level. Black and white with
  // descreen 3 and threshold 99 ends with flags 0x28, level 99 and filter flag 1.
  if (s.imageType == 0 || s.imageType == 1) {  // the filter flag stays
    mode.flags = s.imageType == 0 ? 0x28 : 0x08;
    mode.level = static_cast<uint8_t>(s.threshold);
  }
  KoraxJobBlock block;
  PrepareJob(&block, bits, pixels, s, mode);
  const std::function<void(int32_t)> steps = [&](int32_t job) {
    if (s.sharpness != 0) StartFilterJob(job, s.sharpness);
    // The gamma in whole hundredths is tested, so 1.004, cut to 100, counts as no change. The
    // further value alone starts no adjustment.
    if (adjust.gamma != 100 || s.brightness != 0 || s.contrast != 0) StartAdjustJob(job, &adjust);
  };
  CallFaultGuarded([&] { RunJob(&g_adjustJobHandle, &block, s, bits, lines, steps); });
  return g_linePosition;
}
