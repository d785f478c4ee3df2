/*
 * Sends job bytes to a Windows spooler handle and counts a partial write as failure.
 */
#include <windows.h>
#include <winspool.h>

#include "fake_printer_p.h"

namespace fakemodule {

bool WritePrinterData(void* printer, const void* data, uint32_t length) {
  DWORD written = 0;
  return WritePrinter(printer, const_cast<void*>(data), length, &written) && written == length;
}

}  // namespace fakemodule
