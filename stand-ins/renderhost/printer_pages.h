// Splitting the printer data of a job into the sheets that the stand-in output
// library wrote: PBM (P4) images, with the library's job header and tail lines
// between them (stand-ins/fm/fm_format.h).
//
// The render module's keep-alive command (64 bytes, sent every 20 seconds
// while a page renders) can land between any two of the module's writes, so
// it is dropped where it stands between images or at a row boundary inside
// one. Anything else that is not part of an image is an error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace renderhost {

struct PageImage {
  uint32_t width = 0;   // pixels
  uint32_t height = 0;  // rows
  std::vector<uint8_t> rows;  // (width + 7) / 8 bytes per row, 1 = black
};

struct SplitResult {
  size_t pages = 0;   // images handed to the caller
  std::string error;  // empty when the whole data was read
};

using PageSink = std::function<bool(const PageImage&)>;

// The printer data as it is written: each image goes to `onPage` as soon as
// its last row has come; returning false stops the reader with an error.
// Whatever the data is cut into, the pages and the error are those of the
// data read whole. Holds one image and, between writes, the few bytes that
// cannot be told apart yet (the start of a keep-alive command or of an
// image header).
class SheetReader {
 public:
  explicit SheetReader(PageSink onPage) : onPage_(std::move(onPage)) {}
  // The next bytes; ignored once an error was found. False when the reader
  // ran out of memory (the data is then lost; Finish reports it).
  bool Write(std::string_view data);
  // The end of the data: a page still open is cut short.
  SplitResult Finish();

 private:
  enum class Step { kDone, kMore, kFailed };
  // Reads what it can of `data` (held bytes first) and returns the bytes it
  // used; `last` says no more data follows.
  size_t Read(std::string_view data, bool last);
  Step BetweenImages(std::string_view data, size_t& pos, bool last);
  Step Rows(std::string_view data, size_t& pos, bool last);
  void Fail(std::string text);

  PageSink onPage_;
  SplitResult result_;
  bool failed_ = false;
  uint64_t consumed_ = 0;  // bytes of the data before `held_`
  std::string held_;       // bytes read but not yet decided upon
  bool inImage_ = false;
  uint64_t headerAt_ = 0;
  size_t rowBytes_ = 0;
  size_t rowsLeft_ = 0;
  size_t rowFill_ = 0;     // bytes of the current row already taken
  PageImage page_;
};

// Calls `onPage` for each image in order; returning false stops the split
// with an error.
SplitResult SplitPrinterData(std::string_view data, const PageSink& onPage);

// The image's PBM (P4) header; the file is the header and the rows.
std::string PbmHeader(const PageImage& page);
std::string PbmFile(const PageImage& page);

}  // namespace renderhost
