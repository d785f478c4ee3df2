// The PCL XL input byte stream.
//
// Every byte of the stream, tags and embedded data alike, is read through the
// five InputReaderHooks. Normally they point at the file/host readers here,
// which serve bytes from the 1 MiB InputBuffer and refill it from the spool
// file (file mode) or the host's read callback (host mode). A user-defined
// stream points them at its own readers while it plays.
//
// End of input is not an error state: an ended input yields 0x42 (the
// EndSession tag) for every byte, so the main loop ends the session and data
// readers receive 0x42 bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/host_interface.h"
#include "base/job_context.h"

namespace rm {

struct InputReaderHooks {
  int (*ReadByteHook)();
  int (*ReadBytesHook)(uint8_t* buffer, uint32_t n);
  int (*PeekByteHook)();
  uint32_t (*PeekBytesHook)(uint8_t* buffer, uint32_t n);
  void (*SkipBytesHook)(uint32_t n);
};

constexpr uint32_t kPushBackSize = 128;
constexpr uint8_t kEndOfInputByte = 0x42;

struct InputReaderState {
  uint8_t* InputBuffer;   // kInputBufferSize bytes, the module's
  uint32_t inputLength;   // valid bytes in InputBuffer
  int32_t readPosition;   // next byte
  int32_t refill;         // 1: the next read refills first
  uint8_t PushBackBuffer[kPushBackSize];
  uint32_t pushBackCount;
  uint32_t pushBackRead;
  uint32_t pushBackFill;
  // The end of the bytes the inline readers below may take from InputBuffer:
  // inputLength while nothing is pushed back, else 0. Kept by the readers
  // whenever either changes.
  uint32_t directLength;
};

// The file/host readers.
int ReadInputByte();
int ReadInputBytes(uint8_t* buffer, uint32_t n);
int PeekInputByte();
// Copies the next n bytes without consuming them; returns n, or 0 when n is
// more than the push-back buffer can hold (nothing is taken then).
uint32_t PeekInputBytes(uint8_t* buffer, uint32_t n);
void SkipInputBytes(uint32_t n);

// The job's input (CurrentJob().input): the hooks every byte is read
// through, the file/host reader's state and the source it refills from.
struct InputRecord {
  InputRecord();  // the file/host readers over the module's input buffer

  InputReaderHooks hooks;
  InputReaderState reader;
  // Bytes handed out past the end of the input (each of them 0x42). Readers
  // of embedded data compare it before and after a read to tell data that
  // ran dry from data that happens to hold 0x42 bytes.
  uint32_t endReads = 0;
  // The job's source (set by the render exports): the host's read callback
  // in host mode, else the spool file.
  int hostMode = 0;
  HostReadFn hostReadCallback = nullptr;
  FILE* spoolFile = nullptr;
};

void InstallInputReaders();
// Job-start reset: push-back emptied, page-descriptor ring and output band
// buffer initialised, the job's device record created.
void ResetInputReader();

// Entry states of the two render modes.
void PrepareFileInput();                                  // refill from the spool file on first read
void PrepareHostInput(const uint8_t* first, uint32_t n);  // first block served first

// Reads through the hooks. While the file/host readers are the hooks and no
// byte is pushed back, bytes the input buffer holds are taken here, as those
// readers would take them; a refill, the end of the input and every other
// reader are the hooks' (the refill is only due at the buffer's end).
inline int ReadByteFrom(InputRecord& input) {
  InputReaderState& in = input.reader;
  if (input.hooks.ReadByteHook == ReadInputByte && static_cast<uint32_t>(in.readPosition) < in.directLength)
    return in.InputBuffer[in.readPosition++];
  return input.hooks.ReadByteHook();
}
inline int ReadBytesFrom(InputRecord& input, uint8_t* b, uint32_t n) {
  InputReaderState& in = input.reader;
  if (input.hooks.ReadBytesHook == ReadInputBytes &&
      uint64_t{static_cast<uint32_t>(in.readPosition)} + n <= in.directLength) {
    std::memcpy(b, in.InputBuffer + in.readPosition, n);
    in.readPosition += static_cast<int32_t>(n);
    return 0;
  }
  return input.hooks.ReadBytesHook(b, n);
}

// Convenience for operators.
inline int ReadByte() { return ReadByteFrom(CurrentJob().input); }
inline int ReadBytes(uint8_t* b, uint32_t n) { return ReadBytesFrom(CurrentJob().input, b, n); }

}  // namespace rm
