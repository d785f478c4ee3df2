#include "job_preamble.h"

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
      if (rest.starts_with(kPjl)) {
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

// The trailer begins at the earliest UEL from which on there is nothing but
// UELs and PJL text. `tail` holds the job's bytes from `base` to its end
// (`size`); the body starts at body.offset. Sets body.length and
// body.cutTrailer; false when `tail` does not reach back far enough to tell.
bool ScanTrailer(std::string_view tail, size_t base, size_t size, StreamBody& body) {
  const size_t pos = body.offset;
  size_t end = size;
  for (size_t t = end; t > pos;) {
    if (t <= base) return false;  // the window holds nothing before `t`
    size_t uel = tail.rfind(kUel, t - 1 - base);
    if (uel == std::string_view::npos || uel + base < pos) {
      // An earlier UEL could still start the trailer if all before `t` in
      // the window is PJL text (a UEL cut by the window's start is, too).
      if (base > pos && IsPjlText(tail.substr(0, t - base))) return false;
      break;
    }
    uel += base;
    size_t textStart = uel + kUel.size();
    if (textStart > t || !IsPjlText(tail.substr(textStart - base, t - textStart))) break;
    end = t = uel;
    body.cutTrailer = true;
  }
  body.length = end - pos;
  return true;
}

}  // namespace

StreamBody FindStreamBody(std::string_view job) {
  StreamBody body;
  ScanPreamble(job, true, body);
  if (!body.error.empty()) return body;
  ScanTrailer(job, 0, job.size(), body);
  return body;
}

StreamBody FindStreamBodyOfFile(std::FILE* file, uint64_t size) {
  auto read = [&](uint64_t at, size_t n, std::vector<char>& into) {
    into.resize(n);
    return std::fseek(file, long(at), SEEK_SET) == 0 && std::fread(into.data(), 1, n, file) == n;
  };
  std::vector<char> window;
  StreamBody body;
  for (size_t n = kFirstWindow;; n *= 2) {
    bool whole = n >= size;
    if (whole) n = size_t(size);
    if (!read(0, n, window)) return Unusable("cannot read the job");
    body = StreamBody();
    if (ScanPreamble(std::string_view(window.data(), n), whole, body)) break;
  }
  if (!body.error.empty()) return body;
  for (size_t n = kFirstWindow;; n *= 2) {
    bool whole = n >= size;
    if (whole) n = size_t(size);
    uint64_t base = size - n;
    if (!read(base, n, window)) return Unusable("cannot read the job");
    body.cutTrailer = false;
    if (ScanTrailer(std::string_view(window.data(), n), size_t(base), size_t(size), body)) break;
  }
  return body;
}

}  // namespace renderhost
