// The guard on the log file "TWAIN.LOG" in the temporary folder: while a
// session is open the file carries the read-only attribute, so that nothing
// writes it during a scan. The device monitor never creates, reads or writes
// the file; closing gives it back the attributes it had when the session
// opened.
#pragma once

namespace dm {

struct DevMonSession;

// DevMon_Open: remembers the file's attributes and adds read-only.
void GuardTwainLog(DevMonSession& session);
// DevMon_Close: restores the remembered attributes (nothing when there was no
// file to guard).
void ReleaseTwainLog(DevMonSession& session);

}  // namespace dm
