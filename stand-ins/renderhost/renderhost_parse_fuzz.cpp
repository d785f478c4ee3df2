// The two readers of outside data in renderhost: the job file's preamble and
// the printer data split into sheets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "job_preamble.h"
#include "printer_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  renderhost::StreamBody body = renderhost::FindStreamBody(input);
  if (body.error.empty() && (body.offset > size || body.length > size - body.offset)) __builtin_trap();
  size_t rows = 0;
  renderhost::SplitPrinterData(input, [&](const renderhost::PageImage& page) {
    rows += page.height;
    return page.rows.size() == size_t(page.height) * ((page.width + 7) / 8);
  });
  return 0;
}
