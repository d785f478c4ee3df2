// The page output path: finished pages go band by band to the output library.
#pragma once
#include <cstdint>

namespace rm {

// Starts job and document again after a refused page start.
int RestartJobAndDocument();
// Sends the current page as white strips; 0 when the band buffer can't be had.
int OutputBlankPage(uint8_t paperCode);

}  // namespace rm
