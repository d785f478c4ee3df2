// The data a scanner sends for one page after it accepted the parameter
// block: data blocks (8-byte header 'd', stream, 0, 0, length, then the
// data) and one end block ('s', device state, feeder state, 0, line count).
// Blocks are made one at a time, as the host takes them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg_stream.h"
#include "param_block.h"
#include "sim_pattern.h"

namespace scansim {

enum class EndLines : uint8_t { Actual, Zero, Fixed };
enum class DataFormat : uint8_t { Auto, Raw, Jpeg };  // Auto: as the parameter block asks

struct DataSettings {
  simlink::Pattern pattern;
  DataFormat format = DataFormat::Auto;
  JpegSettings jpeg;
  uint32_t blockBytes = 32768;          // payload per data block; raw blocks hold whole lines when one fits
  std::vector<uint32_t> blockSizes;     // when set: payload sizes used in turn instead
  std::vector<uint64_t> splits;         // transfer boundaries, byte offsets into the page's data
  EndLines endLines = EndLines::Actual;
  int32_t endLinesValue = 0;
};

// How the page ends when it does not run to its last line.
struct EarlyEnd {
  int64_t afterLines = -1;  // -1: the page runs to its end
  uint8_t state = kStateReady;
  uint8_t feeder = kFeederNone;
};

struct PageSpec {
  ScanParams params;
  uint32_t lines = 0;  // device lines the document really has
  uint8_t endFeeder = kFeederNone;  // feeder state of a normal end block
  bool jpeg = false;
};

class PageStream {
 public:
  PageStream(const PageSpec& spec, const DataSettings& data, const EarlyEnd& early);
  ~PageStream();

  // Appends the next block (header and data) to out; after the end block
  // it appends nothing and returns false.
  bool NextBlock(std::vector<uint8_t>* out);
  // The next block is the end block, with this device state.
  void Abort(uint8_t state);
  bool Ended() const { return ended_; }
  // The end block (once made) reported a jam.
  bool EndedWithJam() const { return ended_ && endFeeder_ == kFeederJam; }
  // False when the JPEG encoder could not be set up for this page.
  bool ok() const;


 private:
  uint32_t LinesSent() const;
  struct Stream;
  void AppendEnd(std::vector<uint8_t>* out);
  uint32_t NextPayloadSize();

  PageSpec spec_;
  DataSettings data_;
  EarlyEnd early_;
  uint32_t lineBytes_ = 0;
  uint32_t linesToSend_ = 0;
  std::vector<std::unique_ptr<Stream>> streams_;
  size_t sizeIndex_ = 0;
  size_t turn_ = 0;
  bool abort_ = false;
  uint8_t abortState_ = kStateStopped;
  bool ended_ = false;
  uint8_t endFeeder_ = kFeederNone;
};

}  // namespace scansim
