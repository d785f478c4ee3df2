// Trapezoid pieces: the area of path fills, clipped bitmaps and images.
//
// Line convention: a trapezoid between yTop and yBottom covers the device
// lines n with yTop < n <= yBottom, each sampled at y = n. So a fractional top
// moves the top x values along the slopes to the next line, an integral top
// advances them by one line's slope, and a fractional bottom moves the bottom
// x values back to its integer line, which is the last line included.
#include <algorithm>
#include <cstring>

#include "base/job_context.h"
#include "codecs/small_bitmap.h"
#include "raster/recorder_cost.h"
#include "raster/recorder_p.h"

namespace rm {

using namespace recorder;

namespace {

// x of an edge `lines` lines below a point of it.
int64_t Along(int64_t x, Fixed16 slope, int64_t lines) { return x + static_cast<int64_t>(slope) * lines; }
int64_t AlongFixed(int64_t x, Fixed16 slope, Fixed16 dy) { return x + FixedMul(slope, dy); }

uint32_t PieceCommand(int32_t paintKind) {
  switch (paintKind) {
    case kPaintText: return kOpGlyphPieces;
    case kPaintPenStamp: return kOpBitmapPieces;
    case kPaintImage: return kOpImagePieces;
    default: return kOpTrapezoidPieces;
  }
}

// What every piece of one trapezoid shares: the head of a new piece group of
// the current paint kind (its count 0; zero words after it) and the context
// it is written in. Inside an image fill the pieces are one of its entries,
// which carry no brush pointer.
struct PieceKind {
  uint32_t head[7];
  uint32_t headWords;
  int32_t context;  // PieceContext()
  bool inFill;      // entries of the open image fill
  bool inGroup;     // body of the open pattern group
};

void MakePieceKind(const BandRecorderState& r, PieceKind* kind) {
  kind->inFill = r.imageFill != 0;
  kind->inGroup = r.groupRecording && !kind->inFill;
  kind->context = PieceContext();
  const uint32_t op = PieceCommand(r.paintKind);
  uint32_t* head = kind->head;
  uint32_t n = 0;
  head[n++] = CommandWord(op, r.brushId << 12);
  if (!kind->inFill) AppendBrushPointer(head, &n);
  if (op == kOpGlyphPieces || op == kOpBitmapPieces) {
    head[n++] = PointWord(FixedInt(r.bitmapX), FixedInt(r.bitmapY));
    SplitPointer(r.bitmapRecord, head + n);
    n += 2;
  } else if (op == kOpImagePieces) {
    SplitPointer(r.attachingNode, head + n);
    n += 2;
  }
  kind->headWords = n;
}

// Appends one piece (in five words, zero past its length) to the band's
// open group of the same head, or opens a new group with it. Counting: a new
// group is one command (or one fill entry); inside a pattern group every
// word counts in the group's operand.
int PutPiece(int band, const PieceKind& kind, const uint32_t* piece, uint32_t pieceWords) {
  RecorderBand& rb = Band(band);
  if (kind.inFill && !rb.fillCount[0] && !ResumeImageFillInBand(band)) return 0;
  if (kind.inGroup && !EnsureGroupRoom(band, kind.headWords + pieceWords)) return 0;

  if (PieceGroupMatches(rb, kind.head, kind.headWords, kind.context)) {
    if (!PutBandWords(band, piece, pieceWords)) return 0;
    ++*rb.pieceGroup;
    if (kind.inGroup) *rb.groupHeader += pieceWords;
    return 1;
  }

  // Whole arrays: fixed lengths copy without a loop.
  uint32_t words[12];
  std::memcpy(words, kind.head, sizeof kind.head);
  std::memcpy(words + kind.headWords, piece, 5 * sizeof *piece);
  words[0] |= 1;  // the group holds this piece
  const uint32_t n = kind.headWords + pieceWords;
  uint32_t* where[1];
  if (kind.inFill) {
    if (!PutFillEntry(band, words, n, where, 1)) return 0;
  } else if (!PutCommand(band, words, n, where, 1)) {
    return 0;
  }
  if (OpcodeOf(words[0]) == kOpImagePieces) ReferenceImageNode(CurrentJob().recorder.attachingNode);
  NotePieceGroup(band, where[0], words, kind.headWords);
  return 1;
}

// A trapezoid on the device lines it covers: x of its edges at its first
// line (edgeTop) and at its last (bottomLine), and its slopes. topLine is
// the first line cut to the page's top.
struct EdgeLines {
  int64_t lt, rt, lb, rb;
  Fixed16 leftSlope, rightSlope;
  int64_t edgeTop, topLine, bottomLine;

  // (bottomLine >= edgeTop: a trapezoid holds a line.)
  int64_t LeftAt(int64_t line) const {
    return line == edgeTop ? lt : line == bottomLine ? lb : Along(lt, leftSlope, line - edgeTop);
  }
  int64_t RightAt(int64_t line) const {
    return line == edgeTop ? rt : line == bottomLine ? rb : Along(rt, rightSlope, line - edgeTop);
  }
};

// False when the trapezoid ends above the page.
bool ToLines(const Trapezoid& tz, Fixed16 yTop, Fixed16 yBottom, bool rightEdgeMode, EdgeLines* e) {
  int64_t lt = tz.leftTopX, rt = tz.rightTopX, lb = tz.leftBottomX, rb = tz.rightBottomX;
  int64_t topLine = FixedInt(yTop), bottomLine = FixedInt(yBottom);
  // Edges move to pixel centres except for the stroker's pieces. (Glyphs
  // reach the bands as bitmaps, never as outline trapezoids: no glyph-outline
  // mode keeps their edges where they are.)
  if (!rightEdgeMode) {
    // A trapezoid of one line takes its x values there from the top ones
    // (LeftAt, RightAt): its bottom ends stay as they are.
    const bool oneLine = topLine + 1 == bottomLine;
    if (FixedFrac(yBottom) && !oneLine) {
      const Fixed16 back = -FixedFrac(yBottom);
      lb = AlongFixed(lb, tz.leftSlope, back);
      rb = AlongFixed(rb, tz.rightSlope, back);
    }
    const Fixed16 forward = FixedFrac(yTop) ? kFixedOne - FixedFrac(yTop) : kFixedOne;
    const int64_t nlt = AlongFixed(lt, tz.leftSlope, forward), nrt = AlongFixed(rt, tz.rightSlope, forward);
    if (FixedFrac(yTop) && oneLine) {
      lt = std::min(lt, nlt);
      rt = std::max(rt, nrt);
    } else {
      lt = nlt;
      rt = nrt;
    }
    ++topLine;
  }
  if (bottomLine < 0) return false;
  *e = EdgeLines{lt, rt, lb, rb, tz.leftSlope, tz.rightSlope, topLine, std::max<int64_t>(topLine, 0), bottomLine};
  return true;
}

// The part of the trapezoid in band `band`: its lines and the x values at
// its first and last line (not left of 0).
struct BandPiece {
  int64_t top, bottom;
  int32_t xlt, xrt, xlb, xrb;
};

// Inline: in the common piece of one band its ends are the edges' own ends.
[[gnu::always_inline]] inline BandPiece PieceInBand(const EdgeLines& e, int band) {
  BandPiece p;
  p.top = std::max<int64_t>(e.topLine, static_cast<int64_t>(band) * kBandLines);
  p.bottom = std::min<int64_t>(e.bottomLine, static_cast<int64_t>(band) * kBandLines + kBandLines - 1);
  p.xlt = std::max<int32_t>(0, Saturate32(e.LeftAt(p.top)));
  p.xrt = std::max<int32_t>(0, Saturate32(e.RightAt(p.top)));
  p.xlb = std::max<int32_t>(0, Saturate32(e.LeftAt(p.bottom)));
  p.xrb = std::max<int32_t>(0, Saturate32(e.RightAt(p.bottom)));
  return p;
}

// PieceInBand of a trapezoid of one line (edgeTop == bottomLine; on the
// page, so in its band): its top ends are its bottom ends.
inline BandPiece OneLinePiece(const EdgeLines& e) {
  BandPiece p;
  p.top = p.bottom = e.edgeTop;
  p.xlt = p.xlb = std::max<int32_t>(0, Saturate32(e.lt));
  p.xrt = p.xrb = std::max<int32_t>(0, Saturate32(e.rt));
  return p;
}

// The 5-word piece of a path fill (bit 31: the stroker's right-edge mode).
void FivePieceWords(const BandPiece& p, uint32_t rightFlag, uint32_t* piece) {
  piece[0] = rightFlag | (static_cast<uint32_t>(FixedInt(p.xrt)) & 0x7FFF) << 16 | static_cast<uint16_t>(FixedInt(p.xlt));
  piece[1] = static_cast<uint32_t>(static_cast<uint16_t>(FixedInt(p.xrb))) << 16 | static_cast<uint16_t>(FixedInt(p.xlb));
  piece[2] = PointWord(static_cast<int32_t>(p.top), static_cast<int32_t>(p.bottom));
  piece[3] = static_cast<uint32_t>(FixedFrac(p.xlt)) << 16 | static_cast<uint32_t>(FixedFrac(p.xrt));
  piece[4] = static_cast<uint32_t>(FixedFrac(p.xlb)) << 16 | static_cast<uint32_t>(FixedFrac(p.xrb));
}

int64_t PieceSpan(const BandPiece& p) {
  return TrapezoidSpan(FixedInt(p.xlt), FixedInt(p.xrt), FixedInt(p.xlb), FixedInt(p.xrb), p.bottom - p.top + 1);
}

// The piece of a path fill's trapezoid that lies in one band, written at
// the band's cursor (its block has room), with its cost.
[[gnu::always_inline]] inline void PutOneBandPiece(const BandRecorderState& r, const EdgeLines& e, int band,
                                                   BandListState& lists, BandHead& head) {
  const auto put = [&](const BandPiece& p) __attribute__((always_inline)) {
    FivePieceWords(p, 0, head.cursor);
    head.cursor += 5;
    lists.current = &head;
    if (!r.costElsewhere) AddBandCost(band, TrapezoidCost(PieceSpan(p), p.bottom - p.top + 1));
  };
  // Most fills that come here are cut into trapezoids of one line: their
  // words are written knowing the bottom ends are the top ones.
  if (e.edgeTop == e.bottomLine)
    put(OneLinePiece(e));
  else
    put(PieceInBand(e, band));
}

// The common case of a path fill at top level: the trapezoid lies in one
// band whose open piece group takes it, the band's ROP and mode words are
// those of the fill and its block has room. Writes what the general path
// would write (the piece, the group's count, the cost); false, having
// changed nothing, when the case does not hold.
//
// The band's open group and caches, checked in full, are remembered with
// the recorder's words they were checked under (appendGroup): the next
// trapezoid under the same words needs only the group's count and the
// block's room. (Any change of the group or the caches forgets them.)
bool TakesPathPieces(const BandRecorderState& r, const RecorderBand& rb) {
  if (rb.ropCache != r.ropWord) return false;
  if (r.brushId != kBrushWhite && r.brushId != kBrushBlack && rb.modeCache != r.modeWord) return false;
  if (rb.pieceContext != 0) return false;
  if (rb.pieceHead[0] != CommandWord(kOpTrapezoidPieces, r.brushId << 12)) return false;
  if (r.brushId == kBrushPointer) {
    uint32_t pointer[2];
    SplitPointer(r.brushSlot, pointer);
    return rb.pieceHeadLength == 3 && rb.pieceHead[1] == pointer[0] && rb.pieceHead[2] == pointer[1];
  }
  return rb.pieceHeadLength == 1;
}

// The band's open group takes the path fill's pieces under r's words.
void NoteAppendGroup(const BandRecorderState& r, RecorderBand& rb) {
  rb.appendGroup = rb.pieceGroup;
  rb.appendRop = r.ropWord;
  rb.appendMode = r.modeWord;
  rb.appendBrushId = r.brushId;
  rb.appendSlot = r.brushSlot;
}

bool AppendToOpenGroup(const BandRecorderState& r, const EdgeLines& e, int band) {
  RecorderBand& rb = Band(band);
  uint32_t* group = rb.pieceGroup;
  if (!group) return false;
  if (group != rb.appendGroup || rb.appendRop != r.ropWord || rb.appendMode != r.modeWord ||
      rb.appendBrushId != r.brushId || rb.appendSlot != r.brushSlot) {
    if (!TakesPathPieces(r, rb)) return false;
    NoteAppendGroup(r, rb);
  }
  if (PieceCountOf(*group) + 1 > kMaxPiecesPerGroup) return false;
  BandListState& lists = CurrentJob().bandLists;
  BandHead& head = lists.heads[band];
  if (!head.first || head.end - head.cursor <= 5) return false;

  ++*group;
  PutOneBandPiece(r, e, band, lists, head);
  return true;
}

// The next most common case, a small path's first piece in a band: as
// above, but no open group takes the piece, so it opens a new one with it
// (the band's block has room for the group's head too). Writes what the
// general path would write (the new top-level command, the band's command
// count and open group, the piece, the cost); false, having changed
// nothing, when the case does not hold.
bool OpenGroupInOneBand(const BandRecorderState& r, const EdgeLines& e, int band) {
  RecorderBand& rb = Band(band);
  if (rb.ropCache != r.ropWord) return false;
  if (r.brushId != kBrushWhite && r.brushId != kBrushBlack && rb.modeCache != r.modeWord) return false;
  // The group's head (count 0), as MakePieceKind makes it.
  const bool byPointer = r.brushId == kBrushPointer;
  const uint32_t n = byPointer ? 3 : 1;
  BandListState& lists = CurrentJob().bandLists;
  BandHead& head = lists.heads[band];
  // The words go in place when they are fewer than the block's free words
  // (as BandListPutWords puts them). (A full block is what most often
  // sends a piece here whose group is open.)
  if (!head.first || static_cast<uint64_t>(head.end - head.cursor) <= n + 5) return false;
  uint32_t words[3] = {CommandWord(kOpTrapezoidPieces, r.brushId << 12), 0, 0};
  if (byPointer) SplitPointer(r.brushSlot, words + 1);
  if (PieceGroupMatches(rb, words, n, 0)) return false;

  // A top-level command (PutTopLevel) that the band keeps open
  // (NotePieceGroup).
  uint32_t* at = head.cursor;
  for (uint32_t i = 0; i < n; ++i) at[i] = words[i];
  at[0] |= 1;  // the group holds this piece
  head.cursor = at + n;
  rb.groupHeader = nullptr;
  rb.groupBox[0] = rb.groupBox[1] = nullptr;
  rb.fillCount[0] = rb.fillCount[1] = nullptr;
  ++head.commandCount;
  NotePieceGroup(band, at, words, n);
  NoteAppendGroup(r, rb);  // (the checks above are those of TakesPathPieces)
  PutOneBandPiece(r, e, band, lists, head);
  return true;
}

// Every other case: a new group for a path fill's trapezoid in one band,
// else band by band. (The lines come by value: the caller's stay in
// registers on its common path instead of being stored for this.)
[[gnu::noinline]] int PutPieces(const BandRecorderState& r, const EdgeLines e) {
  int first, last;
  if (!BandRange(e.topLine, e.bottomLine, &first, &last)) return 1;
  if (first == last && r.paintKind == kPaintPath && !r.rightEdgeMode && !r.groupRecording && !r.imageFill &&
      OpenGroupInOneBand(r, e, first)) {
    ApplyMemoryRule();  // (AfterCommand: at top level, no image fill)
    return 1;
  }
  const bool groupRecording = r.groupRecording != 0;
  const bool fivePiece = r.paintKind == kPaintPath;
  const uint32_t rightFlag = r.rightEdgeMode ? 0x80000000u : 0;
  int64_t stampTerm = 0;
  if (r.paintKind == kPaintPenStamp && r.bitmapRecord) {
    const auto* stamp = static_cast<const StampBitmap*>(r.bitmapRecord);
    if (stamp->packed) stampTerm = PackedStampCost(stamp->width, stamp->height);
  }
  PieceKind kind{};
  MakePieceKind(r, &kind);
  // Top-level pieces first bring the band's ROP and mode words up to date.
  const bool syncState = !groupRecording && !kind.inFill;
  const uint32_t ropWord = r.ropWord, modeWord = r.modeWord;
  const bool syncMode = r.brushId != kBrushWhite && r.brushId != kBrushBlack;
  const bool costElsewhere = r.costElsewhere != 0;
  PatternBandUse* use = groupRecording && r.pattern ? CurrentJob().recorderInputs.patternBandUse(r.pattern) : nullptr;

  for (int b = first; b <= last; ++b) {
    RecorderBand& band = Band(b);
    // A pattern group takes pieces only in bands where it is open; an image
    // fill is opened in a band that has none (PutPiece).
    if (kind.inGroup && !band.groupHeader) continue;
    const BandPiece p = PieceInBand(e, b);
    uint32_t piece[5] = {};
    uint32_t pieceWords;
    if (fivePiece) {
      FivePieceWords(p, rightFlag, piece);
      pieceWords = 5;
    } else {
      piece[0] = static_cast<uint32_t>(static_cast<uint16_t>(FixedInt(p.xrt))) << 16 | static_cast<uint16_t>(FixedInt(p.xlt));
      piece[1] = static_cast<uint32_t>(static_cast<uint16_t>(FixedInt(p.xrb))) << 16 | static_cast<uint16_t>(FixedInt(p.xlb));
      piece[2] = PointWord(static_cast<int32_t>(p.top), static_cast<int32_t>(p.bottom));
      pieceWords = 3;
    }
    // SyncRopAndMode writes only when a cache differs.
    if (syncState && (band.ropCache != ropWord || (syncMode && band.modeCache != modeWord)) && !SyncRopAndMode(b))
      return 0;
    if (!PutPiece(b, kind, piece, pieceWords)) return 0;

    if (costElsewhere) continue;
    const int64_t span = PieceSpan(p);
    if (!groupRecording) {
      AddBandCost(b, TrapezoidCost(span, p.bottom - p.top + 1) + stampTerm);
    } else if (use && use->tileFlag == 1) {
      if (band.groupHeader && OperandOf(*band.groupHeader) > kGroupBodyCostWords) Head(b).cost = kGroupBodyCost;
      AddBandCost(b, GroupTrapezoidCost(span) + stampTerm);
    }
  }
  AfterCommand();
  return 1;
}

}  // namespace

int BandPutTrapezoid(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom) {
  if (yTop > yBottom) std::swap(yTop, yBottom);
  if (FixedInt(yTop) == FixedInt(yBottom)) return 1;
  const Trapezoid& tz = *trapezoid;
  if (static_cast<int64_t>(tz.rightTopX) - tz.leftTopX < kFixedHalf &&
      static_cast<int64_t>(tz.rightBottomX) - tz.leftBottomX < kFixedHalf)
    return 1;

  // The recorder's state stays as it is while the pieces are written (only
  // the bands' own state changes).
  const BandRecorderState& r = CurrentJob().recorder;
  EdgeLines e;
  if (!ToLines(tz, yTop, yBottom, r.rightEdgeMode != 0, &e)) return 1;
  if (r.paintKind == kPaintPath && !r.rightEdgeMode && !r.groupRecording && !r.imageFill) {
    int first, last;
    if (!BandRange(e.topLine, e.bottomLine, &first, &last)) return 1;
    if (first == last && AppendToOpenGroup(r, e, first)) {
      ApplyMemoryRule();  // (AfterCommand: at top level, no image fill)
      return 1;
    }
  }
  return PutPieces(r, e);
}

}  // namespace rm
