/*
 * Keeps the array values of the current operator's attributes in a doubly linked list of heap
 * chunks hanging from the job's attribute record, and looks entries up by id. An array read from
 * the stream is copied into a chunk and its entry holds only a pointer there, so releasing the
 * arrays leaves such entries dangling. The first chunk is made at job start and reused from
 * operator to operator; the later ones are freed.
 */
#include "stream/attributes.h"

#include <cstddef>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "stream/input_stream.h"

namespace rm {

namespace {

constexpr size_t kChunkHeader = sizeof(AttributeChunk);

uint8_t* Payload(AttributeChunk* c) { return reinterpret_cast<uint8_t*>(c) + kChunkHeader; }

void FreeChunks(AttributeChunk* c) {
  while (c) {
    AttributeChunk* next = c->next;
    ModuleFree(c);
    c = next;
  }
}

AttributeChunk* LastChunk() {
  AttributeChunk* c = CurrentJob().attributes.firstChunk;
  while (c && c->next) c = c->next;
  return c;
}

// Links a new chunk at the tail, or as the first. It starts with no free bytes, so a chunk made
// for one large array is never shared; callers wanting a shared chunk set freeBytes themselves.
AttributeChunk* AppendChunk(uint32_t payloadBytes) {
  auto* c = static_cast<AttributeChunk*>(ModuleAlloc(static_cast<uint32_t>(kChunkHeader) + payloadBytes));
  if (!c) return nullptr;
  c->next = nullptr;
  c->prev = LastChunk();
  c->chunkSize = static_cast<uint32_t>(kChunkHeader) + payloadBytes;
  c->freeBytes = 0;
  if (c->prev) c->prev->next = c;
  else CurrentJob().attributes.firstChunk = c;
  return c;
}

// Where an array of `bytes` bytes goes; null when memory is short.
uint8_t* ArrayStorage(uint32_t bytes) {
  if (bytes > kChunkPayload) {
    AttributeChunk* c = AppendChunk(bytes);
    return c ? Payload(c) : nullptr;
  }
  // First fit over the shared chunks: after arrays of 300 and 200 bytes, the second in a new chunk
  // since only 196 were left, one of 100 goes back into the first at offset 300. Nothing is
  // aligned, so elements must be copied out, as AttrElement does.
  for (AttributeChunk* c = CurrentJob().attributes.firstChunk; c; c = c->next) {
    if (c->chunkSize == kChunkHeader + kChunkPayload && c->freeBytes >= bytes) {
      uint8_t* p = Payload(c) + (kChunkPayload - c->freeBytes);
      c->freeBytes -= bytes;
      return p;
    }
  }
  AttributeChunk* c = AppendChunk(kChunkPayload);
  if (!c) return nullptr;
  c->freeBytes = kChunkPayload - bytes;
  return Payload(c);
}

}  // namespace

int InitAttributeChunks() {
  // Frees chunks left from an earlier call, which would otherwise leak.
  ReleaseAttributeChunks();
  AttributeChunk* c = AppendChunk(kChunkPayload);
  if (!c) return 0;
  c->freeBytes = kChunkPayload;
  return 1;
}

AttributeRecord::~AttributeRecord() { FreeChunks(firstChunk); }

void ReleaseAttributeChunks() {
  AttributeRecord& attributes = CurrentJob().attributes;
  FreeChunks(attributes.firstChunk);
  // Cleared so that the record's destructor does not free the chunks again.
  attributes.firstChunk = nullptr;
}

void ReleaseAttributeArrays() {
  AttributeRecord& attributes = CurrentJob().attributes;
  if (!attributes.firstChunk) return;
  FreeChunks(attributes.firstChunk->next);
  attributes.firstChunk->next = nullptr;
  attributes.firstChunk->prev = nullptr;
  attributes.firstChunk->freeBytes = kChunkPayload;
}

void ClearAttributeIds() {
  for (auto& e : CurrentJob().attributes.AttributeList) e.id = 0;
}

namespace attributes_detail {

int ReadArrayValue(InputRecord& input, AttributeEntry& e, int elem) {
  // No elements until the length and data are read.
  e.count = 0;
  std::memset(e.value, 0, sizeof e.value);
  int lengthTag = ReadByteFrom(input);
  uint32_t length;
  if (lengthTag == kUByte) {
    length = static_cast<uint32_t>(ReadByteFrom(input));
  } else if (lengthTag == kUInt16) {
    uint8_t b[2];
    ReadBytesFrom(input, b, 2);
    length = static_cast<uint32_t>(b[0] | (b[1] << 8));
  } else {
    return SetXlErrorDetail(InternalError, KERNEL, 136, nullptr, 0, nullptr, 0);
  }
  // Cannot overflow: at most 65535 elements of 4 bytes.
  uint32_t bytes = length * static_cast<uint32_t>(elem);
  e.count = static_cast<uint16_t>(length);
  uint8_t* data = nullptr;
  if (bytes) {
    data = ArrayStorage(bytes);
    if (!data) return SetXlError(InsufficientMemory, KERNEL);
    ReadBytesFrom(input, data, bytes);
  }
  // The entry stores the pointer itself, null for an array of length 0.
  std::memcpy(e.value, &data, sizeof data);
  return 1;
}

}  // namespace attributes_detail

int AttributeChunkCount() {
  int n = 0;
  for (AttributeChunk* c = CurrentJob().attributes.firstChunk; c; c = c->next) ++n;
  return n;
}

uint32_t AttributeChunkSizeOf(const uint8_t* data) {
  for (AttributeChunk* c = CurrentJob().attributes.firstChunk; c; c = c->next) {
    const uint8_t* p = Payload(c);
    if (data >= p && data < p + (c->chunkSize - kChunkHeader)) return c->chunkSize;
  }
  return 0;
}

const AttributeEntry* FindAttribute(uint8_t id) {
  AttributeRecord& attributes = CurrentJob().attributes;
  // With a repeated id the last entry wins here, whereas CollectAttributes keeps the one nearest
  // the front.
  for (int i = attributes.AttributeCount - 1; i >= 0; --i)
    if (attributes.AttributeList[i].id == id) return &attributes.AttributeList[i];
  return nullptr;
}

int attributes_detail::CheckKnownEntries(std::initializer_list<uint8_t> ids) {
  AttributeRecord& attributes = CurrentJob().attributes;
  for (int i = attributes.AttributeCount - 1; i >= 0; --i) {
    bool known = false;
    for (uint8_t id : ids) known |= attributes.AttributeList[i].id == id;
    if (!known) return SetXlError(IllegalAttribute, KERNEL);
  }
  return 1;
}

bool AttrTypeIs(const AttributeEntry& e, std::initializer_list<uint8_t> types) {
  for (uint8_t t : types)
    if (e.type == t) return true;
  return false;
}

}  // namespace rm
