// The file/host readers over the input buffer.
//
// Module-wide here: the 1 MiB input buffer itself, allocated with the module
// and lent to each job's reader (one job at a time reads it), so that a job
// start never has to find a megabyte. Everything else the readers keep is
// the job's (InputRecord).
#include "stream/input_stream.h"

#include <cstring>

#include "base/job_context.h"
#include "base/page_state.h"

namespace rm {

namespace {
uint8_t g_inputBufferStorage[kInputBufferSize];
}

InputRecord::InputRecord()
    : hooks{ReadInputByte, ReadInputBytes, PeekInputByte, PeekInputBytes, SkipInputBytes},
      reader{g_inputBufferStorage, 0, 0, 1, {}, 0, 0, 0, 0} {}

namespace {

void SyncDirectLength(InputReaderState& in) { in.directLength = in.pushBackCount ? 0 : in.inputLength; }

void Refill() {
  InputRecord& input = CurrentJob().input;
  InputReaderState& in = input.reader;
  uint32_t length = 0;
  if (input.hostMode) {
    if (input.hostReadCallback) input.hostReadCallback(in.InputBuffer, kInputBufferSize, &length);
    if (length > kInputBufferSize) length = kInputBufferSize;  // a host can't hand over more than it was asked
  } else if (input.spoolFile) {
    length = static_cast<uint32_t>(std::fread(in.InputBuffer, 1, kInputBufferSize, input.spoolFile));
  }
  in.inputLength = length;
  in.refill = 0;
  in.readPosition = 0;
  SyncDirectLength(in);
}

// Takes one byte from the input; the end of input reads as 0x42 and consumes
// nothing.
inline int TakeInputByte() {
  InputRecord& input = CurrentJob().input;
  InputReaderState& in = input.reader;
  if (static_cast<uint32_t>(in.readPosition) == in.inputLength) in.refill = 1;
  if (in.refill) Refill();
  if (in.inputLength == 0) {
    ++input.endReads;
    return kEndOfInputByte;
  }
  return in.InputBuffer[in.readPosition++];
}

}  // namespace

int ReadInputByte() {
  InputReaderState& in = CurrentJob().input.reader;
  if (in.pushBackCount) {
    int b = in.PushBackBuffer[in.pushBackRead++];
    if (--in.pushBackCount == 0) {
      in.pushBackRead = in.pushBackFill = 0;
      SyncDirectLength(in);
    }
    return b;
  }
  return TakeInputByte();
}

int ReadInputBytes(uint8_t* buffer, uint32_t n) {
  InputReaderState& in = CurrentJob().input.reader;
  uint32_t i = 0;
  // Fast path: whole runs straight from the buffer once the push-back is used up.
  while (i < n) {
    if (in.pushBackCount == 0 && static_cast<uint32_t>(in.readPosition) < in.inputLength &&
        !in.refill) {
      uint32_t avail = in.inputLength - static_cast<uint32_t>(in.readPosition);
      uint32_t take = avail < n - i ? avail : n - i;
      std::memcpy(buffer + i, in.InputBuffer + in.readPosition, take);
      in.readPosition += static_cast<int32_t>(take);
      i += take;
      continue;
    }
    buffer[i++] = static_cast<uint8_t>(ReadInputByte());
  }
  return 0;
}

int PeekInputByte() {
  InputReaderState& in = CurrentJob().input.reader;
  if (in.pushBackCount) return in.PushBackBuffer[in.pushBackRead];
  int b = TakeInputByte();
  in.PushBackBuffer[0] = static_cast<uint8_t>(b);
  in.pushBackRead = 0;
  in.pushBackCount = 1;
  in.pushBackFill = 1;
  SyncDirectLength(in);
  return b;
}

uint32_t PeekInputBytes(uint8_t* buffer, uint32_t n) {
  InputReaderState& in = CurrentJob().input.reader;
  if (n == 0) return 0;
  // Bytes already peeked sit from the read index on; all n must fit behind it.
  if (in.pushBackRead + n > kPushBackSize) return 0;
  while (in.pushBackCount < n) {
    in.PushBackBuffer[in.pushBackFill++] = static_cast<uint8_t>(TakeInputByte());
    ++in.pushBackCount;
  }
  SyncDirectLength(in);
  std::memcpy(buffer, in.PushBackBuffer + in.pushBackRead, n);
  return n;
}

void SkipInputBytes(uint32_t n) {
  InputReaderState& in = CurrentJob().input.reader;
  while (n) {
    if (in.pushBackCount) {
      uint32_t drop = in.pushBackCount < n ? in.pushBackCount : n;
      in.pushBackCount -= drop;
      in.pushBackRead += drop;
      if (in.pushBackCount == 0) in.pushBackRead = in.pushBackFill = 0;
      SyncDirectLength(in);
      n -= drop;
    } else {
      TakeInputByte();
      --n;
    }
  }
}

void InstallInputReaders() {
  CurrentJob().input.hooks = {ReadInputByte, ReadInputBytes, PeekInputByte, PeekInputBytes, SkipInputBytes};
}

void ResetInputReader() {
  InputReaderState& in = CurrentJob().input.reader;
  in.pushBackCount = in.pushBackRead = in.pushBackFill = 0;
  SyncDirectLength(in);
  if (CurrentJob().baseInputs.initPageDescRing) CurrentJob().baseInputs.initPageDescRing();
  CreateDeviceRecord();
  CurrentJob().device.BandHeightFixed = 0x2000000;
}

void PrepareFileInput() {
  InputReaderState& in = CurrentJob().input.reader;
  in.inputLength = 0;
  in.readPosition = 0;
  in.refill = 1;
  in.pushBackCount = in.pushBackRead = in.pushBackFill = 0;
  SyncDirectLength(in);
}

void PrepareHostInput(const uint8_t* first, uint32_t n) {
  InputReaderState& in = CurrentJob().input.reader;
  if (n > kInputBufferSize) n = kInputBufferSize;
  if (n && first) std::memcpy(in.InputBuffer, first, n);
  in.inputLength = first ? n : 0;
  in.readPosition = 0;
  in.refill = 0;
  in.pushBackCount = in.pushBackRead = in.pushBackFill = 0;
  SyncDirectLength(in);
}

}  // namespace rm
