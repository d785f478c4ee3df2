/*
 * Cuts a byte stream that arrives in arbitrary pieces into P4 images and passes their rows to a
 * sink. Write feeds Read, which repeats one of two steps, BetweenImages or Rows as inImage_ says,
 * until a step wants more data or fails. Bytes that cannot be decided yet wait in held_ for the
 * next write, and consumed_ counts those before them, so error positions refer to the whole
 * stream. Finish comes last: it settles the held bytes as final and reports an open image as cut
 * short.
 */
#include "printer_pages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fm_format.h"

namespace renderhost {
namespace {

// ReadNumber checks this after each digit, so its running value cannot overflow; a row is then at
// most 131072 bytes.
constexpr uint32_t kMaxDimension = 1u << 20;
// Held bytes are joined with at most this much of the next write at a time.
constexpr size_t kJoinBytes = 4096;
// An image's buffer is reserved up to this size at its header and grows with
// its rows beyond it, so that a header alone never claims a huge buffer.
constexpr size_t kReserveLimit = 64u << 20;

// The render module's keep-alive command.
constexpr unsigned char kKeepAlive[64] = {0x1B, 0x4C, 0x48, 0x40, 0x6E, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5D};

enum class Found { kYes, kNo, kMore };

// Whether `rest` starts with `token`; kMore when it is a shorter start of it
// and more data may follow.
Found StartsWith(std::string_view rest, std::string_view token, bool last) {
  // An empty `rest` counts as a shorter start, so it gives kMore until `last` and kNo then.
  if (rest.size() >= token.size()) return rest.starts_with(token) ? Found::kYes : Found::kNo;
  return !last && token.starts_with(rest) ? Found::kMore : Found::kNo;
}

Found KeepAliveAt(std::string_view rest, bool last) {
  return StartsWith(rest, std::string_view(reinterpret_cast<const char*>(kKeepAlive), sizeof kKeepAlive), last);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

enum class Parse { kOk, kBad, kMore };

// Whitespace and comments between the header's fields.
Parse SkipHeaderSpace(std::string_view data, size_t& pos, bool last) {
  while (pos < data.size()) {
    if (IsSpace(data[pos])) {
      ++pos;
    } else if (data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r') ++pos;
    } else {
      return Parse::kOk;
    }
  }
  return last ? Parse::kOk : Parse::kMore;
}

Parse ReadNumber(std::string_view data, size_t& pos, uint32_t& value, bool last) {
  if (Parse p = SkipHeaderSpace(data, pos, last); p != Parse::kOk) return p;
  size_t start = pos;
  uint64_t v = 0;
  while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
    v = v * 10 + uint64_t(data[pos] - '0');
    if (v > kMaxDimension) return Parse::kBad;
    ++pos;
  }
  // Digits that run to the end of the data may go on in the next write: "61" can be the start of
  // "612".
  if (pos == data.size() && !last) return Parse::kMore;
  if (pos == start || v == 0) return Parse::kBad;
  value = uint32_t(v);
  return Parse::kOk;
}

// "P4", whitespace, width, height and the one whitespace byte before the
// rows, from `pos` on; `pos` ends on the first row byte.
Parse ReadHeader(std::string_view data, size_t& pos, uint32_t& width, uint32_t& height, bool last) {
  pos += 2;
  if (pos >= data.size()) return last ? Parse::kBad : Parse::kMore;
  if (!IsSpace(data[pos])) return Parse::kBad;
  if (Parse p = ReadNumber(data, pos, width, last); p != Parse::kOk) return p;
  if (Parse p = ReadNumber(data, pos, height, last); p != Parse::kOk) return p;
  if (pos >= data.size()) return last ? Parse::kBad : Parse::kMore;
  if (!IsSpace(data[pos])) return Parse::kBad;
  // Skips exactly one byte, because a row byte may itself look like whitespace. "P4\n16 2\n" ends
  // with `pos` at 8.
  ++pos;
  return Parse::kOk;
}

std::string At(const char* what, uint64_t pos) { return std::string(what) + " at byte " + std::to_string(pos); }

}  // namespace

bool SheetReader::Collector::Begin(uint32_t width, uint32_t height) {
  page_.width = width;
  page_.height = height;
  page_.rows.clear();
  // A page of 5100 by 6600 pixels reserves 638 * 6600 = 4210800 bytes. The clear above keeps the
  // buffer of the previous page for reuse.
  page_.rows.reserve(std::min(((size_t(width) + 7) / 8) * height, kReserveLimit));
  return true;
}

bool SheetReader::Collector::Rows(const uint8_t* bytes, size_t count) {
  page_.rows.insert(page_.rows.end(), bytes, bytes + count);  // uint8_t to uint8_t: one memmove
  return true;
}

void SheetReader::Fail(std::string text) {
  failed_ = true;
  result_.error = std::move(text);
  // Clearing inImage_ first means an image is abandoned once at most, and not at all when the
  // error lies between images.
  if (inImage_) {
    inImage_ = false;
    sink_->Abandon();
  }
}

SheetReader::Step SheetReader::BetweenImages(std::string_view data, size_t& pos, bool last) {
  if (pos == data.size()) return Step::kMore;
  std::string_view rest = data.substr(pos);
  if (IsSpace(rest[0])) {
    ++pos;
    return Step::kDone;
  }
  // A partial match must not stop the search, since a later token may match in full; it counts
  // only after the others have failed.
  bool more = false;
  for (auto [token, size] : {std::pair{KeepAliveAt(rest, last), sizeof kKeepAlive},
                             std::pair{StartsWith(rest, fmstandin::kJobHeader, last), fmstandin::kJobHeader.size()},
                             std::pair{StartsWith(rest, fmstandin::kJobTail, last), fmstandin::kJobTail.size()}}) {
    if (token == Found::kYes) {
      pos += size;
      return Step::kDone;
    }
    more = more || token == Found::kMore;
  }
  Found image = StartsWith(rest, "P4", last);
  if (image == Found::kYes) {
    // The header is read through a copy of `pos`. When it is incomplete, `pos` still stands on
    // "P4", so the whole header is held and read again with the next write.
    size_t at = pos;
    uint32_t width = 0, height = 0;
    switch (ReadHeader(data, at, width, height, last)) {
      case Parse::kMore:
        return Step::kMore;
      case Parse::kBad:
        Fail(At("unreadable page header", consumed_ + pos));
        return Step::kFailed;
      case Parse::kOk:
        break;
    }
    headerAt_ = consumed_ + pos;
    pos = at;
    rowBytes_ = (size_t(width) + 7) / 8;
    rowsLeft_ = height;
    rowFill_ = 0;
    // Set before Begin is called, so that a refusal there also reaches Abandon through Fail.
    inImage_ = true;
    if (!sink_->Begin(width, height)) return KeepFailed();
    return Step::kDone;
  }
  if (more || image == Found::kMore) return Step::kMore;
  Fail(At("unexpected printer data", consumed_ + pos));
  return Step::kFailed;
}

SheetReader::Step SheetReader::Rows(std::string_view data, size_t& pos, bool last) {
  while (rowsLeft_ > 0) {
    // A keep-alive command is looked for at row starts only; within a row the same bytes are
    // pixels.
    if (rowFill_ == 0) {
      Found keepAlive = KeepAliveAt(data.substr(pos), last);
      if (keepAlive == Found::kYes) {
        pos += sizeof kKeepAlive;
        continue;
      }
      if (keepAlive == Found::kMore) return Step::kMore;
    }
    // The rest of this row, and the whole rows after it up to one that may
    // start with a keep-alive command.
    size_t take = std::min(rowBytes_ - rowFill_, data.size() - pos);
    if (take == 0) return Step::kMore;
    size_t rows = 1;
    if (take + rowFill_ == rowBytes_) {
      // With 10-byte rows, 4 bytes already taken and 36 available, `take` grows from 6 to 36 and
      // `rows` to 4, if enough rows are left and none of the added ones starts with 0x1B.
      while (rows < rowsLeft_ && data.size() - pos - take >= rowBytes_ && data[pos + take] != char(kKeepAlive[0])) {
        take += rowBytes_;
        ++rows;
      }
    }
    if (!sink_->Rows(reinterpret_cast<const uint8_t*>(data.data()) + pos, take)) return KeepFailed();
    pos += take;
    rowFill_ += take;
    if (rowFill_ >= rowBytes_) {
      rowFill_ = 0;
      rowsLeft_ -= rows;
    }
  }
  // The image ends with its last row, without waiting for more data. inImage_ is still set here,
  // so a refused End leads to Abandon.
  if (!sink_->End()) return KeepFailed();
  inImage_ = false;
  ++result_.pages;
  return Step::kDone;
}

SheetReader::Step SheetReader::KeepFailed() {
  Fail("page " + std::to_string(result_.pages + 1) + " could not be kept");
  return Step::kFailed;
}

size_t SheetReader::Read(std::string_view data, bool last) {
  size_t pos = 0;
  while (!failed_ && (inImage_ ? Rows(data, pos, last) : BetweenImages(data, pos, last)) == Step::kDone) {
  }
  return pos;
}

bool SheetReader::Write(std::string_view data) {
  try {
    // Held bytes first, joined with enough of the new data to decide them.
    while (!failed_ && !held_.empty() && !data.empty()) {
      size_t take = std::min(data.size(), kJoinBytes);
      size_t before = held_.size();
      held_.append(data.substr(0, take));
      size_t used = Read(held_, false);
      consumed_ += used;
      // The held bytes are settled, so reading goes on directly in `data`. With 10 held and 4000
      // used, 3990 bytes of the new data are done; the unread rest of the joined piece is still in
      // `data`.
      if (used >= before) {
        held_.clear();
        data.remove_prefix(used - before);
      } else {
        // Some old bytes are still undecided. The joined piece now lives in held_, so all of
        // `take` leaves `data`.
        held_.erase(0, used);
        data.remove_prefix(take);
      }
    }
    if (!failed_ && held_.empty() && !data.empty()) {
      size_t used = Read(data, false);
      consumed_ += used;
      if (!failed_) held_.assign(data.substr(used));
    }
  } catch (const std::bad_alloc&) {
    Fail("out of memory at byte " + std::to_string(consumed_));
    held_.clear();
    held_.shrink_to_fit();
    return false;
  }
  // Also true after a format error or a refused page; those show up only in the result of Finish.
  return true;
}

SplitResult SheetReader::Finish() {
  if (!failed_) {
    // With `last` set, a partial match counts as no match: a held 0x1B at a row start becomes
    // pixels, while a lone "P" between images is an error.
    consumed_ += Read(held_, true);
    held_.clear();
    if (!failed_ && inImage_) Fail(At("page cut short", headerAt_));
  }
  return result_;
}

SplitResult SplitPrinterData(std::string_view data, const PageSink& onPage) {
  SheetReader reader(onPage);
  // The return value can be ignored, as Finish reports running out of memory too.
  reader.Write(data);
  return reader.Finish();
}

std::string PbmHeader(const PageImage& page) {
  return "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
}

std::string PbmFile(const PageImage& page) {
  std::string file = PbmHeader(page);
  file.append(reinterpret_cast<const char*>(page.rows.data()), page.rows.size());
  return file;
}

}  // namespace renderhost
