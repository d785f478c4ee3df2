// The band player's bitmap and image executors: glyphs and pen stamps
// (whole and in pieces), image bands and image pieces, stored band bitmaps
// and image strips, and image fills.
#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/job_context.h"
#include "codecs/small_bitmap.h"
#include "raster/band_command.h"
#include "raster/band_renderer.h"
#include "raster/band_renderer_p.h"
#include "raster/band_store.h"
#include "raster/glyph_record.h"

namespace rm {

using namespace player;

namespace {

// The rows of a glyph or pen-stamp record; a packed stamp's expanded rows
// come from the playback's cache, or are owned here when it keeps them not.
class BitmapSource {
 public:
  BitmapSource(uint32_t opcode, const void* record, StampRowsCache& stamps) {
    if (!record) return;
    if (opcode == kOpGlyph || opcode == kOpGlyphPieces) {
      const auto* glyph = static_cast<const GlyphRecord*>(record);
      width_ = glyph->width;
      height_ = glyph->height;
      rows_ = GlyphBits(glyph);
    } else {
      const auto* stamp = static_cast<const StampBitmap*>(record);
      if (stamp->width < 1 || stamp->height < 1) return;
      width_ = stamp->width;
      height_ = stamp->height;
      if (stamp->packed) {
        rows_ = stamps.Rows(stamp, &owned_);
        if (!rows_) rows_ = owned_;
      } else {
        rows_ = reinterpret_cast<const uint32_t*>(StampBitmapData(stamp));
      }
    }
    rowWords_ = (static_cast<uint32_t>(width_) + 31) / 32;
  }
  ~BitmapSource() {
    if (owned_) ModuleFree(owned_);
  }
  BitmapSource(const BitmapSource&) = delete;
  BitmapSource& operator=(const BitmapSource&) = delete;

  bool ok() const { return rows_ && width_ > 0 && height_ > 0; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const uint32_t* Row(int32_t r) const { return rows_ + static_cast<size_t>(r) * rowWords_; }
  uint32_t rowWords() const { return rowWords_; }

 private:
  const uint32_t* rows_ = nullptr;
  uint32_t* owned_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  uint32_t rowWords_ = 0;
};

// The rows of an image node, unpacked for the command when packed.
class NodeRows {
 public:
  explicit NodeRows(const ImageNode* node) {
    if (!node || !node->data) return;
    if (node->packedSize) {
      int fromScratch = 0;
      owned_ = UnpackImageNode(node, &fromScratch);
      rows_ = owned_;
      failed_ = !owned_;
    } else {
      rows_ = static_cast<const uint32_t*>(node->data);
    }
  }
  ~NodeRows() {
    if (owned_) ModuleFree(owned_);
  }
  NodeRows(const NodeRows&) = delete;
  NodeRows& operator=(const NodeRows&) = delete;

  const uint32_t* rows() const { return rows_; }
  bool failed() const { return failed_; }

 private:
  const uint32_t* rows_ = nullptr;
  uint32_t* owned_ = nullptr;
  bool failed_ = false;
};

}  // namespace

const uint32_t* StampRowsCache::Rows(const StampBitmap* stamp, uint32_t** own) noexcept {
  *own = nullptr;
  for (int i = 0; i < count_; ++i)
    if (entries_[i].stamp == stamp) return entries_[i].rows;
  int fromScratch = 0;
  uint32_t* rows = UnpackSmallBitmap(stamp, &fromScratch);
  if (!rows) return nullptr;
  const uint32_t bytes = (static_cast<uint32_t>(stamp->height) + 1) * StampRowWords(stamp->width) * 4;
  if (count_ == kEntries || bytes > kMaxBytes - bytes_) {
    *own = rows;
    return nullptr;
  }
  entries_[count_++] = Entry{stamp, rows, bytes};
  bytes_ += bytes;
  return rows;
}

void StampRowsCache::Clear() noexcept {
  for (int i = 0; i < count_; ++i) ModuleFree(entries_[i].rows);
  count_ = 0;
  bytes_ = 0;
}

void BandRenderer::ReleaseNode(ImageNode* node) noexcept {
  if (!nodeFreeing || !node) return;
  if (node->references > 1) {
    --node->references;
    return;
  }
  UnlinkImageNode(node);
  FreeImageNode(node);
}

void BandRenderer::PlayBitmapCommand(uint32_t word) noexcept {
  const uint32_t at = Read();
  const void* record = reinterpret_cast<const void*>(static_cast<uintptr_t>(Read64()));
  if (!ok()) return;
  const int32_t x = PointX(at), y = PointY(at);
  BitmapSource bitmap(OpcodeOf(word), record, stamps_);
  if (!bitmap.ok()) return;
  int32_t xa = x, xb = x + bitmap.width() - 1, ya = y, yb = y + bitmap.height() - 1;
  if (ClipIdOf(word) != kClipInside) {
    xa = std::max(xa, clip_.x0);
    xb = std::min(xb, clip_.x1);
    ya = std::max(ya, clip_.y0);
    yb = std::min(yb, clip_.y1);
    if (xa > xb || ya > yb) return;
  }
  ya = std::max(ya, top_);
  yb = std::min(yb, bottom_);
  if (ya <= yb) PaintBitmapRows(ya, yb, xa, xb, bitmap.Row(ya - y), bitmap.rowWords(), x, bitmap.width());
}

void BandRenderer::PlayBitmapPieces(uint32_t word) noexcept {
  const uint32_t at = Read();
  const void* record = reinterpret_cast<const void*>(static_cast<uintptr_t>(Read64()));
  const uint32_t n = PieceCountOf(word);
  if (!ok()) return;
  BitmapSource bitmap(OpcodeOf(word), record, stamps_);
  if (!bitmap.ok()) {
    for (uint32_t i = 0; i < 3 * n; ++i) Read();  // stay in step
    return;
  }
  const int32_t x = PointX(at), y = PointY(at);
  for (uint32_t i = 0; i < n && ok(); ++i) {
    const uint32_t w0 = Read(), w1 = Read(), w2 = Read();
    WalkPieceRuns(w0, w1, w2, 0, x, top_, bottom_, [&](int32_t first, int32_t last, int32_t, int32_t l, int32_t r) {
      first = std::max(first, y);  // the bitmap's own rows only
      last = std::min(last, y + bitmap.height() - 1);
      if (first <= last) PaintBitmapRows(first, last, l, r, bitmap.Row(first - y), bitmap.rowWords(), x, bitmap.width());
    });
  }
}

void BandRenderer::PlayImageBand() noexcept {
  ImageNode* node = reinterpret_cast<ImageNode*>(static_cast<uintptr_t>(Read64()));
  if (!ok() || !node) return;
  {
    NodeRows data(node);
    if (data.failed()) failed_ = true;
    const int32_t words = static_cast<int32_t>(NodeRowWords(node));
    if (data.rows() && words > 0) {
      const int32_t first = node->firstLine, last = first + node->rows - 1;
      for (int32_t line = std::max(first, top_); line <= std::min(last, bottom_); ++line)
        PaintWordsSpan(line, node->leftX, node->leftX + node->width, data.rows() + static_cast<size_t>(line - first) * words,
                       node->firstWordColumn, node->lastWordColumn);
    }
  }
  ReleaseNode(node);
}

void BandRenderer::PlayImagePieces(uint32_t word) noexcept {
  // Under ROP 0xCC each piece reaches the resolution mode's lines further.
  PlayImagePieceLines(word, ropCode_ == 0xCC ? ResolutionMode() : 0);
}

// In a group the pieces keep their lines under every ROP.
void BandRenderer::GroupPlayImagePieces(uint32_t word) noexcept { PlayImagePieceLines(word, 0); }

void BandRenderer::PlayImagePieceLines(uint32_t word, int32_t extend) noexcept {
  ImageNode* node = reinterpret_cast<ImageNode*>(static_cast<uintptr_t>(Read64()));
  const uint32_t n = PieceCountOf(word);
  if (!ok()) return;
  {
    NodeRows data(n && node ? node : nullptr);
    if (data.failed()) failed_ = true;
    const int32_t words = node ? static_cast<int32_t>(NodeRowWords(node)) : 0;
    if (!data.rows() || words <= 0) {
      for (uint32_t i = 0; i < 3 * n; ++i) Read();  // stay in step
    } else {
      // The pieces are cut from the clip against a box whose right edge lies
      // a column past the node's last one: painted there they would lay the
      // node's white over the page under any ROP that does not keep it.
      // Each piece's lines (successive band lines) are painted together.
      const int32_t first = node->firstLine, rows = node->rows;
      const int32_t lastColumn = node->leftX + node->width;
      int32_t xa[kBandLines], xb[kBandLines];
      for (uint32_t i = 0; i < n && ok(); ++i) {
        const uint32_t w0 = Read(), w1 = Read(), w2 = Read();
        bool stopped = false;
        int32_t from = 0, count = 0;
        const auto paint = [&] {
          if (count)
            PaintWordsLines(from, count, xa, xb, data.rows() + static_cast<size_t>(from - first) * words,
                            static_cast<uint32_t>(words), node->firstWordColumn, node->lastWordColumn);
          count = 0;
        };
        WalkPiece(w0, w1, w2, extend, node->leftX, top_, bottom_, [&](int32_t line, int32_t, int32_t l, int32_t r) {
          const int32_t row = line - first;
          if (stopped || row < 0) return;
          if (row >= rows) {
            stopped = true;
            return;
          }
          if (count == kBandLines) paint();
          if (!count) from = line;
          xa[count] = l;
          xb[count] = std::min(r, lastColumn);
          ++count;
        });
        paint();
      }
    }
  }
  ReleaseNode(node);
}

void BandRenderer::PlayImageNode() noexcept {
  ImageNode* node = reinterpret_cast<ImageNode*>(static_cast<uintptr_t>(Read64()));
  if (!ok() || !node) return;
  // A node the page no longer lists has been freed already.
  if (nodeFreeing && !CurrentJob().bandTables.imageNodes) return;
  const int32_t destRow = node->firstLine - top_;
  const uint32_t words = node->width;
  if (node->data && words && destRow >= 0 && destRow < kBandLines) {
    const uint32_t rows = std::min<uint32_t>(node->rows, static_cast<uint32_t>(kBandLines - destRow));
    uint32_t* dst = bitmap_ + static_cast<size_t>(destRow) * rowWords_;
    if (node->packedSize) {
      if (!DecodeNodeRows(node, dst, rows, rowWords_)) failed_ = true;
    } else if (words == rowWords_) {
      std::memcpy(dst, node->data, static_cast<size_t>(rows) * words * 4);
    } else {
      const auto* src = static_cast<const uint32_t*>(node->data);
      const uint32_t copy = std::min(words, rowWords_);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * rowWords_, src + static_cast<size_t>(r) * words, copy * 4);
    }
  }
  ReleaseNode(node);
}

// --- image fills ---

void BandRenderer::PlayImageFill(uint32_t word) noexcept {
  const uint32_t id = OperandOf(word);
  const uint64_t reference = id == kBrushPointer ? Read64() : 0;
  SelectBrush(id, reference);
  PlayFillEntries();
}

// Inside a group the fill's count and entries lie outside the group's count,
// and the group tile is P.
void BandRenderer::GroupPlayImageFill(uint32_t) noexcept {
  lastSecondId_ = -1;
  const uint64_t before = wordsRead_;
  PlayFillEntries();
  uncounted_ += wordsRead_ - before;
}

void BandRenderer::PlayFillEntries() noexcept {
  const uint64_t count = Read64();
  for (uint64_t i = 0; i < count && ok(); ++i) {
    const uint32_t sub = Read();
    switch (OpcodeOf(sub)) {
      case kOpRectangle: PatternTiledFill(sub); break;
      case kOpTrapezoidPieces: PlayTrapezoidPieces(sub); break;
      case kOpImagePieces: PlayImagePieces(sub); break;
      case kOpGlyphPieces:
      case kOpBitmapPieces: PlayBitmapPieces(sub); break;
      default: malformed_ = true; break;
    }
  }
}

void BandRenderer::PatternTiledFill(uint32_t word) noexcept {
  const uint32_t id = OperandOf(word);
  // No brush pointer is written inside a group; an id of 4094 there has no
  // pattern to name and is taken as black.
  const uint64_t reference = id == kBrushPointer && !inGroup_ ? Read64() : 0;
  const uint32_t p = Read(), q = Read();
  if (!ok()) return;
  if (static_cast<int32_t>(id) != lastSecondId_ || (id == kBrushPointer && reference != lastSecondReference_)) {
    lastSecondId_ = static_cast<int32_t>(id);
    lastSecondReference_ = reference;
    if (id == kBrushWhite)
      secondSolid_ = 0;
    else if (id == kBrushBlack || (id == kBrushPointer && inGroup_))
      secondSolid_ = -1;
    else
      secondSolid_ = ResolvePatternId(id, reference) ? 1 : -1;  // a pattern the table lacks: black
  }
  const int32_t x0 = PointX(p), y0 = PointY(p), x1 = PointX(q), y1 = PointY(q);
  const int32_t last = std::min(y1, bottom_);
  for (int32_t line = std::max(y0, top_); line <= last; ++line) {
    uint32_t s = secondSolid_ == 0 ? 0 : 0xFFFFFFFFu;
    if (secondSolid_ == 1) {
      const int64_t row = Mod(static_cast<int64_t>(line) + halftonePhaseY_, second_.height);
      s = second_.rows[static_cast<size_t>(row) * second_.stride];
      // Under a solid brush the source word carries the page's x phase; a
      // patterned brush carries it in its own rows.
      if (!inGroup_ && brushKind_ != 1) {
        const uint32_t r = halftonePhaseX_ & 31;
        if (r) s = (s >> r) | (s << (32 - r));
      }
    }
    PaintSecondSpan(line, x0, x1, s);
  }
}

}  // namespace rm
