// The container builders and the reader of sent containers, over blocks of
// exactly the size asked for: the address sanitizer of the native build
// catches any byte read or written past a container's end.
#include "core/capability_containers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/fix32.h"
#include "testing/capability_reader.h"
#include "testing/ds_fakes.h"

namespace {

class Containers : public ::testing::Test {
 protected:
  Containers() { SetGlobalMemory(&memory); }
  ~Containers() override {
    EXPECT_EQ(memory.LiveBlocks(), 0u) << "a container was left behind";
    SetGlobalMemory(nullptr);
  }
  bool Read(const std::vector<uint8_t>& bytes, TW_UINT16 conType, SentItem* item) {
    TW_CAPABILITY cap = {ICAP_BRIGHTNESS, conType, MakeBlock(memory, bytes)};
    bool ok = ReadSentItem(cap, item);
    EXPECT_EQ(memory.LockCount(cap.hContainer), 0);
    memory.Free(cap.hContainer);
    return ok;
  }
  CFakeGlobalMemory memory;
};

TEST_F(Containers, SizesAndLayouts) {
  TW_CAPABILITY cap = {};
  TW_UINT16 codes[] = {0x1005, 0x0103, 0x111F};
  ASSERT_EQ(BuildArray(&cap, TWTY_UINT16, 3, codes), TWCC_SUCCESS);
  EXPECT_EQ(cap.ConType, TWON_ARRAY);
  EXPECT_EQ(memory.Size(cap.hContainer), 2u * 3 + 7);
  EXPECT_EQ(memory.LockCount(cap.hContainer), 0);  // handed over unlocked
  DecodedContainer d = TakeAnswer(&cap);
  EXPECT_EQ(d.numbers, (std::vector<double>{0x1005, 0x0103, 0x111F}));

  TW_FIX32 dpis[] = {FloatToFix32(75), FloatToFix32(100)};
  ASSERT_EQ(BuildEnumeration(&cap, TWTY_FIX32, 2, 1, 0, dpis), TWCC_SUCCESS);
  EXPECT_EQ(memory.Size(cap.hContainer), 4u * 2 + 15);
  d = TakeAnswer(&cap);
  EXPECT_EQ(d.conType, TWON_ENUMERATION);
  EXPECT_EQ(d.numbers, (std::vector<double>{75, 100}));
  EXPECT_EQ(d.currentIndex, 1u);
  EXPECT_EQ(d.defaultIndex, 0u);

  TW_INT16 minusOne = -1;
  ASSERT_EQ(BuildOneValue(&cap, TWTY_INT16, &minusOne), TWCC_SUCCESS);
  EXPECT_EQ(memory.Size(cap.hContainer), 2u + 6);
  {
    CGlobalLock lock(cap.hContainer);
    TW_UINT32 item;
    std::memcpy(&item, lock.bytes() + 2, 4);
    EXPECT_EQ(item, 0xFFFFu);  // zero-extended
  }
  TakeAnswer(&cap);

  char text[34] = "ORDERED";
  std::memset(text + 8, 'x', sizeof text - 8);  // no terminator in the whole field
  ASSERT_EQ(BuildOneValue(&cap, TWTY_STR32, text), TWCC_SUCCESS);
  EXPECT_EQ(memory.Size(cap.hContainer), 34u + 6);
  d = TakeAnswer(&cap);
  EXPECT_EQ(d.strings, (std::vector<std::string>{"ORDERED"}));

  ASSERT_EQ(BuildRange(&cap, {FloatToFix32(-100), FloatToFix32(100), FloatToFix32(1), FloatToFix32(0),
                              FloatToFix32(-37.6f)}),
            TWCC_SUCCESS);
  EXPECT_EQ(memory.Size(cap.hContainer), 22u);
  d = TakeAnswer(&cap);
  EXPECT_EQ(d.itemType, TWTY_FIX32);
  ASSERT_EQ(d.numbers.size(), 5u);
  EXPECT_NEAR(d.numbers[4], -37.6, 1e-4);
}

TEST_F(Containers, AllocationAndLockFailuresAreLowMemory) {
  TW_UINT16 one = 1;
  TW_CAPABILITY cap = {CAP_INDICATORS, TWON_DONTCARE16, nullptr};
  memory.failAlloc = true;
  EXPECT_EQ(BuildOneValue(&cap, TWTY_BOOL, &one), TWCC_LOWMEMORY);
  memory.failAlloc = false;
  memory.failLock = true;
  EXPECT_EQ(BuildArray(&cap, TWTY_UINT16, 1, &one), TWCC_LOWMEMORY);
  EXPECT_EQ(TW_HANDLE(cap.hContainer), nullptr);  // the capability as it was
  EXPECT_EQ(cap.ConType, TWON_DONTCARE16);
  EXPECT_EQ(memory.LiveBlocks(), 0u);  // the unlockable block was freed
}

TEST_F(Containers, ReadsSentItemsWithinTheirBlocks) {
  SentItem item;
  // A 16-bit ONEVALUE of just 4 bytes is whole; 3 bytes are not.
  ASSERT_TRUE(Read({TWTY_UINT16, 0, 0x34, 0x12}, TWON_ONEVALUE, &item));
  EXPECT_EQ(item.itemType, TWTY_UINT16);
  EXPECT_EQ(item.bytes[0] | item.bytes[1] << 8, 0x1234);
  EXPECT_FALSE(Read({TWTY_UINT16, 0, 0x34}, TWON_ONEVALUE, &item));
  EXPECT_FALSE(Read({TWTY_FIX32, 0, 1, 2, 3}, TWON_ONEVALUE, &item));
  EXPECT_FALSE(Read({TWTY_FRAME, 0, 1, 2, 3, 4}, TWON_ONEVALUE, &item));
  EXPECT_FALSE(Read({0x77, 0, 1, 2, 3, 4}, TWON_ONEVALUE, &item));  // unknown item type
  EXPECT_FALSE(Read({TWTY_UINT16}, TWON_ONEVALUE, &item));
  EXPECT_FALSE(Read({TWTY_UINT16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, TWON_RANGE, &item));

  // A string that runs to the end of a short block comes back terminated.
  ASSERT_TRUE(Read({TWTY_STR32, 0, 'O', 'R', 'D'}, TWON_ONEVALUE, &item));
  EXPECT_STREQ(reinterpret_cast<const char*>(item.bytes), "ORD");
  // One longer than 32 characters is cut to 32.
  std::vector<uint8_t> longText = {TWTY_STR32, 0};
  longText.resize(2 + 40, 'a');
  ASSERT_TRUE(Read(longText, TWON_ONEVALUE, &item));
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(item.bytes)), 32u);

  // The whole Item field of a ONEVALUE, whatever its type says.
  EXPECT_FALSE(Read({0x77, 0, 1, 2, 3, 4}, TWON_ONEVALUE, &item));
  EXPECT_TRUE(item.itemFieldRead);
  EXPECT_EQ(item.itemType, 0x77);
  EXPECT_EQ(item.itemField, 0x04030201u);
  ASSERT_TRUE(Read({TWTY_UINT16, 0, 0x34, 0x12}, TWON_ONEVALUE, &item));
  EXPECT_FALSE(item.itemFieldRead);  // a 4-byte block has no whole field

  // Enumerations: the last item whatever CurrentIndex says, and only when
  // every claimed item is there.
  ASSERT_TRUE(Read(EnumerationBytes(TWTY_UINT16, 3, 0, {7, 8, 9}), TWON_ENUMERATION, &item));
  EXPECT_EQ(item.bytes[0], 9);
  ASSERT_TRUE(Read(EnumerationBytes(TWTY_UINT16, 3, 3, {7, 8, 9}), TWON_ENUMERATION, &item));
  EXPECT_EQ(item.bytes[0], 9);
  EXPECT_FALSE(Read(EnumerationBytes(TWTY_UINT16, 4, 0, {0, 1, 2}), TWON_ENUMERATION, &item));
  EXPECT_FALSE(Read(EnumerationBytes(TWTY_UINT16, 0xFFFFFFFF, 0, {0, 1, 2}), TWON_ENUMERATION, &item));
  EXPECT_FALSE(Read(EnumerationBytes(TWTY_UINT16, 0, 0, {}), TWON_ENUMERATION, &item));
  std::vector<uint8_t> cut = EnumerationBytes(TWTY_UINT16, 1, 0, {5});
  cut.resize(13);
  EXPECT_FALSE(Read(cut, TWON_ENUMERATION, &item));
}

TEST_F(Containers, UnusableHandlesAreRefused) {
  SentItem item;
  TW_CAPABILITY none = {ICAP_BRIGHTNESS, TWON_ONEVALUE, nullptr};
  EXPECT_FALSE(ReadSentItem(none, &item));
  int notABlock = 0;
  TW_CAPABILITY stray = {ICAP_BRIGHTNESS, TWON_ONEVALUE, &notABlock};
  EXPECT_FALSE(ReadSentItem(stray, &item));
  TW_CAPABILITY locked = {ICAP_BRIGHTNESS, TWON_ONEVALUE, MakeOneValue(memory, TWTY_UINT16, 1)};
  memory.failLock = true;
  EXPECT_FALSE(ReadSentItem(locked, &item));
  memory.failLock = false;
  memory.Free(locked.hContainer);
}

}  // namespace
