// The layer check's own test hands this object to the check as code of
// render/jpeg: a call over to render/images (RenderImageRow is defined in
// images/image_operators.cpp), which calls the JPEG decoder; the check must
// name the pair that calls each other.
#include "images/image_operators.h"

namespace rm {

int PlantedCallBack(uint8_t* gray) { return RenderImageRow(gray); }

}  // namespace rm
