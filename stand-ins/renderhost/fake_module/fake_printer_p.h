// The fake module's printer writer in file mode.
#pragma once
#include <cstdint>

namespace fakemodule {
bool WritePrinterData(void* printer, const void* data, uint32_t length);
}
