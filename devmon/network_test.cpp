// The network road of the device monitor against a scripted network library:
// binding, the node lists, the locate exchange, netwriteread and the scan
// connection, the TCP side of the block reader, and the service entries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devmon/devmon.h"
#include "devmon/net_library.h"
#include "devmon/net_transport.h"
#include "devmon/reader_thread.h"
#include "devmon/protocol.h"
#include "devmon/service_entries.h"
#include "devmon/session.h"
#include "fake_net.h"
#include "fake_platform.h"
#include "scanner_fixture.h"

namespace {

using dmtest::FakeNet;
using dmtest::FakePlatform;

const std::vector<uint8_t> kAnswer(dm::kLocateAnswer, dm::kLocateAnswer + 8);

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dm::ResetNetworkLibrary();
    dm::g_locatedFlag = 0;
    dm::g_locatedAddress.clear();
    dm::g_scanConnection = -1;
    net.Install(platform);
  }
  void TearDown() override {
    dm::ResetNetworkLibrary();
    dm::g_locatedFlag = 0;
    dm::g_locatedAddress.clear();
    dm::g_scanConnection = -1;
  }
  int32_t Bind() { return DetectNetMFPComm("127.0.0.1", ""); }

  FakePlatform platform;
  FakeNet net;
};

// ---------------------------------------------------------------------------
// Binding

TEST_F(NetworkTest, BindingLoadsOnceAndReportsTheFirstMissingEntryOnEveryCall) {
  EXPECT_EQ(DetectNetMFPComm("", "x"), DEVMON_ERROR);
  EXPECT_TRUE(platform.loadedLibraries.empty()) << "an empty address loads nothing";
  EXPECT_EQ(Bind(), 0);
  EXPECT_EQ(Bind(), 0);
  EXPECT_EQ(platform.netLibrariesOpen, 1);
  ASSERT_EQ(platform.loadedLibraries.size(), 1u);
  EXPECT_NE(platform.loadedLibraries[0].find("VEXORnet"), std::string::npos);

  struct Case {
    std::vector<std::string> missing;
    int32_t status;
  };
  const Case cases[] = {
      {{"NetworkWrite"}, DEVMON_ERROR_SNMP_WRITE},
      {{"NetworkRead", "NetworkClose"}, DEVMON_ERROR_SNMP_READ},
      {{"FindSnmpAgentExV6"}, DEVMON_ERROR_SNMP_FIND_AGENT_V6},
      {{"IsValidIpAddrV6"}, DEVMON_ERROR_SNMP_VALID_IPV6},
      {{"FindSnmpAgentProEx2", "FindSnmpV3AgentEx2"}, 0},  // optional entries
  };
  for (const Case& c : cases) {
    dm::ResetNetworkLibrary();
    net.Install(platform, c.missing);
    EXPECT_EQ(Bind(), c.status) << c.missing[0];
    EXPECT_EQ(Bind(), c.status) << c.missing[0] << " (again)";
    if (c.status != 0) {
      // No socket entry is used while the binding is incomplete.
      EXPECT_EQ(LocateMFP("127.0.0.1"), DEVMON_ERROR_NET_INTRP);
      EXPECT_TRUE(net.connectCalls.empty());
    }
  }
  dm::ResetNetworkLibrary();
  platform.netLoadFails = true;
  EXPECT_EQ(Bind(), DEVMON_ERROR_SNMP_LIBRARY);
}

TEST_F(NetworkTest, TheCommunityGoesToTheLibraryAndNeverToTheLog) {
  platform.settings["Community"] = {'s', 'e', 'c', 'r', '3', 't', 0};
  uint32_t count = 0;
  std::vector<char> storage(63 * 255);
  std::vector<char*> texts(63);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = &storage[i * 255];
  ASSERT_EQ(BroadcastMFPComm(&count, texts.data(), "given-community"), 0);
  ASSERT_EQ(BroadcastMFP(&count, texts.data()), 0);            // the default community setting
  ASSERT_GE(BroadcastUnicastOID("127.0.0.1", "", ""), 0);       // empty: the default too
  platform.settings.erase("Community");
  ASSERT_EQ(BroadcastMFP(&count, texts.data()), 0);            // not configured: the factory default
  EXPECT_EQ(net.communities,
            (std::vector<std::string>{"given-community", "secr3t", "secr3t", "tondik"}));
  for (const char* secret : {"given-community", "secr3t", "tondik"}) {
    EXPECT_FALSE(platform.logged(secret)) << secret << " was logged";
  }
}

TEST_F(NetworkTest, AnOidArgumentIsCopiedWithinItsBufferAndEndsInANul) {
  // 300 bytes with no NUL: only 255 are taken.
  std::vector<char> oid(300, '1');
  ASSERT_EQ(BroadcastUnicastOID("127.0.0.1", "c", oid.data()), 0);
  EXPECT_EQ(std::strlen(dm::g_workingOidList), 255u);
  EXPECT_EQ(dm::g_workingOidList[255], 0);
  // Two texts are both kept, and an empty argument keeps them.
  const char two[] = "1.3.6.1.4.1.9\0" "1.3.6.1.4.1.10";
  ASSERT_EQ(BroadcastUnicastOID("127.0.0.1", "c", two), 0);
  ASSERT_EQ(BroadcastUnicastOID("127.0.0.1", "c", ""), 0);
  EXPECT_STREQ(dm::g_workingOidList, "1.3.6.1.4.1.9");
  EXPECT_STREQ(dm::g_workingOidList + 14, "1.3.6.1.4.1.10");
}

TEST_F(NetworkTest, NodeListsMergeHostNamesAndStopAt32) {
  // Without FindSnmpAgentProEx2 the IPv4 search reports host names.
  net.Install(platform, {"FindSnmpAgentProEx2"});
  net.v4Agents = {{"127.0.0.5", ""}, {"127.0.0.5", "scanner"}, {"127.0.0.6", ""}};
  std::vector<char> storage(100 * 255);
  std::vector<char*> texts(100);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = &storage[i * 255];
  uint32_t count = 0;
  // Mode 0 (this system's row): the IPv4 and IPv6 search, no SNMPv3 search.
  ASSERT_EQ(BroadcastMFPComm(&count, texts.data(), "c"), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(texts[0], "127.0.0.5(scanner)");
  EXPECT_STREQ(texts[1], "127.0.0.6");
  EXPECT_EQ(net.searches, (std::vector<std::string>{"FindSnmpAgentNBN", "FindSnmpAgentExV6"}));

  net.v4Agents.clear();
  for (int i = 0; i < 40; ++i) net.v4Agents.push_back({"127.0.1." + std::to_string(i), ""});
  ASSERT_EQ(BroadcastMFPComm(&count, texts.data(), "c"), 0);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(BroadcastUnicastOID("127.0.0.1", "c", ""), 32);
  for (const char* unusable : {"0.0.0.0", "255.255.255.255", "scanner.local"})
    EXPECT_EQ(BroadcastUnicastOID(unusable, "c", ""), DEVMON_ERROR) << unusable;
  EXPECT_EQ(BroadcastUnicastOID("", "c", ""), DEVMON_ERROR);
}

TEST_F(NetworkTest, ABroadcastAnswerFitsTheSixtyThreeBuffersTheCallerGives) {
  // 40 IPv6 agents, then 40 IPv4 agents: the IPv6 list stops at 32, and the
  // IPv4 list at 31, where both together fill the 63 buffers a caller is
  // told to give (exactly 63 here, each of 255 bytes: one more text would
  // be written through a pointer past the array).
  net.onSearch = [](dm::NetAddIpFn addIp, dm::NetAddHostV4Fn, dm::NetAddHostV6Fn addV6) {
    if (!addIp || !addV6) return;
    for (int i = 0; i < 40; ++i) {
      uint8_t record[32] = {0xfe, 0x80};
      record[15] = static_cast<uint8_t>(i + 1);
      addV6(record, 0, "");
    }
    for (int i = 0; i < 40; ++i) addIp(("192.168.7." + std::to_string(i + 1)).c_str());
  };
  std::vector<std::vector<char>> storage(63, std::vector<char>(255, 'x'));
  std::vector<char*> texts(63);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = storage[i].data();
  uint32_t count = 0;
  ASSERT_EQ(BroadcastMFPComm(&count, texts.data(), "c"), 0);
  EXPECT_EQ(count, 63u);
  EXPECT_STREQ(texts[0], "192.168.7.1");
  EXPECT_STREQ(texts[30], "192.168.7.31");
  EXPECT_STREQ(texts[31], "fe80:0000:0000:0000:0000:0000:0000:0001");
  EXPECT_STREQ(texts[62], "fe80:0000:0000:0000:0000:0000:0000:0020");
  // IPv4 nodes first: their list stops at 32 of its own, and an IPv6 node
  // then finds both together at 32 and is dropped.
  net.onSearch = [](dm::NetAddIpFn addIp, dm::NetAddHostV4Fn, dm::NetAddHostV6Fn addV6) {
    if (!addIp || !addV6) return;
    for (int i = 0; i < 40; ++i) addIp(("192.168.8." + std::to_string(i + 1)).c_str());
    uint8_t record[32] = {0xfe, 0x80};
    addV6(record, 0, "");
  };
  ASSERT_EQ(BroadcastMFPComm(&count, texts.data(), "c"), 0);
  EXPECT_EQ(count, 32u);
  EXPECT_STREQ(texts[31], "192.168.8.32");
}

TEST(Ipv6Text, GroupsOfFourDigitsAndTheScope) {
  const uint8_t record[32] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x0a, 0x0b, 0x0c, 0xff, 0xfe, 0x0d, 0x0e, 0x0f};
  char text[64];
  dm::FormatIPv6Address(record, 4, text);
  EXPECT_STREQ(text, "fe80:0000:0000:0000:0a0b:0cff:fe0d:0e0f%4");
  dm::FormatIPv6Address(record, 0, text);
  EXPECT_STREQ(text, "fe80:0000:0000:0000:0a0b:0cff:fe0d:0e0f");
}

// ---------------------------------------------------------------------------
// The locate exchange

TEST_F(NetworkTest, LocateAcceptsOnlyTheExactAnswerAndClosesTheConnectionItOpened) {
  ASSERT_EQ(Bind(), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;
    std::deque<int32_t> pieces;
    bool refused;
    int32_t status;
  };
  std::vector<uint8_t> wrong = kAnswer;
  wrong[3] = '?';
  const Case cases[] = {
      {"exact answer", kAnswer, {}, false, 0},
      {"answer in pieces", kAnswer, {1, 2, 0, 1, 4}, false, 0},
      {"wrong answer", wrong, {}, false, DEVMON_ERROR_IN_USE},
      {"short answer then silence", {kAnswer.begin(), kAnswer.begin() + 3}, {}, false, DEVMON_ERROR_IN_USE},
      {"never answers", {}, {}, false, DEVMON_ERROR_NET_INTRP},
      {"closes at once", {}, {-1}, false, DEVMON_ERROR_NET_INTRP},
      {"no connection", {}, {}, true, DEVMON_ERROR_NET_INTRP},
  };
  for (const Case& c : cases) {
    net.connections.clear();
    dm::g_locatedFlag = 0;
    dm::g_locatedAddress.clear();
    net.answers[dm::kLocatePort] = c.answer;
    net.answerPieces[dm::kLocatePort] = c.pieces;
    net.refuse[dm::kLocatePort] = c.refused;
    EXPECT_EQ(LocateMFP("127.0.0.1"), c.status) << c.what;
    EXPECT_EQ(dm::g_locatedFlag, c.status == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(dm::g_locatedAddress.str(), c.status == 0 ? "127.0.0.1" : "") << c.what;
    EXPECT_EQ(net.openConnections(), 0u) << c.what << ": the locate connection was left open";
    if (!c.refused) {
      EXPECT_EQ(net.connections[1].port, dm::kLocatePort);
      EXPECT_EQ(net.connections[1].written, std::vector<uint8_t>(dm::kLocateRequest, dm::kLocateRequest + 8));
    }
  }
}

TEST_F(NetworkTest, LocateRefusesAnAddressLongerThanItsBuffer) {
  ASSERT_EQ(Bind(), 0);
  net.answers[dm::kLocatePort] = kAnswer;
  const std::string longest(dm::kLocatedAddressChars, '1');
  EXPECT_EQ(LocateMFP((longest + "1").c_str()), DEVMON_ERROR_NET_INTRP);
  EXPECT_TRUE(net.connectCalls.empty());
  EXPECT_EQ(LocateMFP(longest.c_str()), 0);
  EXPECT_EQ(dm::g_locatedAddress.str(), longest);
  EXPECT_EQ(LocateMFP(""), DEVMON_ERROR_NET_INTRP);
}

// ---------------------------------------------------------------------------
// netwriteread and the scan connection

TEST_F(NetworkTest, RepliesSplitIntoPiecesOfEverySizeArriveWhole) {
  ASSERT_EQ(Bind(), 0);
  std::vector<uint8_t> reply(196);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i * 7 + 1);
  for (int32_t piece = 1; piece <= 196; piece += piece < 9 ? 1 : 37) {
    net.answers[dm::kScanPort] = reply;
    net.answerPieces[dm::kScanPort] = std::deque<int32_t>(200, piece);
    int32_t id = net.connections.size() + 1;
    ASSERT_EQ(dm::g_net.connect("127.0.0.1", dm::kScanPort, 100), id);
    std::vector<uint8_t> got(196);
    const uint8_t command[8] = {0x53, 0x67, 4};
    EXPECT_EQ(dm::netwriteread(&id, command, 8, got.data(), 196), 0) << "pieces of " << piece;
    EXPECT_EQ(got, reply) << "pieces of " << piece;
    EXPECT_NE(id, -1);
  }
  // A reply that stops: -1 after bytes came, -8 when none did; the id is marked.
  for (const auto& [bytes, status] : std::vector<std::pair<size_t, int32_t>>{{5, DEVMON_ERROR}, {0, DEVMON_ERROR_NET_INTRP}}) {
    net.answers[dm::kScanPort] = std::vector<uint8_t>(reply.begin(), reply.begin() + bytes);
    net.answerPieces[dm::kScanPort] = {};
    int32_t id = dm::g_net.connect("127.0.0.1", dm::kScanPort, 100);
    uint8_t got[8];
    EXPECT_EQ(dm::netwriteread(&id, reply.data(), 8, got, 8), status);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(dm::netwriteread(&id, reply.data(), 8, got, 8), DEVMON_ERROR_NET_INTRP) << "a marked id sends nothing";
  }
}

TEST_F(NetworkTest, TheScanConnectionIsTriedThreeTimesASecondApart) {
  ASSERT_EQ(Bind(), 0);
  net.refuse[dm::kScanPort] = true;
  dm::g_locatedAddress.assign("127.0.0.1", 9);
  EXPECT_EQ(dm::LockNetWorkScan(), DEVMON_ERROR_NET_INTRP);
  EXPECT_EQ(net.connectCalls, std::vector<std::string>(3, "127.0.0.1:53010"));
  EXPECT_EQ(platform.sleeps, std::vector<uint32_t>(3, 1000));
  net.refuse[dm::kScanPort] = false;
  EXPECT_EQ(dm::LockNetWorkScan(), 0);
  EXPECT_EQ(dm::g_scanConnection.load(), 1);
}

// ---------------------------------------------------------------------------
// A network session: lock, status query, a page of short TCP reads.

class NetworkSessionTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    ASSERT_EQ(Bind(), 0);
    net.answers[dm::kLocatePort] = kAnswer;
    ASSERT_EQ(LocateMFP("127.0.0.1"), 0);
  }
  void TearDown() override {
    if (dm::g_session) DevMon_Close();
    EXPECT_EQ(net.openConnections(), 0u) << "a connection was left open";
    NetworkTest::TearDown();
  }
  int32_t Open() {
    uint32_t logged = 0, capability = 0;
    int32_t push = 0, selection = 0;
    return DevMon_Open(&logged, &capability, &push, &selection, nullptr);
  }
};

TEST_F(NetworkSessionTest, ABlockArrivingInShortReadsIsStoredWithoutProbesOrPauses) {
  // Lock reply, then a data block of 3000 bytes and the end block.
  std::vector<uint8_t> device = {0x73, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> block = {0x64, 0, 0, 0, 0xB8, 0x0B, 0, 0};
  device.insert(device.end(), block.begin(), block.end());
  for (int i = 0; i < 3000; ++i) device.push_back(static_cast<uint8_t>(i));
  device.insert(device.end(), {0x73, 0, 0, 0, 0, 0, 0, 0});
  net.answers[dm::kScanPort] = device;
  std::deque<int32_t> pieces = {8};
  for (int i = 0; i < 600; ++i) pieces.push_back(1 + i % 13);
  net.answerPieces[dm::kScanPort] = pieces;
  ASSERT_EQ(Open(), 0);
  dm::DevMonSession& s = *dm::g_session;
  EXPECT_EQ(s.networkFlag, 1);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  // The block reader on its own, with a ring of its own.
  static uint8_t ring[65536];
  s.rings[0] = ring;
  s.ringSize = sizeof ring;
  s.deviceLineBytes = 100;
  const size_t connectsBefore = net.connectCalls.size();
  EXPECT_EQ(dm::Block2Buffer(s), DEVMON_STATUS_SCANNING);
  EXPECT_EQ(s.ringIn[0].load(), 3000u);
  EXPECT_EQ(ring[2999], static_cast<uint8_t>(2999));
  EXPECT_EQ(net.connectCalls.size(), connectsBefore) << "a short read was followed by a probe";
  EXPECT_TRUE(platform.sleeps.empty()) << "a short read was followed by a pause";
  EXPECT_EQ(dm::Block2Buffer(s), 0);
  s.rings[0] = nullptr;
  s.ringSize = 0;
}

TEST_F(NetworkSessionTest, TheReaderProbesAndLogsOnItsOwnLineWhileTheCallerLogs) {
  // A page whose data stop once (the read brings nothing: the reader probes
  // and logs it) while the caller's thread logs an entry of its own; under
  // ThreadSanitizer the two threads must share no line buffer.
  std::vector<uint8_t> device = {0x73, 0, 0, 0, 0, 0, 0, 0, 0x73, 0, 0, 0, 0, 0, 0, 0};  // lock, parameters
  const uint32_t bytes = 4 * 608;
  device.insert(device.end(), {0x64, 0, 0, 0, static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8), 0, 0});
  for (uint32_t i = 0; i < bytes; ++i) device.push_back(static_cast<uint8_t>(i * 7));
  device.insert(device.end(), {0x73, 0, 0, 0, 4, 0, 0, 0});
  net.answers[dm::kScanPort] = device;
  net.answerPieces[dm::kScanPort] = {8, 8, 8, 0};  // the lock's and the parameters' replies, the header, nothing
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 2400, 16, 128, 0), 0);
  ASSERT_EQ(dm::g_session->deviceLineBytes, 608u);
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  int32_t pixels = 0, lines = 0;
  EXPECT_EQ(DevMon_GetScanParameter(&pixels, &lines), 0);  // logs while the reader may be probing
  std::vector<uint8_t> line(608);
  int32_t delivered = 0, got = 0, r = 0;
  while ((r = DevMon_ReadScanData(line.data(), 608, &delivered, nullptr)) == 0 && got < 100) ++got;
  EXPECT_EQ(r, DEVMON_PAGE_FINISHED);
  EXPECT_EQ(got, 4);
  EXPECT_TRUE(platform.waitThreadLine("***CheckNetworkStatus1 SocketIP=127.0.0.1, Status=1(1 for Connect)"));
  EXPECT_EQ(platform.count("CheckNetworkStatus1"), 0u) << "a probe logged on the caller's line";
  EXPECT_TRUE(platform.logged("DevMon_GetScanParameter Called!"));
}

TEST_F(NetworkSessionTest, LocatingAndUnlockingWhileTheReaderProbesShareTheAddressSafely) {
  // The page's data stop at once: the reader probes the located address
  // before every pause. The two threads go in turn by relaxed counters,
  // which order nothing between them: at each of its first pauses the
  // reader waits until the caller's thread has located the scanner once
  // more (and the caller each time until the reader has paused), at the
  // next until the caller has unlocked, which closes the connection and
  // empties the address. Under ThreadSanitizer the probes' reads of the
  // address and of the network flag and the caller's writes must not race;
  // the page ends with the network failure.
  net.answers[dm::kScanPort] = {0x73, 0, 0, 0, 0, 0, 0, 0, 0x73, 0, 0, 0, 0, 0, 0, 0};  // lock, parameters
  net.answerPieces[dm::kScanPort] = {8, 8};
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 2400, 16, 128, 0), 0);
  constexpr int kLocates = 6;
  std::atomic<int> located{0}, readerPauses{0};
  std::atomic<bool> unlocked{false};
  const auto owner = platform.owner;
  platform.onSleep = [&] {
    if (std::this_thread::get_id() == owner) return;
    const int pause = readerPauses.fetch_add(1, std::memory_order_relaxed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto ready = [&] {
      return pause < kLocates ? located.load(std::memory_order_relaxed) > pause
                              : pause > kLocates || unlocked.load(std::memory_order_relaxed);
    };
    while (!ready() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < kLocates; ++i) {
    while (readerPauses.load(std::memory_order_relaxed) <= i && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    EXPECT_EQ(LocateMFP(i % 2 ? "127.0.0.1" : "localhost"), 0);
    located.store(i + 1, std::memory_order_relaxed);
  }
  while (readerPauses.load(std::memory_order_relaxed) <= kLocates && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  DevMon_WriteCommand(DEVMON_CMD_UNLOCK);  // its reply shares the silent connection: what it answers is not asked
  unlocked.store(true, std::memory_order_relaxed);
  EXPECT_EQ(dm::g_locatedAddress.str(), "");
  std::vector<uint8_t> line(608);
  int32_t delivered = 0, r = 0;
  for (int i = 0; i < 100 && (r = DevMon_ReadScanData(line.data(), 608, &delivered, nullptr)) == 0; ++i) {
  }
  EXPECT_EQ(r, DEVMON_ERROR_NET_INTRP);
  platform.onSleep = nullptr;
  EXPECT_GE(readerPauses.load(), kLocates);
  EXPECT_TRUE(platform.waitThreadLine("***CheckNetworkStatus1 SocketIP=localhost, Status=1(1 for Connect)"));
}

TEST_F(NetworkSessionTest, ARefusedLockClosesTheConnectionAndWaitsASecond) {
  // Warming up (3), stopped (9) and busy (-2): the lock is refused, the
  // scan connection closed, and a second passes before the next try.
  for (uint8_t state : {3, 9, 2}) {
    SCOPED_TRACE(static_cast<int>(state));
    net.answers[dm::kScanPort] = {0x73, state, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(LocateMFP("127.0.0.1"), 0);  // a lock clears the located address
    ASSERT_EQ(Open(), 0);
    platform.sleeps.clear();
    const int32_t r = DevMon_WriteCommand(DEVMON_CMD_LOCK);
    EXPECT_TRUE(r == 3 || r == 9 || r == -2) << r;
    EXPECT_EQ(dm::g_scanConnection.load(), -1);
    EXPECT_EQ(net.openConnections(), 0u);
    EXPECT_EQ(platform.sleeps, std::vector<uint32_t>{1000});
    DevMon_Close();
  }
}

TEST_F(NetworkSessionTest, ACutConnectionEndsTheBlockAtOnce) {
  std::vector<uint8_t> device = {0x73, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0x10, 0, 0, 0, 1, 2, 3};
  net.answers[dm::kScanPort] = device;
  net.answerPieces[dm::kScanPort] = {8, 8, 3, -1};
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  dm::DevMonSession& s = *dm::g_session;
  static uint8_t ring[65536];
  s.rings[0] = ring;
  s.ringSize = sizeof ring;
  EXPECT_EQ(dm::Block2Buffer(s), DEVMON_ERROR_NET_INTRP);
  EXPECT_LE(platform.sleeps.size(), 0u) << "a failed connection needs no probe and no pause";
  s.rings[0] = nullptr;
  s.ringSize = 0;
}

// ---------------------------------------------------------------------------
// Service entries

TEST(GapExpansion, PackedTablesExpand) {
  dm::ZipGapInfo z;
  uint8_t out[180];
  z.fill(64);
  z[0] = 5, z[1] = 0, z[2] = 65, z[16] = 60, z[17] = 70;
  ASSERT_EQ(dm::ExpandZipGapInfo(1, z, out), 1);
  const ::GapInfo g = dm::DecodeGapInfo(out);
  EXPECT_EQ((std::vector<int>{g.a[0].low, g.a[0].position, g.a[0].high}), (std::vector<int>{124, 128, 134}));
  EXPECT_EQ((std::vector<int>{g.a[1].low, g.a[1].position, g.a[1].high}), (std::vector<int>{125, 129, 135}));
  EXPECT_EQ((std::vector<int>{g.b[0].low, g.b[0].position, g.b[0].high}), (std::vector<int>{252, 256, 262}));
  EXPECT_EQ((std::vector<int>{g.b[1].low, g.b[1].position, g.b[1].high}), (std::vector<int>{254, 258, 264}));
  // Mode 2: triples 12 to 14 stay zero and z15 to z17 do nothing.
  uint8_t other[180];
  ASSERT_EQ(dm::ExpandZipGapInfo(2, z, out), 1);
  z[15] = z[16] = z[17] = 1;
  ASSERT_EQ(dm::ExpandZipGapInfo(2, z, other), 1);
  EXPECT_EQ(std::memcmp(out, other, 180), 0);
  const ::GapInfo two = dm::DecodeGapInfo(out);
  EXPECT_EQ(two.a[12].position | two.a[14].high | two.b[13].low, 0);
  EXPECT_EQ(dm::ExpandZipGapInfo(3, z, out), DEVMON_ERROR_GAP_MODE);
  z[0] = z[1] = 0;
  EXPECT_EQ(dm::ExpandZipGapInfo(1, z, out), DEVMON_ERROR_GAP_DATA);
  EXPECT_EQ(DevMon_SetZipGapInfo(1, z.data(), 17, nullptr), DEVMON_ERROR_GAP_SIZE);
}

// The scanner also takes data items: no reply to the item command, an 8-byte
// answer to each chunk.
class ServiceEntryTest : public dmtest::ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    auto base = usb.answer;
    usb.answer = [base](dmtest::FakeUsb& u, const dmtest::Bytes& b) {
      if (b.size() == 8 && b[0] == 0x53 && b[1] == 0x67 && b[2] != 4) return;
      if (b.empty() || b[0] != 0x53 || b.size() != 8) return u.queue({0x73, 0, 0, 0, 0, 0, 0, 0});
      base(u, b);
    };
  }
};

TEST_F(ServiceEntryTest, DownloadsGoOutInChunksAndReleaseEverything) {
  std::vector<uint8_t> data(40000, 0x5A);
  EXPECT_EQ(DevMon_SetData2Device(dmtest::kTestPortText, data.data(), 40000, 7), 0);
  std::vector<uint32_t> chunks;
  for (const auto& w : usb.writes)
    if (w.size() == 8 && w[0] == 0x53 && w[1] == 0x67) chunks.push_back(dm::LoadU32(w.data() + 4) | w[3] << 24);
  EXPECT_EQ(chunks, (std::vector<uint32_t>{16384 | 1u << 24, 16384 | 1u << 24, 7232}));
  EXPECT_EQ(dm::g_session, nullptr);
  EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR"));
}

TEST_F(ServiceEntryTest, AFailureAfterTheLockReleasesTheLockAndTheRecord) {
  // The memory check answers a chunk size of 0: the download fails after the lock.
  std::vector<uint8_t> data(100, 1);
  auto base = usb.answer;
  usb.answer = [base](dmtest::FakeUsb& u, const dmtest::Bytes& b) {
    if (b.size() >= 2 && b[0] == 0x53 && b[1] == 0x6D) return u.queue({0x73, 0, 0, 0, 0, 0, 0, 0});
    base(u, b);
  };
  EXPECT_EQ(DevMon_SetData2Device(dmtest::kTestPortText, data.data(), 100, 7 | 0x80), DEVMON_ERROR);
  EXPECT_EQ(dm::g_session, nullptr);
  EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR")) << "the lock stayed behind";
  EXPECT_EQ(usb.letters().back(), 'u') << "the scanner was left locked";
  // A second entry finds the scanner free.
  EXPECT_EQ(DevMon_SetData2Device(dmtest::kTestPortText, data.data(), 100, 7), 0);
}

TEST_F(ServiceEntryTest, UseTheUsbScannerEvenAfterALocatedNetworkScanner) {
  // A LocateMFP has just found a network scanner: the entries still open the
  // USB scanner (the network library is not even bound here), and their
  // lock clears the located flag as every lock does.
  dm::g_locatedFlag = 1;
  std::vector<uint8_t> data(10, 1);
  EXPECT_EQ(DevMon_SetData2Device(dmtest::kTestPortText, data.data(), 10, 7), 0);
  EXPECT_EQ(usb.letters().front(), 'l') << "the lock went to the USB scanner";
  EXPECT_EQ(usb.letters().back(), 'u');
  EXPECT_EQ(dm::g_locatedFlag, 0);
  dm::g_locatedFlag = 1;
  uint8_t version = 0;
  char buffer[180] = "\\\\.\\Usbscan101";
  int32_t fb = 0, adf = 0;
  EXPECT_EQ(DevMon_GetScannerConfig(&version, buffer, &fb, &adf), 0);
  EXPECT_EQ(fb, 0x10);
  EXPECT_EQ(dm::g_session, nullptr);
  dm::g_locatedFlag = 0;
}

TEST_F(ServiceEntryTest, AreRefusedWhileAScanSessionIsOpen) {
  ASSERT_EQ(Open(), 0);
  dm::DevMonSession* open = dm::g_session;
  uint8_t version = 0;
  char buffer[180] = "\\\\.\\Usbscan101";
  int32_t fb = 0, adf = 0;
  std::vector<uint8_t> data(10, 1);
  EXPECT_EQ(DevMon_GetScannerConfig(&version, buffer, &fb, &adf), DEVMON_ERROR);
  EXPECT_EQ(DevMon_SetData2Device(dmtest::kTestPortText, data.data(), 10, 7), DEVMON_ERROR);
  EXPECT_EQ(dm::g_session, open);
  EXPECT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(DevMon_GetScannerConfig(&version, buffer, &fb, &adf), 0);
  EXPECT_EQ(fb, 0x10);
  EXPECT_EQ(adf, 0x20);
  EXPECT_EQ(version, 0x03);
}

}  // namespace
