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

int BeginStream() { return NotAvailable(USERSTREAM); }
int ReadStream() { return NotAvailable(USERSTREAM); }
int EndStream() { return NotAvailable(USERSTREAM); }
int ExecStream() { return NotAvailable(USERSTREAM); }
int RemoveStream() { return NotAvailable(USERSTREAM); }

}  // namespace rm
