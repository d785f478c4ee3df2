/*
 * Turns TWAIN capability containers into one-line texts that can be printed and compared, and
 * builds ONEVALUE containers to send. DescribeContainer locks and measures a block, then passes
 * its items through ItemText or, for small ONEVALUE items, OneValueItemText; FIX32 numbers end in
 * NumberText. The layout is packed: a two-byte item type, then the data. The OneValue functions
 * all end in Block, which copies finished bytes to global memory that the caller then owns.
 */
#include "container_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/fix32.h"
#include "core/twain_items.h"
#include "twain_names.h"

namespace {

// Copies instead of casting the pointer, because container data starts at offsets such as 2, 6 and
// 14, where a 32-bit value need not be aligned.
template <typename T>
T Read(const BYTE* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

std::string ItemText(TW_UINT16 cap, TW_UINT16 type, const BYTE* at) {
  switch (type) {
    case TWTY_INT8: return std::to_string(Read<TW_INT8>(at));
    case TWTY_UINT8: return std::to_string(Read<TW_UINT8>(at));
    case TWTY_INT16: return std::to_string(Read<TW_INT16>(at));
    case TWTY_UINT16:
      if (cap == CAP_SUPPORTEDCAPS) return CapName(Read<TW_UINT16>(at));
      return std::to_string(Read<TW_UINT16>(at));
    case TWTY_BOOL: return std::to_string(Read<TW_BOOL>(at));
    case TWTY_INT32: return std::to_string(Read<TW_INT32>(at));
    case TWTY_UINT32: return std::to_string(Read<TW_UINT32>(at));
    case TWTY_FIX32: return NumberText(Fix32ToFloat(Read<TW_FIX32>(at)));
    case TWTY_FRAME: {
      TW_FRAME f = Read<TW_FRAME>(at);
      return "(" + NumberText(Fix32ToFloat(f.Left)) + " " + NumberText(Fix32ToFloat(f.Top)) + " " +
             NumberText(Fix32ToFloat(f.Right)) + " " + NumberText(Fix32ToFloat(f.Bottom)) + ")";
    }
    default: {
      size_t size = ContainerItemSize(type);
      const char* text = reinterpret_cast<const char*>(at);
      return "\"" + std::string(text, strnlen(text, size)) + "\"";
    }
  }
}

// A ONEVALUE's item: small items sit zero-extended in the 32-bit field.
std::string OneValueItemText(TW_UINT16 cap, TW_UINT16 type, const BYTE* at) {
  if (ContainerItemSize(type) >= 4) return ItemText(cap, type, at);
  TW_UINT32 field = Read<TW_UINT32>(at);
  // A 16-bit -1 arrives as 0x0000FFFF; printed unsigned it would be 65535, so the low half is cut
  // out and given back its sign.
  if (type == TWTY_INT16) return std::to_string(static_cast<TW_INT16>(field & 0xFFFF));
  if (type == TWTY_INT8) return std::to_string(static_cast<TW_INT8>(field & 0xFF));
  return std::to_string(field);
}

HGLOBAL Block(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  std::memcpy(p, bytes, size);
  GlobalUnlock(h);
  return h;
}

}  // namespace

namespace {
TW_FIX32 ToFix32(double value) { return FloatToFix32(static_cast<float>(value)); }
}  // namespace

// Rounds to four decimals, then strips: 100 becomes "100.0000", "100." and "100". The point ends
// the stripping of zeros, so those of 100 itself stay.
std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string DescribeContainer(const TW_CAPABILITY& cap) {
  HGLOBAL handle = cap.hContainer;
  if (!handle) return "no container";
  SIZE_T size = GlobalSize(handle);
  auto* b = static_cast<const BYTE*>(GlobalLock(handle));
  if (!b) return "a container that cannot be locked";
  std::string text;
  TW_UINT16 type = size >= 2 ? Read<TW_UINT16>(b) : 0;
  size_t item = ContainerItemSize(type);
  std::string head = std::string(ContainerName(cap.ConType)) + " " + ItemTypeName(type);
  // Reads n items from offset at without checking the size, so each call below comes after a test
  // that they fit the block.
  auto list = [&](size_t at, TW_UINT32 n) {
    std::string items;
    for (TW_UINT32 i = 0; i < n; ++i) items += (i ? " " : "") + ItemText(cap.Cap, type, b + at + i * item);
    return "[" + items + "]";
  };
  if (item == 0) {
    text = "a container of unknown item type " + std::to_string(type);
  } else if (cap.ConType == TWON_ONEVALUE && size >= 2 + (item < 4 ? 4 : item)) {
    text = head + " " + OneValueItemText(cap.Cap, type, b + 2);
  } else if (cap.ConType == TWON_ARRAY && size >= 6 && 6 + Read<TW_UINT32>(b + 2) * item <= size) {
    text = head + " " + list(6, Read<TW_UINT32>(b + 2));
  } else if (cap.ConType == TWON_ENUMERATION && size >= 14 && 14 + Read<TW_UINT32>(b + 2) * item <= size) {
    // Current and default are indexes into the items, not values: current 1 in [50 75 100] means
    // 75.
    text = head + " " + list(14, Read<TW_UINT32>(b + 2)) + " current " + std::to_string(Read<TW_UINT32>(b + 6)) +
           " default " + std::to_string(Read<TW_UINT32>(b + 10));
  } else if (cap.ConType == TWON_RANGE && size >= sizeof(TW_RANGE) && type == TWTY_FIX32) {
    text = head + " " + ItemText(cap.Cap, type, b + 2) + ".." + ItemText(cap.Cap, type, b + 6) + " step " +
           ItemText(cap.Cap, type, b + 10) + " default " + ItemText(cap.Cap, type, b + 14) + " current " +
           ItemText(cap.Cap, type, b + 18);
  } else {
    text = head + " cut short (" + std::to_string(size) + " bytes)";
  }
  GlobalUnlock(handle);
  return text;
}

HGLOBAL OneValue(TW_UINT16 itemType, TW_UINT32 item) {
  TW_ONEVALUE one = {itemType, item};
  return Block(&one, sizeof one);
}

HGLOBAL OneValueFix32(double value) {
  TW_FIX32 fix = ToFix32(value);
  TW_UINT32 item;
  // Keeps the two halves of the FIX32 as they lie in memory; a numeric conversion would lose them.
  // 37.5 has to travel as whole part 37 and fraction 0x8000.
  std::memcpy(&item, &fix, sizeof item);
  return OneValue(TWTY_FIX32, item);
}

// A frame is 16 bytes and does not fit the 32-bit field of TW_ONEVALUE, so type and frame are laid
// out by hand, 18 bytes in all.
HGLOBAL OneValueFrame(double left, double top, double right, double bottom) {
  BYTE bytes[2 + sizeof(TW_FRAME)];
  TW_UINT16 type = TWTY_FRAME;
  TW_FRAME frame = {ToFix32(left), ToFix32(top), ToFix32(right), ToFix32(bottom)};
  std::memcpy(bytes, &type, 2);
  std::memcpy(bytes + 2, &frame, sizeof frame);
  return Block(bytes, sizeof bytes);
}

HGLOBAL OneValueString(const char* text) {
  BYTE bytes[2 + sizeof(TW_STR32)] = {};
  TW_UINT16 type = TWTY_STR32;
  std::memcpy(bytes, &type, 2);
  // The array starts zeroed and one byte is held back, so even a text that is cut off ends in a
  // zero.
  std::strncpy(reinterpret_cast<char*>(bytes + 2), text, sizeof(TW_STR32) - 1);
  return Block(bytes, sizeof bytes);
}
