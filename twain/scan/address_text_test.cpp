/*
 * Pins down which address texts are accepted, through a table run over the public check and a few
 * direct calls to its helpers. The table's odd rows record leniency as well as refusals: "1:2" and
 * leading zeros pass, a trailing blank does not.
 */
#include "scan/address_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(AddressText, TheRulesOfBothForms) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"192.168.0.1", true},
      {"192.168.000.001", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.0.256", false},
      {"192.168.0", false},
      {"192.168.0.1.5", false},
      {"192..0.1", false},
      {"192.168.0.-1", false},
      {"192.168.0.1 ", false},
      {" 192.168.0.1", false},
      {"192.168.0.+1", false},
      {"192.168.0.99999999999999999999", false},  // beyond 32 bits
      {"1.2.3.", false},
      {".1.2.3", false},
      {"", false},
      {"fe80::1%12", true},
      {"fe80::1%abc", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1::2::3", false},
      {":::", false},
      {"::", true},
      {"::1", true},
      {"1:2", true},
      {"12345::1", false},
      {"::ffff:1.2.3.4", false},
      {"FEDC:ba98::7654:3210", true},
      {"fe80::g", false},
      {"fe80::1 ", false},
      {"\xef\xbc\x91.2.3.4", false},  // a full-width digit
      {"fe80::\xc3\xa4", false},
  };
  for (const Case& c : cases) {
    // The streamed text names the failing row, and the loop goes on to the rest.
    EXPECT_EQ(IsValidAddressText(c.text.c_str()), c.valid) << '"' << c.text << '"';
  }
  EXPECT_FALSE(IsValidAddressText(nullptr));
}

TEST(AddressText, Pieces) {
  EXPECT_TRUE(IsHexGroup(""));
  EXPECT_TRUE(IsHexGroup("aF09"));
  // Five hex digits: refused for length alone.
  EXPECT_FALSE(IsHexGroup("aF090"));
  EXPECT_FALSE(IsHexGroup("x"));
  EXPECT_TRUE(IsDecimalDigits("", 0));
  // The null test comes before the loop, so length 0 does not rescue it.
  EXPECT_FALSE(IsDecimalDigits(nullptr, 0));
  EXPECT_FALSE(IsDecimalDigits("1a", 2));
  EXPECT_FALSE(IsValidIPv6Text("1.2.3.4"));  // no colon
  // Three dots are present, so the colon inside the first part is what fails.
  EXPECT_FALSE(IsValidIPv4Text("1:2.3.4.5"));
}
