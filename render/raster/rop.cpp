// Module-wide here: the two pattern words. Each is the P operand of one of
// the two constant function tables, whose 256 functions have its address
// built in, so that a span's per-word call stays one direct call of S and D.
// They are the job's band renderers' registers, not job state: a playback
// sets its instance's word before every use, so nothing in them carries from
// one band (or job) to the next.
#include "raster/rop.h"

namespace rm {

uint32_t StoreRopPattern = 0;
uint32_t PrintRopPattern = 0;
const RopFunctionTable StoreRopFunctions = MakeRopFunctionTable<&StoreRopPattern>();
const RopFunctionTable PrintRopFunctions = MakeRopFunctionTable<&PrintRopPattern>();

}  // namespace rm
