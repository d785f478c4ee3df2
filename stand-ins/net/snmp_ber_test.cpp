/*
 * Checks the BER code against one hand-written message and through round trips. The fixed bytes
 * pin down the encoding itself, which a round trip alone could not, as an error mirrored in both
 * directions would cancel out. The same bytes, cut short or changed in one place, then serve as
 * the malformed input.
 */
#include "snmp_ber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vxnet {
namespace {

// A v2c GetRequest for sysName.0 in community "public", request id 1, as
// the BER rules give it byte by byte.
const std::vector<uint8_t> kGetSysName = {0x30, 0x26, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',
                                          'l',  'i',  'c',  0xA0, 0x19, 0x02, 0x01, 0x01, 0x02, 0x01,
                                          0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08,
                                          0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00};

TEST(SnmpBer, EncodesAndDecodesAGetRequest) {
  SnmpMessage m;
  m.community = "public";
  m.requestId = 1;
  m.binds.push_back(VarBind{"1.3.6.1.2.1.1.5.0", kTagNull, {}});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeMessage(m, &bytes));
  EXPECT_EQ(bytes, kGetSysName);
  SnmpMessage back;
  ASSERT_TRUE(DecodeMessage(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.community, "public");
  ASSERT_EQ(back.binds.size(), 1u);
  EXPECT_EQ(back.binds[0].oid, "1.3.6.1.2.1.1.5.0");
}

TEST(SnmpBer, OidsAndIntegersRoundTrip) {
  // These reach the edges: a zero arc inside, a first pair that needs two bytes (2.999), the
  // highest second arc under 0, and the largest 32-bit arc.
  for (const char* oid : {"1.3.6.1.4.1.0.47", "2.999.3", "0.39", "1.3.6.1.4.1.4294967295"}) {
    std::vector<uint8_t> c;
    ASSERT_TRUE(EncodeOid(oid, &c)) << oid;
    std::string text;
    ASSERT_TRUE(DecodeOid(c.data(), c.size(), &text)) << oid;
    EXPECT_EQ(text, oid);
  }
  for (const char* bad : {"", "1", "1.", ".1.3", "1..3", "3.1", "1.40", "1.3.4294967296", "1.3.a"}) {
    std::vector<uint8_t> c;
    EXPECT_FALSE(EncodeOid(bad, &c)) << bad;
  }
  // The values sit where the encoded size changes: 127 and -1 fit one byte, 128 and -129 need two,
  // and the two extremes need four.
  for (int32_t id : {0, 127, 128, -1, -129, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)}) {
    SnmpMessage m;
    m.requestId = id;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeMessage(m, &bytes));
    SnmpMessage back;
    ASSERT_TRUE(DecodeMessage(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.requestId, id);
  }
}

TEST(SnmpBer, MalformedMessagesAreRefused) {
  std::vector<std::vector<uint8_t>> bad;
  // Every proper prefix of the message, the empty one included, must be refused.
  for (size_t n = 0; n < kGetSysName.size(); ++n) bad.emplace_back(kGetSysName.begin(), kGetSysName.begin() + n);
  // Each call changes one byte of a fresh copy, so a refusal can be traced to that byte.
  auto with = [](size_t at, uint8_t v) {
    std::vector<uint8_t> b = kGetSysName;
    b[at] = v;
    return b;
  };
  bad.push_back(with(1, 0x80));   // indefinite length
  bad.push_back(with(1, 0x85));   // a length of five bytes
  bad.push_back(with(4, 0x03));   // version 3
  bad.push_back(with(13, 0xA3));  // a SetRequest
  bad.push_back(with(30, 0x80));  // an OID arc padded
  std::vector<uint8_t> trailing = kGetSysName;
  trailing.push_back(0);
  bad.push_back(trailing);
  for (const auto& b : bad) {
    SnmpMessage m;
    EXPECT_FALSE(DecodeMessage(b.data(), b.size(), &m)) << b.size() << " bytes";
  }
}

TEST(SnmpBer, OidListsHoldOneOrTwoTexts) {
  // The initialiser zeroes the rest of the array, so no second text is found at first.
  char list[256] = "1.3.6.1.4.1.0.47";
  EXPECT_EQ(OidListTexts(list), std::vector<std::string>{"1.3.6.1.4.1.0.47"});
  // The first text has 16 characters and its NUL is at index 16, so the second starts at 17; the 8
  // bytes copied include its NUL.
  std::memcpy(list + 17, "1.3.6.9", 8);
  EXPECT_EQ(OidListTexts(list), (std::vector<std::string>{"1.3.6.1.4.1.0.47", "1.3.6.9"}));
  char full[256];
  std::memset(full, '1', sizeof full);  // no NUL anywhere: bounded by the buffer
  EXPECT_EQ(OidListTexts(full)[0].size(), 256u);
}

}  // namespace
}  // namespace vxnet
