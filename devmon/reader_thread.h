// The session's reader thread: started by DevMon_Open, stopped and joined by
// DevMon_Close (and by the library's unload when a session is still open).
//
// The thread runs Device2BufferLoop1 (the body in reader_loop.cpp): it waits
// on the session's start event, which DevMon_StartScan, the abort and stop
// commands, the workers and the stop request set, moves the device's blocks
// into the rings while a page runs, and leaves its loop as soon as the reader
// state is no longer kReaderRunning, setting it to kReaderEnded.
#pragma once

namespace dm {

struct DevMonSession;

// Makes the start event (not signalled) and starts the thread on the
// session: false when either could not be made (what was made stays in the
// session for StopReader to release).
bool StartReader(DevMonSession& session);

// Asks the thread to stop (reader state 1 and the abort flag), wakes it,
// cancels a read it may be blocked in, and waits for it in steps of 100 ms,
// at most 1000; logs the wait. True when the thread has ended (or never
// ran): the thread and the start event are then closed. False when it still
// runs: nothing is released, since the thread may still use the session.
bool StopReader(DevMonSession& session);

// The thread's body.
void Device2BufferLoop1(DevMonSession& session);

}  // namespace dm
