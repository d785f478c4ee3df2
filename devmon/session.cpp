/*
 * Holds the process-wide session pointer and makes, finds and frees the record behind it, along
 * with its ring buffers. NewSession leaves the pointer alone, so its caller must set g_session
 * before anything can find the record through CurrentSession. FreeSession releases memory only, so
 * pipes, lock and buffers have to be released before it.
 */
#include "devmon/session.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "devmon/log.h"
#include "devmon/platform.h"

namespace dm {

DevMonSession* g_session = nullptr;
uint8_t g_locatedFlag = 0;
LockedText g_locatedAddress;
ModelPath g_modelPath;
ScanWorker g_scanWorker = ScanWorker::kNone;

DevMonSession* CurrentSession() {
  if (!g_session) Log("***TlsGetValueTmp=NULL");
  return g_session;  // read once more: the caller's thread is the only writer
}

DevMonSession* NewSession() {
  DevMonSession* s = new (std::nothrow) DevMonSession();
  if (!s) Log("***TlsSetValueTmp=NULL");
  return s;
}

void FreeSession(DevMonSession* session) {
  if (!session) return;
  if (g_session == session) g_session = nullptr;
  delete session;
  Log("***TlsSetValueTmp=NULL");
}

void FreeRings(DevMonSession& session) {
  for (int i = 0; i < 2; ++i) {
    std::free(session.rings[i]);
    session.rings[i] = nullptr;
    session.ringBytes[i] = 0;
  }
}

bool EnsureBuffer(uint8_t** buffer, uint64_t* held, uint64_t bytes) {
  if (*buffer && *held >= bytes) return true;
  // Matters where size_t is narrower than 64 bits: the cast below would cut the size short.
  if (bytes > SIZE_MAX) return false;
  // Allocated before the old buffer is freed, so a refusal loses nothing; the old contents are not
  // carried over.
  void* fresh = g_platform.zeroAlloc(static_cast<size_t>(bytes));
  if (!fresh) return false;
  std::free(*buffer);
  *buffer = static_cast<uint8_t*>(fresh);
  *held = bytes;
  return true;
}

Transport& ChannelOf(DevMonSession& session) {
  if (session.networkFlag) return session.net;
  return session.usb;
}

void SetAdjustmentWord(DevMonSession& session, uint32_t media, uint32_t filter, uint32_t descreen) {
  // Media 10 with the others 0 gives 0x0A0000.
  session.adjustmentWord = ((media & 0xFF) << 16) | ((filter & 0xFF) << 8) | (descreen & 0xFF);
}

double WaitWhileScanning(DevMonSession& session) {
  const uint64_t start = g_platform.monotonicMs();
  for (int step = 0; step < 1000 && session.scanStatus.load() == DEVMON_STATUS_SCANNING; ++step)
    g_platform.sleepMs(100);
  return static_cast<double>(g_platform.monotonicMs() - start) / 1000.0;
}

}  // namespace dm
