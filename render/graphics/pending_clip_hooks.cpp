// What the path store asks of the clip-region and scan-conversion code,
// which is not in the module yet. Until it is, no clip region is ever built,
// so there is nothing to hold or free. Each function moves to its owner.
#include "graphics/path_store.h"

namespace rm {

void RetainClipRegion(ClipRegion*) {}
void ReleaseClipRegion(ClipRegion*, int) {}
void FreeClipRegion(ClipRegion*) {}
void ForgetClipRegion() {}
void ClearExteriorFill() {}

}  // namespace rm
