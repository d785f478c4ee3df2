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

// Where the images go as their rows come: the header, the rows in pieces of
// whole or part rows, in order, then the end. A false return stops the
// reader with an error ("page N could not be kept"); an image that does not
// end (cut short, or stopped so) is abandoned instead.
class RowSink {
 public:
  virtual bool Begin(uint32_t width, uint32_t height) = 0;
  virtual bool Rows(const uint8_t* bytes, size_t count) = 0;
  virtual bool End() = 0;
  virtual void Abandon() = 0;

 protected:
  ~RowSink() = default;
};

// The printer data as it is written: each image goes to `onPage` as soon as
// its last row has come, or row by row to a RowSink; returning false stops
// the reader with an error. Whatever the data is cut into, the pages and the
// error are those of the data read whole. Holds, with `onPage`, one image
// and, between writes, the few bytes that cannot be told apart yet (the
// start of a keep-alive command or of an image header).
class SheetReader {
 public:
  explicit SheetReader(PageSink onPage) : collector_(std::move(onPage)), sink_(&collector_) {}
  // `sink` must outlive the reader.
  explicit SheetReader(RowSink& sink) : collector_(nullptr), sink_(&sink) {}
  SheetReader(const SheetReader&) = delete;
  SheetReader& operator=(const SheetReader&) = delete;
  // The next bytes; ignored once an error was found. False when the reader
  // ran out of memory (the data is then lost; Finish reports it).
  bool Write(std::string_view data);
  // The end of the data: a page still open is cut short.
  SplitResult Finish();

 private:
  // Each image whole, for a PageSink.
  class Collector final : public RowSink {
   public:
    explicit Collector(PageSink onPage) : onPage_(std::move(onPage)) {}
    bool Begin(uint32_t width, uint32_t height) override;
    bool Rows(const uint8_t* bytes, size_t count) override;
    bool End() override { return onPage_(page_); }
    void Abandon() override { page_.rows = {}; }

   private:
    PageSink onPage_;
    PageImage page_;
  };

  enum class Step { kDone, kMore, kFailed };
  // Reads what it can of `data` (held bytes first) and returns the bytes it
  // used; `last` says no more data follows.
  size_t Read(std::string_view data, bool last);
  Step BetweenImages(std::string_view data, size_t& pos, bool last);
  Step Rows(std::string_view data, size_t& pos, bool last);
  // Ends an open image with the error.
  void Fail(std::string text);
  // The sink refused the image: "page N could not be kept".
  Step KeepFailed();

  Collector collector_;
  RowSink* sink_;
  SplitResult result_;
  bool failed_ = false;
  uint64_t consumed_ = 0;  // bytes of the data before `held_`
  std::string held_;       // bytes read but not yet decided upon
  bool inImage_ = false;
  uint64_t headerAt_ = 0;
  size_t rowBytes_ = 0;
  size_t rowsLeft_ = 0;
  size_t rowFill_ = 0;     // bytes of the current row already taken
};

// Calls `onPage` for each image in order; returning false stops the split
// with an error.
SplitResult SplitPrinterData(std::string_view data, const PageSink& onPage);

// The image's PBM (P4) header; the file is the header and the rows.
std::string PbmHeader(const PageImage& page);
std::string PbmFile(const PageImage& page);

}  // namespace renderhost
