/*
 * Keeps a stroke's drawing commands in memory while the fill is being made, then plays them into a
 * band sink. The Record functions pack each command into words and append them through RecordWords
 * to a chain of fixed-size nodes; ReplayPaintCommands decodes the words in the same order and
 * frees the chain. The shared state is the job's paintRecorder: the chain, the write position, the
 * total word count and the trapezoid run still open for more pieces. A refused node raises
 * PageOutOfMemory and makes the recording call return 0.
 */
#include "graphics/paint_recorder.h"

#include <algorithm>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/scan_convert.h"
#include "graphics/span_sink.h"
#include "graphics/stroker.h"
#include "raster/band_command.h"
#include "raster/recorder.h"

namespace rm {

// A command may straddle two nodes. A node doesn't say how many of its words are in use, so
// readers depend on the recorder's total count.
struct RecorderNode {
  uint32_t marker;  // 0 for the nodes made here
  RecorderNode* next;
  uint32_t size;    // in words, the header's six included
  uint32_t words[kRecorderNodeWords];
};

namespace {

constexpr uint32_t kNodeSizeWords = kRecorderNodeWords + 6;

// Appends a node and moves the write position to it. Call it only when the current node is full:
// NodeReader goes on to the next node only after kRecorderNodeWords words. On failure the chain
// and the write position stay as they were.
int AttachNode() {
  auto* node = static_cast<RecorderNode*>(ModuleAlloc(sizeof(RecorderNode)));
  if (!node) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  node->marker = 0;
  node->next = nullptr;
  node->size = kNodeSizeWords;
  if (CurrentJob().paintRecorder.last)
    CurrentJob().paintRecorder.last->next = node;
  else
    CurrentJob().paintRecorder.first = node;
  CurrentJob().paintRecorder.last = node;
  CurrentJob().paintRecorder.write = node->words;
  CurrentJob().paintRecorder.freeWords = kRecorderNodeWords;
  return 1;
}

// Drops the fractions, so 10.5 is stored as 10. The halves are simply two numbers: RecordTrapezoid
// also packs two x values or two y values this way.
uint32_t PixelWord(Fixed16 x, Fixed16 y) { return PointWord(FixedInt(x), FixedInt(y)); }

// Reads the recorded words in order across the nodes.
class NodeReader {
 public:
  NodeReader() : node_(CurrentJob().paintRecorder.first), left_(CurrentJob().paintRecorder.words) {}
  uint64_t left() const { return left_; }
  uint32_t Next() {
    // The step to the next node waits until another word is wanted, so reading the last word never
    // follows a null link. Callers must check left() first.
    if (at_ == kRecorderNodeWords) {
      node_ = node_->next;
      at_ = 0;
    }
    --left_;
    return node_->words[at_++];
  }

 private:
  const RecorderNode* node_;
  uint32_t at_ = 0;
  uint64_t left_;
};

Fixed16 PixelX(uint32_t word) { return static_cast<Fixed16>(PointX(word)) * kFixedOne; }
Fixed16 PixelY(uint32_t word) { return static_cast<Fixed16>(PointY(word)) * kFixedOne; }

// The band lines a pixel-pair command covers, for closing piece groups.
void CloseGroupsOfLines(uint32_t a, uint32_t b) {
  const int y0 = PointY(a), y1 = PointY(b);
  CloseBandPieceGroups(std::min(y0, y1) >> 8, std::max(y0, y1) >> 8);
}

}  // namespace

// Attaching the first node here tells the caller before the fill begins whether recording is
// possible.
int StartPaintRecording() {
  DiscardPaintCommands();
  return AttachNode();
}

// Copies in as many pieces as the nodes require: nine words with four free put four in this node
// and five in the next. Words stored before a refusal stay counted, so a replay can meet a command
// that is cut short.
int RecordWords(const uint32_t* words, uint32_t count) {
  while (count > 0) {
    if (CurrentJob().paintRecorder.freeWords == 0 && !AttachNode()) return 0;
    const uint32_t n = std::min(count, CurrentJob().paintRecorder.freeWords);
    std::copy(words, words + n, CurrentJob().paintRecorder.write);
    CurrentJob().paintRecorder.write += n;
    CurrentJob().paintRecorder.freeWords -= n;
    CurrentJob().paintRecorder.words += n;
    words += n;
    count -= n;
    // A node filled exactly gets its successor at once, so that the next
    // command's first word always has a place.
    if (CurrentJob().paintRecorder.freeWords == 0 && !AttachNode()) return 0;
  }
  return 1;
}

// Adds a piece to the open run, or starts one when there is none or it is full. Two pieces in one
// run take 1 + 3 + 3 = 7 words, and the command word's count ends at 2.
int RecordTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid& t) {
  if (!CurrentJob().paintRecorder.runWord || PieceCountOf(*CurrentJob().paintRecorder.runWord) >= kMaxTrapezoidRun) {
    // The address of the command word is taken before it is written, so the current node must have
    // room; otherwise the word would land in a different node from the one remembered.
    if (CurrentJob().paintRecorder.freeWords == 0 && !AttachNode()) return 0;
    uint32_t* where = CurrentJob().paintRecorder.write;
    const uint32_t command = kPaintTrapezoids;
    if (!RecordWords(&command, 1)) return 0;
    CurrentJob().paintRecorder.runWord = where;
  }
  const uint32_t words[3] = {PixelWord(t.leftTopX, t.rightTopX), PixelWord(t.leftBottomX, t.rightBottomX),
                             PixelWord(yTop, yBottom)};
  if (!RecordWords(words, 3)) return 0;
  // Raised only after all three words are stored, so the count covers complete pieces.
  ++*CurrentJob().paintRecorder.runWord;
  return 1;
}

int RecordEdgeTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid& t) {
  // Closes the open run. Its count could otherwise grow to cover pieces that lie behind this
  // command, and the replay would misread the words between.
  CurrentJob().paintRecorder.runWord = nullptr;
  const uint32_t words[9] = {kPaintEdgeTrapezoid,
                             static_cast<uint32_t>(yTop),
                             static_cast<uint32_t>(yBottom),
                             static_cast<uint32_t>(t.leftTopX),
                             static_cast<uint32_t>(t.rightTopX),
                             static_cast<uint32_t>(t.leftBottomX),
                             static_cast<uint32_t>(t.rightBottomX),
                             static_cast<uint32_t>(t.leftSlope),
                             static_cast<uint32_t>(t.rightSlope)};
  return RecordWords(words, 9);
}

int RecordPixelPair(uint32_t command, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  CurrentJob().paintRecorder.runWord = nullptr;
  const uint32_t words[3] = {command, PixelWord(x0, y0), PixelWord(x1, y1)};
  return RecordWords(words, 3);
}

int RecordCommand(const uint32_t* words, uint32_t count) {
  CurrentJob().paintRecorder.runWord = nullptr;
  return RecordWords(words, count);
}

// Plays the recording once and discards it, whether or not it reached the end. PageOutOfMemory is
// tested after each command, so a flag already raised during recording also ends the replay with
// 0.
int ReplayPaintCommands(BandSink& band) {
  NodeReader in;
  // Stays set once trapezoids have been played; from then on each rectangle or run closes the
  // piece groups of the bands it covers.
  bool afterRun = false;
  int result = 1;
  const int32_t savedKind = CurrentJob().recorder.paintKind;
  while (in.left() > 0 && result) {
    const uint32_t command = in.Next();
    const uint32_t op = OpcodeOf(command);
    // A command cut short by a refused node is not played, and ends the
    // replay.
    bool truncated = false;
    // Tests for all operands before the first is read: with five words left, an edge trapezoid,
    // which needs eight, reads none and ends the loop.
    auto need = [&](uint64_t n) { return !(truncated = in.left() < n); };
    switch (op) {
      case kOpBitmap: {
        if (!need(6)) break;
        Fixed16 box[4];
        for (Fixed16& v : box) v = static_cast<Fixed16>(in.Next());
        const uint32_t low = in.Next(), high = in.Next();
        CurrentJob().recorder.paintKind = kPaintPenStamp;
        // Only the pointer was recorded, as two words with the low half first, so the bitmap must
        // still exist at replay.
        band.PutBitmap(box[0], box[1], box[2], box[3], JoinPointer<const void>(low, high));
        CurrentJob().recorder.paintKind = savedKind;
        break;
      }
      case kOpRectangle:
      case kOpRun: {
        if (!need(2)) break;
        const uint32_t a = in.Next(), b = in.Next();
        if (op == kOpRectangle)
          band.PutRect(PixelX(a), PixelY(a), PixelX(b), PixelY(b));
        else
          band.PutRun(PixelX(a), PixelY(a), PixelX(b), PixelY(b));
        if (afterRun) CloseGroupsOfLines(a, b);
        break;
      }
      case kOpTrapezoidPieces: {
        const uint32_t n = PieceCountOf(command);
        if (!need(3ull * n)) break;
        for (uint32_t i = 0; i < n && !CurrentJob().page.PageOutOfMemory; ++i) {
          const uint32_t top = in.Next(), bottom = in.Next(), rows = in.Next();
          Trapezoid t{};
          t.leftTopX = PixelX(top);
          t.rightTopX = PixelY(top);
          t.leftBottomX = PixelX(bottom);
          t.rightBottomX = PixelY(bottom);
          const Fixed16 yTop = PixelX(rows), yBottom = PixelY(rows);
          const Fixed16 height = yBottom - yTop;
          // Slopes are not stored with whole-pixel pieces and are rebuilt here: a left edge going
          // from x = 10 to 14 over 8 lines gives 0.5 per line. A piece of no height gets 0 instead
          // of a division by zero.
          t.leftSlope = height ? FixedDiv(t.leftBottomX - t.leftTopX, height) : 0;
          t.rightSlope = height ? FixedDiv(t.rightBottomX - t.rightTopX, height) : 0;
          band.PutTrapezoid(&t, yTop, yBottom);
        }
        afterRun = true;
        break;
      }
      case kOpParallelogram: {
        if (!need(6)) break;
        Fixed16 v[6];
        for (Fixed16& x : v) x = static_cast<Fixed16>(in.Next());
        band.PutParallelogram(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case kOpTriangle: {
        if (!need(6)) break;
        Fixed16 v[6];
        for (Fixed16& x : v) x = static_cast<Fixed16>(in.Next());
        band.PutTriangle(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case OpcodeOf(kPaintEdgeTrapezoid): {
        if (!need(8)) break;
        Fixed16 v[8];
        for (Fixed16& x : v) x = static_cast<Fixed16>(in.Next());
        Trapezoid t{};
        t.leftTopX = v[2], t.rightTopX = v[3], t.leftBottomX = v[4], t.rightBottomX = v[5];
        t.leftSlope = v[6], t.rightSlope = v[7];
        int32_t& mode = CurrentJob().recorder.rightEdgeMode;
        const int32_t savedMode = mode;
        // The mode applies to this one trapezoid; the saved value goes back before the next
        // command is played.
        mode = 1;
        band.PutTrapezoid(&t, v[0], v[1]);
        mode = savedMode;
        afterRun = true;
        break;
      }
      default:
        break;  // skipped alone
    }
    if (CurrentJob().page.PageOutOfMemory) result = 0;
    if (truncated) break;
  }
  DiscardPaintCommands();
  return result;
}

void DiscardPaintCommands() {
  for (RecorderNode* node = CurrentJob().paintRecorder.first; node;) {
    RecorderNode* next = node->next;
    ModuleFree(node);
    node = next;
  }
  // Also clears the write position and the run word, which point into the freed nodes. With no
  // nodes the loop does nothing, so a second call is harmless.
  CurrentJob().paintRecorder = PaintRecorderState{};
}

uint64_t RecordedPaintWords() { return CurrentJob().paintRecorder.words; }

// Forgets the chain without freeing it, so it must not run while a recording is held.
void ResetPaintState() {
  // Nodes never outlive the PaintPath that made them; a job starts with none.
  CurrentJob().paintRecorder = PaintRecorderState{};
  ResetPenState();
}

}  // namespace rm
