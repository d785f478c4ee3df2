// Finding the bare PCL XL stream in a print job file.
//
// A job written for a printer (Ghostscript's pxlmono device, for one) wraps
// the binary stream: a UEL (ESC "%-12345X"), PJL lines, and a stream header
// line beginning ") HP-PCL XL;" and ending with a line feed; after the stream
// another UEL, possibly with more PJL. The render module takes the bare stream
// only, so the host cuts both ends off. A stream without them passes
// unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace renderhost {

struct StreamBody {
  size_t offset = 0;        // first byte of the bare stream in the job
  size_t length = 0;
  bool cutPreamble = false; // UEL, PJL or header line removed at the start
  bool cutTrailer = false;  // UEL (and PJL) removed at the end
  std::string error;        // set when the job is unusable; offset and length are then 0
};

StreamBody FindStreamBody(std::string_view job);

// The same for a job file of `size` bytes, reading only its first and last
// bytes (as many as it takes to tell).
StreamBody FindStreamBodyOfFile(std::FILE* file, uint64_t size);

}  // namespace renderhost
