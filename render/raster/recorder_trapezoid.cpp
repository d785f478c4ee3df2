// Trapezoid pieces: the area of path fills, clipped bitmaps and images.
//
// Line convention: a trapezoid between yTop and yBottom covers the device
// lines n with yTop < n <= yBottom, each sampled at y = n. So a fractional top
// moves the top x values along the slopes to the next line, an integral top
// advances them by one line's slope, and a fractional bottom moves the bottom
// x values back to its integer line, which is the last line included.
#include <algorithm>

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

uint32_t PieceCommand() {
  switch (CurrentJob().recorder.paintKind) {
    case kPaintText: return kOpGlyphPieces;
    case kPaintPenStamp: return kOpBitmapPieces;
    case kPaintImage: return kOpImagePieces;
    default: return kOpTrapezoidPieces;
  }
}

// The head of a new piece group of the current paint kind. Inside an image
// fill the pieces are one of its entries, which carry no brush pointer.
uint32_t PieceHead(uint32_t* head, bool inFill) {
  const uint32_t op = PieceCommand();
  uint32_t n = 0;
  head[n++] = CommandWord(op, CurrentJob().recorder.brushId << 12);
  if (!inFill) AppendBrushPointer(head, &n);
  if (op == kOpGlyphPieces || op == kOpBitmapPieces) {
    head[n++] = PointWord(FixedInt(CurrentJob().recorder.bitmapX), FixedInt(CurrentJob().recorder.bitmapY));
    SplitPointer(CurrentJob().recorder.bitmapRecord, head + n);
    n += 2;
  } else if (op == kOpImagePieces) {
    SplitPointer(CurrentJob().recorder.attachingNode, head + n);
    n += 2;
  }
  return n;
}

// Appends one piece to the band's open group of the same head, or opens a
// new group with it. Counting: a new group is one command (or one fill
// entry); inside a pattern group every word counts in the group's operand.
int PutPiece(int band, const uint32_t* piece, uint32_t pieceWords) {
  const bool inFill = CurrentJob().recorder.imageFill != 0;
  uint32_t words[12];
  const uint32_t headWords = PieceHead(words, inFill);
  RecorderBand& rb = Band(band);

  if (inFill && !rb.fillCount[0] && !ResumeImageFillInBand(band)) return 0;
  const bool inGroup = CurrentJob().recorder.groupRecording && !inFill;
  if (inGroup && !EnsureGroupRoom(band, headWords + pieceWords)) return 0;

  if (PieceGroupMatches(band, words, headWords)) {
    SelectBand(band);
    if (!BandListPutWords(piece, pieceWords)) return 0;
    ++*rb.pieceGroup;
    if (inGroup) *rb.groupHeader += pieceWords;
    return 1;
  }

  for (uint32_t i = 0; i < pieceWords; ++i) words[headWords + i] = piece[i];
  words[0] |= 1;  // the group holds this piece
  const uint32_t n = headWords + pieceWords;
  uint32_t* where[1];
  if (inFill) {
    if (!PutFillEntry(band, words, n, where, 1)) return 0;
  } else if (!PutCommand(band, words, n, where, 1)) {
    return 0;
  }
  if (OpcodeOf(words[0]) == kOpImagePieces) ReferenceImageNode(CurrentJob().recorder.attachingNode);
  NotePieceGroup(band, where[0], words, headWords);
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

  int64_t lt = tz.leftTopX, rt = tz.rightTopX, lb = tz.leftBottomX, rb = tz.rightBottomX;
  int64_t topLine = FixedInt(yTop), bottomLine = FixedInt(yBottom);
  // Edges move to pixel centres except for the stroker's pieces. (Glyphs
  // reach the bands as bitmaps, never as outline trapezoids: no glyph-outline
  // mode keeps their edges where they are.)
  if (!CurrentJob().recorder.rightEdgeMode) {
    if (FixedFrac(yBottom)) {
      const Fixed16 back = -FixedFrac(yBottom);
      lb = AlongFixed(lb, tz.leftSlope, back);
      rb = AlongFixed(rb, tz.rightSlope, back);
    }
    const bool oneLine = topLine + 1 == bottomLine;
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
  if (bottomLine < 0) return 1;
  // x at line `line` of each edge, from the adjusted top.
  const int64_t edgeTop = topLine, lines = bottomLine - topLine;
  auto leftAt = [&](int64_t line) { return line == bottomLine && lines > 0 ? lb : Along(lt, tz.leftSlope, line - edgeTop); };
  auto rightAt = [&](int64_t line) { return line == bottomLine && lines > 0 ? rb : Along(rt, tz.rightSlope, line - edgeTop); };
  if (topLine < 0) topLine = 0;

  const bool fivePiece = CurrentJob().recorder.paintKind == kPaintPath;
  const uint32_t rightFlag = CurrentJob().recorder.rightEdgeMode ? 0x80000000u : 0;
  int64_t stampTerm = 0;
  if (CurrentJob().recorder.paintKind == kPaintPenStamp && CurrentJob().recorder.bitmapRecord) {
    const auto* stamp = static_cast<const StampBitmap*>(CurrentJob().recorder.bitmapRecord);
    if (stamp->packed) stampTerm = PackedStampCost(stamp->width, stamp->height);
  }
  const bool inFill = CurrentJob().recorder.imageFill != 0;
  PatternBandUse* use = CurrentJob().recorder.groupRecording && CurrentJob().recorder.pattern ? CurrentJob().recorderInputs.patternBandUse(CurrentJob().recorder.pattern) : nullptr;

  int first, last;
  if (!BandRange(topLine, bottomLine, &first, &last)) return 1;
  for (int b = first; b <= last; ++b) {
    RecorderBand& band = Band(b);
    // A pattern group takes pieces only in bands where it is open; an image
    // fill is opened in a band that has none (PutPiece).
    if (CurrentJob().recorder.groupRecording && !inFill && !band.groupHeader) continue;
    const int64_t pTop = std::max<int64_t>(topLine, static_cast<int64_t>(b) * kBandLines);
    const int64_t pBottom = std::min<int64_t>(bottomLine, static_cast<int64_t>(b) * kBandLines + kBandLines - 1);
    const int32_t xlt = std::max<int32_t>(0, Saturate32(leftAt(pTop))), xrt = std::max<int32_t>(0, Saturate32(rightAt(pTop)));
    const int32_t xlb = std::max<int32_t>(0, Saturate32(leftAt(pBottom))), xrb = std::max<int32_t>(0, Saturate32(rightAt(pBottom)));

    uint32_t piece[5];
    uint32_t pieceWords;
    if (fivePiece) {
      piece[0] = rightFlag | (static_cast<uint32_t>(FixedInt(xrt)) & 0x7FFF) << 16 | static_cast<uint16_t>(FixedInt(xlt));
      piece[1] = static_cast<uint32_t>(static_cast<uint16_t>(FixedInt(xrb))) << 16 | static_cast<uint16_t>(FixedInt(xlb));
      piece[2] = PointWord(static_cast<int32_t>(pTop), static_cast<int32_t>(pBottom));
      piece[3] = static_cast<uint32_t>(FixedFrac(xlt)) << 16 | static_cast<uint32_t>(FixedFrac(xrt));
      piece[4] = static_cast<uint32_t>(FixedFrac(xlb)) << 16 | static_cast<uint32_t>(FixedFrac(xrb));
      pieceWords = 5;
    } else {
      piece[0] = static_cast<uint32_t>(static_cast<uint16_t>(FixedInt(xrt))) << 16 | static_cast<uint16_t>(FixedInt(xlt));
      piece[1] = static_cast<uint32_t>(static_cast<uint16_t>(FixedInt(xrb))) << 16 | static_cast<uint16_t>(FixedInt(xlb));
      piece[2] = PointWord(static_cast<int32_t>(pTop), static_cast<int32_t>(pBottom));
      pieceWords = 3;
    }
    if (!CurrentJob().recorder.groupRecording && !inFill && !SyncRopAndMode(b)) return 0;
    if (!PutPiece(b, piece, pieceWords)) return 0;

    if (CurrentJob().recorder.costElsewhere) continue;
    const int64_t bandLines = pBottom - pTop + 1;
    const int64_t span = TrapezoidSpan(FixedInt(xlt), FixedInt(xrt), FixedInt(xlb), FixedInt(xrb), bandLines);
    if (!CurrentJob().recorder.groupRecording) {
      AddBandCost(b, TrapezoidCost(span, bandLines) + stampTerm);
    } else if (use && use->tileFlag == 1) {
      if (band.groupHeader && OperandOf(*band.groupHeader) > kGroupBodyCostWords) Head(b).cost = kGroupBodyCost;
      AddBandCost(b, GroupTrapezoidCost(span) + stampTerm);
    }
  }
  AfterCommand();
  return 1;
}

}  // namespace rm
