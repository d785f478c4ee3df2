// Steps of a session's life whose work is built elsewhere: the colour
// library, the reader thread, the guard on the TWAIN log file and the network
// library. Until that
// work lands each is a placeholder in pending_hooks.cpp that does nothing and
// succeeds; delete a placeholder when its step is written.
#pragma once

namespace dm {

struct DevMonSession;

// DevMon_Open: binds the colour library for the session; false fails the open.
bool BindColourLibrary(DevMonSession& session);
// The stop command and DevMon_Close: ends the session's colour job (EndKORAX).
void EndColourJob(DevMonSession& session);
// DevMon_Open: makes the start event and starts the reader thread.
void StartReader(DevMonSession& session);
// DevMon_Close: asks the reader thread to stop and waits for it.
void StopReader(DevMonSession& session);
// DevMon_Open (true) and DevMon_Close (false): the read-only guard on TWAIN.LOG.
void GuardTwainLog(bool sessionOpen);
// Process detach: frees the network library when it was loaded.
void FreeNetworkLibrary();

}  // namespace dm
