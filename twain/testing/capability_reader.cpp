/*
 * Turns container blocks into plain numbers and strings, and builds such blocks byte by byte.
 * Decoding measures the block first and then reads fields at packed offsets, so a block that
 * claims more than it holds is refused, not overrun. Building starts from a two-byte item type,
 * appends fields without padding and copies the result into a new global block, which the caller
 * must free. Decoding goes through GlobalMemory() while the builders take the memory object as a
 * parameter, so a round trip needs both to be the same one.
 */
#include "testing/capability_reader.h"

#include <cstring>

#include "core/capability_containers.h"
#include "core/fix32.h"

namespace {

// Fields follow a two-byte type, so 32-bit values sit at offsets such as 2 and 6. Copying the
// bytes avoids a misaligned read.
template <typename T>
T Read(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Makes no length check of its own: DecodeContainer must have proved that the whole item lies
// inside the block.
void DecodeItem(TW_UINT16 type, const uint8_t* at, DecodedContainer* out) {
  switch (type) {
    case TWTY_INT8: out->numbers.push_back(static_cast<int8_t>(at[0])); break;
    case TWTY_UINT8: out->numbers.push_back(at[0]); break;
    case TWTY_INT16: out->numbers.push_back(Read<int16_t>(at)); break;
    case TWTY_UINT16:
    case TWTY_BOOL: out->numbers.push_back(Read<uint16_t>(at)); break;
    case TWTY_INT32: out->numbers.push_back(Read<int32_t>(at)); break;
    case TWTY_UINT32: out->numbers.push_back(Read<uint32_t>(at)); break;
    case TWTY_FIX32: out->numbers.push_back(Fix32Value(Read<TW_FIX32>(at))); break;
    case TWTY_FRAME: {
      TW_FRAME f = Read<TW_FRAME>(at);
      for (TW_FIX32 v : {f.Left, f.Top, f.Right, f.Bottom}) out->numbers.push_back(Fix32Value(v));
      break;
    }
    default: {
      size_t size = ContainerItemSize(type);
      // Text that fills its field has no terminator, so the search for one stops at the item size.
      out->strings.emplace_back(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), size));
      break;
    }
  }
}

}  // namespace

// Whole carries the sign and Frac only adds to it: -1.5 is Whole -2 with Frac 32768, giving -2 +
// 0.5.
double Fix32Value(TW_FIX32 fix) { return fix.Whole + fix.Frac / 65536.0; }

bool DecodeContainer(const TW_CAPABILITY& cap, DecodedContainer* out) {
  *out = DecodedContainer();
  CGlobalMemory& memory = GlobalMemory();
  size_t size = memory.Size(cap.hContainer);
  CGlobalLock lock(cap.hContainer);
  if (!lock || size < 2) return false;
  const uint8_t* b = lock.bytes();
  out->conType = cap.ConType;
  out->blockSize = size;
  out->itemType = Read<TW_UINT16>(b);
  size_t item = ContainerItemSize(out->itemType);
  switch (cap.ConType) {
    case TWON_ONEVALUE: {
      // The value field takes at least four bytes, so a 16-bit item needs a block of 6 bytes, and
      // a 16-byte frame one of 18.
      if (size < 2 + (item < 4 ? 4 : item)) return false;
      if (item < 4) {
        // Small items are zero-extended into the 32-bit field.
        uint32_t v = Read<uint32_t>(b + 2);
        if (out->itemType == TWTY_INT16) {
          out->numbers.push_back(static_cast<int16_t>(v & 0xFFFF));
          // An INT16 of -5 has to arrive as 0x0000FFFB. Sign-extended to 0xFFFFFFFB it still
          // leaves -5 in numbers, but the container is refused.
          if (v > 0xFFFF) return false;
        } else {
          out->numbers.push_back(v);
        }
      } else {
        DecodeItem(out->itemType, b + 2, out);
      }
      out->numItems = 1;
      return true;
    }
    case TWON_ARRAY:
    case TWON_ENUMERATION: {
      size_t header = cap.ConType == TWON_ARRAY ? 6 : 14;
      if (size < header) return false;
      out->numItems = Read<TW_UINT32>(b + 2);
      if (cap.ConType == TWON_ENUMERATION) {
        out->currentIndex = Read<TW_UINT32>(b + 6);
        out->defaultIndex = Read<TW_UINT32>(b + 10);
      }
      // The product is taken in 64 bits: 0x80000000 two-byte items would wrap to 0 in 32 bits and
      // pass. The current and default indices are not compared with the count here; that is left
      // to the caller.
      if (header + uint64_t{out->numItems} * item > size) return false;
      for (TW_UINT32 i = 0; i < out->numItems; ++i) DecodeItem(out->itemType, b + header + i * item, out);
      return true;
    }
    case TWON_RANGE: {
      if (size < sizeof(TW_RANGE)) return false;
      // Five four-byte fields, at 2, 6, 10, 14 and 18. A 16-bit item is read from the first two
      // bytes of its field, and numItems stays 0.
      for (size_t at = 2; at < 22; at += 4) DecodeItem(out->itemType, b + at, out);
      return true;
    }
    default: return false;
  }
}

// The decoder's verdict is dropped, so a malformed answer gives whatever was decoded before the
// refusal. Clearing the handle makes a second call return an empty result instead of freeing
// twice.
DecodedContainer TakeAnswer(TW_CAPABILITY* cap) {
  DecodedContainer d;
  if (cap->hContainer) {
    DecodeContainer(*cap, &d);
    GlobalMemory().Free(cap->hContainer);
    cap->hContainer = nullptr;
  }
  return d;
}

TW_HANDLE MakeBlock(CGlobalMemory& memory, const std::vector<uint8_t>& bytes) {
  TW_HANDLE h = memory.Alloc(bytes.size());
  if (!h) return nullptr;
  void* p = memory.Lock(h);
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  memory.Unlock(h);
  return h;
}

namespace {

std::vector<uint8_t> Header(TW_UINT16 itemType) {
  std::vector<uint8_t> b(2);
  std::memcpy(b.data(), &itemType, 2);
  return b;
}

// Copies the object's bytes as they lie in memory, so T must be trivially copyable and free of
// padding.
template <typename T>
void Append(std::vector<uint8_t>* b, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b->insert(b->end(), p, p + sizeof v);
}

}  // namespace

// The item is written as a full 32-bit word whatever its type, so the caller must zero-extend a
// negative INT16 for DecodeContainer to accept it.
TW_HANDLE MakeOneValue(CGlobalMemory& memory, TW_UINT16 itemType, uint32_t item) {
  std::vector<uint8_t> b = Header(itemType);
  Append(&b, item);
  return MakeBlock(memory, b);
}

TW_HANDLE MakeOneValueFix32(CGlobalMemory& memory, float value) {
  std::vector<uint8_t> b = Header(TWTY_FIX32);
  Append(&b, FloatToFix32(value));
  return MakeBlock(memory, b);
}

TW_HANDLE MakeOneValueFrame(CGlobalMemory& memory, float left, float top, float right, float bottom) {
  std::vector<uint8_t> b = Header(TWTY_FRAME);
  TW_FRAME f = {FloatToFix32(left), FloatToFix32(top), FloatToFix32(right), FloatToFix32(bottom)};
  Append(&b, f);
  return MakeBlock(memory, b);
}

// The type is STR32 whatever fieldBytes says, so a field shorter than that type can be sent.
// Longer text is cut at the field's end and then has no terminator.
TW_HANDLE MakeOneValueString(CGlobalMemory& memory, const std::string& text, size_t fieldBytes) {
  std::vector<uint8_t> b = Header(TWTY_STR32);
  std::vector<uint8_t> field(fieldBytes, 0);
  std::memcpy(field.data(), text.data(), text.size() < fieldBytes ? text.size() : fieldBytes);
  b.insert(b.end(), field.begin(), field.end());
  return MakeBlock(memory, b);
}

// The count is written as given, not taken from items, so a header can claim more than follows.
// Three 16-bit items make 14 + 6 = 20 bytes.
std::vector<uint8_t> EnumerationBytes(TW_UINT16 itemType, TW_UINT32 numItems, TW_UINT32 currentIndex,
                                      const std::vector<uint32_t>& items) {
  std::vector<uint8_t> b = Header(itemType);
  Append(&b, numItems);
  Append(&b, currentIndex);
  Append(&b, TW_UINT32{0});
  for (uint32_t v : items) {
    if (ContainerItemSize(itemType) == 2) {
      Append(&b, static_cast<uint16_t>(v));
    } else {
      Append(&b, v);
    }
  }
  return b;
}
