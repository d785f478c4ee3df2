// The session's reader thread: started by DevMon_Open, stopped and joined by
// DevMon_Close (and by the library's unload when a session is still open).
//
// The thread runs Device2BufferLoop1 (the body in reader_loop.cpp): it waits
// on the session's start event, which DevMon_StartScan, the abort and stop
// commands, the workers and the stop request set, moves the device's blocks
// into the rings while a page runs, and leaves its loop as soon as the reader
// state is no longer kReaderRunning, setting it to kReaderEnded.
#pragma once
#include <cstdint>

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

// Reads one block of the data channel: 100 a data block was stored; the
// mapped status of an end block (0 for a ready device); -8 a network
// failure; -12 a USB failure, a block of unknown type or a data block for a
// stream without a ring.
int32_t Block2Buffer(DevMonSession& session);

// The end state after a block's result: -7, -72, -12, -8, -10, -11 and -6
// give -6; 9 and 0 stay; any other result leaves the end state as it is.
int32_t EndStateAfter(int32_t endState, int32_t result);

// Ring arithmetic on 32-bit counters: bytes held and bytes free.
inline uint32_t RingHeld(uint32_t in, uint32_t out) { return in - out; }
inline uint32_t RingFree(uint32_t size, uint32_t in, uint32_t out) {
  const uint32_t held = in - out;
  return held >= size ? 0 : size - held;
}
// The free space at which the reader reads on (and the workers wake it).
constexpr uint32_t kReaderGate = 32768;

}  // namespace dm
