// The sizes of capability items as the TWAIN standard lays them out in
// containers. Header only: the source and the applications that talk to it
// share it.
#pragma once
#include <cstddef>

#include "core/twain.h"

// Bytes of one item of a TWTY_ type: 1 for INT8 and UINT8, 2 for INT16,
// UINT16 and BOOL, 4 for INT32, UINT32 and FIX32, 16 for FRAME, 34, 66, 130
// and 256 for STR32 to STR255; 0 for an unknown type.
constexpr size_t ContainerItemSize(TW_UINT16 itemType) noexcept {
  switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR64: return sizeof(TW_STR64);
    case TWTY_STR128: return sizeof(TW_STR128);
    case TWTY_STR255: return sizeof(TW_STR255);
    default: return 0;
  }
}

// The longest text a string item holds (32, 64, 128, 255); 0 for other types.
constexpr size_t StringItemLength(TW_UINT16 itemType) noexcept {
  switch (itemType) {
    case TWTY_STR32: return 32;
    case TWTY_STR64: return 64;
    case TWTY_STR128: return 128;
    case TWTY_STR255: return 255;
    default: return 0;
  }
}
