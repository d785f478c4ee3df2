/*
 * Decodes a band's command list word by word, either to print it as indented text or to check its
 * form. WalkBandList runs a Walker over a given number of top-level commands, descending into
 * groups and image fills, and stops after a bad command or a reader overrun. Printing and checking
 * share one path: a null text only turns the output off. Pointers in the list are stepped over,
 * not followed, and appear as @.
 */
#include "raster/band_list_dump.h"

#include <cstdarg>
#include <cstdio>

#include "raster/band_command.h"

namespace rm {

namespace {

class Walker {
 public:
  Walker(const BandBlock* first, std::string* text) : in_(first), text_(text) {}

  // Reads must go through here: a word taken straight from in_ would be missing from the group
  // count and from the total that ValidateBandList compares.
  uint32_t Word() {
    ++words_;
    ++total_;
    return in_.Next();
  }
  uint64_t total() const { return total_; }
  bool ok() const { return ok_ && !in_.overrun(); }

  void Line(int depth, const char* format, ...) {
    if (!text_) return;
    text_->append(static_cast<size_t>(depth) * 2, ' ');
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text_->append(buffer);
    text_->push_back('\n');
  }

  static std::string Point(uint32_t w) {
    char b[32];
    std::snprintf(b, sizeof b, "(%d,%d)", PointX(w), PointY(w));
    return b;
  }

  // One command; `inGroup`: no brush pointers are written there.
  void Command(int depth, bool inGroup) {
    const uint32_t w = Word();
    if (w & 0x80000000u) {
      ok_ = false;
      Line(depth, "BAD %08X", w);
      return;
    }
    const uint32_t op = OpcodeOf(w), operand = OperandOf(w);
    std::string brush, clip;
    if (HasBrushField(op)) {
      const uint32_t id = BrushIdOf(w);
      brush = " b=" + std::to_string(id);
      // A pointer takes two words directly after the command word, the brush's before the clip's.
      // Skipping too few or too many would misread everything that follows.
      if (id == kBrushPointer && !inGroup) {
        Word(), Word();
        brush += "@";
      }
    }
    if (HasClipField(op)) {
      const uint32_t id = ClipIdOf(w);
      clip = " c=" + std::to_string(id);
      if (id == kClipPointer) {
        Word(), Word();
        clip += "@";
      }
    }
    const char* b = brush.c_str();
    const char* c = clip.c_str();
    switch (op) {
      case kOpModeAlt:
      case kOpMode: Line(depth, "MODE %04X", operand & 0xFFFF); break;
      case kOpRop: Line(depth, "ROP %02X", operand & 0xFF); break;
      case kOpGlyph:
      case kOpBitmap: {
        std::string at = Point(Word());
        Word(), Word();
        Line(depth, "%s%s%s %s @", op == kOpGlyph ? "GLYPH" : "BITMAP", b, c, at.c_str());
        break;
      }
      case kOpGlyphPieces:
      case kOpBitmapPieces:
      case kOpImagePieces: {
        std::string at;
        if (op != kOpImagePieces) at = " " + Point(Word());
        Word(), Word();
        const uint32_t n = PieceCountOf(w);
        Line(depth, "%s%s n=%u%s @", op == kOpGlyphPieces ? "GLYPH-PIECES" : op == kOpBitmapPieces ? "BITMAP-PIECES" : "IMAGE-PIECES",
             b, n, at.c_str());
        for (uint32_t i = 0; i < n; ++i) Pieces(depth + 1, 3);
        break;
      }
      case kOpRectangle:
      case kOpRun: {
        // Each declarator is a full expression, so the points are read in list order; as arguments
        // of one call, the Word() calls would have no fixed order.
        std::string p0 = Point(Word()), p1 = Point(Word());
        Line(depth, "%s%s %s %s", op == kOpRectangle ? "RECT" : "RUN", b, p0.c_str(), p1.c_str());
        break;
      }
      case kOpTrapezoidPieces: {
        const uint32_t n = PieceCountOf(w);
        Line(depth, "TRAPS%s n=%u", b, n);
        for (uint32_t i = 0; i < n; ++i) Pieces(depth + 1, 5);
        break;
      }
      case kOpParallelogram: {
        int32_t v[6];
        for (int32_t& x : v) x = static_cast<int32_t>(Word());
        Line(depth, "PARALLELOGRAM%s%s %08X %08X %08X %08X %08X %08X", b, c, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case kOpTriangle: {
        std::string p0 = Point(Word()), p1 = Point(Word()), p2 = Point(Word());
        Line(depth, "TRIANGLE%s%s %s %s %s", b, c, p0.c_str(), p1.c_str(), p2.c_str());
        break;
      }
      case kOpImageBand: Word(), Word(); Line(depth, "IMAGE-BAND%s @", b); break;
      case kOpStoredBand: Word(), Word(); Line(depth, "STORED-BAND @"); break;
      case kOpImageStrip: Word(), Word(); Line(depth, "IMAGE-STRIP @"); break;
      case kOpGroup: {
        std::string p0 = Point(Word()), p1 = Point(Word());
        Word(), Word();
        Line(depth, "GROUP words=%u %s %s @", operand, p0.c_str(), p1.c_str());
        // The operand counts the words after this header: two rectangles without pointers make 2 *
        // 3 = 6. A last command that runs past the end leaves words_ beyond it, and the test below
        // marks the group bad.
        const uint64_t end = words_ + operand;
        while (ok() && words_ < end) Command(depth + 1, true);
        if (words_ != end) {
          ok_ = false;
          Line(depth, "BAD group body");
        }
        break;
      }
      case kOpImageFill: {
        // The fill's count and entries are not part of an enclosing group's
        // word count (its command word and brush pointer are).
        const uint64_t mark = words_;
        const uint64_t low = Word(), high = Word();
        const uint64_t n = high << 32 | low;
        Line(depth, "FILL%s n=%llu", b, static_cast<unsigned long long>(n));
        for (uint64_t i = 0; i < n && ok(); ++i) FillEntry(depth + 1, inGroup);
        // Only words_ goes back. For a fill of one rectangle, 2 count words and 3 entry words
        // leave the group's count but stay in total_, which must match the words stored.
        if (inGroup) words_ = mark;
        break;
      }
      default:
        ok_ = false;
        Line(depth, "BAD opcode %02X", op);
        break;
    }
  }

 private:
  // n is 3 or 5, and v holds no more than 5. The first two words pack left and right x in 16-bit
  // halves. With 5 words, bit 31 of the first is a flag, not part of x: 0x80640032 prints as
  // 50..100+. The last two words are read but not printed.
  void Pieces(int depth, int n) {
    uint32_t v[5];
    for (int i = 0; i < n; ++i) v[i] = Word();
    const char* flag = (n == 5 && (v[0] & 0x80000000u)) ? "+" : "";
    const uint32_t rightTop = n == 5 ? (v[0] >> 16) & 0x7FFF : v[0] >> 16;
    Line(depth, "piece %u-%u x %d..%u%s / %d..%d", v[2] & 0xFFFF, v[2] >> 16, static_cast<int16_t>(v[0] & 0xFFFF), rightTop, flag,
         static_cast<int16_t>(v[1] & 0xFFFF), static_cast<int16_t>(v[1] >> 16));
  }

  // A rectangle's whole operand is its brush id here. Any other opcode is read as trapezoid
  // pieces, with no pointer words taken for the brush.
  void FillEntry(int depth, bool inGroup) {
    const uint32_t w = Word();
    const uint32_t op = OpcodeOf(w);
    if (op == kOpRectangle) {
      std::string brush = " b=" + std::to_string(OperandOf(w));
      if (OperandOf(w) == kBrushPointer && !inGroup) Word(), Word(), brush += "@";
      std::string p0 = Point(Word()), p1 = Point(Word());
      Line(depth, "RECT%s %s %s", brush.c_str(), p0.c_str(), p1.c_str());
    } else {
      const uint32_t n = PieceCountOf(w);
      Line(depth, "TRAPS b=%u n=%u", (w >> 12) & 0xFFF, n);
      for (uint32_t i = 0; i < n; ++i) Pieces(depth + 1, 5);
    }
  }

  BandListReader in_;
  std::string* text_;
  uint64_t words_ = 0;  // words that count towards group bodies
  uint64_t total_ = 0;  // every word read
  bool ok_ = true;
};

// Counts stored words, not slots: with two blocks and the cursor 10 words into the second, 126 +
// 10 = 136.
uint64_t ListWords(const BandHead& head) {
  if (!head.first) return 0;
  uint64_t words = 0;
  for (const BandBlock* b = head.first; b; b = b->next) {
    if (!b->next) words += static_cast<uint64_t>(head.cursor - b->words);
    else words += kBandBlockWords;
  }
  return words;
}

}  // namespace

int WalkBandList(const BandBlock* first, int32_t count, std::string* text, uint64_t* wordsRead) {
  Walker walker(first, text);
  for (int32_t i = 0; i < count && walker.ok(); ++i) walker.Command(0, false);
  if (wordsRead) *wordsRead = walker.total();
  return walker.ok() ? 1 : 0;
}

int ValidateBandList(const BandHead& head) {
  if (!head.first) return head.commandCount == 0 ? 1 : 0;
  uint64_t read = 0;
  if (!WalkBandList(head.first, head.commandCount, nullptr, &read)) return 0;
  // The reader overruns only at the end of the last block, so too high a count could read unused
  // slots there unnoticed. Comparing totals catches that, and too low a count as well: two 3-word
  // commands counted as one give 3 against 6.
  return read == ListWords(head) ? 1 : 0;
}

// The walk's result is ignored, so a damaged list still yields the text up to where decoding
// stopped.
std::string DumpBandList(const BandHead& head) {
  std::string text;
  WalkBandList(head.first, head.commandCount, &text);
  return text;
}

}  // namespace rm
