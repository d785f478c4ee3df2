#include "ui/port_choice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/custom_resolution.h"

namespace {

TEST(PortChoice, DeviceTextsAndTheirStoredAddress) {
  struct Case {
    const char* text;
    bool accepted;
    const char* stored;  // with no answers found
  } cases[] = {
      {"192.168.1.20", true, "192.168.1.20"},
      {"192.168.1.20(scanner)", true, "192.168.1.20"},
      {"192.168.1.20 (scanner)", false, ""},              // the address part ends in a blank
      {" 10.0.0.1", false, ""},                           // and here begins with one
      {"  10.0.0.1(x", false, ""},
      {"fe80::1%12", true, "fe80::1%12"},
      {"fe80::1%12(host)", true, "fe80::1%12"},
      {"2001:db8:0:0:0:0:0:1", true, "2001:db8:0:0:0:0:0:1"},
      {"223.1.1.1", true, "223.1.1.1"},
      {"::1", false, ""},                                 // a colon first
      {"127.0.0.1", false, ""},                           // loopback
      {"224.0.0.1", false, ""},                           // multicast
      {"10.0.0.256", false, ""},
      {"10.0.0", false, ""},
      {"1.2.3.", false, ""},
      {"1:2::3::4", false, ""},
      {"scanner", false, ""},
      {"(scanner)", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsAcceptedDeviceText(c.text), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(StoredDeviceAddress(c.text, {}), c.stored);
    }
  }
  // A found answer named without regard to case gives its own address part.
  std::vector<std::string> answers = {"10.0.0.5(Alpha)", "10.0.0.6"};
  EXPECT_EQ(StoredDeviceAddress("10.0.0.5(ALPHA)", answers), "10.0.0.5");
  // A text that names no found answer is cut as well, so that the locate
  // gets a bare address.
  EXPECT_EQ(StoredDeviceAddress("10.0.0.7(gone)", answers), "10.0.0.7");
}

// The dialog's own address rules, read left to right. Texts with a part
// without digits ("1.2.3.") name no host and are refused.
TEST(PortChoice, AddressRules) {
  struct Case {
    const char* text;
    bool ipv4, ipv6;
  } cases[] = {
      {"192.168.1.20", true, false}, {"0.0.0.0", true, false},     {"01.2.3.4", true, false},
      {"223.255.255.255", true, false},
      {"127.0.0.1", false, false},   {"224.0.0.1", false, false},  {"10.0.0.256", false, false},
      {"10.0.0", false, false},      {"1.2.3.", false, false},     {"1..2.3", false, false},
      {".1.2.3", false, false},      {"1.2.3.4.", false, false},   {"1.2.3.4.5", false, false},
      {"1.2.3.0004", false, false},  {"1.2.3.4 ", false, false},   {"", false, false},
      {"fe80::1", false, true},      {"2001:db8:0:0:0:0:0:1", false, true},
      {"fe80::1%12", false, true},   {"fe80::1%1", false, true},   {"fe80::1%123", false, true},
      {"fe80::1%", false, false},    {"fe80::1%1234", false, false}, {"fe80::%12", false, false},
      {"::1", false, false},         {"1:2::3::4", false, false},  {"1:2:3:4:5:6:7", false, false},
      {"1:2:3:4:5:6:7:8:9", false, false}, {"12345::1", false, false}, {"fe80::", false, false},
      {"fe80::g", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PortDialogIsValidIPv4(c.text), c.ipv4);
    EXPECT_EQ(PortDialogIsValidIPv6(c.text), c.ipv6);
  }
  // The tests' setting lets the loopback network through, nothing else.
  AllowLoopbackForTesting(true);
  EXPECT_TRUE(PortDialogIsValidIPv4("127.0.0.1"));
  EXPECT_TRUE(IsAcceptedDeviceText("127.0.0.1(simulator)"));
  EXPECT_FALSE(PortDialogIsValidIPv4("224.0.0.1"));
  AllowLoopbackForTesting(false);
  EXPECT_FALSE(IsAcceptedDeviceText("127.0.0.1(simulator)"));
}

TEST(PortChoice, CommunityCharacters) {
  EXPECT_TRUE(IsCommunityText(u"tondik"));
  EXPECT_TRUE(IsCommunityText(u"A-z_09"));
  EXPECT_TRUE(IsCommunityText(u""));
  for (const char16_t* bad : {u"a b", u"a.b", u"\u00e9", u"a;"}) EXPECT_FALSE(IsCommunityText(bad));
}

TEST(PortChoice, SearchAnswersEndInsideTheirBuffers) {
  SearchAnswerBuffers buffers;
  char** p = buffers.Pointers();
  std::memset(p[0], 'x', kSearchAnswerBytes);  // a search that leaves no terminator
  std::strcpy(p[1], "10.0.0.5(Alpha)");
  std::vector<std::string> answers = buffers.Answers(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::string(kSearchAnswerBytes, 'x'));
  EXPECT_EQ(answers[1], "10.0.0.5(Alpha)");
  EXPECT_TRUE(buffers.Answers(-1).empty());
  EXPECT_TRUE(buffers.Answers(101).empty());
  EXPECT_EQ(buffers.Answers(100).size(), 100u);
}

TEST(CustomResolutionRules, FieldNumbersAndCorrections) {
  int v = -1;
  EXPECT_FALSE(CustomFieldNumber("", &v));
  EXPECT_FALSE(CustomFieldNumber(std::string(256, '1'), &v));
  EXPECT_TRUE(CustomFieldNumber("12a", &v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(CustomFieldNumber("abc", &v));
  EXPECT_EQ(v, 0);
  bool changed = false;
  EXPECT_EQ(CorrectTypedResolution(5000, 4800, &changed), 4800);
  EXPECT_TRUE(changed);
  EXPECT_EQ(CorrectTypedResolution(601, 600, &changed), 600);
  EXPECT_EQ(CorrectTypedResolution(600, 600, &changed), 600);
  EXPECT_FALSE(changed);
  EXPECT_EQ(CorrectTypedResolution(7, 600, &changed), 7);  // raised only on leaving
  EXPECT_FALSE(changed);
  EXPECT_EQ(ResolutionOnLeave("", 1), 75);
  EXPECT_EQ(ResolutionOnLeave("74", 1), 75);
  EXPECT_EQ(ResolutionOnLeave("75", 1), -1);
  EXPECT_EQ(ResolutionOnLeave(std::string(256, '9'), 1), 250);
}

}  // namespace
