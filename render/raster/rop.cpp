#include "raster/rop.h"

namespace rm {

uint32_t StoreRopPattern = 0;
uint32_t PrintRopPattern = 0;
const RopFunctionTable StoreRopFunctions = MakeRopFunctionTable<&StoreRopPattern>();
const RopFunctionTable PrintRopFunctions = MakeRopFunctionTable<&PrintRopPattern>();

}  // namespace rm
