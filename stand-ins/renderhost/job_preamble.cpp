#include "job_preamble.h"

namespace renderhost {
namespace {

constexpr std::string_view kUel = "\x1B%-12345X";
constexpr std::string_view kPjl = "@PJL";
constexpr std::string_view kStreamHeader = ") HP-PCL XL;";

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

}  // namespace

StreamBody FindStreamBody(std::string_view job) {
  StreamBody body;
  size_t pos = 0;
  if (job.starts_with(kUel)) {
    body.cutPreamble = true;
    pos = kUel.size();
    for (;;) {
      std::string_view rest = job.substr(pos);
      if (rest.starts_with(kPjl)) {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) return Unusable("a PJL line has no line feed");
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
  std::string_view rest = job.substr(pos);
  if (rest.starts_with(kStreamHeader)) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) return Unusable("the stream header line has no line feed");
    pos += end + 1;
    body.cutPreamble = true;
  } else if (!rest.empty() && kStreamHeader.starts_with(rest)) {
    return Unusable("the job ends inside the stream header line");
  }

  // The trailer begins at the earliest UEL from which on there is nothing but
  // UELs and PJL text.
  size_t end = job.size();
  for (size_t tail = end; tail > pos;) {
    size_t uel = job.rfind(kUel, tail - 1);
    if (uel == std::string_view::npos || uel < pos) break;
    size_t textStart = uel + kUel.size();
    if (textStart > tail || !IsPjlText(job.substr(textStart, tail - textStart))) break;
    end = tail = uel;
    body.cutTrailer = true;
  }
  body.offset = pos;
  body.length = end - pos;
  return body;
}

}  // namespace renderhost
