#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_block.h"

namespace {

// A block as a resource compiler lays it out: 16 counted strings.
std::vector<uint16_t> MakeBlock(const std::vector<std::u16string>& texts) {
  std::vector<uint16_t> block;
  for (size_t i = 0; i < 16; ++i) {
    const std::u16string t = i < texts.size() ? texts[i] : std::u16string();
    block.push_back(static_cast<uint16_t>(t.size()));
    block.insert(block.end(), t.begin(), t.end());
  }
  return block;
}

size_t Bytes(const std::vector<uint16_t>& b) { return b.size() * 2; }

TEST(StringBlock, FindsEachStringOfTheBlock) {
  auto block = MakeBlock({u"Warning", u"", u"third", std::u16string(300, u'x')});
  char16_t buf[64];
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 0, buf, 64), 7);
  EXPECT_EQ(std::u16string(buf), u"Warning");
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 2, buf, 64), 5);
  EXPECT_EQ(std::u16string(buf), u"third");
  buf[0] = u'?';
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 1, buf, 64), 0);  // empty entry
  EXPECT_EQ(buf[0], u'\0');
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 15, buf, 64), 0);
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 16, buf, 64), 0);  // no 17th string
}

TEST(StringBlock, CountLimitsTheCopy) {
  auto block = MakeBlock({u"Warning", std::u16string(300, u'x')});
  std::u16string big(400, u'#');
  // 300 characters into 260 units: 259 and a terminator, nothing beyond.
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 1, big.data(), 260), 259);
  EXPECT_EQ(big[258], u'x');
  EXPECT_EQ(big[259], u'\0');
  EXPECT_EQ(big[260], u'#');
  // Count 1: room for the terminator only.
  char16_t one[2] = {u'?', u'#'};
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 0, one, 1), 0);
  EXPECT_EQ(one[0], u'\0');
  EXPECT_EQ(one[1], u'#');
  // Count 0 or below, or no buffer: nothing written at all.
  char16_t none[1] = {u'#'};
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 0, none, 0), 0);
  EXPECT_EQ(CopyStringFromBlock(block.data(), Bytes(block), 0, none, -5), 0);
  EXPECT_EQ(none[0], u'#');
  EXPECT_EQ(CopyStringFromBlock<char16_t>(block.data(), Bytes(block), 0, nullptr, 10), 0);
}

TEST(StringBlock, DamagedBlocksReadAsMissing) {
  auto block = MakeBlock({u"abc", u"defg"});
  char16_t buf[16];
  // Cut inside the second string, and inside its length word.
  EXPECT_EQ(CopyStringFromBlock(block.data(), 2 * (1 + 3 + 1 + 2), 1, buf, 16), 0);
  EXPECT_EQ(CopyStringFromBlock(block.data(), 2 * (1 + 3) + 1, 1, buf, 16), 0);
  EXPECT_EQ(CopyStringFromBlock(block.data(), 2 * (1 + 3), 0, buf, 16), 3);  // the first still fits
  // A length word that claims more than the block holds.
  std::vector<uint16_t> lying = {0xFFFF, u'a', u'b'};
  EXPECT_EQ(CopyStringFromBlock(lying.data(), Bytes(lying), 0, buf, 16), 0);
  EXPECT_EQ(CopyStringFromBlock(static_cast<const void*>(nullptr), 100, 0, buf, 16), 0);
}

TEST(StringBlock, IdsMapToBlocks) {
  EXPECT_EQ(StringBlockOf(0), 1u);
  EXPECT_EQ(StringBlockOf(400), 26u);
  EXPECT_EQ(StringIndexOf(400), 0u);
  EXPECT_EQ(StringBlockOf(1009), 64u);
  EXPECT_EQ(StringIndexOf(1009), 1u);
  EXPECT_EQ(StringBlockOf(kMaxStringId), 0xFFFFu);
}

}  // namespace
