// The network library stand-in against the simulator's agent and ports, in
// one process: SNMP searches over IPv4 and IPv6 loopback and TCP connections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "running_server.h"
#include "vexornet.h"

namespace scansim {
namespace {

// Results are copied into owned strings and vectors, so the checks can run after the search has
// returned. Names and records of IPv6 answers share an index.
struct Found {
  std::vector<std::string> v4;
  std::vector<std::string> v6Names;
  std::vector<std::vector<uint8_t>> v6Records;
};
// The callbacks take no context argument, so they reach the running test's results through this
// pointer. SetUp points it at the fixture and TearDown clears it.
Found* g_found = nullptr;

int32_t OnV4(const char* address) {
  g_found->v4.push_back(address);
  return 1;
}
int32_t OnV6(const uint8_t* record, uint32_t, const char* name) {
  g_found->v6Records.emplace_back(record, record + 32);
  g_found->v6Names.push_back(name);
  return 1;
}

class SnmpSearchTest : public testing::RunningServerTest {
 protected:
  void SetUp() override {
    RunningServerTest::SetUp();
    // A fatal failure in the base SetUp returns just from that function, so it is tested here
    // before server_ is used.
    if (HasFatalFailure()) return;
    // The library reads its settings from the environment, so they must be in place before a
    // search, and TearDown removes them to keep later tests unaffected.
    setenv("VEXOR_NET_SNMP_PORT", std::to_string(server_->SnmpPort()).c_str(), 1);
    setenv("VEXOR_NET_SEARCH_WAIT_MS", "400", 1);
    setenv("VEXOR_NET_READ_TIMEOUT_MS", "300", 1);
    g_found = &found_;
  }
  void TearDown() override {
    g_found = nullptr;
    unsetenv("VEXOR_NET_SNMP_PORT");
    unsetenv("VEXOR_NET_SEARCH_WAIT_MS");
    unsetenv("VEXOR_NET_READ_TIMEOUT_MS");
    RunningServerTest::TearDown();
  }
  int32_t Broadcast(const char* community, const char* oids, int32_t version = 2) {
    // Drops the results of an earlier search, so one test can broadcast repeatedly.
    found_ = Found{};
    char list[256] = {};
    // The copied text ends in its own zero and the zero-filled rest of the buffer follows, which
    // closes the list after one OID.
    std::memcpy(list, oids, std::strlen(oids) + 1);
    return FindSnmpAgentProEx2(community, 1, "255.255.255.255", nullptr, 2, 30, 6000, version, list, OnV4, OnV6);
  }

  Found found_;
};

TEST_F(SnmpSearchTest, ABroadcastFindsTheScannerOnEveryLoopbackAddress) {
  for (int32_t version : {1, 2}) {
    // One scanner counts twice when the agent also listens on ::1, once per address.
    EXPECT_EQ(Broadcast("tondik", "1.3.6.1.4.1.0.47", version), server_->SnmpOnIpv6() ? 2 : 1) << "v" << version;
    EXPECT_EQ(found_.v4, std::vector<std::string>{"127.0.0.1"});
    if (server_->SnmpOnIpv6()) {
      ASSERT_EQ(found_.v6Records.size(), 1u);
      // Byte 15 is the last of a 16-byte address, which is 1 for ::1.
      EXPECT_EQ(found_.v6Records[0][15], 1);
      EXPECT_EQ(found_.v6Names[0], "vexor-sim");
    }
  }
  // The second OID of a list is asked too.
  char two[256] = "1.3.6.1.4.1.0.99";
  // OIDs in the list are separated by a zero byte. The first has 16 characters plus its zero, so
  // the second starts at 17; 17 bytes are copied to bring its zero along.
  std::memcpy(two + 17, "1.3.6.1.4.1.0.47", 17);
  found_ = Found{};
  EXPECT_GE(FindSnmpAgentNBN("tondik", 1, nullptr, 6000, two, OnV4, nullptr, nullptr), 1);
  EXPECT_EQ(found_.v4, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(SnmpSearchTest, NoAgentAnswersAWrongCommunityOrAnotherDevice) {
  EXPECT_EQ(Broadcast("public", "1.3.6.1.4.1.0.47"), 0);
  EXPECT_EQ(Broadcast("tondik", "1.3.6.1.4.1.0.12", 1), 0);  // v1: noSuchName
  EXPECT_EQ(Broadcast("tondik", "1.3.6.1.4.1.0.12", 2), 0);  // v2c: noSuchObject
  ASSERT_TRUE(control_->Ok("set snmp-community other"));
  // The control port says that a community is set, not which one.
  EXPECT_EQ(control_->Value("get snmp-community"), "set") << "the community is never shown";
  EXPECT_EQ(Broadcast("other", "1.3.6.1.4.1.0.47"), server_->SnmpOnIpv6() ? 2 : 1);
  ASSERT_TRUE(control_->Ok("link down"));
  EXPECT_EQ(Broadcast("other", "1.3.6.1.4.1.0.47"), 0);
}

TEST_F(SnmpSearchTest, OnlyLoopbackAddressesAreTargets) {
  char list[256] = "1.3.6.1.4.1.0.47";
  // Unlike the broadcasts, this asks a single address, so one answer is expected even where ::1 is
  // served.
  EXPECT_EQ(FindSnmpAgentNBN("tondik", 0, "127.0.0.1", 6000, list, OnV4, nullptr, nullptr), 1);
  for (const char* elsewhere : {"192.0.2.1", "10.0.0.1", "scanner.example", ""})
    EXPECT_EQ(FindSnmpAgentNBN("tondik", 0, elsewhere, 6000, list, OnV4, nullptr, nullptr), -1) << elsewhere;
  EXPECT_EQ(NetworkConnectNonBlock("192.0.2.1", server_->LocatePort(), 100), -1);
  uint8_t mac[260];
  uint32_t length = sizeof mac;
  ASSERT_NE(GetRemotePhysAddress("127.0.0.1", "tondik", 3000, 2, mac, &length), 0);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(mac[0], 0x02);
  const uint16_t v6[] = {':', ':', '1', 0}, v4[] = {'1', '.', '2', '.', '3', '.', '4', 0};
  EXPECT_EQ(IsValidIpAddrV6(v6), 1);
  EXPECT_EQ(IsValidIpAddrV6(v4), 0);
}

TEST_F(SnmpSearchTest, ConnectionsCarryTheLocateExchangeAndReportTheirEnd) {
  const int32_t id = NetworkConnectNonBlock("127.0.0.1", server_->LocatePort(), 1000);
  ASSERT_GT(id, 0);
  const uint8_t request[8] = {'V', 'X', 'L', '?', 0, 0, 0, 'S'};
  EXPECT_EQ(NetworkWrite(id, request, 8), 8);
  uint8_t answer[8] = {};
  int32_t got = 0;
  // A read may bring part of the answer or nothing before its time-out, so pieces are gathered
  // over at most eight tries.
  for (int i = 0; i < 8 && got < 8; ++i) {
    const int32_t n = NetworkRead(id, answer + got, 8 - got);
    if (n < 0) break;
    got += n;
  }
  EXPECT_EQ(got, 8);
  EXPECT_EQ(answer[3], '!');
  // The simulator closes the locate connection after its answer.
  int32_t last = 0;
  // 0 means nothing arrived yet and keeps the loop going; -1 reports that the peer has closed.
  for (int i = 0; i < 10 && last == 0; ++i) last = NetworkRead(id, answer, 8);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(NetworkClose(id), 0);
  // The id is dead after the first close, for closing again as well as for reading.
  EXPECT_EQ(NetworkClose(id), -1);
  EXPECT_EQ(NetworkRead(id, answer, 8), -1);
  // The port map: 53011 reaches the simulator's locate port.
  setenv("VEXOR_NET_PORT_MAP", ("53010:1,53011:" + std::to_string(server_->LocatePort())).c_str(), 1);
  // The variable is set just around this call, so the mapping does not leak into other
  // connections.
  const int32_t mapped = NetworkConnectNonBlock("127.0.0.1", 53011, 1000);
  unsetenv("VEXOR_NET_PORT_MAP");
  EXPECT_GT(mapped, 0);
  NetworkClose(mapped);
}

}  // namespace
}  // namespace scansim
