// Recorder state, resets, per-band bookkeeping, clip preparation and brush
// selection.
#include <cmath>
#include <utility>

#include "base/allocator.h"
#include "base/components.h"
#include "raster/recorder_p.h"

namespace rm {

BandRecorderState Recorder;
int64_t BandMemoryRuleLimit = 0x640000;

namespace recorder {

bool BandRange(int64_t topLine, int64_t bottomLine, int* first, int* last) {
  if (bottomLine < topLine) std::swap(topLine, bottomLine);
  int64_t a = topLine >> 8, b = bottomLine >> 8;
  int64_t lastBand = (g_deviceState.BandCount < kMaxBands ? g_deviceState.BandCount : kMaxBands) - 1;
  if (a < 0) a = 0;
  if (b > lastBand) b = lastBand;
  if (a > b) return false;
  *first = static_cast<int>(a);
  *last = static_cast<int>(b);
  return true;
}

int64_t LinesInBand(int band, int64_t top, int64_t bottom) {
  int64_t first = static_cast<int64_t>(band) * kBandLines, last = first + kBandLines - 1;
  if (top < first) top = first;
  if (bottom > last) bottom = last;
  return bottom >= top ? bottom - top + 1 : 0;
}

void AddBandCost(int band, int64_t cost) {
  if (cost <= 0) return;
  int64_t total = static_cast<int64_t>(BandHeads[band].cost) + cost;
  BandHeads[band].cost = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

namespace {

void ClosePieceGroup(int band) { Band(band).pieceGroup = nullptr; }

}  // namespace

void NotePieceGroup(int band, uint32_t* commandWord, const uint32_t* head, uint32_t n) {
  RecorderBand& rb = Band(band);
  rb.pieceGroup = commandWord;
  rb.pieceHeadLength = n;
  for (uint32_t i = 0; i < n; ++i) rb.pieceHead[i] = head[i];
  rb.pieceHead[0] &= ~0xFFFu;
  rb.pieceContext = PieceContext();
}

int PieceContext() { return Recorder.imageFill ? 2 : Recorder.groupRecording ? 1 : 0; }

bool PieceGroupMatches(int band, const uint32_t* head, uint32_t n) {
  const RecorderBand& rb = Band(band);
  if (!rb.pieceGroup || rb.pieceHeadLength != n || rb.pieceContext != PieceContext() ||
      PieceCountOf(*rb.pieceGroup) + 1 > kMaxPiecesPerGroup)
    return false;
  if ((head[0] & ~0xFFFu) != rb.pieceHead[0]) return false;
  for (uint32_t i = 1; i < n; ++i)
    if (head[i] != rb.pieceHead[i]) return false;
  return true;
}

namespace {

// A fresh group in place of the band's open one, with the same bounding box
// and pattern, for a body that would pass the operand's 24 bits.
int ReopenGroup(int band) {
  RecorderBand& rb = Band(band);
  uint32_t words[5] = {CommandWord(kOpGroup, 0), *rb.groupBox[0], *rb.groupBox[1], 0, 0};
  SplitPointer(Recorder.pattern, words + 3);
  uint32_t* where[3];
  SelectBand(band);
  if (!BandListPutWords(words, 5, where, 3)) return 0;
  ++BandHeads[band].commandCount;
  rb.pieceGroup = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  rb.groupHeader = where[0];
  rb.groupBox[0] = where[1];
  rb.groupBox[1] = where[2];
  if (Recorder.pattern) {
    if (PatternBandUse* use = g_recorderInputs.patternBandUse(Recorder.pattern)) ++use->bandsLeft;
  }
  return 1;
}

}  // namespace

int PutTopLevel(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  SelectBand(band);
  if (!BandListPutWords(words, n, where, whereCount)) return 0;
  RecorderBand& rb = Band(band);
  rb.pieceGroup = nullptr;
  rb.groupHeader = nullptr;
  rb.groupBox[0] = rb.groupBox[1] = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  ++BandHeads[band].commandCount;
  return 1;
}

int EnsureGroupRoom(int band, uint32_t n) {
  RecorderBand& rb = Band(band);
  if (OperandOf(*rb.groupHeader) + static_cast<uint64_t>(n) <= kMaxGroupBodyWords) return 1;
  return ReopenGroup(band);
}

int PutInGroup(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  RecorderBand& rb = Band(band);
  if (!rb.groupHeader) return PutTopLevel(band, words, n, where, whereCount);
  if (!EnsureGroupRoom(band, n)) return 0;
  SelectBand(band);
  if (!BandListPutWords(words, n, where, whereCount)) return 0;
  rb.pieceGroup = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  *rb.groupHeader += n;
  return 1;
}

int PutCommand(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  if (Recorder.groupRecording) return PutInGroup(band, words, n, where, whereCount);
  return PutTopLevel(band, words, n, where, whereCount);
}

int PutFillEntry(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  RecorderBand& rb = Band(band);
  if (!rb.fillCount[0] && !ResumeImageFillInBand(band)) return 0;
  SelectBand(band);
  if (!BandListPutWords(words, n, where, whereCount)) return 0;
  rb.pieceGroup = nullptr;
  uint64_t count = JoinWords(*rb.fillCount[0], *rb.fillCount[1]) + 1;
  *rb.fillCount[0] = static_cast<uint32_t>(count);
  *rb.fillCount[1] = static_cast<uint32_t>(count >> 32);
  ++rb.fillEntries;
  return 1;
}

int SyncRopAndMode(int band) {
  RecorderBand& rb = Band(band);
  if (rb.ropCache != Recorder.ropWord) {
    if (!PutTopLevel(band, &Recorder.ropWord, 1)) return 0;
    rb.ropCache = Recorder.ropWord;
  }
  if (Recorder.brushId != kBrushWhite && Recorder.brushId != kBrushBlack && rb.modeCache != Recorder.modeWord) {
    if (!PutTopLevel(band, &Recorder.modeWord, 1)) return 0;
    rb.modeCache = Recorder.modeWord;
  }
  return 1;
}

void CloseImageFill(int band) { Band(band).fillCount[0] = Band(band).fillCount[1] = nullptr; }

void CloseGroup(int band) {
  RecorderBand& rb = Band(band);
  rb.groupHeader = nullptr;
  rb.groupBox[0] = rb.groupBox[1] = nullptr;
}

void ForgetBandGroups(int band) {
  ClosePieceGroup(band);
  CloseGroup(band);
  CloseImageFill(band);
}

void AppendBrushPointer(uint32_t* words, uint32_t* n) {
  if (Recorder.brushId == kBrushPointer && !Recorder.groupRecording) {
    SplitPointer(Recorder.brushSlot, words + *n);
    *n += 2;
  }
}

uint64_t BrushSubject() {
  return Recorder.brushId == kBrushPointer ? reinterpret_cast<uintptr_t>(Recorder.brushSlot) : 0;
}

int ClipObject(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t* clipId) {
  const BandRecorderState& r = Recorder;
  if (right < r.clip.left || left > r.clip.right || bottom < r.clip.top || top > r.clip.bottom) return 0;
  if (left >= r.clip.left && right <= r.clip.right && top >= r.clip.top && bottom <= r.clip.bottom) {
    *clipId = kClipInside;
    return 1;
  }
  if (Recorder.clipStored) {
    *clipId = static_cast<uint32_t>(Recorder.lastClipId);
  } else {
    uint32_t word = 0;
    // A box that cannot be stored leaves the object unclipped (the page is
    // already marked out of memory); no command names a box that is not there.
    *clipId = AddClipBox(r.clip.left, r.clip.top, r.clip.right, r.clip.bottom, &word) ? word : kClipInside;
  }
  return 2;
}

void AppendClipPointer(uint32_t clipId, uint32_t* words, uint32_t* n) {
  if (clipId == kClipPointer) {
    SplitPointer(Recorder.clipSlot, words + *n);
    *n += 2;
  }
}

void AfterCommand() {
  if (Recorder.imageFill || Recorder.groupRecording) return;
  if (MemoryBudget < BandMemoryRuleLimit) PickCostliestBand();
}

}  // namespace recorder

using namespace recorder;

namespace {

void ClearRecorderState() {
  int32_t counter = Recorder.pageCounter;
  Recorder = BandRecorderState{};
  Recorder.pageCounter = counter;
  Recorder.ropWord = kRopWordDefault;
  Recorder.modeWord = kModeWordDefault;
  Recorder.clip.kind = kBandClipRectangle;
  Recorder.paintKind = kPaintPath;
  for (RecorderBand& band : Recorder.bands) {
    band.ropCache = kRopWordDefault;
    band.modeCache = kModeWordDefault;
  }
  const int mode = g_deviceRecord ? g_deviceRecord->resolutionMode : 1;
  Recorder.packScratchSize = mode >= 2 ? 0x6E000 : 0x38000;
}

}  // namespace

void InitBandRecorder() {
  // The handler table lives as long as the module: register once, not at
  // every job start.
  static int slot = -1;
  if (slot < 0 || slot >= LowMemoryHandlerCount()) {
    slot = AddLowMemoryHandler(ReclaimBandMemory) ? LowMemoryHandlerCount() - 1 : -1;
  }
  Recorder.pageCounter = 1;
  ClearRecorderState();
  ForgetPageTables();
}

void ResetPageBands() {
  ++Recorder.pageCounter;
  ClearRecorderState();
  ForgetPageTables();
  BandListMemory = 0;
}

void ResetBandCaches(int band) {
  RecorderBand& rb = Band(band);
  rb.ropCache = kRopWordDefault;
  rb.modeCache = kModeWordDefault;
}

void CloseBandPieceGroups(int first, int last) {
  if (first < 0) first = 0;
  if (last >= kMaxBands) last = kMaxBands - 1;
  for (int b = first; b <= last; ++b) Band(b).pieceGroup = nullptr;
}

int OpenBandPieceGroup(int band, const uint32_t* head, uint32_t n) {
  if (band < 0 || band >= kMaxBands || n == 0 || n > 7) return 0;
  uint32_t* where[1];
  if (!PutCommand(band, head, n, where, 1)) return 0;
  if (OpcodeOf(head[0]) == kOpImagePieces && n >= 3) ReferenceImageNode(JoinPointer<ImageNode>(head[n - 2], head[n - 1]));
  NotePieceGroup(band, where[0], head, n);
  return 1;
}

int BandPutRop(int band) {
  if (band < 0 || band >= kMaxBands) return 1;
  Recorder.ropWord = CommandWord(kOpRop, g_recorderInputs.effectiveRop());
  RecorderBand& rb = Band(band);
  if (rb.ropCache == Recorder.ropWord) return 1;
  // Inside a pattern group the ROP word belongs to the group's body.
  if (!PutCommand(band, &Recorder.ropWord, 1)) return 0;
  rb.ropCache = Recorder.ropWord;
  return 1;
}

int SyncBandState(int band) {
  if (band < 0 || band >= kMaxBands || Recorder.groupRecording) return 1;
  return SyncRopAndMode(band);
}

// --- clip ---

int32_t AddClipBox(Fixed16 left, Fixed16 top, Fixed16 right, Fixed16 bottom, uint32_t* word) {
  auto pixel = [](int64_t v) { return static_cast<int16_t>(v >> 16); };
  ClipBox box;
  int16_t l = pixel(static_cast<int64_t>(left) + 0x8000), t = pixel(static_cast<int64_t>(top) + 0x8000);
  int16_t r = pixel(static_cast<int64_t>(right) - 0x8000), b = pixel(static_cast<int64_t>(bottom) - 0x8000);
  if (r < l) r = l;
  if (b < t) b = t;
  box.left = static_cast<uint16_t>(l);
  box.top = static_cast<uint16_t>(t);
  box.right = static_cast<uint16_t>(r);
  box.bottom = static_cast<uint16_t>(b);
  ClipBox* slot = nullptr;
  int32_t id = AppendClipBox(box, &slot);
  if (!id) return 0;
  *word |= static_cast<uint32_t>(id);
  Recorder.clipSlot = slot;
  Recorder.lastClipId = id;
  Recorder.clipStored = 1;
  return id;
}

namespace {

Fixed16 ToFixed(double v) {
  double f = v * 65536.0;
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0) return INT32_MAX;
  if (f <= -2147483648.0) return INT32_MIN;
  return static_cast<Fixed16>(f);
}

void SetPageLimits() {
  Recorder.clip.left = ToFixed(g_deviceState.PageClipLeft);
  Recorder.clip.top = ToFixed(g_deviceState.PageClipTop);
  Recorder.clip.right = ToFixed(g_deviceState.PageClipRight);
  Recorder.clip.bottom = ToFixed(g_deviceState.PageClipBottom);
}

void AddExteriorBox(Fixed16 l, Fixed16 t, Fixed16 r, Fixed16 b) {
  Fixed16* box = Recorder.clip.boxes[Recorder.clip.boxCount++];
  box[0] = l;
  box[1] = t;
  box[2] = r;
  box[3] = b;
}

}  // namespace

void SetBandClip(const BandClipSource* clip) {
  BandClip& c = Recorder.clip;
  if (clip) {
    c.left = ToFixed(std::fmax(g_deviceState.PageClipLeft, clip->x0));
    c.top = ToFixed(std::fmax(g_deviceState.PageClipTop, clip->y0));
    c.right = ToFixed(std::fmin(g_deviceState.PageClipRight, clip->x1));
    c.bottom = ToFixed(std::fmin(g_deviceState.PageClipBottom, clip->y1));
  } else {
    SetPageLimits();
  }
  CloseBandPieceGroups(0, kMaxBands - 1);
  if (!clip) {
    c.kind = kBandClipRectangle;
    Recorder.clipStored = 0;
  } else if (clip->rectangular) {
    if (!clip->exterior) {
      c.kind = kBandClipRectangle;
      Recorder.clipStored = 0;
    } else {
      c.kind = kBandClipBoxes;
      c.boxCount = 0;
      const Fixed16 pl = ToFixed(g_deviceState.PageClipLeft), pt = ToFixed(g_deviceState.PageClipTop);
      const Fixed16 pr = ToFixed(g_deviceState.PageClipRight), pb = ToFixed(g_deviceState.PageClipBottom);
      const Fixed16 cl = c.left, ct = c.top, cr = c.right, cb = c.bottom;
      if (cr < cl || cb < ct) {
        AddExteriorBox(pl, pt, pr, pb);  // nothing of the page is inside the clip
      } else {
        if (ct > pt) AddExteriorBox(pl, pt, pr, ct);
        if (pb > cb) AddExteriorBox(pl, cb, pr, pb);
        if (cl > pl) AddExteriorBox(pl, ct, cl, cb);
        if (pr > cr) AddExteriorBox(cr, ct, pr, cb);
      }
    }
  } else if (clip->pointCount > 1) {
    c.kind = kBandClipRegion;
  }
  if (clip && clip->exterior) SetPageLimits();
}

// --- brush ---

int SetBandBrush(int kind, int gray, const void* pattern, int matrix) {
  Recorder.groupRecording = 0;
  if (kind == kBrushNone) return 1;
  if (kind == kBrushRasterPattern) {
    RealizedPattern* realized = nullptr;
    if (!g_recorderInputs.realizePattern(pattern, &realized)) return 0;
    Recorder.pattern = realized;
    Recorder.groupRecording = 1;
    for (int b = 0; b < kMaxBands; ++b) {
      CloseGroup(b);
      CloseImageFill(b);
    }
    return 1;
  }
  if (gray < 0) gray = 0;
  if (gray > 255) gray = 255;
  BrushCell cell{};
  g_recorderInputs.brushCell(gray, matrix, &cell);
  const uint8_t rop = g_recorderInputs.effectiveRop();
  if (rop == 0x00 || cell.cell == kWhiteCell) {
    Recorder.brushId = kBrushWhite;
    return 1;
  }
  if (rop == 0xFF || cell.cell == kBlackCell) {
    Recorder.brushId = kBrushBlack;
    return 1;
  }
  const bool origin = cell.deviceHalftone ? g_recorderInputs.takeDitherOriginSet() != 0 : true;
  Recorder.modeWord = origin ? CommandWord(kOpMode, static_cast<uint32_t>(cell.originY) << 8 | cell.originX)
                             : kModeWordDefault;
  // A brush table or pattern slot that cannot be had leaves the page out of
  // memory; its commands then paint black rather than name a missing entry.
  if (!PageBrushTable && !InitBrushTable()) {
    Recorder.brushId = kBrushBlack;
    return 1;
  }
  uint64_t reference = cell.reference;
  if (reference == 0) {
    BrushSlot* slot = nullptr;
    int32_t id = AddBrushPattern(reinterpret_cast<const uint32_t*>(cell.cell), &slot);
    if (!id) {
      Recorder.brushId = kBrushBlack;
      return 1;
    }
    reference = id < static_cast<int32_t>(kBrushPointer) ? static_cast<uint64_t>(id) : reinterpret_cast<uintptr_t>(slot);
    g_recorderInputs.storeBrushReference(gray, matrix, reference);
  }
  if (reference >= kBrushPointer) {
    Recorder.brushId = kBrushPointer;
    Recorder.brushSlot = reinterpret_cast<BrushSlot*>(static_cast<uintptr_t>(reference));
  } else {
    Recorder.brushId = static_cast<uint32_t>(reference);
  }
  return 1;
}

}  // namespace rm
