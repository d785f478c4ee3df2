// Operators whose code is not in the module yet. Each refuses to run with a
// PCL XL error, so that a stream using it ends cleanly instead of drawing
// something wrong. A handler moves out of this file when it is written.
#include "core/attributes.h"
#include "core/error_state.h"
#include "core/operators.h"

namespace rm {

namespace {
int NotAvailable(XlSubsystem subsystem) { return SetXlError(IllegalTag, subsystem); }
}  // namespace

int Text() { return NotAvailable(TEXT); }
int TextPath() { return NotAvailable(TEXT); }

}  // namespace rm
