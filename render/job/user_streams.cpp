// User-defined streams: BeginStream, ReadStream and EndStream record the bytes
// of embedded data blocks under a name; ExecStream plays them by pointing the
// input hooks at the stream readers below, so that the main loop reads the
// recorded operators as if they stood in the input; RemoveStream deletes a
// stream. Streams live for the whole job.
//
// A stream's bytes sit in a list of 1024-byte chunks. A name defined again
// hides the earlier stream until the new one is removed. Playback ends by
// itself after the stream's last byte: the input readers come back and the
// interpretation goes on with the byte after ExecStream (an operator cut at
// the end of a stream takes the rest of its bytes from the input).
#include "job/user_streams.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/embedded_data.h"
#include "job/job_lifecycle.h"
#include "job/operators.h"
#include "stream/attributes.h"
#include "stream/input_stream.h"

namespace rm {

struct StreamChunk {
  StreamChunk* next;
  uint32_t freeBytes;  // kStreamChunkBytes in a new chunk
  uint8_t data[kStreamChunkBytes];
  uint32_t used() const { return kStreamChunkBytes - freeBytes; }
};

struct UserStream {
  UserStream* next;
  UserStream* prev;
  UserStream* previousVersion;  // the stream of the same name this one hides
  StreamChunk* firstChunk;
  uint16_t nameLength;  // bytes
  uint8_t nameType;     // kUByteArray or kUInt16Array
  uint8_t name[1];      // nameLength bytes
};

namespace {

constexpr uint8_t kReadStreamTag = 0x5C;
constexpr uint8_t kEndStreamTag = 0x5D;

StreamChunk* NewChunk() {
  auto* c = static_cast<StreamChunk*>(ModuleAlloc(sizeof(StreamChunk)));
  if (!c) return nullptr;
  c->next = nullptr;
  c->freeBytes = kStreamChunkBytes;
  return c;
}

void FreeChunks(StreamChunk* c) {
  while (c) {
    StreamChunk* next = c->next;
    ModuleFree(c);
    c = next;
  }
}

void FreeStream(UserStream* s) {
  while (s) {
    UserStream* older = s->previousVersion;
    FreeChunks(s->firstChunk);
    ModuleFree(s);
    s = older;
  }
}

void Unlink(UserStream* s) {
  UserStreamRecord& streams = CurrentJob().streams;
  (s->prev ? s->prev->next : streams.first) = s->next;
  (s->next ? s->next->prev : streams.last) = s->prev;
  s->next = s->prev = nullptr;
}

void Append(UserStream* s) {
  UserStreamRecord& streams = CurrentJob().streams;
  s->prev = streams.last;
  s->next = nullptr;
  (streams.last ? streams.last->next : streams.first) = s;
  streams.last = s;
}

// The StreamName checks of BeginStream, ExecStream and RemoveStream, from the
// last attribute to the first.
const AttributeEntry* StreamNameAttribute() {
  if (CurrentJob().attributes.AttributeCount == 0) {
    SetXlError(MissingAttribute, KERNEL);
    return nullptr;
  }
  for (int i = CurrentJob().attributes.AttributeCount - 1; i >= 0; --i) {
    const AttributeEntry& e = CurrentJob().attributes.AttributeList[i];
    if (e.id != aStreamName) {
      SetXlError(IllegalAttribute, KERNEL);
      return nullptr;
    }
    if (e.type != kUByteArray && e.type != kUInt16Array) {
      SetXlError(IllegalAttributeDataType, KERNEL);
      return nullptr;
    }
    if (e.count == 0) {
      SetXlError(IllegalArraySize, KERNEL);
      return nullptr;
    }
  }
  return &CurrentJob().attributes.AttributeList[0];
}

uint32_t NameBytes(const AttributeEntry& e) { return e.type == kUInt16Array ? 2u * e.count : e.count; }

UserStream* FindStream(const AttributeEntry& name) {
  const uint32_t n = NameBytes(name);
  for (UserStream* s = CurrentJob().streams.first; s; s = s->next)
    if (s->nameType == name.type && s->nameLength == n && std::memcmp(s->name, AttrBytes(name), n) == 0) return s;
  return nullptr;
}

// --- playback ---

void EndPlayback() {
  UserStreamRecord& streams = CurrentJob().streams;
  streams.playing = 0;
  streams.chunk = nullptr;
  streams.offset = 0;
  InstallInputReaders();
  CurrentJob().error.OperatorPosition = CurrentJob().error.savedOperatorPosition;
  CurrentJob().error.savedOperatorPosition = 0;
}

// The chunk holding the next byte, moving past used-up chunks; null at the
// stream's end.
StreamChunk* CurrentChunk() {
  UserStreamRecord& streams = CurrentJob().streams;
  while (streams.chunk && streams.offset >= streams.chunk->used()) {
    streams.chunk = streams.chunk->next;
    streams.offset = 0;
  }
  return streams.chunk;
}

int StreamReadByte() {
  StreamChunk* c = CurrentChunk();
  if (!c) {
    EndPlayback();
    return CurrentJob().input.hooks.ReadByteHook();
  }
  return c->data[CurrentJob().streams.offset++];
}

int StreamReadBytes(uint8_t* buffer, uint32_t n) {
  UserStreamRecord& streams = CurrentJob().streams;
  while (n) {
    StreamChunk* c = CurrentChunk();
    if (!c) {
      EndPlayback();
      return CurrentJob().input.hooks.ReadBytesHook(buffer, n);
    }
    const uint32_t take = std::min(n, c->used() - streams.offset);
    std::memcpy(buffer, c->data + streams.offset, take);
    streams.offset += take;
    buffer += take;
    n -= take;
  }
  return 0;
}

int StreamPeekByte() {
  StreamChunk* c = CurrentChunk();
  return c ? c->data[CurrentJob().streams.offset] : PeekInputByte();
}

// Bytes past the stream's end are peeked in the input, which then hands them
// out when playback has ended.
uint32_t StreamPeekBytes(uint8_t* buffer, uint32_t n) {
  UserStreamRecord& streams = CurrentJob().streams;
  uint32_t got = 0;
  CurrentChunk();
  for (StreamChunk* c = streams.chunk; c && got < n; c = c->next) {
    const uint32_t from = c == streams.chunk ? streams.offset : 0;
    const uint32_t take = std::min(n - got, c->used() - from);
    std::memcpy(buffer + got, c->data + from, take);
    got += take;
  }
  if (got == n) return n;
  return PeekInputBytes(buffer + got, n - got) ? n : 0;
}

void StreamSkipBytes(uint32_t n) {
  UserStreamRecord& streams = CurrentJob().streams;
  while (n) {
    StreamChunk* c = CurrentChunk();
    if (!c) {
      EndPlayback();
      CurrentJob().input.hooks.SkipBytesHook(n);
      return;
    }
    const uint32_t take = std::min(n, c->used() - streams.offset);
    streams.offset += take;
    n -= take;
  }
}

}  // namespace

int BeginStream() {
  UserStreamRecord& streams = CurrentJob().streams;
  if (streams.recording) return SetXlError(IllegalOperatorSequence, KERNEL);
  const AttributeEntry* name = StreamNameAttribute();
  if (!name) return 0;
  const uint32_t n = NameBytes(*name);
  if (n > 0xFFFF) return SetXlError(IllegalArraySize, KERNEL);
  auto* s = static_cast<UserStream*>(ModuleAlloc(static_cast<uint32_t>(offsetof(UserStream, name) + n)));
  StreamChunk* chunk = s ? NewChunk() : nullptr;
  if (!chunk) {
    ModuleFree(s);
    return SetXlError(InsufficientMemory, KERNEL);
  }
  s->firstChunk = chunk;
  s->nameLength = static_cast<uint16_t>(n);
  s->nameType = name->type;
  std::memcpy(s->name, AttrBytes(*name), n);
  s->previousVersion = FindStream(*name);
  if (s->previousVersion) Unlink(s->previousVersion);
  Append(s);
  streams.recorded = s;
  streams.recordedLast = chunk;
  streams.recording = 1;
  CurrentJob().expectedOperators[0] = kReadStreamTag;
  CurrentJob().expectedOperators[1] = 0;
  return 1;
}

int ReadStream() {
  UserStreamRecord& streams = CurrentJob().streams;
  if (!streams.recording) return SetXlError(IllegalOperatorSequence, KERNEL);
  const AttributeEntry* f = nullptr;
  if (!CollectAttributes({{aStreamDataLength, {kUInt32}, KERNEL}}, &f)) return 0;
  if (!f) return SetXlError(MissingAttribute, KERNEL);
  const uint32_t want = static_cast<uint32_t>(AttrNumber(*f));
  if (want == 0) return SetXlError(IllegalAttributeValue, USERSTREAM);
  uint32_t length = 0;
  if (!ReadEmbeddedLength(USERSTREAM, USERSTREAM, &length)) return 0;
  if (!CheckEmbeddedLength(length, want, USERSTREAM)) return 0;
  if (!CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, USERSTREAM);
  // The bytes go into the chunks as they arrive, so that memory follows the
  // data actually sent; a block cut short by the end of the input, or one
  // that finds no memory, leaves the stream as it was.
  StreamChunk* const last = streams.recordedLast;
  const uint32_t lastFree = last->freeBytes;
  StreamChunk* c = last;
  uint32_t left = length;
  int ok = 1;
  while (left) {
    if (c->freeBytes == 0) {
      StreamChunk* more = NewChunk();
      if (!more) {
        ok = SetXlError(InsufficientMemory, KERNEL);
        break;
      }
      c->next = more;
      c = more;
    }
    const uint32_t take = std::min(left, c->freeBytes);
    if (!ReadEmbeddedBytes(c->data + c->used(), take, USERSTREAM)) {
      ok = 0;
      break;
    }
    c->freeBytes -= take;
    left -= take;
  }
  if (!ok) {
    FreeChunks(last->next);
    last->next = nullptr;
    last->freeBytes = lastFree;
    return 0;
  }
  streams.recordedLast = c;
  CurrentJob().expectedOperators[0] = kReadStreamTag;
  CurrentJob().expectedOperators[1] = kEndStreamTag;
  return 1;
}

int EndStream() {
  UserStreamRecord& streams = CurrentJob().streams;
  if (!streams.recording) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  streams.recording = 0;
  streams.recorded = nullptr;
  streams.recordedLast = nullptr;
  CurrentJob().expectedOperators[0] = 0;
  return 1;
}

// The checks ExecStream and RemoveStream share: no stream may be playing,
// and the name must be valid. *found is the stream of that name, or null.
static int NamedStream(UserStream** found) {
  if (CurrentJob().streams.playing) return SetXlError(IllegalOperatorSequence, KERNEL);
  const AttributeEntry* name = StreamNameAttribute();
  if (!name) return 0;
  *found = FindStream(*name);
  return 1;
}

int ExecStream() {
  UserStreamRecord& streams = CurrentJob().streams;
  UserStream* s = nullptr;
  if (!NamedStream(&s)) return 0;
  if (!s) return SetXlError(StreamUndefined, USERSTREAM);
  streams.playing = 1;
  streams.chunk = s->firstChunk;
  streams.offset = 0;
  CurrentJob().input.hooks = {StreamReadByte, StreamReadBytes, StreamPeekByte, StreamPeekBytes, StreamSkipBytes};
  CurrentJob().error.savedOperatorPosition = CurrentJob().error.OperatorPosition;
  CurrentJob().error.OperatorPosition = 0;
  return 1;
}

int RemoveStream() {
  UserStreamRecord& streams = CurrentJob().streams;
  UserStream* s = nullptr;
  if (!NamedStream(&s)) return 0;
  if (!s) return SetXlErrorDetail(InternalError, USERSTREAM, 253, nullptr, 0, nullptr, 0);
  UserStream* older = s->previousVersion;
  if (older) {
    // The hidden stream takes the removed one's place in the list.
    older->prev = s->prev;
    older->next = s->next;
    (s->prev ? s->prev->next : streams.first) = older;
    (s->next ? s->next->prev : streams.last) = older;
  } else {
    Unlink(s);
  }
  if (streams.recorded == s) {
    // Only reachable through a stream that removes itself while recording,
    // which the operator sequence rules out; kept safe all the same.
    streams.recording = 0;
    streams.recorded = nullptr;
    streams.recordedLast = nullptr;
  }
  FreeChunks(s->firstChunk);
  ModuleFree(s);
  return 1;
}

void ResetStreams() { CurrentJob().streams = UserStreamRecord{}; }

void FreeStreams() {
  UserStreamRecord& streams = CurrentJob().streams;
  // A job that stopped inside a stream: the input readers come back, and the
  // error state keeps the position the failure was reported at.
  if (streams.playing) InstallInputReaders();
  for (UserStream* s = streams.first; s;) {
    UserStream* next = s->next;
    FreeStream(s);
    s = next;
  }
  CurrentJob().streams = UserStreamRecord{};
}

int UserStreamCount() {
  int n = 0;
  for (UserStream* s = CurrentJob().streams.first; s; s = s->next)
    for (UserStream* v = s; v; v = v->previousVersion) ++n;
  return n;
}

int UserStreamChunkUse(const uint8_t* name, uint16_t nameLength, uint8_t nameType, uint32_t* usedBytes,
                       int maxChunks) {
  for (UserStream* s = CurrentJob().streams.first; s; s = s->next) {
    if (s->nameType != nameType || s->nameLength != nameLength || std::memcmp(s->name, name, nameLength) != 0) continue;
    int k = 0;
    for (StreamChunk* c = s->firstChunk; c; c = c->next, ++k)
      if (k < maxChunks) usedBytes[k] = c->used();
    return k;
  }
  return -1;
}

}  // namespace rm
