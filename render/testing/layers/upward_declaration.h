// The layer check's own test hands this header to the check as a header of
// render/stream: it declares a handler the job layer defines (BeginSession,
// job/session.cpp), which a stream header must not, and the check must name.
#pragma once

namespace rm {

int BeginSession();

}  // namespace rm
