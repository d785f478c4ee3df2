#include "stream/input_stream.h"

#include <cstring>

#include "base/job_context.h"
#include "base/page_state.h"

namespace rm {

InputReaderHooks g_inputHooks = {ReadInputByte, ReadInputBytes, PeekInputByte, PeekInputBytes, SkipInputBytes};

namespace {
uint8_t g_inputBufferStorage[kInputBufferSize];
}

InputReaderState g_input = {g_inputBufferStorage, 0, 0, 1, {}, 0, 0, 0};

uint32_t InputEndReads = 0;
int HostMode = 0;
HostReadFn HostReadCallback = nullptr;
FILE* SpoolFile = nullptr;

namespace {

void Refill() {
  uint32_t length = 0;
  if (HostMode) {
    if (HostReadCallback) HostReadCallback(g_input.InputBuffer, kInputBufferSize, &length);
    if (length > kInputBufferSize) length = kInputBufferSize;  // a host can't hand over more than it was asked
  } else if (SpoolFile) {
    length = static_cast<uint32_t>(std::fread(g_input.InputBuffer, 1, kInputBufferSize, SpoolFile));
  }
  g_input.inputLength = length;
  g_input.refill = 0;
  g_input.readPosition = 0;
}

// Takes one byte from the input; the end of input reads as 0x42 and consumes
// nothing.
inline int TakeInputByte() {
  if (static_cast<uint32_t>(g_input.readPosition) == g_input.inputLength) g_input.refill = 1;
  if (g_input.refill) Refill();
  if (g_input.inputLength == 0) {
    ++InputEndReads;
    return kEndOfInputByte;
  }
  return g_input.InputBuffer[g_input.readPosition++];
}

}  // namespace

int ReadInputByte() {
  if (g_input.pushBackCount) {
    int b = g_input.PushBackBuffer[g_input.pushBackRead++];
    if (--g_input.pushBackCount == 0) g_input.pushBackRead = g_input.pushBackFill = 0;
    return b;
  }
  return TakeInputByte();
}

int ReadInputBytes(uint8_t* buffer, uint32_t n) {
  uint32_t i = 0;
  // Fast path: whole runs straight from the buffer once the push-back is used up.
  while (i < n) {
    if (g_input.pushBackCount == 0 && static_cast<uint32_t>(g_input.readPosition) < g_input.inputLength &&
        !g_input.refill) {
      uint32_t avail = g_input.inputLength - static_cast<uint32_t>(g_input.readPosition);
      uint32_t take = avail < n - i ? avail : n - i;
      std::memcpy(buffer + i, g_input.InputBuffer + g_input.readPosition, take);
      g_input.readPosition += static_cast<int32_t>(take);
      i += take;
      continue;
    }
    buffer[i++] = static_cast<uint8_t>(ReadInputByte());
  }
  return 0;
}

int PeekInputByte() {
  if (g_input.pushBackCount) return g_input.PushBackBuffer[g_input.pushBackRead];
  int b = TakeInputByte();
  g_input.PushBackBuffer[0] = static_cast<uint8_t>(b);
  g_input.pushBackRead = 0;
  g_input.pushBackCount = 1;
  g_input.pushBackFill = 1;
  return b;
}

uint32_t PeekInputBytes(uint8_t* buffer, uint32_t n) {
  if (n == 0) return 0;
  // Bytes already peeked sit from the read index on; all n must fit behind it.
  if (g_input.pushBackRead + n > kPushBackSize) return 0;
  while (g_input.pushBackCount < n) {
    g_input.PushBackBuffer[g_input.pushBackFill++] = static_cast<uint8_t>(TakeInputByte());
    ++g_input.pushBackCount;
  }
  std::memcpy(buffer, g_input.PushBackBuffer + g_input.pushBackRead, n);
  return n;
}

void SkipInputBytes(uint32_t n) {
  while (n) {
    if (g_input.pushBackCount) {
      uint32_t drop = g_input.pushBackCount < n ? g_input.pushBackCount : n;
      g_input.pushBackCount -= drop;
      g_input.pushBackRead += drop;
      if (g_input.pushBackCount == 0) g_input.pushBackRead = g_input.pushBackFill = 0;
      n -= drop;
    } else {
      TakeInputByte();
      --n;
    }
  }
}

void InstallInputReaders() {
  g_inputHooks = {ReadInputByte, ReadInputBytes, PeekInputByte, PeekInputBytes, SkipInputBytes};
}

void ResetInputReader() {
  g_input.pushBackCount = g_input.pushBackRead = g_input.pushBackFill = 0;
  InitPageDescRing();
  CreateDeviceRecord();
  CurrentJob().device.BandHeightFixed = 0x2000000;
}

void PrepareFileInput() {
  g_input.inputLength = 0;
  g_input.readPosition = 0;
  g_input.refill = 1;
  g_input.pushBackCount = g_input.pushBackRead = g_input.pushBackFill = 0;
}

void PrepareHostInput(const uint8_t* first, uint32_t n) {
  if (n > kInputBufferSize) n = kInputBufferSize;
  if (n && first) std::memcpy(g_input.InputBuffer, first, n);
  g_input.inputLength = first ? n : 0;
  g_input.readPosition = 0;
  g_input.refill = 0;
  g_input.pushBackCount = g_input.pushBackRead = g_input.pushBackFill = 0;
}

}  // namespace rm
