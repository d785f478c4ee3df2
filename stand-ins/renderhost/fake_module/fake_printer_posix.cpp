#include <cstdio>

#include "fake_printer_p.h"

namespace fakemodule {

// Natively the printer handle is the FILE* of the file the job appends to.
bool WritePrinterData(void* printer, const void* data, uint32_t length) {
  return std::fwrite(data, 1, length, static_cast<FILE*>(printer)) == length;
}

}  // namespace fakemodule
