// The cross-process lock of one scanner: a named manual-reset event in the
// global name space, "Global\" followed by the session's USB port field in
// decimal and the name of its model row ("Global\0VEXOR"). Holding the handle
// is the lock; the event is never signalled or waited on. Finding the name
// already present means that another process (or an earlier lock of this one
// that was not released) holds the scanner.
#pragma once
#include <cstdint>
#include <string>

namespace dm {

struct DevMonSession;

std::string LockName(const DevMonSession& session);

// Takes the lock: 0 taken (the session keeps the handle); -1 the event could
// not be made; -2 it existed already (the new handle is closed again); -3 it
// existed and closing the new handle failed. A refusal never touches the
// handle the session already holds.
int32_t GetMutex(DevMonSession* session);

// Releases the lock: closes and clears the session's handle (kept when
// closing fails). 0, also when none is held; -99 without a session.
int32_t FreeMutex(DevMonSession* session);

}  // namespace dm
