// The scanner commands of DevMon_WriteCommand and the status query.
//
// Every command goes through ChannelOf(session).exchange, so the same code
// runs over USB and TCP. The abort command is the only one sent while scan
// data flows, and it reads no reply so as not to disturb the data channel.
#pragma once
#include <cstdint>

namespace dm {

struct DevMonSession;

// Asks the scanner for its model, version, sensor offsets and gap table and
// stores them in the session: 0; -1 the scanner refused the query; a
// transfer status; -99 without a session.
int32_t writeStatusCommand(DevMonSession* session);

// The body of DevMon_WriteCommand on the current session: 20 lock, 21
// unlock, 61 abort, 63 stop, 70 feeder state; any other value answers 0.
int32_t WriteCommand(int32_t command);

}  // namespace dm
