/*
 * Builds one system-wide event name from a session's port and model row, and creates or closes an
 * event under it. The session's lockEvent links the two calls: GetMutex fills it, and FreeMutex
 * works from that handle alone without rebuilding the name, so a later change of port or model
 * doesn't affect the release.
 */
#include "devmon/lock.h"

#include "devmon/log.h"
#include "devmon/model_table.h"
#include "devmon/platform.h"
#include "devmon/session.h"

namespace dm {

std::string LockName(const DevMonSession& session) {
  const ModelEntry* row = ModelRow(session.modelIndex);
  // An index without a row, such as kNoModel (49), borrows row 0's name, so port 3 gives
  // "Global\3kuvra".
  if (!row) row = ModelRow(kDefaultModelRow);
  return "Global\\" + std::to_string(session.usbPort) + row->name;
}

int32_t GetMutex(DevMonSession* session) {
  Log("GetMutex Called!");
  if (!session) return DEVMON_ERROR_NO_SESSION;
  const std::string name = LockName(*session);
  bool existed = false;
  uint32_t error = 0;
  void* event = g_platform.createNamedEvent(name.c_str(), &existed, &error);
  if (!event) {
    Log("***GetMutex CreateEvent %s(NULL) GetLastError= %d,nRet = %d", name.c_str(), error, -1);
    return -1;
  }
  if (existed) {
    int32_t result = -2;
    // This handle refers to the existing event as well; left open, it would keep the name alive
    // after the holder lets go.
    if (!g_platform.closeHandle(event)) {
      result = -3;
      // The duplicate cannot be closed: keep it for the release, unless the
      // session already holds its own handle, which stays as it is.
      if (!session->lockEvent) session->lockEvent = event;
    }
    Log("***GetMutex CreateEvent %s(%d) and close GetLastError= %d,nRet = %d", name.c_str(), HandleNumber(event), error,
        result);
    return result;
  }
  session->lockEvent = event;
  Log("GetMutex %s(%d) GetInfo= %d,nRet = %d", name.c_str(), HandleNumber(event), error, 0);
  return 0;
}

int32_t FreeMutex(DevMonSession* session) {
  Log("FreeMutex Called!");
  if (!session) return DEVMON_ERROR_NO_SESSION;
  if (!session->lockEvent) {
    Log("FreeMutex(Null) return 0");
    return 0;
  }
  if (g_platform.closeHandle(session->lockEvent)) {
    Log("FreeMutex CloseHandle= %d", HandleNumber(session->lockEvent));
    session->lockEvent = nullptr;
  } else {
    Log("***FreeMutex CloseHandle= %d,error=%d", HandleNumber(session->lockEvent), g_platform.lastError());
  }
  return 0;
}

}  // namespace dm
