// The band player: instance state, command dispatch, brush and clip
// selection, the painting entries, and the executors of rectangles, runs,
// trapezoid pieces, parallelograms and triangles.
#include "raster/band_renderer.h"

#include <algorithm>
#include <utility>

#include "raster/band_command.h"
#include "raster/band_renderer_p.h"
#include "raster/shape_spans.h"

namespace rm {

using namespace player;

BandRenderer::BandRenderer(uint32_t* patternWord, const RopFunctionTable* table) noexcept
    : patternWord_(patternWord), table_(table) {
  target_.pattern = patternWord_;
  target_.function = (*table_)[kRopStartCode];
}

uint32_t BandRenderer::Read() noexcept {
  ++wordsRead_;
  return reader_.Next();
}

void BandRenderer::ReadWords(uint32_t* words, uint32_t n) noexcept {
  wordsRead_ += n;
  reader_.NextWords(words, n);
}

uint64_t BandRenderer::Read64() noexcept {
  const uint32_t low = Read();
  return static_cast<uint64_t>(Read()) << 32 | low;
}

// --- playback ---

int BandRenderer::PlayBandList(int32_t bandTop, int32_t bandBottom, int32_t leftLimit, int32_t rightLimit,
                               uint32_t rowWords, int32_t commandCount, const BandBlock* first, uint32_t* bitmap,
                               BrushTableBlock* brushes, ClipBoxBlock* clips) noexcept {
  top_ = bandTop;
  bottom_ = std::min(bandBottom, bandTop + kBandLines - 1);
  left_ = leftLimit & ~31;
  right_ = rightLimit;
  rowWords_ = rowWords;
  bitmap_ = bitmap;
  brushes_ = brushes;
  clips_ = clips;
  lastBrushId_ = lastClipId_ = lastSecondId_ = -1;
  lastBrushReference_ = lastClipReference_ = lastSecondReference_ = ~uint64_t{0};
  clip_ = ClipRect{0, 0, -1, -1};
  target_.reference = referenceSpans;
  SelectRop(kRopStartCode);
  xPhase_ = yPhase_ = 0;
  if (brushes) {
    patternPhaseY_ = brushes->patternPhaseY;
    halftonePhaseX_ = brushes->halftonePhaseX;
    halftonePhaseY_ = brushes->halftonePhaseY;
    halftonePhaseX2_ = brushes->halftonePhaseX2;
    halftonePhaseX3_ = brushes->halftonePhaseX3;
  } else {
    patternPhaseY_ = halftonePhaseX_ = halftonePhaseY_ = halftonePhaseX2_ = 0;
    halftonePhaseX3_ = 0;
  }
  inGroup_ = lineRows_ = false;
  malformed_ = failed_ = false;
  reader_ = BandListReader(first);
  wordsRead_ = uncounted_ = 0;
  if (commandCount <= 0 || !first || !bitmap || rowWords == 0) return 1;
  inList_ = true;
  for (int32_t i = 0; i < commandCount; ++i)
    if (!Command(Read())) break;
  inList_ = false;
  // The stamps live as long as the page; their expanded rows no longer than
  // the band's playback (the memory gauge stands where it stood).
  stamps_.Clear();
  return ok() && !failed_ ? 1 : 0;
}

int BandRenderer::PlayGroupBody(const GroupTile& tile, uint32_t bodyWords) noexcept {
  if (inGroup_) return 0;
  static const uint32_t kBlack = 0xFFFFFFFFu;
  tile_ = tile;
  if (!tile_.rows) tile_ = GroupTile{&kBlack};
  if (tile_.stride < 1) tile_.stride = 1;
  if (tile_.height < 1) tile_.height = 1;
  inGroup_ = true;
  const uint64_t start = Counted();
  bool good = true;
  while (good && Counted() - start < bodyWords) good = GroupCommand(Read());
  if (good && Counted() - start != bodyWords) {
    malformed_ = true;
    good = false;
  }
  inGroup_ = false;
  if (!inList_) stamps_.Clear();  // a body played on its own keeps no rows
  return good ? 1 : 0;
}

bool BandRenderer::StateWord(uint32_t op, uint32_t operand) noexcept {
  switch (op) {
    case kOpRop:
      SelectRop(static_cast<uint8_t>(operand));
      return true;
    case kOpModeAlt:
    case kOpMode:
      xPhase_ = static_cast<uint8_t>(operand);
      yPhase_ = static_cast<uint8_t>(operand >> 8);
      return true;
    default:
      return false;
  }
}

bool BandRenderer::Command(uint32_t word) noexcept {
  if (!ok()) return false;
  if (word & 0x80000000u) {
    malformed_ = true;
    return false;
  }
  const uint32_t op = OpcodeOf(word), operand = OperandOf(word);
  if (StateWord(op, operand)) return true;
  switch (op) {
    case kOpImageFill:
      lastSecondId_ = -1;
      PlayImageFill(word);
      return ok();
    case kOpStoredBand:
    case kOpImageStrip:
      PlayImageNode();
      return ok();
    case kOpGroup: {
      const uint32_t minPoint = Read(), maxPoint = Read();
      auto* pattern = reinterpret_cast<RealizedPattern*>(static_cast<uintptr_t>(Read64()));
      if (!ok()) return false;
      const int r = CurrentJob().rendererInputs.playStoredCommands(*this, pattern, PointX(minPoint), std::max<int32_t>(PointY(minPoint), top_),
                                                        PointX(maxPoint), std::min<int32_t>(PointY(maxPoint), bottom_),
                                                        operand);
      // The next command selects its brush again.
      *patternWord_ = 0xFFFFFFFFu;
      brushKind_ = 0xFFFF;
      lastBrushId_ = -1;
      if (!r) failed_ = true;
      return r && ok();
    }
    default: {
      if (op < kOpGlyph || op > kOpImagePieces) break;
      const uint32_t id = BrushIdOf(word);
      const uint64_t reference = id == kBrushPointer ? Read64() : 0;
      SelectBrush(id, reference);
      if (HasClipField(op)) SelectClip(word);
      if (!ok()) return false;
      switch (op) {
        case kOpGlyph:
        case kOpBitmap: PlayBitmapCommand(word); break;
        case kOpGlyphPieces:
        case kOpBitmapPieces: PlayBitmapPieces(word); break;
        case kOpRectangle: PlayRectangleCommand(); break;
        case kOpRun: PlayRunCommand(); break;
        case kOpTrapezoidPieces: PlayTrapezoidPieces(word); break;
        case kOpParallelogram: PlayParallelogram(word); break;
        case kOpTriangle: PlayTriangle(word); break;
        case kOpImageBand: PlayImageBand(); break;
        case kOpImagePieces: PlayImagePieces(word); break;
      }
      return ok();
    }
  }
  malformed_ = true;
  return false;
}

// --- group executors ---
// A group body's commands carry no brush (the group tile is P, through the
// RopSpanFill primitives) and no brush pointer; stored bands, strips and
// groups never occur in it.

bool BandRenderer::GroupCommand(uint32_t word) noexcept {
  if (!ok()) return false;
  if (word & 0x80000000u) {
    malformed_ = true;
    return false;
  }
  const uint32_t op = OpcodeOf(word);
  if (StateWord(op, OperandOf(word))) return true;
  if (HasClipField(op)) SelectClip(word);
  if (!ok()) return false;
  switch (op) {
    case kOpGlyph:
    case kOpBitmap: GroupPlayBitmap(word); break;
    case kOpGlyphPieces:
    case kOpBitmapPieces: GroupPlayBitmapPieces(word); break;
    case kOpRectangle: GroupPlayRectangle(); break;
    case kOpRun: GroupPlayRun(); break;
    case kOpTrapezoidPieces: GroupPlayTrapezoidPieces(word); break;
    case kOpParallelogram: GroupPlayParallelogram(word); break;
    case kOpTriangle: GroupPlayTriangle(word); break;
    case kOpImageBand: GroupPlayImageBand(); break;
    case kOpImagePieces: GroupPlayImagePieces(word); break;
    case kOpImageFill: GroupPlayImageFill(word); break;
    default: malformed_ = true; return false;
  }
  return ok();
}

// The shapes draw the main executors' lines and spans; P comes from the tile.
void BandRenderer::GroupPlayBitmap(uint32_t word) noexcept { PlayBitmapCommand(word); }
void BandRenderer::GroupPlayBitmapPieces(uint32_t word) noexcept { PlayBitmapPieces(word); }
void BandRenderer::GroupPlayRectangle() noexcept { PlayRectangleCommand(); }
void BandRenderer::GroupPlayRun() noexcept { PlayRunCommand(); }
void BandRenderer::GroupPlayTrapezoidPieces(uint32_t word) noexcept { PlayTrapezoidPieces(word); }
// A parallelogram takes the main executor's forms inside a group too, the
// thin form for a thin shape: drawn in the general form, thin shallow
// strokes under a raster-pattern pen break up (dashed lines of pens below a
// dot printed in up to 2120 pieces for their 1800 dashes: the general form
// leaves lines of such a shape without a span, where the thin form's bounds
// and two-line memory keep every line joined to the next).
void BandRenderer::GroupPlayParallelogram(uint32_t word) noexcept { PlayParallelogram(word); }
void BandRenderer::GroupPlayTriangle(uint32_t word) noexcept { PlayTriangle(word); }
void BandRenderer::GroupPlayImageBand() noexcept { PlayImageBand(); }

void BandRenderer::SelectRop(uint8_t code) noexcept {
  ropCode_ = code;
  target_.function = (*table_)[code];
}

// --- brush and clip ---

void BandRenderer::SelectBrush(uint32_t id, uint64_t reference) noexcept {
  if (static_cast<int32_t>(id) == lastBrushId_ && (id != kBrushPointer || reference == lastBrushReference_)) return;
  lastBrushId_ = static_cast<int32_t>(id);
  lastBrushReference_ = reference;
  if (id == kBrushWhite) {
    *patternWord_ = 0;
    brushKind_ = 0;
  } else if (id == kBrushBlack) {
    *patternWord_ = 0xFFFFFFFFu;
    brushKind_ = 0xFFFF;
  } else {
    SelectBandBrush(id, reference);
  }
}

bool BandRenderer::LoadPattern(const uint32_t* record, Pattern* out) const noexcept {
  if (!record) return false;
  Pattern p;
  p.kind = static_cast<int32_t>(record[0]);
  p.stride = static_cast<int32_t>(record[1]);
  p.height = static_cast<int32_t>(record[2]);
  p.width = static_cast<int32_t>(record[3]);
  p.rows = record + 4;
  if (p.stride < 1 || p.stride > 0xFFFF || p.height < 1 || p.height > 0xFFFF) return false;
  if (p.kind == 1)
    p.width = 32 * p.stride;
  else if (p.width < 1 || p.width > 32 * p.stride)
    return false;
  *out = p;
  return true;
}

void BandRenderer::SelectBandBrush(uint32_t id, uint64_t reference) noexcept {
  const BrushSlot* slot = nullptr;
  if (id == kBrushPointer)
    slot = reinterpret_cast<const BrushSlot*>(static_cast<uintptr_t>(reference));
  else if (id <= kLastBrushId)
    slot = BrushTableSlot(brushes_, static_cast<int32_t>(id));
  Pattern p;
  // A brush the page's table does not hold paints black (the page lost a
  // table block and is already out of memory).
  if (!slot || !LoadPattern(*slot, &p)) {
    *patternWord_ = 0xFFFFFFFFu;
    brushKind_ = 0xFFFF;
    return;
  }
  p.anchored = id == kBrushPointer || id >= 255 ? 1 : 0;
  pattern_ = p;
  brushKind_ = 1;
}

bool BandRenderer::ResolvePatternId(uint32_t id, uint64_t reference) noexcept {
  const BrushSlot* slot = nullptr;
  if (id >= kBrushPointer)
    slot = reinterpret_cast<const BrushSlot*>(static_cast<uintptr_t>(reference));
  else
    slot = BrushTableSlot(brushes_, static_cast<int32_t>(id));
  return slot && LoadPattern(*slot, &second_);
}

void BandRenderer::SelectClip(uint32_t word) noexcept {
  const uint32_t id = ClipIdOf(word);
  if (id == kClipInside) return;  // the clip box stays; the executor ignores it
  const uint64_t reference = id == kClipPointer ? Read64() : 0;
  if (static_cast<int32_t>(id) == lastClipId_ && (id != kClipPointer || reference == lastClipReference_)) return;
  lastClipId_ = static_cast<int32_t>(id);
  lastClipReference_ = reference;
  ResolveClipBox(id, reference);
}

void BandRenderer::ResolveClipBox(uint32_t id, uint64_t reference) noexcept {
  const ClipBox* box = id == kClipPointer ? reinterpret_cast<const ClipBox*>(static_cast<uintptr_t>(reference))
                                          : ClipBoxEntry(clips_, static_cast<int32_t>(id));
  if (!box) {
    clip_ = ClipRect{0, 0, -1, -1};  // no such box: nothing is inside
    return;
  }
  clip_.x0 = std::max<int32_t>(box->left, left_);
  clip_.y0 = std::max<int32_t>(box->top, top_);
  clip_.x1 = std::min<int32_t>(box->right, right_ - 1);
  clip_.y1 = std::min<int32_t>(box->bottom, bottom_);
}

// --- painting entries ---

bool BandRenderer::CutSpan(int32_t line, int32_t& xa, int32_t& xb) const noexcept {
  if (line < top_ || line > bottom_) return false;
  const int64_t rowEnd = static_cast<int64_t>(left_) + 32 * static_cast<int64_t>(rowWords_);
  const int32_t hi = static_cast<int32_t>(std::min<int64_t>(right_, rowEnd) - 1);
  if (xa < left_) xa = left_;
  if (xb > hi) xb = hi;
  return xa <= xb;
}

uint32_t* BandRenderer::RowWord(int32_t line, int32_t x) const noexcept {
  return bitmap_ + static_cast<size_t>(line - top_) * rowWords_ + ((x - left_) >> 5);
}

const uint32_t* BandRenderer::BrushRowAt(int32_t line) const noexcept {
  const int64_t h = pattern_.height;
  const int64_t base = lineRows_ ? 0 : pattern_.anchored ? h - yPhase_ : patternPhaseY_;
  return pattern_.rows + static_cast<size_t>(Mod(base + line, h)) * pattern_.stride;
}

const uint32_t* BandRenderer::TileRowAt(int32_t line) const noexcept {
  const int64_t y = tile_.mode == 1 ? line : static_cast<int64_t>(line) - tile_.boxTop;
  return tile_.rows + static_cast<size_t>(Mod(y, tile_.height)) * tile_.stride;
}

PatternRow BandRenderer::RowFor(int32_t line) const noexcept {
  if (inGroup_)
    return TilePatternRow(TileRowAt(line), static_cast<uint32_t>(tile_.stride), tile_.mode == 1 ? 0 : tile_.boxLeftWord);
  if (brushKind_ != 1) return PatternRow{};
  if (pattern_.kind == 1) return BrushPatternRow(BrushRowAt(line), static_cast<uint32_t>(pattern_.stride), xPhase_);
  return PixelPatternRow(BrushRowAt(line), static_cast<uint32_t>(pattern_.width), xPhase_);
}

PatternLines BandRenderer::LinePatterns(int32_t line) const noexcept {
  PatternLines p;
  if (inGroup_) {
    const int64_t y = tile_.mode == 1 ? line : static_cast<int64_t>(line) - tile_.boxTop;
    const PatternRow r =
        TilePatternRow(tile_.rows, static_cast<uint32_t>(tile_.stride), tile_.mode == 1 ? 0 : tile_.boxLeftWord);
    p.rows = tile_.rows;
    p.stride = static_cast<uint32_t>(tile_.stride);
    p.height = static_cast<uint32_t>(tile_.height);
    p.first = static_cast<uint32_t>(Mod(y, tile_.height));
    p.width = r.width;
    p.phase = r.phase;
    return p;
  }
  const int64_t h = pattern_.height;
  const int64_t base = lineRows_ ? 0 : pattern_.anchored ? h - yPhase_ : patternPhaseY_;
  const PatternRow r = pattern_.kind == 1
                           ? BrushPatternRow(pattern_.rows, static_cast<uint32_t>(pattern_.stride), xPhase_)
                           : PixelPatternRow(pattern_.rows, static_cast<uint32_t>(pattern_.width), xPhase_);
  p.rows = pattern_.rows;
  p.stride = static_cast<uint32_t>(pattern_.stride);
  p.height = static_cast<uint32_t>(pattern_.height);
  p.first = static_cast<uint32_t>(Mod(base + line, h));
  p.width = r.width;
  p.phase = r.phase;
  return p;
}

void BandRenderer::PaintSpan(int32_t line, int32_t xa, int32_t xb) noexcept {
  if (!CutSpan(line, xa, xb)) return;
  if (inGroup_)
    RopSpanFillMask(target_, RowWord(line, xa), xa - left_, xb - left_, RowFor(line));
  else
    RopSpan(target_, RowWord(line, xa), xa - left_, xb - left_, RowFor(line));
}

void BandRenderer::PaintLineSpans(int32_t first, int32_t count, int32_t* xa, int32_t* xb) noexcept {
  // The lines inside the band, each span cut as CutSpan cuts it, in band
  // columns.
  const int32_t from = std::max(0, top_ - first), to = std::min(count - 1, bottom_ - first);
  if (from > to) return;
  // The row's columns in locals: the stores into xa and xb cannot change
  // them.
  const int32_t lo = left_, hi = RowColumnLimit();
  for (int32_t i = from; i <= to; ++i) {
    const int32_t l = std::max(xa[i], lo), r = std::min(xb[i], hi);
    xa[i] = l <= r ? l - lo : 0;
    xb[i] = l <= r ? r - lo : -1;
  }
  uint32_t* const rows = bitmap_ + static_cast<size_t>(first + from - top_) * rowWords_;
  const uint32_t lines = static_cast<uint32_t>(to - from + 1);
  if (inGroup_ || brushKind_ == 1)  // P changes from line to line
    RopSpanLinesPattern(target_, rows, rowWords_, lines, xa + from, xb + from, LinePatterns(first + from));
  else
    RopSpanLinesSolid(target_, rows, rowWords_, lines, xa + from, xb + from);
}

void BandRenderer::PaintBitmapSpan(int32_t line, int32_t xa, int32_t xb, const uint32_t* bitmapRow, int32_t bitmapX,
                                   int32_t bitmapWidth) noexcept {
  // Only the bitmap's own columns are read.
  xa = std::max(xa, bitmapX);
  xb = static_cast<int32_t>(std::min<int64_t>(xb, static_cast<int64_t>(bitmapX) + bitmapWidth - 1));
  if (!CutSpan(line, xa, xb)) return;
  const int32_t x = bitmapX - left_, ra = xa - left_, rb = xb - left_;
  const uint32_t* src = bitmapRow + ((ra >> 5) - (x >> 5));
  if (inGroup_)
    RopSpanFillBitmap(target_, RowWord(line, xa), ra, rb, static_cast<uint32_t>(x & 31), src, RowFor(line));
  else
    RopBlit(target_, RowWord(line, xa), ra, rb, static_cast<uint32_t>(x & 31), src, RowFor(line));
}

void BandRenderer::PaintBitmapRows(int32_t first, int32_t last, int32_t xa, int32_t xb, const uint32_t* firstRow,
                                   uint32_t rowWords, int32_t bitmapX, int32_t bitmapWidth) noexcept {
  if (inGroup_ || brushKind_ == 1) {  // P changes from line to line
    for (int32_t line = first; line <= last; ++line)
      PaintBitmapSpan(line, xa, xb, firstRow + static_cast<size_t>(line - first) * rowWords, bitmapX, bitmapWidth);
    return;
  }
  if (first < top_) {
    firstRow += static_cast<size_t>(top_ - first) * rowWords;
    first = top_;
  }
  last = std::min(last, bottom_);
  if (first > last) return;
  xa = std::max(xa, bitmapX);
  xb = static_cast<int32_t>(std::min<int64_t>(xb, static_cast<int64_t>(bitmapX) + bitmapWidth - 1));
  if (!CutSpan(first, xa, xb)) return;
  const int32_t x = bitmapX - left_, ra = xa - left_, rb = xb - left_;
  const uint32_t* src = firstRow + ((ra >> 5) - (x >> 5));
  RopBlitRectSolid(target_, RowWord(first, xa), rowWords_, static_cast<uint32_t>(last - first + 1), ra, rb,
                   static_cast<uint32_t>(x & 31), src, rowWords);
}

void BandRenderer::PaintWordsSpan(int32_t line, int32_t xa, int32_t xb, const uint32_t* imageRow, int32_t firstWord,
                                  int32_t lastWord) noexcept {
  // Device word w takes word w - firstWord of the image row.
  xa = std::max(xa, firstWord * 32);
  xb = std::min(xb, lastWord * 32 + 31);
  if (!CutSpan(line, xa, xb)) return;
  const uint32_t* src = imageRow + ((xa >> 5) - firstWord);
  if (inGroup_)
    RopSpanFillWords(target_, RowWord(line, xa), xa - left_, xb - left_, src, RowFor(line));
  else
    RopCopy(target_, RowWord(line, xa), xa - left_, xb - left_, src, RowFor(line));
}

void BandRenderer::PaintWordsLines(int32_t first, int32_t count, int32_t* xa, int32_t* xb, const uint32_t* firstRow,
                                   uint32_t rowWords, int32_t firstWord, int32_t lastWord) noexcept {
  if (inGroup_ || brushKind_ == 1) {  // P changes from line to line
    for (int32_t i = 0; i < count; ++i)
      PaintWordsSpan(first + i, xa[i], xb[i], firstRow + static_cast<size_t>(i) * rowWords, firstWord, lastWord);
    return;
  }
  const int32_t from = std::max(0, top_ - first), to = std::min(count - 1, bottom_ - first);
  if (from > to) return;
  // Each line cut as PaintWordsSpan cuts it (the image's words, then the
  // row's columns), in band columns, with its source word.
  const int32_t lo = std::max(left_, firstWord * 32), hi = std::min(RowColumnLimit(), lastWord * 32 + 31);
  const uint32_t* src[kBandLines];
  for (int32_t i = from; i <= to; ++i) {
    const int32_t l = std::max(xa[i], lo), r = std::min(xb[i], hi);
    const bool paints = l <= r;
    src[i - from] = paints ? firstRow + static_cast<size_t>(i) * rowWords + ((l >> 5) - firstWord) : nullptr;
    xa[i] = paints ? l - left_ : 0;
    xb[i] = paints ? r - left_ : -1;
  }
  RopCopyLinesSolid(target_, bitmap_ + static_cast<size_t>(first + from - top_) * rowWords_, rowWords_,
                    static_cast<uint32_t>(to - from + 1), xa + from, xb + from, src);
}

void BandRenderer::PaintSecondSpan(int32_t line, int32_t xa, int32_t xb, uint32_t source) noexcept {
  if (!CutSpan(line, xa, xb)) return;
  PatternRow p;
  if (inGroup_)
    p = BrushPatternRow(TileRowAt(line), static_cast<uint32_t>(tile_.stride), xPhase_);
  else
    p = RowFor(line);
  RopSpanConstant(target_, RowWord(line, xa), xa - left_, xb - left_, source, p);
}

// --- shapes ---

void BandRenderer::PaintLines(int32_t first, int32_t last, int32_t xa, int32_t xb) noexcept {
  first = std::max(first, top_);
  last = std::min(last, bottom_);
  if (first > last) return;
  // The same columns on every line, one dispatch.
  if (!CutSpan(first, xa, xb)) return;
  const uint32_t lines = static_cast<uint32_t>(last - first + 1);
  if (inGroup_ || brushKind_ == 1)  // P changes from line to line
    RopRectPattern(target_, RowWord(first, xa), rowWords_, lines, xa - left_, xb - left_, LinePatterns(first));
  else
    RopRectSolid(target_, RowWord(first, xa), rowWords_, lines, xa - left_, xb - left_);
}

void BandRenderer::PlayRectangleCommand() noexcept {
  const uint32_t p = Read(), q = Read();
  const int32_t x0 = PointX(p), y0 = PointY(p), x1 = PointX(q), y1 = PointY(q);
  const int32_t last = x1 > x0 ? x1 - 1 : x1;
  const int32_t y = std::max(y0, top_);
  int32_t count = y1 > bottom_ ? bottom_ - y + 1 : y1 - y;
  if (count < 1) count = 1;
  PaintLines(y, std::min(y + count - 1, bottom_), x0, last);
}

void BandRenderer::PlayRunCommand() noexcept {
  const uint32_t p = Read(), q = Read();
  int32_t x0 = PointX(p), y0 = PointY(p), x1 = PointX(q), y1 = PointY(q);
  if (y0 == y1) {
    PaintSpan(y0, std::min(x0, x1), std::max(x0, x1));
    return;
  }
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const Fixed16 s = x0 == x1 ? 0 : FixedDiv(Saturate32(static_cast<int64_t>(x1 - x0) << 16),
                                            Saturate32(static_cast<int64_t>(y1 - y0) << 16));
  int64_t x = static_cast<int64_t>(x0) << 16;
  const int64_t end = static_cast<int64_t>(x1) << 16;
  if (y0 < top_) {
    x += static_cast<int64_t>(top_ - y0) * s;
    y0 = top_;
  }
  const int32_t last = std::min(y1, bottom_);
  lineRows_ = true;
  for (int32_t line = y0; line <= last; ++line, x += s) {
    int64_t a = x, b = x + s;
    if (s > 0) {
      a = std::min(a, end);
      b = std::min(b, end);
    } else if (s < 0) {
      a = std::max(a, end);
      b = std::max(b, end);
    }
    PaintSpan(line, static_cast<int32_t>(std::min(a, b) >> 16), static_cast<int32_t>(std::max(a, b) >> 16));
  }
  lineRows_ = false;
}

namespace {

// One line of a slanted trapezoid piece: l and r are the integer parts as
// signed 16-bit values; a line whose l is negative is not painted.
template <class Paint>
void PieceLine(int64_t xl, int64_t xr, bool includeRight, Paint paint) {
  const int32_t l = static_cast<int16_t>(xl >> 16);
  int32_t r = static_cast<int16_t>(xr >> 16);
  if (!includeRight && l < r) --r;
  if (l >= 0 && r >= 0 && l <= r) paint(l, r);
}

// The lines of a slanted piece as PieceLine makes them, cut to the row's
// columns [lo, hi]: the edges start at xl and xr and step by ls and rs (the
// same sums as the top x plus k times the step); line(j, l, r) is called for
// each of the `count` lines, with l > r where a line is not painted. The
// edges are straight, so when both ends of each lie inside the columns (and
// inside the 16-bit range) every line does, and the lines need no cuts.
template <class Line>
void CutPieceLines(int64_t xl, int64_t xr, Fixed16 ls, Fixed16 rs, int32_t count, bool include, int32_t lo,
                   int32_t hi, Line line) {
  const int64_t xlEnd = xl + static_cast<int64_t>(count - 1) * ls, xrEnd = xr + static_cast<int64_t>(count - 1) * rs;
  const int64_t lMin = std::min(xl, xlEnd) >> 16, lMax = std::max(xl, xlEnd) >> 16;
  const int64_t rMin = std::min(xr, xrEnd) >> 16, rMax = std::max(xr, xrEnd) >> 16;
  const bool exclusive = !include;
  if (lMin >= std::max(lo, 0) && lMax <= INT16_MAX && rMin >= INT16_MIN && rMax <= std::min<int32_t>(hi, INT16_MAX)) {
    // Every x on the way lies between its ends, inside the 32-bit range:
    // the sums in 32 bits (modulo 2^32 so that the step past the last line
    // is defined too).
    uint32_t ul = static_cast<uint32_t>(xl), ur = static_cast<uint32_t>(xr);
    const uint32_t uls = static_cast<uint32_t>(ls), urs = static_cast<uint32_t>(rs);
    for (int32_t j = 0; j < count; ++j, ul += uls, ur += urs) {
      const int32_t l = static_cast<int32_t>(ul) >> 16;
      int32_t r = static_cast<int32_t>(ur) >> 16;
      r -= static_cast<int32_t>(exclusive & (l < r));
      line(j, l, r);
    }
    return;
  }
  for (int32_t j = 0; j < count; ++j, xl += ls, xr += rs) {
    int32_t l = static_cast<int16_t>(xl >> 16);
    int32_t r = static_cast<int16_t>(xr >> 16);
    if (exclusive && l < r) --r;
    bool paint = l >= 0 && l <= r;  // r >= 0 follows
    l = std::max(l, lo);
    r = std::min(r, hi);
    paint = paint && l <= r;
    line(j, paint ? l : 1, paint ? r : 0);
  }
}

// A trapezoid piece's five words: its edges' ends at its top and bottom
// line in 16.16 dots, those lines, and whether the right edge's own column
// is painted.
struct TrapezoidPiece {
  bool include;
  int64_t lt, rt, lb, rb;
  int32_t top, bottom;
};

inline TrapezoidPiece DecodePiece(const uint32_t w[5]) {
  return {(w[0] >> 31) != 0,
          static_cast<int64_t>(static_cast<int16_t>(w[0])) * 65536 + (w[3] >> 16),
          static_cast<int64_t>((w[0] >> 16) & 0x7FFF) * 65536 + (w[3] & 0xFFFF),
          static_cast<int64_t>(static_cast<int16_t>(w[1])) * 65536 + (w[4] >> 16),
          static_cast<int64_t>(static_cast<int16_t>(w[1] >> 16)) * 65536 + (w[4] & 0xFFFF),
          static_cast<int16_t>(w[2]),
          static_cast<int16_t>(w[2] >> 16)};
}

// Read from the words without DecodePiece: whether the piece is upright
// (both edges straight down: lt == lb and rt == rb, each the same whole and
// fractional part), and an upright piece's lines.
inline bool IsUprightPiece(const uint32_t w[5]) {
  return w[3] == w[4] && (w[0] & 0xFFFF) == (w[1] & 0xFFFF) && ((w[0] >> 16) & 0x7FFF) == (w[1] >> 16);
}
inline int32_t PieceTop(const uint32_t w[5]) { return static_cast<int16_t>(w[2]); }
inline int32_t PieceBottom(const uint32_t w[5]) { return static_cast<int16_t>(w[2] >> 16); }

// An upright piece: its columns l..r (the whole parts of lt and rt), the
// right edge's own column left out unless the piece includes it; false when
// nothing is left.
inline bool UprightColumns(const uint32_t w[5], int32_t& l, int32_t& r) {
  l = static_cast<int16_t>(w[0]);
  r = static_cast<int32_t>((w[0] >> 16) & 0x7FFF);
  if (w[0] >> 31) return true;
  if (r < l + 1) return false;
  --r;
  return true;
}

}  // namespace

void BandRenderer::PlayPatternPieces(uint32_t count) noexcept {
  // Each line of each piece as PaintSpan cuts it, in band rows and columns.
  constexpr uint32_t kBatch = 512;
  int32_t rowOf[kBatch], xa[kBatch], xb[kBatch];
  uint32_t spans = 0;
  // The band's edges in locals: the stores into the span arrays cannot
  // change them.
  const int32_t bandTop = top_, bandBottom = bottom_, bandLeft = left_;
  const PatternLines pattern = LinePatterns(bandTop);
  const int32_t hi = RowColumnLimit();
  const auto flush = [&] {
    RopSpansPattern(target_, bitmap_, rowWords_, spans, rowOf, xa, xb, pattern);
    spans = 0;
  };
  // A line inside the band, its columns cut already.
  const auto put = [&](int32_t line, int32_t l, int32_t r) {
    rowOf[spans] = line - bandTop;
    xa[spans] = l - bandLeft;
    xb[spans] = r - bandLeft;
    if (++spans == kBatch) flush();
  };
  // A line inside the band.
  const auto add = [&](int32_t line, int32_t l, int32_t r) {
    l = std::max(l, bandLeft);
    r = std::min(r, hi);
    if (l <= r) put(line, l, r);
  };
  // (No piece sets malformed_ or reads the list: ok() holds through a run
  // of pieces read in place.)
  PieceRun run;
  while (const uint32_t* w = NextPiece(run, count)) {
    if (IsUprightPiece(w)) {
      int32_t l, r;
      if (!UprightColumns(w, l, r)) continue;
      // The same columns on every line, cut once.
      const int32_t cl = std::max(l, bandLeft), cr = std::min(r, hi);
      if (cl > cr) continue;
      const int32_t top = PieceTop(w), last = std::min(std::max(PieceBottom(w), top), bandBottom);
      const int32_t line = std::max(top, bandTop);
      // Most upright pieces of curved shapes hold a single line: that one
      // without the loop's set-up.
      if (line == last) {
        put(line, cl, cr);
        continue;
      }
      for (int32_t y = line; y <= last; ++y) put(y, cl, cr);
      continue;
    }
    const TrapezoidPiece p = DecodePiece(w);
    const int32_t m = p.bottom - p.top;
    if (m < 1) {
      if (p.top >= bandTop && p.top <= bandBottom)
        PieceLine(p.lt, p.rt, p.include, [&](int32_t l, int32_t r) { add(p.top, l, r); });
      continue;
    }
    const Fixed16 ls = p.lt == p.lb ? 0 : FixedDiv(Saturate32(p.lb - p.lt), Saturate32(static_cast<int64_t>(m) << 16));
    const Fixed16 rs = p.rt == p.rb ? 0 : FixedDiv(Saturate32(p.rb - p.rt), Saturate32(static_cast<int64_t>(m) << 16));
    const int32_t kFirst = std::max(0, bandTop - p.top), kLast = std::min(m, bandBottom - p.top);
    if (kFirst > kLast) continue;
    const int32_t first = p.top + kFirst;
    CutPieceLines(p.lt + static_cast<int64_t>(kFirst) * ls, p.rt + static_cast<int64_t>(kFirst) * rs, ls, rs,
                  kLast - kFirst + 1, p.include, bandLeft, hi, [&](int32_t j, int32_t l, int32_t r) {
                    if (l <= r) put(first + j, l, r);
                  });
  }
  if (spans) flush();
}

void BandRenderer::PlayTrapezoidPieces(uint32_t word) noexcept {
  const uint32_t n = PieceCountOf(word);
  if (inGroup_ || brushKind_ == 1) {
    PlayPatternPieces(n);
    return;
  }
  for (uint32_t i = 0; i < n && ok(); ++i) {
    uint32_t w[5];
    ReadWords(w, 5);
    if (IsUprightPiece(w)) {
      int32_t l, r;
      if (!UprightColumns(w, l, r)) continue;
      PaintLines(PieceTop(w), std::max(PieceBottom(w), PieceTop(w)), l, r);
      continue;
    }
    const TrapezoidPiece p = DecodePiece(w);
    const int32_t m = p.bottom - p.top;
    if (m < 1) {
      PieceLine(p.lt, p.rt, p.include, [&](int32_t l, int32_t r) { PaintSpan(p.top, l, r); });
      continue;
    }
    const Fixed16 ls = p.lt == p.lb ? 0 : FixedDiv(Saturate32(p.lb - p.lt), Saturate32(static_cast<int64_t>(m) << 16));
    const Fixed16 rs = p.rt == p.rb ? 0 : FixedDiv(Saturate32(p.rb - p.rt), Saturate32(static_cast<int64_t>(m) << 16));
    const int32_t kFirst = std::max(0, top_ - p.top), kLast = std::min(m, bottom_ - p.top);
    if (kFirst > kLast) continue;
    // A solid brush: each line as PieceLine makes it, cut to the row's
    // columns as PaintLineSpans cuts it, in band columns; the lines lie
    // inside the band already. A line left unpainted has xa > xb.
    int32_t xa[kBandLines], xb[kBandLines];
    const int32_t count = kLast - kFirst + 1;
    const int32_t lo = left_;
    CutPieceLines(p.lt + static_cast<int64_t>(kFirst) * ls, p.rt + static_cast<int64_t>(kFirst) * rs, ls, rs, count,
                  p.include, lo, RowColumnLimit(), [&](int32_t j, int32_t l, int32_t r) {
                    xa[j] = l - lo;
                    xb[j] = r - lo;
                  });
    RopSpanLinesSolid(target_, bitmap_ + static_cast<size_t>(p.top + kFirst - top_) * rowWords_, rowWords_,
                      static_cast<uint32_t>(count), xa, xb);
  }
}

void BandRenderer::PlayParallelogram(uint32_t word) noexcept {
  Fixed16 v[6];
  for (Fixed16& x : v) x = static_cast<Fixed16>(Read());
  if (ok()) CurrentJob().rendererInputs.parallelogram(*this, word, v);
}

void BandRenderer::PlayTriangle(uint32_t word) noexcept {
  int16_t v[6];
  for (int i = 0; i < 3; ++i) {
    const uint32_t p = Read();
    v[2 * i] = PointX(p);
    v[2 * i + 1] = PointY(p);
  }
  if (ok()) CurrentJob().rendererInputs.triangle(*this, word, v);
}

}  // namespace rm
