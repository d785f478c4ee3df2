// User-defined streams (BeginStream ... RemoveStream, operators.h); the job
// start and end hooks ResetStreams and FreeStreams are in job_lifecycle.h.
#pragma once
#include <cstdint>

namespace rm {

constexpr uint32_t kStreamChunkBytes = 1024;

struct StreamChunk;
struct UserStream;

// The job's user-defined streams (CurrentJob().streams): the streams held,
// the one being recorded and the one playing.
struct UserStreamRecord {
  UserStream* first;
  UserStream* last;
  int32_t recording;
  UserStream* recorded;
  StreamChunk* recordedLast;  // the chunk ReadStream appends to
  // Playback.
  int32_t playing;
  StreamChunk* chunk;
  uint32_t offset;  // next byte of `chunk`
};

// Introspection for tests: streams held, hidden versions included.
int UserStreamCount();
// The used bytes of each chunk of the visible stream of that name (up to
// maxChunks of them); returns the number of chunks, -1 when there is none.
int UserStreamChunkUse(const uint8_t* name, uint16_t nameLength, uint8_t nameType, uint32_t* usedBytes,
                       int maxChunks);

}  // namespace rm
