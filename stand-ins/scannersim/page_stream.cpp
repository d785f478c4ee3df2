/*
 * Frames one page of pattern data as tagged blocks, one block per call. The constructor fixes the
 * line size and the number of lines, then sets up one Stream per data stream, with either a byte
 * total or a JPEG encoder. NextBlock takes the streams in turn and puts the next stretch of bytes
 * behind a header. Once no stream has data left, or after Abort, it writes the end block through
 * AppendEnd, and later calls return false.
 */
#include "page_stream.h"

#include <algorithm>
#include <cstring>

namespace scansim {

// One data stream: both sides side by side (source 2), one side (sources 0,
// 1, and each stream of source 3).
struct PageStream::Stream {
  uint8_t index = 0;
  int firstSide = 0;
  int sides = 1;
  // raw
  uint64_t total = 0;
  uint64_t sent = 0;
  std::vector<uint8_t> line;
  uint32_t lineNumber = UINT32_MAX;
  // JPEG
  std::unique_ptr<JpegStream> jpeg;

  bool Done() const { return jpeg ? jpeg->Drained() : sent >= total; }
};

PageStream::PageStream(const PageSpec& spec, const DataSettings& data, const EarlyEnd& early)
    : spec_(spec), data_(data), early_(early) {
  const ScanParams& p = spec_.params;
  int sidesPerStream = p.source == 2 ? 2 : 1;
  lineBytes_ = static_cast<uint32_t>(p.pixels) * static_cast<uint32_t>(p.bitsPerPixel / 8) *
               static_cast<uint32_t>(sidesPerStream);
  linesToSend_ = spec_.lines;
  // An early end can only shorten the page: of 8 lines, a value of 3 sends 3, while -1 or 20 sends
  // all 8 and the end block stays a normal one.
  if (early_.afterLines >= 0 && static_cast<uint64_t>(early_.afterLines) < linesToSend_)
    linesToSend_ = static_cast<uint32_t>(early_.afterLines);
  int components = p.bitsPerPixel >= 24 ? 3 : 1;
  for (int s = 0; s < p.Streams(); ++s) {
    auto st = std::make_unique<Stream>();
    st->index = static_cast<uint8_t>(s);
    st->firstSide = s;
    st->sides = sidesPerStream;
    if (spec_.jpeg) {
      uint32_t width = static_cast<uint32_t>(p.pixels) * static_cast<uint32_t>(sidesPerStream);
      const simlink::Pattern pattern = data_.pattern;
      uint32_t pixels = static_cast<uint32_t>(p.pixels);
      int firstSide = st->firstSide;
      // The callback runs with copies of what it needs, so it holds no reference to the
      // constructor's locals. It fills 8 bits per component even when the parameters ask for 16 or
      // 48 bits per pixel.
      st->jpeg = std::make_unique<JpegStream>(
          width, spec_.lines, components, data_.jpeg,
          [pattern, pixels, components, firstSide, sidesPerStream](uint32_t line, uint8_t* row) {
            for (int side = 0; side < sidesPerStream; ++side)
              pattern.FillLine(firstSide + side, line, pixels, components * 8,
                               row + static_cast<size_t>(side) * pixels * components);
          });
      // The encoder is still set up for the full height and only its rows stop early, so the image
      // is cut off, not made shorter.
      if (linesToSend_ < spec_.lines) st->jpeg->LimitLines(linesToSend_);
    } else {
      st->total = static_cast<uint64_t>(linesToSend_) * lineBytes_;
      st->line.resize(lineBytes_);
    }
    streams_.push_back(std::move(st));
  }
}

PageStream::~PageStream() = default;

bool PageStream::ok() const {
  for (const auto& s : streams_)
    if (s->jpeg && !s->jpeg->ok()) return false;
  return true;
}

uint32_t PageStream::NextPayloadSize() {
  if (!data_.blockSizes.empty()) {
    uint32_t n = data_.blockSizes[sizeIndex_ % data_.blockSizes.size()];
    ++sizeIndex_;
    // At least one byte, or a block could carry nothing and the page would never advance.
    return std::max<uint32_t>(n, 1);
  }
  uint32_t n = std::max<uint32_t>(data_.blockBytes, 1);
  // Rounds down to whole lines: 1000 with 384-byte lines gives 768. A line longer than the block
  // leaves n alone and is split over several blocks.
  if (!spec_.jpeg && lineBytes_ > 0 && lineBytes_ <= n) n -= n % lineBytes_;
  return n;
}

uint32_t PageStream::LinesSent() const {
  const Stream& s = *streams_.front();
  if (s.jpeg) return s.jpeg->LinesWritten();
  // Counts whole lines of the first stream only: 100 bytes sent of 64-byte lines is 1.
  return lineBytes_ == 0 ? 0 : static_cast<uint32_t>(s.sent / lineBytes_);
}

void PageStream::Abort(uint8_t state) {
  abort_ = true;
  abortState_ = state;
}

void PageStream::AppendEnd(std::vector<uint8_t>* out) {
  uint8_t state = kStateReady, feeder = spec_.endFeeder;
  // An abort outranks an early end, which outranks the normal end. The line count is settled
  // separately below, so its override applies to all three.
  if (abort_) {
    state = abortState_;
    feeder = kFeederNone;
  } else if (linesToSend_ < spec_.lines) {
    state = early_.state;
    feeder = early_.feeder;
  }
  int32_t count = static_cast<int32_t>(LinesSent());
  if (data_.endLines == EndLines::Zero) count = 0;
  if (data_.endLines == EndLines::Fixed) count = data_.endLinesValue;
  uint8_t block[kBlockHeaderSize] = {kReplyTag, state, feeder, 0, 0, 0, 0, 0};
  PutLe32(block + 4, static_cast<uint32_t>(count));
  out->insert(out->end(), block, block + sizeof block);
  ended_ = true;
  endFeeder_ = feeder;
}

bool PageStream::NextBlock(std::vector<uint8_t>* out) {
  if (ended_) return false;
  Stream* st = nullptr;
  if (!abort_) {
    for (size_t i = 0; i < streams_.size() && !st; ++i) {
      Stream* candidate = streams_[(turn_ + i) % streams_.size()].get();
      // Done depends on the encoder being drained, so the encoder is asked for a byte before the
      // stream is judged.
      if (candidate->jpeg && !candidate->jpeg->Drained()) candidate->jpeg->Produce(1);
      if (!candidate->Done()) st = candidate;
    }
  }
  if (!st) {
    AppendEnd(out);
    return true;
  }
  turn_ = (st->index + 1u) % streams_.size();
  uint32_t want = NextPayloadSize();
  size_t at = out->size();
  // The position is kept as an offset because each resize may move the buffer. The header is
  // filled in last, when the length is known.
  out->resize(at + kBlockHeaderSize);
  uint32_t length = 0;
  if (st->jpeg) {
    st->jpeg->Produce(want);
    size_t n = std::min<size_t>(want, st->jpeg->Available());
    out->resize(at + kBlockHeaderSize + n);
    st->jpeg->Take(out->data() + at + kBlockHeaderSize, n);
    length = static_cast<uint32_t>(n);
  } else {
    length = static_cast<uint32_t>(std::min<uint64_t>(want, st->total - st->sent));
    out->resize(at + kBlockHeaderSize + length);
    uint8_t* dst = out->data() + at + kBlockHeaderSize;
    const ScanParams& p = spec_.params;
    uint32_t sideBytes = lineBytes_ / static_cast<uint32_t>(st->sides);
    // Copies line by line: with 64-byte lines a 100-byte block takes 64 and 36 bytes, and the next
    // block goes on at offset 36 of the line still buffered. A zero line size cannot reach the
    // divisions, since its total is 0 and the stream counts as done.
    for (uint32_t done = 0; done < length;) {
      uint32_t lineNumber = static_cast<uint32_t>(st->sent / lineBytes_);
      uint32_t offset = static_cast<uint32_t>(st->sent % lineBytes_);
      if (lineNumber != st->lineNumber) {
        for (int side = 0; side < st->sides; ++side)
          data_.pattern.FillLine(st->firstSide + side, lineNumber, static_cast<uint32_t>(p.pixels), p.bitsPerPixel,
                                 st->line.data() + static_cast<size_t>(side) * sideBytes);
        st->lineNumber = lineNumber;
      }
      uint32_t n = std::min(length - done, lineBytes_ - offset);
      std::memcpy(dst + done, st->line.data() + offset, n);
      done += n;
      st->sent += n;
    }
  }
  uint8_t* h = out->data() + at;
  h[0] = kDataTag;
  h[1] = st->index;
  h[2] = 0;
  h[3] = 0;
  PutLe32(h + 4, length);
  return true;
}

}  // namespace scansim
