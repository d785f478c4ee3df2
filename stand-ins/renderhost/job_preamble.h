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
#include <vector>

namespace renderhost {

struct StreamBody {
  size_t offset = 0;        // first byte of the bare stream in the job
  size_t length = 0;
  bool cutPreamble = false; // UEL, PJL or header line removed at the start
  bool cutTrailer = false;  // UEL (and PJL) removed at the end
  std::string error;        // set when the job is unusable; offset and length are then 0
};

// A file may hold several jobs, one after the other: each begins with its
// own preamble, and the UEL that ends a stream is followed by the next job's
// PJL and stream header line. A UEL inside a stream followed by anything
// else is the stream's own data. The jobs in file order; a job whose
// preamble is unusable comes last, with its error.
std::vector<StreamBody> FindJobs(std::string_view file);
// The same for a job file of `size` bytes, read a block at a time.
std::vector<StreamBody> FindJobsOfFile(std::FILE* file, uint64_t size);

// The first job of a file.
StreamBody FindStreamBody(std::string_view job);
StreamBody FindStreamBodyOfFile(std::FILE* file, uint64_t size);

}  // namespace renderhost
