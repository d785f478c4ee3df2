#include "tool_rules.h"

#include <gtest/gtest.h>

namespace conn {
namespace {

TEST(IsExitCommand, OnlyTheOneCapitalWord) {
  EXPECT_TRUE(IsExitCommand({L"EXIT"}));
  for (const auto& args : std::vector<std::vector<std::wstring>>{
           {}, {L"exit"}, {L"Exit"}, {L"EXIT", L"EXIT"}, {L"/EXIT"}, {L"EXIT "}, {L""}})
    EXPECT_FALSE(IsExitCommand(args)) << (args.empty() ? std::wstring(L"(none)") : args[0]).size();
}

TEST(IsAcceptableAddress, TheCheckWithinTheBuffer) {
  EXPECT_TRUE(IsAcceptableAddress("192.168.1.20"));
  EXPECT_TRUE(IsAcceptableAddress("fe80::1%12"));
  EXPECT_FALSE(IsAcceptableAddress("192.168.0.256"));
  EXPECT_FALSE(IsAcceptableAddress(""));
  // fe80::1% and a zone of 119 letters is 127 bytes: with the terminator it
  // fills the buffer; one letter more does not fit, though the IPv6 rule
  // alone accepts it.
  EXPECT_TRUE(IsAcceptableAddress("fe80::1%" + std::string(119, 'a')));
  EXPECT_FALSE(IsAcceptableAddress("fe80::1%" + std::string(120, 'a')));
  EXPECT_FALSE(IsAcceptableAddress(std::string("10.0.0.1\0x", 10)));
}

TEST(RecordedAddress, TheFirstLineWhenItIsAnAddress) {
  struct Case {
    std::string bytes;
    std::optional<std::string> address;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"192.168.1.20\nrest", "192.168.1.20"},
      {std::string("10.0.0.1\0junk", 13), "10.0.0.1"},
      {"fe80::1%" + std::string(119, 'a') + "\n", "fe80::1%" + std::string(119, 'a')},
      // Only 127 bytes of the line are read: a longer zone is cut short.
      {"fe80::1%" + std::string(130, 'a'), "fe80::1%" + std::string(119, 'a')},
      {"", std::nullopt},
      {"\n192.168.1.20", std::nullopt},
      {"192.168.1.20\r\n", std::nullopt},
      {"; rm -rf /", std::nullopt},
      {"\xEF\xBB\xBF" "192.168.1.20", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordedAddress(c.bytes), c.address) << c.bytes;
}

}  // namespace
}  // namespace conn
