// The four capability containers of the TWAIN standard in global memory:
// builders for the answers the source gives, and a reader for the
// containers an application sends with MSG_SET.
//
// Items are in the form they travel in: TW_FIX32, TW_FRAME, 16-bit values,
// strings of their full width. Container sizes: ONEVALUE item size + 6,
// ARRAY item size x count + 7, ENUMERATION item size x count + 15, RANGE 22;
// every byte is written (zeros beyond the items), so nothing of the source's
// memory reaches the application.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/twain.h"
#include "core/twain_items.h"

constexpr size_t kLargestItem = 256;

// Each builder allocates the container, fills it and stores its handle and
// TWON_ code in the capability: 0, or TWCC_LOWMEMORY when the block cannot
// be had or locked (the capability is then left as it was). A ONEVALUE
// holds items of up to four bytes zero-extended in its 32-bit Item field,
// larger ones (frames, strings) in place of it.
TW_UINT16 BuildOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, const void* item);
TW_UINT16 BuildArray(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, const void* items);
TW_UINT16 BuildEnumeration(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, TW_UINT32 currentIndex,
                           TW_UINT32 defaultIndex, const void* items);
struct Fix32Range {
  TW_FIX32 minValue, maxValue, stepSize, defaultValue, currentValue;
};
// A RANGE of TWTY_FIX32.
TW_UINT16 BuildRange(TW_CAPABILITY* cap, const Fix32Range& range);

// One value an application sent: its item type and the item's bytes.
struct SentItem {
  TW_UINT16 itemType = 0;
  uint8_t bytes[kLargestItem] = {};
  // A ONEVALUE's 32-bit Item field as sent, whatever its item type says,
  // when the block holds the whole field (itemFieldRead).
  TW_UINT32 itemField = 0;
  bool itemFieldRead = false;
};

// The value of a ONEVALUE, or the last item of an ENUMERATION (its items
// become current one after the other, so the last one stays), read within
// the block's real size. A string is taken up to its terminator or the end
// of the block, at most its type's length, and comes back terminated and
// zero-filled. False for any other container, a block that cannot be
// locked, an unknown item type, and a container too short for what it
// claims (an ENUMERATION must hold all NumItems items, at least one);
// itemType and the Item field are filled even then when the block holds
// them.
bool ReadSentItem(const TW_CAPABILITY& cap, SentItem* out);
