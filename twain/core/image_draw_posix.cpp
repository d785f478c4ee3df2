// The native build has no device contexts: the display is prepared and
// tested, and nothing is drawn.
#include "core/image.h"

void DrawDisplay(void*, const ImageDisplay&, uint32_t) {}
