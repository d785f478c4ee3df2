// Baseline JPEG made with libjpeg while the page is being sent: lines are
// compressed only as fast as the host takes the bytes, so a page of any size
// needs one line of memory plus libjpeg's own buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace scansim {

struct JpegSettings {
  int quality = 90;
  int hSampling = 1;  // luma sampling factors of colour images (chroma 1x1): 1x1 is 4:4:4, 2x2 is 4:2:0
  int vSampling = 1;
  int restartRows = 0;  // restart interval in MCU rows (0: none)
  int restartMcus = 0;  // restart interval in MCUs; used when restartRows is 0
  // Bytes of comment segments (COM, 65535 bytes each but the last, their
  // markers and lengths counted) right after the SOI's APP0 segment, before
  // the tables: a header of any size.
  uint64_t commentBytes = 0;
};

class JpegStream {
 public:
  // fillRow(line, row) writes one image row: width x components bytes
  // (grey, or R, G, B).
  using RowSource = std::function<void(uint32_t line, uint8_t* row)>;

  JpegStream(uint32_t width, uint32_t height, int components, const JpegSettings& settings, RowSource fillRow);
  ~JpegStream();
  JpegStream(const JpegStream&) = delete;
  JpegStream& operator=(const JpegStream&) = delete;

  bool ok() const { return ok_; }

  // Compresses until at least want bytes wait to be taken or the image is
  // complete. Stops at the line limit: the stream then ends there, without
  // the rest of the scan and without the end-of-image marker.
  void Produce(size_t want);
  size_t Available() const { return out_.size() - taken_; }
  size_t Take(uint8_t* dst, size_t max);
  // Every byte has been made (the end marker or the line limit reached).
  bool Complete() const { return complete_; }
  bool Drained() const { return complete_ && Available() == 0; }

  void LimitLines(uint32_t lines);
  uint32_t LinesWritten() const { return linesWritten_; }

 private:
  struct Codec;
  void Finish(bool whole);

  std::unique_ptr<Codec> codec_;
  RowSource fillRow_;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> out_;
  size_t taken_ = 0;
  uint32_t height_;
  uint32_t lineLimit_;
  uint32_t linesWritten_ = 0;
  bool ok_ = false;
  bool complete_ = false;
};

}  // namespace scansim
