/*
 * Tests the scanner search without a real network, except for one test that uses the scanner
 * simulator. FakeNet takes the library's place: a test scripts its agents and MAC answers, FakeApi
 * binds it into a NetApi, and RunSearch or QueryMacLabel runs against that. The script and its
 * counters are static, so a test that uses them calls FakeNet::Reset first. Address formatting and
 * the report list are tested directly, with no library at all.
 */
#include "device_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "devmon/model_table.h"
#include "tool_rules.h"

namespace conn {
namespace {

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// Plain ASCII is the same in UTF-8, so copying the characters is a full conversion. Anything above
// 0x7F is refused, and out then holds only the characters before it.
bool Narrow(const std::wstring& text, std::string* out) {
  out->clear();
  for (wchar_t c : text) {
    if (c > 0x7F) return false;
    *out += static_cast<char>(c);
  }
  return true;
}

TEST(FormatIPv6Compressed, CompressesTheFirstZeroRunOnly) {
  struct Case {
    std::array<uint16_t, 8> groups;
    uint32_t scope;
    const char* text;
  } cases[] = {
      {{0xfe80, 0, 0, 0, 0xa, 0xb, 0xc, 0xd}, 0, "fe80::000a:000b:000c:000d"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 0, "::0001"},
      {{0xfe80, 1, 0, 0, 0, 0, 0, 0}, 0, "fe80:0001::"},
      {{1, 0, 2, 3, 4, 5, 6, 7}, 0, "0001::0002:0003:0004:0005:0006:0007"},
      {{1, 0, 2, 0, 0, 3, 4, 5}, 0, "0001::0002:0000:0000:0003:0004:0005"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 0, "0001:0002:0003:0004:0005:0006:0007:0008"},
      {{0xfe80, 0, 0, 0, 0x200, 0x5eff, 0xfe10, 0x2030}, 12, "fe80::0200:5eff:fe10:2030%12"},
  };
  for (const Case& c : cases) {
    uint8_t bytes[16];
    for (int g = 0; g < 8; ++g) {
      // High byte first, as in network order: 0xfe80 becomes the bytes fe, 80.
      bytes[2 * g] = static_cast<uint8_t>(c.groups[g] >> 8);
      bytes[2 * g + 1] = static_cast<uint8_t>(c.groups[g]);
    }
    EXPECT_EQ(FormatIPv6Compressed(bytes, c.scope), c.text);
  }
}

TEST(FoundDeviceList, CountsReportsAndDropsDuplicatesAndGlobalIPv6) {
  FoundDeviceList list;
  list.AddV4(L"10.0.0.5", L"scanner");
  list.AddV4(L"10.0.0.5", L"scanner");  // the same answer twice: one row
  list.AddV4(L"10.0.0.5", L"other");    // another name: its own row
  list.AddV4(nullptr, L"no address");
  // The null address is not counted, but the repeated answer is: three reports, two devices.
  EXPECT_EQ(list.ReportCount(), 3);
  ASSERT_EQ(list.Devices().size(), 2u);

  uint8_t global[16] = {0x20, 0x01, 0x0d, 0xb8};
  global[15] = 1;
  list.AddV6(global, 0, L"global", Widen);
  EXPECT_EQ(list.ReportCount(), 3);  // not link-local: neither listed nor counted
  uint8_t local[16] = {0xfe, 0x80};
  local[15] = 7;
  list.AddV6(local, 3, L"local", Widen);
  EXPECT_EQ(list.ReportCount(), 4);
  EXPECT_EQ(list.Devices().back().address, L"fe80::0007%3");

  // Four reports are already counted, so only the first 28 of these 40 are accepted. They are all
  // different, which makes 3 + 28 = 31 devices for 32 reports.
  for (int i = 0; i < 40; ++i) list.AddV4(Widen(("10.0.1." + std::to_string(i)).c_str()).c_str(), L"n");
  EXPECT_EQ(list.ReportCount(), kMaxReports);
  EXPECT_EQ(list.Devices().size(), 3u + (kMaxReports - 4));

  list.Clear();  // a new search can list 32 reports again
  for (int i = 0; i < 20; ++i) list.AddV4(Widen(("10.0.2." + std::to_string(i)).c_str()).c_str(), L"n");
  EXPECT_EQ(list.ReportCount(), 20);
}

// A network library whose answers the test scripts: the agents a search
// reports and the MAC answers per address (consumed in order).
struct FakeNet {
  // Static, because the library's entries are plain function pointers and can carry no object.
  static inline std::vector<std::pair<std::string, std::string>> agents;  // address, name
  static inline int32_t searchResult = 0;
  static inline std::string lastCommunity;
  static inline std::string lastOid;
  static inline std::map<std::string, std::vector<int>> macAnswers;  // 1 answers, 0 fails
  static inline int macQueries = 0;

  static void Reset() {
    agents.clear();
    searchResult = 0;
    lastCommunity.clear();
    lastOid.clear();
    macAnswers.clear();
    macQueries = 0;
  }
  // Reports the agents before it returns and on the caller's thread, as the thread-local list in
  // RunSearch needs. The IPv6 callback is never used, and searchResult is returned even when
  // agents were reported.
  static int32_t VXNET_CALL Find(const char* community, int32_t, const char*, const char*, int32_t, int32_t,
                                 int32_t, int32_t, const char* oid, VxNetToolV4Fn v4, VxNetToolV6Fn) {
    lastCommunity = community;
    lastOid = oid;
    for (const auto& a : agents) v4(a.first.c_str(), 0, 0, a.second.c_str());
    return searchResult;
  }
  static int32_t Answer(const char* address, uint8_t* buffer) {
    ++macQueries;
    // An address without a script gets an empty queue here and so counts as silent.
    auto& queue = macAnswers[address];
    int r = queue.empty() ? 0 : queue.front();
    if (!queue.empty()) queue.erase(queue.begin());
    if (r) {
      const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
      std::copy(mac, mac + 6, buffer);
    }
    return r;
  }
  static int32_t VXNET_CALL Phys(const char* address, const char*, int32_t, int32_t, uint8_t* buffer, uint32_t*) {
    return Answer(address, buffer);
  }
};

// The returned functions keep both pointers, so debug and sleeps must outlive the NetApi.
NetApi FakeApi(std::vector<std::wstring>* debug, int* sleeps) {
  NetApi api;
  api.findAgents = FakeNet::Find;
  api.physAddress = FakeNet::Phys;
  // With no default-community entry, each round makes exactly one call to Answer, which keeps
  // macQueries easy to predict.
  api.physAddressDefault = nullptr;
  api.toWide = Widen;
  api.toUtf8 = Narrow;
  api.sleepMs = [sleeps](int) { ++*sleeps; };
  api.debugOutput = [debug](const wchar_t* line) { debug->push_back(line); };
  return api;
}

TEST(RunSearch, ListsEachScannerWithTheLastTwoMacBytes) {
  FakeNet::Reset();
  // The third agent repeats the first, so three reports must give two rows and only one MAC query
  // for 192.168.1.20.
  FakeNet::agents = {{"192.168.1.20", "vexor-a"}, {"192.168.1.21", "vexor-b"}, {"192.168.1.20", "vexor-a"}};
  FakeNet::macAnswers["192.168.1.20"] = {1};
  FakeNet::macAnswers["192.168.1.21"] = {0, 0, 0, 0};  // never answers
  std::vector<std::wstring> debug;
  int sleeps = 0;
  FoundDeviceList list;
  std::atomic<bool> stop{false};
  std::vector<SearchRow> rows;
  SearchOutcome outcome = RunSearch(FakeApi(&debug, &sleeps), {"secret", kDefaultDeviceOid}, list, stop,
                                    [&](const SearchRow& row) { rows.push_back(row); });
  EXPECT_EQ(outcome, SearchOutcome::kDone);
  EXPECT_EQ(FakeNet::lastCommunity, "secret");
  EXPECT_EQ(FakeNet::lastOid, kDefaultDeviceOid);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, L"Orvex_BBCC");
  EXPECT_EQ(rows[0].address, L"192.168.1.20");
  EXPECT_EQ(rows[1].text, L"Orvex_");  // listed without its MAC
  EXPECT_EQ(rows[1].address, L"192.168.1.21");
  // One query and three repetitions for the silent scanner, a pause after
  // each repetition and a line after each failure past the first.
  EXPECT_EQ(FakeNet::macQueries, 1 + 4);
  EXPECT_EQ(sleeps, 3);
  // Three lines come from the repetitions and one from giving up; the scanner that answers at once
  // adds none.
  EXPECT_EQ(debug.size(), 4u);
}

TEST(RunSearch, ReportsFailuresAndStops) {
  std::vector<std::wstring> debug;
  int sleeps = 0;
  FoundDeviceList list;
  std::atomic<bool> stop{false};
  auto noRows = [](const SearchRow&) { ADD_FAILURE() << "no row expected"; };

  FakeNet::Reset();
  FakeNet::searchResult = -1;
  EXPECT_EQ(RunSearch(FakeApi(&debug, &sleeps), {"c", "1.2"}, list, stop, noRows), SearchOutcome::kSearchFailed);

  NetApi missing = FakeApi(&debug, &sleeps);
  missing.findAgents = nullptr;
  EXPECT_EQ(RunSearch(missing, {"c", "1.2"}, list, stop, noRows), SearchOutcome::kNoSearchEntry);

  // Also sets searchResult back to 0; with the -1 from above the search would end as failed before
  // stop is looked at.
  FakeNet::Reset();
  FakeNet::agents = {{"10.0.0.1", "a"}, {"10.0.0.2", "b"}};
  stop = true;
  // The library's search still runs and lists two agents. The stop takes effect before the first
  // MAC query, hence no row and a query count of 0.
  EXPECT_EQ(RunSearch(FakeApi(&debug, &sleeps), {"c", "1.2"}, list, stop, noRows), SearchOutcome::kStopped);
  EXPECT_EQ(FakeNet::macQueries, 0);
}

TEST(QueryMacLabel, FallsBackToTheDefaultCommunityAndStopsRepeatingWhenStopped) {
  FakeNet::Reset();
  std::vector<std::wstring> debug;
  int sleeps = 0;
  NetApi api = FakeApi(&debug, &sleeps);
  api.physAddress = [](const char*, const char*, int32_t, int32_t, uint8_t*, uint32_t*) -> int32_t { return 0; };
  api.physAddressDefault = [](const char* address, int32_t, int32_t, uint8_t* buffer, uint32_t*) -> int32_t {
    return FakeNet::Answer(address, buffer);
  };
  // The first round uses up the 0 and the first repetition gets the 1. The pause follows that
  // repetition even though it succeeded, so one sleep is counted.
  FakeNet::macAnswers["10.0.0.9"] = {0, 1};  // the second query's default-community form answers
  std::atomic<bool> stop{false};
  EXPECT_EQ(QueryMacLabel(api, {"c", "1"}, "10.0.0.9", stop), "BBCC");
  EXPECT_EQ(sleeps, 1);

  stop = true;
  sleeps = 0;
  // With stop set, the one initial query still runs and fails; no repetition means no pause.
  EXPECT_EQ(QueryMacLabel(api, {"c", "1"}, "10.0.0.8", stop), "");
  EXPECT_EQ(sleeps, 0);
}

TEST(SearchSettings, DefaultOidIsTheDeviceMonitorsOidOfThisScanner) {
  int row = dm::FindModel("VEXOR");
  ASSERT_GE(row, 0);
  // Keeps two separately written constants equal: a change of the OID in the model table or in the
  // tool's rules alone fails here.
  EXPECT_STREQ(dm::ModelRow(row)->oids, kDefaultDeviceOid);
}

// The network library's own code against the scanner simulator's agent
// (run by scripts/with-simulator; skipped without it).
TEST(RunSearchWithSimulator, FindsTheSimulatedScanner) {
  const char* port = std::getenv("VEXOR_SIMULATOR_SNMP_PORT");
  if (!port) GTEST_SKIP() << "no scanner simulator";
  // Both settings stay in the environment of this process after the test.
  SetEnv("VEXOR_NET_SNMP_PORT", port);
  SetEnv("VEXOR_NET_SEARCH_WAIT_MS", "1500");
  // debugOutput stays empty, which the search allows because it tests that function before each
  // call.
  NetApi api;
  api.findAgents = FindSnmpAgentProEx2NBN;
  api.physAddress = GetRemotePhysAddress;
  api.physAddressDefault = GetRemotePhysAddressS;
  api.toWide = Widen;
  api.toUtf8 = Narrow;
  // Repetitions follow each other without a pause here.
  api.sleepMs = [](int) {};
  FoundDeviceList list;
  std::atomic<bool> stop{false};
  std::vector<SearchRow> rows;
  EXPECT_EQ(RunSearch(api, {kDefaultCommunity, kDefaultDeviceOid}, list, stop,
                      [&](const SearchRow& row) { rows.push_back(row); }),
            SearchOutcome::kDone);
  ASSERT_EQ(rows.size(), 1u);  // ::1 answers too, but it is not link-local
  EXPECT_EQ(rows[0].text, L"Orvex_2030");
  EXPECT_EQ(rows[0].address, L"127.0.0.1");
  EXPECT_EQ(list.Devices()[0].name, L"vexor-sim");
}

}  // namespace
}  // namespace conn
