#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rm {
namespace {

// Every word's bytes come out reversed, in the sixteen-, eight- and four-word steps
// and in the words after them, copied or in place.
TEST(ByteOrder, WordBytesSwapWordByWord) {
  for (size_t words = 1; words <= 41; ++words) {
    SCOPED_TRACE(words);
    std::vector<uint8_t> bytes(4 * words), want(4 * words);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x11 * (i % 16) + i / 16);
    for (size_t i = 0; i < bytes.size(); ++i) want[i] = bytes[i / 4 * 4 + 3 - i % 4];
    std::vector<uint32_t> source(words), copy(words);
    std::memcpy(source.data(), bytes.data(), bytes.size());
    SwapBandBytes(copy.data(), source.data(), words);
    SwapBandBytes(source.data(), source.data(), words);
    for (const std::vector<uint32_t>* got : {&copy, &source}) {
      std::vector<uint8_t> out(4 * words);
      std::memcpy(out.data(), got->data(), out.size());
      EXPECT_EQ(out, want);
    }
  }
}

}  // namespace
}  // namespace rm
