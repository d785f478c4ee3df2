// The layer check's own test hands this object to the check as code of
// render/stream: a call up to the job layer (BeginSession is defined in
// job/session.cpp), which the check must name.
#include "job/operators.h"

namespace rm {

int PlantedUpwardCall() { return BeginSession(); }

}  // namespace rm
