/*
 * Wraps item bytes in TWAIN container blocks for an application, and takes one value out of a
 * container it sent. Each builder computes the block size and gives BuildContainer a lambda that
 * writes the header and items between lock and unlock. ReadSentItem works the other way, checking
 * the block's real size before it reads each part. Both directions cut strings through CopyString.
 * Numbers are not converted here, so callers pass FIX32 and frames already in wire form.
 */
#include "core/capability_containers.h"

#include <cstring>

#include "core/global_memory.h"

namespace {

constexpr size_t kOneValueHeader = offsetof(TW_ONEVALUE, Item);        // 2
constexpr size_t kArrayHeader = offsetof(TW_ARRAY, ItemList);          // 6
constexpr size_t kEnumHeader = offsetof(TW_ENUMERATION, ItemList);     // 14

// Allocates and zero-fills a block of `size` bytes and hands it to `fill`.
template <typename Fill>
TW_UINT16 BuildContainer(TW_CAPABILITY* cap, TW_UINT16 conType, size_t size, Fill fill) {
  CGlobalMemory& memory = GlobalMemory();
  TW_HANDLE handle = memory.Alloc(size);
  if (!handle) return TWCC_LOWMEMORY;
  auto* bytes = static_cast<uint8_t*>(memory.Lock(handle));
  if (!bytes) {
    // The capability has not been given this handle yet, so nothing else could free the block.
    memory.Free(handle);
    return TWCC_LOWMEMORY;
  }
  // The list builders rely on this: an ARRAY of three 16-bit items is 13 bytes, of which fill
  // writes 12.
  std::memset(bytes, 0, size);
  fill(bytes);
  memory.Unlock(handle);
  cap->ConType = conType;
  cap->hContainer = handle;
  return TWCC_SUCCESS;
}

// The 32-bit fields sit at offsets such as 2, 6 and 10, which are not 4-byte aligned, hence memcpy
// instead of a pointer cast.
void PutU16(uint8_t* at, TW_UINT16 v) { std::memcpy(at, &v, sizeof v); }
void PutU32(uint8_t* at, TW_UINT32 v) { std::memcpy(at, &v, sizeof v); }
TW_UINT16 GetU16(const uint8_t* at) {
  TW_UINT16 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
TW_UINT32 GetU32(const uint8_t* at) {
  TW_UINT32 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Copies a string item of `itemType` from at most `available` bytes: up to
// the terminator, at most the type's length; the rest zeros.
void CopyString(TW_UINT16 itemType, const uint8_t* from, size_t available, uint8_t* to) {
  size_t room = ContainerItemSize(itemType);
  size_t longest = StringItemLength(itemType);
  size_t limit = available < longest ? available : longest;
  size_t n = 0;
  while (n < limit && from[n] != 0) ++n;
  // Clearing the whole field first supplies the terminator: a STR32 takes at most 32 characters of
  // its 34 bytes.
  std::memset(to, 0, room);
  std::memcpy(to, from, n);
}

}  // namespace

TW_UINT16 BuildOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, const void* item) {
  size_t itemSize = ContainerItemSize(itemType);
  return BuildContainer(cap, TWON_ONEVALUE, itemSize + sizeof(TW_ONEVALUE), [&](uint8_t* b) {
    PutU16(b, itemType);
    const auto* from = static_cast<const uint8_t*>(item);
    if (itemSize == 1) {
      PutU32(b + kOneValueHeader, from[0]);
    } else if (itemSize == 2) {
      // Widened without sign, so an INT16 of -1 goes out as 0x0000FFFF.
      PutU32(b + kOneValueHeader, GetU16(from));
    } else if (StringItemLength(itemType)) {
      CopyString(itemType, from, itemSize, b + kOneValueHeader);
    } else {
      std::memcpy(b + kOneValueHeader, from, itemSize);
    }
  });
}

namespace {

// Copies `count` items, cutting strings to their length.
void CopyItems(TW_UINT16 itemType, TW_UINT32 count, const void* items, uint8_t* to) {
  size_t itemSize = ContainerItemSize(itemType);
  const auto* from = static_cast<const uint8_t*>(items);
  if (!StringItemLength(itemType)) {
    std::memcpy(to, from, itemSize * count);
    return;
  }
  // Strings go one by one so that bytes after a terminator in the source do not travel along.
  for (TW_UINT32 i = 0; i < count; ++i) CopyString(itemType, from + i * itemSize, itemSize, to + i * itemSize);
}

}  // namespace

TW_UINT16 BuildArray(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, const void* items) {
  size_t size = ContainerItemSize(itemType) * count + sizeof(TW_ARRAY) - 1;
  return BuildContainer(cap, TWON_ARRAY, size, [&](uint8_t* b) {
    PutU16(b, itemType);
    PutU32(b + offsetof(TW_ARRAY, NumItems), count);
    CopyItems(itemType, count, items, b + kArrayHeader);
  });
}

TW_UINT16 BuildEnumeration(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, TW_UINT32 currentIndex,
                           TW_UINT32 defaultIndex, const void* items) {
  size_t size = ContainerItemSize(itemType) * count + sizeof(TW_ENUMERATION) - 1;
  return BuildContainer(cap, TWON_ENUMERATION, size, [&](uint8_t* b) {
    PutU16(b, itemType);
    PutU32(b + offsetof(TW_ENUMERATION, NumItems), count);
    // Both indices are written unchecked; the caller keeps them within the list.
    PutU32(b + offsetof(TW_ENUMERATION, CurrentIndex), currentIndex);
    PutU32(b + offsetof(TW_ENUMERATION, DefaultIndex), defaultIndex);
    CopyItems(itemType, count, items, b + kEnumHeader);
  });
}

TW_UINT16 BuildRange(TW_CAPABILITY* cap, const Fix32Range& range) {
  return BuildContainer(cap, TWON_RANGE, sizeof(TW_RANGE), [&](uint8_t* b) {
    TW_RANGE r;
    r.ItemType = TWTY_FIX32;
    // The range fields are plain 32-bit integers, so the FIX32 bits are copied, not converted.
    std::memcpy(&r.MinValue, &range.minValue, 4);
    std::memcpy(&r.MaxValue, &range.maxValue, 4);
    std::memcpy(&r.StepSize, &range.stepSize, 4);
    std::memcpy(&r.DefaultValue, &range.defaultValue, 4);
    std::memcpy(&r.CurrentValue, &range.currentValue, 4);
    std::memcpy(b, &r, sizeof r);
  });
}

bool ReadSentItem(const TW_CAPABILITY& cap, SentItem* out) {
  if (!cap.hContainer || (cap.ConType != TWON_ONEVALUE && cap.ConType != TWON_ENUMERATION)) return false;
  size_t size = GlobalMemory().Size(cap.hContainer);
  CGlobalLock lock(cap.hContainer);
  // Up to here a refusal leaves out untouched; from here on it is reset first, so no earlier value
  // lingers.
  if (!lock) return false;
  const uint8_t* b = lock.bytes();
  *out = SentItem();
  if (size < 2) return false;
  TW_UINT16 itemType = GetU16(b);
  out->itemType = itemType;
  // Read before the item type is judged, because SetCapabilityValue uses this field even when the
  // type does not match.
  if (cap.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
    out->itemField = GetU32(b + kOneValueHeader);
    out->itemFieldRead = true;
  }
  size_t itemSize = ContainerItemSize(itemType);
  if (itemSize == 0) return false;
  bool isString = StringItemLength(itemType) != 0;

  size_t at;
  if (cap.ConType == TWON_ONEVALUE) {
    at = kOneValueHeader;
    // A string may end before its full width; every other item must be whole.
    if (size < at + (isString ? 1 : itemSize)) return false;
  } else {
    if (size < kEnumHeader) return false;
    uint64_t count = GetU32(b + offsetof(TW_ENUMERATION, NumItems));
    // The 64-bit count keeps the product from wrapping: 0xFFFFFFFF 16-bit items plus the header
    // would come to 12 in 32 bits and pass.
    if (count == 0 || kEnumHeader + count * itemSize > size) return false;
    // Three 16-bit items put the last one at 14 + 2 x 2 = 18.
    at = kEnumHeader + static_cast<size_t>(count - 1) * itemSize;
  }

  // Only a string can come up short here: a 5-byte ONEVALUE of STR32 leaves 3 bytes.
  size_t available = size - at < itemSize ? size - at : itemSize;
  if (isString) {
    CopyString(itemType, b + at, available, out->bytes);
  } else {
    std::memcpy(out->bytes, b + at, itemSize);
  }
  return true;
}
