/*
 * Replaces the recorder's input functions with fakes that answer from one RecorderFakes object,
 * and turns band list dumps into lines that can be compared. The constructor saves the job's
 * inputs and installs the fakes; the destructor puts the saved ones back, so the same job must be
 * current at both times. When the recorder asks for an early rendering, the fake keeps the band's
 * list as text and leaves a single stored-band command in its place. NormalizedCommands then drops
 * what such a cut changes, so that cut and uncut lists can be matched.
 */
#include "band_store_fake.h"

#include <sstream>

#include "base/job_context.h"
#include "raster/band_command.h"
#include "raster/band_list.h"
#include "raster/band_list_dump.h"
#include "raster/recorder.h"

namespace rmtest {

namespace {

// The input functions get no context argument, so they reach the active object through this
// pointer; it is null while none is installed.
RecorderFakes* g_fakes = nullptr;
rm::RecorderInputs g_savedRecorderInputs;

uint8_t FakeRop() { return g_fakes->rop; }
// Ignores the pattern it is given. The result is really a FakePattern, so only FakeUse, which
// casts it back, may look inside.
int FakeRealize(const void*, rm::RealizedPattern** out) {
  *out = reinterpret_cast<rm::RealizedPattern*>(&g_fakes->pattern);
  return g_fakes->realizeResult;
}
rm::PatternBandUse* FakeUse(rm::RealizedPattern* p) { return &reinterpret_cast<FakePattern*>(p)->use; }
// Reports the flag once: reading it clears it.
int FakeOriginSet() {
  int v = g_fakes->originSet;
  g_fakes->originSet = 0;
  return v;
}
void FakeBrushCell(int gray, int matrix, rm::BrushCell* out) {
  if (!g_fakes->downloaded) {
    // Without a downloaded matrix the inputs saved by the constructor answer, so the brush cells
    // are the ones the job had before.
    g_savedRecorderInputs.brushCell(gray, matrix, out);
    return;
  }
  *out = rm::BrushCell{};
  out->originX = 3;
  out->originY = 5;
  // Gray 0 and 255 use the constant solid cells; the levels between share the address of
  // downloadedCell.
  if (gray == 0) out->cell = rm::kBlackCell;
  else if (gray == 255) out->cell = rm::kWhiteCell;
  else out->cell = reinterpret_cast<uintptr_t>(g_fakes->downloadedCell);
  out->reference = g_fakes->downloadedReference;
}
// Logs each call, but keeps just the latest reference, which FakeBrushCell then returns for every
// gray level.
void FakeStoreReference(int gray, int, uint64_t reference) {
  g_fakes->storedReferences.push_back({gray, reference});
  g_fakes->downloadedReference = reference;
}

// Only its address is used, as the pointer operand of the stored-band command.
int g_storedNode = 0;

void FakeCreateBandBitmap() {
  const int band = rm::CurrentBandIndex();
  rm::BandHead* head = rm::CurrentJob().bandLists.current;
  ++g_fakes->renderCalls;
  // The text has to be taken before the restart below, which gives up the list's contents.
  g_fakes->rendered[band].push_back(rm::DumpBandList(*head));
  if (!rm::BandListRestart(head)) return;
  // One command word followed by the two words of a split pointer.
  uint32_t words[3] = {rm::CommandWord(rm::kOpStoredBand, 0), 0, 0};
  rm::SplitPointer(&g_storedNode, words + 1);
  // BandListPutWords takes no band argument, so the band must be selected first.
  rm::SelectBand(band);
  if (!rm::BandListPutWords(words, 3)) return;
  // The three words form one command.
  head->commandCount = 1;
  rm::ResetBandCaches(band);
  // Comes last, so that whatever it records follows the stored-band command.
  if (rm::CurrentJob().recorder.imageFill) rm::ResumeImageFillInBand(band);
}

}  // namespace

RecorderFakes::RecorderFakes() {
  // Must come before Install, or the fakes would be saved as the inputs to restore. Install does
  // not save, so it can be repeated after a reset.
  g_savedRecorderInputs = rm::CurrentJob().recorderInputs;
  Install();
}

void RecorderFakes::Install() {
  g_fakes = this;
  rm::CurrentJob().recorderInputs.effectiveRop = FakeRop;
  rm::CurrentJob().recorderInputs.realizePattern = FakeRealize;
  rm::CurrentJob().recorderInputs.patternBandUse = FakeUse;
  rm::CurrentJob().recorderInputs.takeDitherOriginSet = FakeOriginSet;
  rm::CurrentJob().recorderInputs.createBandBitmap = FakeCreateBandBitmap;
  rm::CurrentJob().recorderInputs.storeBrushReference = FakeStoreReference;
  rm::CurrentJob().recorderInputs.brushCell = FakeBrushCell;
  // The recorder's tests hand it stand-in glyph words, not glyph records.
  rm::CurrentJob().recorderInputs.noteGlyphBand = [](const void*, int) {};
  rm::CurrentJob().recorderInputs.freeBandGlyphs = [](int) {};
}

RecorderFakes::~RecorderFakes() {
  rm::CurrentJob().recorderInputs = g_savedRecorderInputs;
  g_fakes = nullptr;
}

int RecorderFakes::PrepareClip() const {
  rm::SetBandClip(haveClip ? &clip : nullptr);
  return 1;
}

// Changes only the fake clip path; the recorder sees it at the next PrepareClip.
void RecorderFakes::ClipTo(double x0, double y0, double x1, double y1, bool exterior) {
  haveClip = true;
  clip = rm::BandClipSource{x0, y0, x1, y1, 5, 1, exterior ? 1 : 0};
}

std::vector<std::string> NormalizedCommands(const std::string& dump) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  // The state assumed until the dump's first ROP or MODE line.
  std::string line, rop = "C0", mode = "0000";
  std::vector<std::string> heads;  // enclosing heads by depth
  while (std::getline(in, line)) {
    size_t depth = 0;
    while (depth < line.size() && line[depth] == ' ') ++depth;
    // Two spaces of indent make one level, so four leading spaces give depth 2.
    depth /= 2;
    std::string body = line.substr(depth * 2);
    // Drops the heads of groups that ended: a line at depth 1 after one at depth 2 keeps only the
    // outermost head.
    heads.resize(depth);
    if (body.rfind("ROP ", 0) == 0) {
      rop = body.substr(4);
      continue;
    }
    if (body.rfind("MODE ", 0) == 0) {
      mode = body.substr(5);
      continue;
    }
    if (body.rfind("STORED-BAND", 0) == 0) continue;
    // Piece groups and fills are heads of their entries; counts differ when
    // a list is cut by an early rendering, so they are left out.
    size_t n = body.find(" n=");
    // Cuts the count out and keeps the rest: "FILL n=3 a=1" becomes "FILL a=1".
    std::string head = body;
    if (n != std::string::npos) {
      size_t e = body.find(' ', n + 1);
      head = body.substr(0, n) + (e == std::string::npos ? "" : body.substr(e));
    }
    size_t words = head.find(" words=");
    if (words != std::string::npos) head = head.substr(0, words) + head.substr(head.find(' ', words + 1));
    const bool isHead = body.rfind("TRAPS", 0) == 0 || body.rfind("GLYPH-PIECES", 0) == 0 ||
                        body.rfind("BITMAP-PIECES", 0) == 0 || body.rfind("IMAGE-PIECES", 0) == 0 ||
                        body.rfind("FILL", 0) == 0 || body.rfind("GROUP", 0) == 0;
    std::string prefix = rop + "/" + mode + " ";
    for (const std::string& h : heads) prefix += h + " | ";
    // A head only goes into the prefix of the deeper lines after it, so a group without entries
    // leaves no trace.
    if (isHead) {
      heads.push_back(head);
      continue;
    }
    out.push_back(prefix + head);
  }
  return out;
}

}  // namespace rmtest
