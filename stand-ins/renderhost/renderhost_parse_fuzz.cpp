// The two readers of outside data in renderhost: the job file cut into its
// jobs and the printer data split into sheets. The job file is also read as
// a file, and the printer data in pieces (their size from the first
// byte): both must give what the whole data gives.
//
// Seeds reach: renderhost::ScanPreamble renderhost::FindStreamEnd renderhost::FindJobsOfFile renderhost::SheetReader::Rows
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "job_preamble.h"
#include "printer_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The jobs of the file: in order, each inside the file and behind the last.
  std::vector<renderhost::StreamBody> jobs = renderhost::FindJobs(input);
  size_t end = 0;
  for (const renderhost::StreamBody& body : jobs) {
    if (!body.error.empty()) continue;
    if (body.offset < end || body.offset > size || body.length > size - body.offset) __builtin_trap();
    end = body.offset + body.length;
  }
  // The file is a stream over memory (fmemopen wants at least one byte).
  std::vector<char> file(data, data + size);
  file.push_back(0);
  if (std::FILE* f = fmemopen(file.data(), file.size(), "rb")) {
    std::vector<renderhost::StreamBody> read = renderhost::FindJobsOfFile(f, size);
    if (read.size() != jobs.size()) __builtin_trap();
    for (size_t i = 0; i < jobs.size(); ++i)
      if (read[i].error != jobs[i].error || read[i].offset != jobs[i].offset ||
          read[i].length != jobs[i].length || read[i].cutTrailer != jobs[i].cutTrailer)
        __builtin_trap();
    std::fclose(f);
  }

  std::vector<std::vector<uint8_t>> whole;
  renderhost::SplitResult split = renderhost::SplitPrinterData(input, [&](const renderhost::PageImage& page) {
    whole.push_back(page.rows);
    return page.rows.size() == size_t(page.height) * ((page.width + 7) / 8);
  });
  size_t piece = size ? 1 + data[0] % 97 : 1;
  size_t next = 0;
  renderhost::SheetReader reader([&](const renderhost::PageImage& page) {
    if (next >= whole.size() || whole[next] != page.rows) __builtin_trap();
    ++next;
    return true;
  });
  for (size_t at = 0; at < size; at += piece) reader.Write(input.substr(at, piece));
  renderhost::SplitResult pieces = reader.Finish();
  if (pieces.error != split.error || pieces.pages != split.pages) __builtin_trap();
  return 0;
}
