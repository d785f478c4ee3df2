// Recorder state, resets, per-band bookkeeping, clip preparation and brush
// selection.
//
// Module-wide here, and why: the slot of the recorder's low-memory handler
// (InitBandRecorder). The allocator's handler table lives as long as the
// module and is never emptied, so the handler is registered once, by the
// first job, and every later job finds it there.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/allocator.h"
#include "base/job_context.h"
#include "raster/band_store.h"
#include "raster/band_tables.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder_p.h"

namespace rm {

namespace recorder {

bool BandRange(int64_t topLine, int64_t bottomLine, int* first, int* last) {
  if (bottomLine < topLine) std::swap(topLine, bottomLine);
  int64_t a = topLine >> 8, b = bottomLine >> 8;
  int64_t lastBand = (CurrentJob().device.BandCount < kMaxBands ? CurrentJob().device.BandCount : kMaxBands) - 1;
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

// The sum is formed in 64 bits and held at INT32_MAX, so a band already at INT32_MAX - 5 that
// gains 10 stays at the limit instead of turning negative. Zero and negative costs are ignored.
void AddBandCost(int band, int64_t cost) {
  if (cost <= 0) return;
  BandHead& head = Head(band);
  const int64_t total = static_cast<int64_t>(head.cost) + cost;
  head.cost = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

namespace {

void ClosePieceGroup(int band) { Band(band).pieceGroup = nullptr; }

}  // namespace

// Remembers the group just written as the one later pieces of this band may join. It must run
// after the head is in the list, because PutTopLevel, PutInGroup and PutFillEntry all clear
// pieceGroup.
void NotePieceGroup(int band, uint32_t* commandWord, const uint32_t* head, uint32_t n) {
  RecorderBand& rb = Band(band);
  rb.pieceGroup = commandWord;
  ForgetAppendGroup(rb);
  BandRecorderState& r = CurrentJob().recorder;
  // The range only has to enclose the bands with an open group, so CloseBandPieceGroups can skip
  // the rest. Groups in bands 3 and 7 give 3 to 7, although 4 to 6 may have none.
  r.openPieceFirst = std::min(r.openPieceFirst, band);
  r.openPieceLast = std::max(r.openPieceLast, band);
  rb.pieceHeadLength = n;
  for (uint32_t i = 0; i < n; ++i) rb.pieceHead[i] = head[i];
  // The low 12 bits of the command word hold the piece count, which grows as pieces join, so the
  // remembered head keeps them at zero and describes only the opcode and brush.
  rb.pieceHead[0] &= ~0xFFFu;
  rb.pieceContext = PieceContext();
}

// The image fill is tested first because both can hold at once: a fill opened under a raster
// pattern yields 2, not 1.
int PieceContext() { return CurrentJob().recorder.imageFill ? 2 : CurrentJob().recorder.groupRecording ? 1 : 0; }

namespace {

// A fresh group in place of the band's open one, with the same bounding box
// and pattern, for a body that would pass the operand's 24 bits.
int ReopenGroup(int band) {
  RecorderBand& rb = Band(band);
  // The box is read through the old group's pointers, so this has to come before groupBox is
  // turned to the new words. The body length starts at 0, and PutInGroup adds to it.
  uint32_t words[5] = {CommandWord(kOpGroup, 0), *rb.groupBox[0], *rb.groupBox[1], 0, 0};
  SplitPointer(CurrentJob().recorder.pattern, words + 3);
  uint32_t* where[3];
  SelectBand(band);
  if (!BandListPutWords(words, 5, where, 3)) return 0;
  ++Head(band).commandCount;
  // An open piece group or fill lies in the old group's body. Dropping both pointers keeps later
  // pieces and entries from being added behind the new header.
  rb.pieceGroup = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  rb.groupHeader = where[0];
  rb.groupBox[0] = where[1];
  rb.groupBox[1] = where[2];
  if (CurrentJob().recorder.pattern) {
    // bandsLeft counts group headers, not distinct bands, so a second group in the same band adds
    // one more. Without it the realized pattern would seem finished while this group had yet to
    // play.
    if (PatternBandUse* use = CurrentJob().recorderInputs.patternBandUse(CurrentJob().recorder.pattern)) ++use->bandsLeft;
  }
  return 1;
}

}  // namespace

namespace {

// Where the glyph record lies among the words of a glyph command (0x03) or
// of the head of a glyph piece group (0x04), or 0 for a command that names
// no glyph. The brush pointer follows brush id 4094 outside pattern groups
// and image fills (AppendBrushPointer), the clip pointer clip id 4094.
uint32_t GlyphPointerAt(const uint32_t* words, uint32_t n, bool fillEntry) {
  // Walks the optional words in the order they are written. A glyph command with a plain brush and
  // clip has its record at word 2; with both brush and clip by pointer it is at 1 + 2 + 2 + 1 = 6,
  // and the command needs at least 8 words. Index 0 is the command word itself, so 0 can stand for
  // no glyph.
  const uint32_t op = OpcodeOf(words[0]);
  if (op != kOpGlyph && op != kOpGlyphPieces) return 0;
  uint32_t at = 1;
  if (BrushIdOf(words[0]) == kBrushPointer && !CurrentJob().recorder.groupRecording && !fillEntry) at += 2;
  // Only the single glyph command has a clip id. The head of a piece group carries a piece count
  // instead, which must not be taken for one.
  if (op == kOpGlyph && ClipIdOf(words[0]) == kClipPointer) at += 2;
  ++at;  // the point word
  return at + 2 <= n ? at : 0;
}

// Every command goes into a band through here once it is written: one that
// names a glyph hands the glyph to that band (a cached glyph's band index
// rises to it, a glyph made for this one placement joins the band's list),
// so that no writer can record a glyph its band was not handed.
void HandOverNamedGlyph(int band, const uint32_t* words, uint32_t n, bool fillEntry) {
  const uint32_t at = GlyphPointerAt(words, n, fillEntry);
  if (at) CurrentJob().recorderInputs.noteGlyphBand(JoinPointer<const void>(words[at], words[at + 1]), band);
}

}  // namespace

// A top-level command ends whatever was open in the band, so every group and fill pointer is
// dropped once the words are in. If the write fails, 0 is returned and those pointers and the
// command count stay as they were.
int PutTopLevel(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  SelectBand(band);
  if (!BandListPutWords(words, n, where, whereCount)) return 0;
  HandOverNamedGlyph(band, words, n, false);
  RecorderBand& rb = Band(band);
  rb.pieceGroup = nullptr;
  rb.groupHeader = nullptr;
  rb.groupBox[0] = rb.groupBox[1] = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  ++Head(band).commandCount;
  return 1;
}

// Needs an open group in the band. With a body of kMaxGroupBodyWords - 2 words, a 3-word rectangle
// no longer fits and a new group is opened; groupHeader then points elsewhere, so callers must
// read it again afterwards.
int EnsureGroupRoom(int band, uint32_t n) {
  RecorderBand& rb = Band(band);
  if (OperandOf(*rb.groupHeader) + static_cast<uint64_t>(n) <= kMaxGroupBodyWords) return 1;
  return ReopenGroup(band);
}

// Falls back to the top level when the band has no open group. The body length grows only after a
// successful write, and commandCount stays put because the whole group counts as one command.
int PutInGroup(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  RecorderBand& rb = Band(band);
  if (!rb.groupHeader) return PutTopLevel(band, words, n, where, whereCount);
  if (!EnsureGroupRoom(band, n)) return 0;
  SelectBand(band);
  if (!BandListPutWords(words, n, where, whereCount)) return 0;
  HandOverNamedGlyph(band, words, n, false);
  // Pieces that come later must play after this command, so they may not join a piece group that
  // stands before it.
  rb.pieceGroup = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  *rb.groupHeader += n;
  return 1;
}

int PutCommand(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  if (CurrentJob().recorder.groupRecording) return PutInGroup(band, words, n, where, whereCount);
  return PutTopLevel(band, words, n, where, whereCount);
}

int PutFillEntry(int band, const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  RecorderBand& rb = Band(band);
  // A null fillCount means the band has no fill open, as after the band was rendered early. The
  // resumed fill has to supply both count pointers, which are read below.
  if (!rb.fillCount[0] && !ResumeImageFillInBand(band)) return 0;
  SelectBand(band);
  if (!BandListPutWords(words, n, where, whereCount)) return 0;
  HandOverNamedGlyph(band, words, n, true);
  rb.pieceGroup = nullptr;
  // The entry count is 64 bits split over two words that need not be adjacent, so it is joined,
  // raised and split again; a low word of 0xFFFFFFFF carries into the high one.
  uint64_t count = JoinWords(*rb.fillCount[0], *rb.fillCount[1]) + 1;
  *rb.fillCount[0] = static_cast<uint32_t>(count);
  *rb.fillCount[1] = static_cast<uint32_t>(count >> 32);
  ++rb.fillEntries;
  return 1;
}

// Writes the ROP and mode words a band lacks, ahead of the command that depends on them. They go
// in at the top level and so end any open group. Each cache is updated only after its word is
// written, so a failed write is tried again next time.
int SyncRopAndMode(int band) {
  RecorderBand& rb = Band(band);
  if (rb.ropCache != CurrentJob().recorder.ropWord) {
    if (!PutTopLevel(band, &CurrentJob().recorder.ropWord, 1)) return 0;
    rb.ropCache = CurrentJob().recorder.ropWord;
    ForgetAppendGroup(rb);
  }
  // Solid white and black do not depend on the mode word. A changed mode is held back until a
  // patterned brush needs it, which saves a word and leaves an open piece group usable.
  if (CurrentJob().recorder.brushId != kBrushWhite && CurrentJob().recorder.brushId != kBrushBlack && rb.modeCache != CurrentJob().recorder.modeWord) {
    if (!PutTopLevel(band, &CurrentJob().recorder.modeWord, 1)) return 0;
    rb.modeCache = CurrentJob().recorder.modeWord;
    ForgetAppendGroup(rb);
  }
  return 1;
}

void CloseImageFill(int band) { Band(band).fillCount[0] = Band(band).fillCount[1] = nullptr; }

void CloseGroup(int band) {
  RecorderBand& rb = Band(band);
  rb.groupHeader = nullptr;
  rb.groupBox[0] = rb.groupBox[1] = nullptr;
}

// Nothing is written to the list. A group or fill counts as open only while the band holds these
// pointers, so clearing them is enough to make the next command start afresh.
void ForgetBandGroups(int band) {
  ClosePieceGroup(band);
  CloseGroup(band);
  CloseImageFill(band);
}

// The array needs room for two more words past *n. Inside a pattern group no pointer is written
// even for id 4094; GlyphPointerAt counts on the same rule, so the two must change together.
void AppendBrushPointer(uint32_t brushId, BrushSlot* slot, uint32_t* words, uint32_t* n) {
  if (brushId == kBrushPointer && !CurrentJob().recorder.groupRecording) {
    SplitPointer(slot, words + *n);
    *n += 2;
  }
}

void AppendBrushPointer(uint32_t* words, uint32_t* n) {
  AppendBrushPointer(CurrentJob().recorder.brushId, CurrentJob().recorder.brushSlot, words, n);
}

// All brushes from table entry 4094 on share one id, so the slot address is what tells them apart.
// For other brushes the id is enough and this gives 0.
uint64_t BrushSubject() {
  return CurrentJob().recorder.brushId == kBrushPointer ? reinterpret_cast<uintptr_t>(CurrentJob().recorder.brushSlot) : 0;
}

// Returns 0 for an object outside the clip, 1 for inside and 2 for partly outside; *clipId is set
// only for 1 and 2. With a clip from 100 to 199.5 across, an object at 120 to 130 gives 1, one at
// 90 to 110 gives 2 and one at 300 to 310 gives 0.
int ClipObject(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t* clipId) {
  const BandRecorderState& r = CurrentJob().recorder;
  if (right < r.clip.left || left > r.clip.right || bottom < r.clip.top || top > r.clip.bottom) return 0;
  if (left >= r.clip.left && right <= r.clip.right && top >= r.clip.top && bottom <= r.clip.bottom) {
    *clipId = kClipInside;
    return 1;
  }
  // The clip box is stored when the first object crosses the clip and then shared, so a clip that
  // cuts nothing takes no table entry.
  if (CurrentJob().recorder.clipStored) {
    *clipId = static_cast<uint32_t>(CurrentJob().recorder.lastClipId);
  } else {
    uint32_t word = 0;
    // A box that cannot be stored leaves the object unclipped (the page is
    // already marked out of memory); no command names a box that is not there.
    *clipId = AddClipBox(r.clip.left, r.clip.top, r.clip.right, r.clip.bottom, &word) ? word : kClipInside;
  }
  return 2;
}

// clipSlot is the box stored last, so this belongs to the ClipObject call for the same command,
// before the clip changes.
void AppendClipPointer(uint32_t clipId, uint32_t* words, uint32_t* n) {
  if (clipId == kClipPointer) {
    SplitPointer(CurrentJob().recorder.clipSlot, words + *n);
    *n += 2;
  }
}

}  // namespace recorder

using namespace recorder;

namespace {

void ClearRecorderState() {
  int32_t counter = CurrentJob().recorder.pageCounter;
  CurrentJob().recorder = BandRecorderState{};
  CurrentJob().recorder.pageCounter = counter;
  CurrentJob().recorder.ropWord = kRopWordDefault;
  CurrentJob().recorder.modeWord = kModeWordDefault;
  CurrentJob().recorder.clip.kind = kBandClipRectangle;
  CurrentJob().recorder.paintKind = kPaintPath;
  // Words are written only where they differ from these caches, so they must start at the defaults
  // a band is played from; a zeroed cache would not match them.
  for (RecorderBand& band : CurrentJob().recorder.bands) {
    band.ropCache = kRopWordDefault;
    band.modeCache = kModeWordDefault;
    ForgetAppendGroup(band);
  }
  const int mode = CurrentJob().deviceRecord ? CurrentJob().deviceRecord->resolutionMode : 1;
  CurrentJob().recorder.packScratchSize = mode >= 2 ? 0x6E000 : 0x38000;
}

}  // namespace

void InitBandRecorder() {
  // The handler table lives as long as the module: register once, not at
  // every job start.
  static int slot = -1;
  // A failed registration puts slot back to -1, so the next job tries again.
  if (slot < 0 || slot >= LowMemoryHandlerCount()) {
    slot = AddLowMemoryHandler(ReclaimBandMemory) ? LowMemoryHandlerCount() - 1 : -1;
  }
  // Has to precede ClearRecorderState, which carries the counter over its reset.
  CurrentJob().recorder.pageCounter = 1;
  ClearRecorderState();
  ForgetPageTables();
}

void ResetPageBands() {
  ++CurrentJob().recorder.pageCounter;
  ClearRecorderState();
  ForgetPageTables();
  CurrentJob().bandLists.memory = 0;
}

void ResetBandCaches(int band) {
  RecorderBand& rb = Band(band);
  rb.ropCache = kRopWordDefault;
  rb.modeCache = kModeWordDefault;
  ForgetAppendGroup(rb);
}

// With groups noted in bands 3 to 7, a call for all bands visits just those five and empties the
// range. A call for 3 to 5 clears three but keeps the range, since 6 and 7 may still be open.
void CloseBandPieceGroups(int first, int last) {
  BandRecorderState& r = CurrentJob().recorder;
  // Only bands where a group may be open; when they are all closed, none is.
  first = std::max({first, 0, r.openPieceFirst});
  last = std::min({last, kMaxBands - 1, r.openPieceLast});
  for (int b = first; b <= last; ++b) Band(b).pieceGroup = nullptr;
  if (first <= r.openPieceFirst && last >= r.openPieceLast) {
    r.openPieceFirst = kMaxBands;
    r.openPieceLast = -1;
  }
}

int OpenBandPieceGroup(int band, const uint32_t* head, uint32_t n) {
  if (band < 0 || band >= kMaxBands || n == 0 || n > 7) return 0;
  uint32_t* where[1];
  if (!PutCommand(band, head, n, where, 1)) return 0;
  // The node pointer takes the last two words of an image piece head. The reference is added only
  // once the head is written, so a failed write leaves the count alone.
  if (OpcodeOf(head[0]) == kOpImagePieces && n >= 3) ReferenceImageNode(JoinPointer<ImageNode>(head[n - 2], head[n - 1]));
  NotePieceGroup(band, where[0], head, n);
  return 1;
}

// Takes the ROP afresh from the recorder's inputs, replacing ropWord, and writes it if the band's
// cache differs. A band out of range counts as success with nothing to do.
int BandPutRop(int band) {
  if (band < 0 || band >= kMaxBands) return 1;
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, CurrentJob().recorderInputs.effectiveRop());
  RecorderBand& rb = Band(band);
  if (rb.ropCache == CurrentJob().recorder.ropWord) return 1;
  // Inside a pattern group the ROP word belongs to the group's body.
  if (!PutCommand(band, &CurrentJob().recorder.ropWord, 1)) return 0;
  rb.ropCache = CurrentJob().recorder.ropWord;
  ForgetAppendGroup(rb);
  return 1;
}

int SyncBandState(int band) {
  // Under a raster pattern nothing is written here, because a top-level ROP or mode word would end
  // the band's open group.
  if (band < 0 || band >= kMaxBands || CurrentJob().recorder.groupRecording) return 1;
  return SyncRopAndMode(band);
}

// --- clip ---

int32_t AddClipBox(Fixed16 left, Fixed16 top, Fixed16 right, Fixed16 bottom, uint32_t* word) {
  auto pixel = [](int64_t v) { return static_cast<int16_t>(v >> 16); };
  ClipBox box;
  // Left and top round to the nearest pixel, while right and bottom lose half a pixel and round
  // down, giving an inclusive last pixel: 100 to 199.5 is stored as 100 to 199. The 64-bit sums
  // keep the half pixel from overflowing.
  int16_t l = pixel(static_cast<int64_t>(left) + 0x8000), t = pixel(static_cast<int64_t>(top) + 0x8000);
  int16_t r = pixel(static_cast<int64_t>(right) - 0x8000), b = pixel(static_cast<int64_t>(bottom) - 0x8000);
  // A narrow box can come out reversed: 10 to 10.25 gives left 10 and right 9. It is widened to
  // one pixel.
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
  CurrentJob().recorder.clipSlot = slot;
  CurrentJob().recorder.lastClipId = id;
  CurrentJob().recorder.clipStored = 1;
  return id;
}

namespace {

void SetPageLimits() {
  CurrentJob().recorder.clip.left = FixedFromDouble(CurrentJob().device.PageClipLeft);
  CurrentJob().recorder.clip.top = FixedFromDouble(CurrentJob().device.PageClipTop);
  CurrentJob().recorder.clip.right = FixedFromDouble(CurrentJob().device.PageClipRight);
  CurrentJob().recorder.clip.bottom = FixedFromDouble(CurrentJob().device.PageClipBottom);
}

void AddExteriorBox(Fixed16 l, Fixed16 t, Fixed16 r, Fixed16 b) {
  Fixed16* box = CurrentJob().recorder.clip.boxes[CurrentJob().recorder.clip.boxCount++];
  box[0] = l;
  box[1] = t;
  box[2] = r;
  box[3] = b;
}

}  // namespace

void SetBandClip(const BandClipSource* clip) {
  BandClip& c = CurrentJob().recorder.clip;
  if (clip) {
    c.left = FixedFromDouble(std::fmax(CurrentJob().device.PageClipLeft, clip->x0));
    c.top = FixedFromDouble(std::fmax(CurrentJob().device.PageClipTop, clip->y0));
    c.right = FixedFromDouble(std::fmin(CurrentJob().device.PageClipRight, clip->x1));
    c.bottom = FixedFromDouble(std::fmin(CurrentJob().device.PageClipBottom, clip->y1));
  } else {
    SetPageLimits();
  }
  // Pieces recorded from here on must not join a group begun under the previous clip.
  CloseBandPieceGroups(0, kMaxBands - 1);
  if (!clip) {
    c.kind = kBandClipRectangle;
    CurrentJob().recorder.clipStored = 0;
  } else if (clip->rectangular) {
    if (!clip->exterior) {
      c.kind = kBandClipRectangle;
      CurrentJob().recorder.clipStored = 0;
    } else {
      c.kind = kBandClipBoxes;
      c.boxCount = 0;
      const Fixed16 pl = FixedFromDouble(CurrentJob().device.PageClipLeft), pt = FixedFromDouble(CurrentJob().device.PageClipTop);
      const Fixed16 pr = FixedFromDouble(CurrentJob().device.PageClipRight), pb = FixedFromDouble(CurrentJob().device.PageClipBottom);
      const Fixed16 cl = c.left, ct = c.top, cr = c.right, cb = c.bottom;
      // The intersection with the page is empty, so an exterior clip excludes nothing.
      if (cr < cl || cb < ct) {
        AddExteriorBox(pl, pt, pr, pb);  // nothing of the page is inside the clip
      } else {
        // The strips above and below span the full page width, and the side boxes only the clip's
        // height, so they meet at edges without overlapping. For a page of 4799 by 6599 and a clip
        // of (100,200) to (1000,2000) all four arise; a clip starting at the page top drops the
        // first.
        if (ct > pt) AddExteriorBox(pl, pt, pr, ct);
        if (pb > cb) AddExteriorBox(pl, cb, pr, pb);
        if (cl > pl) AddExteriorBox(pl, ct, cl, cb);
        if (pr > cr) AddExteriorBox(cr, ct, pr, cb);
      }
    }
  } else if (clip->pointCount > 1) {
    c.kind = kBandClipRegion;
  }
  // An exterior clip paints outside its own box, so the limits return to the page. This must come
  // last, as the boxes above are worked out from the clip's edges.
  if (clip && clip->exterior) SetPageLimits();
}

// --- brush ---

int SetBandBrush(int kind, int gray, const void* pattern, int matrix) {
  // Cleared before anything can fail, so a pattern that cannot be realized returns 0 with group
  // recording off.
  CurrentJob().recorder.groupRecording = 0;
  if (kind == kBrushNone) return 1;
  if (kind == kBrushRasterPattern) {
    RealizedPattern* realized = nullptr;
    if (!CurrentJob().recorderInputs.realizePattern(pattern, &realized)) return 0;
    CurrentJob().recorder.pattern = realized;
    CurrentJob().recorder.groupRecording = 1;
    // Groups still open belong to the previous brush. Closing them in all bands keeps this
    // pattern's commands out of a group that names another one.
    for (int b = 0; b < kMaxBands; ++b) {
      CloseGroup(b);
      CloseImageFill(b);
    }
    return 1;
  }
  if (gray < 0) gray = 0;
  if (gray > 255) gray = 255;
  BrushCell cell{};
  CurrentJob().recorderInputs.brushCell(gray, matrix, &cell);
  const uint8_t rop = CurrentJob().recorderInputs.effectiveRop();
  // ROP 0x00 paints white and 0xFF black whatever the gray, so at gray 100 either one skips the
  // brush table.
  if (rop == 0x00 || cell.cell == kWhiteCell) {
    CurrentJob().recorder.brushId = kBrushWhite;
    return 1;
  }
  if (rop == 0xFF || cell.cell == kBlackCell) {
    CurrentJob().recorder.brushId = kBrushBlack;
    return 1;
  }
  const bool origin = cell.deviceHalftone ? CurrentJob().recorderInputs.takeDitherOriginSet() != 0 : true;
  // The origin's y goes in the second byte and x in the lowest: y 5 and x 3 give 0x0503.
  CurrentJob().recorder.modeWord = origin ? CommandWord(kOpMode, static_cast<uint32_t>(cell.originY) << 8 | cell.originX)
                             : kModeWordDefault;
  // A brush table or pattern slot that cannot be had leaves the page out of
  // memory; its commands then paint black rather than name a missing entry.
  if (!CurrentJob().bandTables.brushTable && !InitBrushTable()) {
    CurrentJob().recorder.brushId = kBrushBlack;
    return 1;
  }
  uint64_t reference = cell.reference;
  // Zero means the cell has no table entry yet. The reference is stored back after adding it, so
  // choosing the same gray and matrix again does not add a second entry.
  if (reference == 0) {
    BrushSlot* slot = nullptr;
    int32_t id = AddBrushPattern(reinterpret_cast<const uint32_t*>(cell.cell), &slot);
    if (!id) {
      CurrentJob().recorder.brushId = kBrushBlack;
      return 1;
    }
    // One 64-bit value serves both forms: below 4094 it is a table id, otherwise the slot's
    // address. The test further down tells them apart by size alone.
    reference = id < static_cast<int32_t>(kBrushPointer) ? static_cast<uint64_t>(id) : reinterpret_cast<uintptr_t>(slot);
    CurrentJob().recorderInputs.storeBrushReference(gray, matrix, reference);
  }
  if (reference >= kBrushPointer) {
    CurrentJob().recorder.brushId = kBrushPointer;
    CurrentJob().recorder.brushSlot = reinterpret_cast<BrushSlot*>(static_cast<uintptr_t>(reference));
  } else {
    CurrentJob().recorder.brushId = static_cast<uint32_t>(reference);
  }
  return 1;
}

}  // namespace rm
