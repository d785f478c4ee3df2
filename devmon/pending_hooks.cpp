// First forms of session steps not built yet (see session_hooks.h).
#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "devmon/session_hooks.h"

namespace dm {

// The reader thread's loop without its work: it waits for the start event
// (at most 100000 ms a time), leaves as soon as the reader state is no longer
// kReaderRunning and then sets kReaderEnded. Reading the page's blocks into
// the rings (Block2Buffer, while the scan status is 100 and the abort flag is
// set or ring 0 has 32768 bytes free) comes with the block reader.
void Device2BufferLoop1(DevMonSession& s) {
  ReaderLog("Device2BufferLoop1 Called!");
  while (s.readerState.load() == kReaderRunning) {
    g_platform.waitEvent(s.startEvent, 100000);
    if (s.readerState.load() != kReaderRunning) break;
    ReaderLog("Device2BufferLoop1(%d) WaitOK(Use=%d)", s.abortFlag.load(), s.ringIn[0].load() - s.ringOut[0].load());
    g_platform.resetEvent(s.startEvent);
  }
  s.readerState = kReaderEnded;
  ReaderLog("Device2BufferLoop1(%d) EndLoop,SW_RemainBufferSize=%d ScannerStatus=%d", s.abortFlag.load(), 0,
            s.scanStatus.load());
}

void ResetJpegDecoding(bool) {}
void FreeNetworkLibrary() {}

}  // namespace dm
