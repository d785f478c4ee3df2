#include "job_preamble.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace renderhost {
namespace {

constexpr std::string_view kUel = "\x1B%-12345X";
constexpr std::string_view kPjl = "@PJL";
constexpr std::string_view kStreamHeader = ") HP-PCL XL;";
// A preamble read from the job's first bytes only counts when it ends this
// far from their end: every test it made then saw bytes of the job.
constexpr size_t kPreambleMargin = 16;
constexpr size_t kFirstWindow = 64u << 10;

// PJL text between and after the closing UELs: printable ASCII and line ends.
bool IsPjlText(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!((u >= 0x20 && u < 0x7F) || u == '\t' || u == '\r' || u == '\n')) return false;
  }
  return true;
}

StreamBody Unusable(std::string text) {
  StreamBody body;
  body.error = std::move(text);
  return body;
}

// The preamble in `head`, the job's first bytes (`whole`: all of it): sets
// body.offset and body.cutPreamble, or body.error. False when `head` is too
// short to tell.
bool ScanPreamble(std::string_view head, bool whole, StreamBody& body) {
  size_t pos = 0;
  auto fail = [&](const char* text) {
    if (whole) body = Unusable(text);
    return whole;
  };
  if (head.starts_with(kUel)) {
    body.cutPreamble = true;
    pos = kUel.size();
    for (;;) {
      std::string_view rest = head.substr(pos);
      if (rest.starts_with(kUel)) {
        pos += kUel.size();  // the UELs of an earlier job's end
      } else if (rest.starts_with(kPjl)) {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) return fail("a PJL line has no line feed");
        pos += end + 1;
      } else if (rest.starts_with("\r\n")) {
        pos += 2;
      } else if (rest.starts_with("\n")) {
        pos += 1;
      } else {
        break;
      }
    }
  }
  std::string_view rest = head.substr(pos);
  if (rest.starts_with(kStreamHeader)) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) return fail("the stream header line has no line feed");
    pos += end + 1;
    body.cutPreamble = true;
  } else if (!rest.empty() && kStreamHeader.starts_with(rest)) {
    return fail("the job ends inside the stream header line");
  }
  if (!whole && pos + kPreambleMargin > head.size()) return false;
  body.offset = pos;
  return true;
}

// The job's bytes, read by position: a string in memory or a file.
class JobBytes {
 public:
  explicit JobBytes(std::string_view whole) : whole_(whole), size_(whole.size()) {}
  JobBytes(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  uint64_t Size() const { return size_; }
  // Up to `n` bytes from `at` (fewer at the end); false when the file
  // cannot be read.
  bool Read(uint64_t at, size_t n, std::string_view& out) {
    n = size_t(std::min<uint64_t>(n, at < size_ ? size_ - at : 0));
    if (!file_) {
      out = whole_.substr(size_t(at), n);
      return true;
    }
    buffer_.resize(n);
    if (n && (std::fseek(file_, long(at), SEEK_SET) != 0 || std::fread(buffer_.data(), 1, n, file_) != n))
      return false;
    out = std::string_view(buffer_.data(), n);
    return true;
  }

 private:
  std::string_view whole_;
  std::FILE* file_ = nullptr;
  uint64_t size_;
  std::vector<char> buffer_;
};

// Whether `text` holds nothing but UELs and PJL text; when more may follow
// (not `whole`), a UEL cut by its end counts as one.
bool OnlyUelsAndPjlText(std::string_view text, bool whole) {
  if (!whole) {
    for (size_t n = std::min(text.size(), kUel.size() - 1); n > 0; --n)
      if (kUel.starts_with(text.substr(text.size() - n))) {
        text.remove_suffix(n);
        break;
      }
  }
  for (;;) {
    const size_t uel = text.find(kUel);
    if (!IsPjlText(text.substr(0, uel))) return false;
    if (uel == std::string_view::npos) return true;
    text.remove_prefix(uel + kUel.size());
  }
}

// What a UEL inside or after a job's stream begins.
enum class AfterUel { kStreamData, kTrailer, kNextJob, kMore };

// `rest` holds the bytes from just behind a UEL (`whole`: up to the end of
// the job file). The next job begins there when UELs, PJL lines and blank
// lines lead to a stream header line; the trailer when nothing but UELs and
// PJL text follows to the end; anything else is the stream's own data.
AfterUel ClassifyAfterUel(std::string_view rest, bool whole) {
  size_t pos = 0;
  for (;;) {
    std::string_view r = rest.substr(pos);
    if (r.starts_with(kUel)) {
      pos += kUel.size();
    } else if (r.starts_with(kPjl)) {
      size_t end = r.find('\n');
      if (end == std::string_view::npos) break;
      pos += end + 1;
    } else if (r.starts_with("\r\n")) {
      pos += 2;
    } else if (r.starts_with("\n")) {
      pos += 1;
    } else if (r.starts_with(kStreamHeader)) {
      return AfterUel::kNextJob;
    } else {
      break;
    }
  }
  if (!whole && rest.size() - pos < kStreamHeader.size()) return AfterUel::kMore;
  if (OnlyUelsAndPjlText(rest, whole)) return whole ? AfterUel::kTrailer : AfterUel::kMore;
  return AfterUel::kStreamData;
}

// The preamble of the job that starts at `start`: sets body.offset (from the
// file's start) and body.cutPreamble, or body.error.
bool FindPreamble(JobBytes& bytes, uint64_t start, StreamBody& body) {
  std::string_view window;
  for (size_t n = kFirstWindow;; n *= 2) {
    if (!bytes.Read(start, n, window)) {
      body = Unusable("cannot read the job");
      return false;
    }
    const bool whole = start + window.size() >= bytes.Size();
    body = StreamBody();
    if (ScanPreamble(window, whole, body)) break;
  }
  body.offset += size_t(start);
  return body.error.empty();
}

// The end of the stream that starts at body.offset: sets body.length and
// body.cutTrailer. Returns where the next job starts, or the file's size.
uint64_t FindStreamEnd(JobBytes& bytes, StreamBody& body) {
  constexpr size_t kBlock = 256u << 10;
  const uint64_t size = bytes.Size();
  std::string_view block;
  for (uint64_t at = body.offset; at + kUel.size() <= size;) {
    // Blocks overlap by a UEL less one byte, so that none is missed at an edge.
    if (!bytes.Read(at, kBlock, block)) break;
    const size_t found = block.find(kUel);
    if (found == std::string_view::npos) {
      if (at + block.size() >= size) break;
      at += block.size() - (kUel.size() - 1);
      continue;
    }
    const uint64_t uel = at + found;
    AfterUel kind = AfterUel::kMore;
    std::string_view rest;
    for (size_t n = kFirstWindow; kind == AfterUel::kMore; n *= 2) {
      if (!bytes.Read(uel + kUel.size(), n, rest)) return size;
      kind = ClassifyAfterUel(rest, uel + kUel.size() + rest.size() >= size);
    }
    if (kind != AfterUel::kStreamData) {
      body.length = size_t(uel) - body.offset;
      body.cutTrailer = true;
      return kind == AfterUel::kNextJob ? uel : size;
    }
    at = uel + 1;
  }
  body.length = size_t(size) - body.offset;
  return size;
}

std::vector<StreamBody> FindJobs(JobBytes& bytes) {
  std::vector<StreamBody> jobs;
  uint64_t start = 0;
  do {
    StreamBody body;
    const bool found = FindPreamble(bytes, start, body);
    if (found) start = FindStreamEnd(bytes, body);
    jobs.push_back(body);
    if (!found) break;
  } while (start < bytes.Size());
  return jobs;
}

}  // namespace

std::vector<StreamBody> FindJobs(std::string_view file) {
  JobBytes bytes(file);
  return FindJobs(bytes);
}

std::vector<StreamBody> FindJobsOfFile(std::FILE* file, uint64_t size) {
  JobBytes bytes(file, size);
  return FindJobs(bytes);
}

StreamBody FindStreamBody(std::string_view job) { return FindJobs(job).front(); }

StreamBody FindStreamBodyOfFile(std::FILE* file, uint64_t size) { return FindJobsOfFile(file, size).front(); }

}  // namespace renderhost
