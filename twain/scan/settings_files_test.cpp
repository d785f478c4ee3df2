/*
 * Checks the settings record's byte format, its two files in a real folder, and the launcher's
 * hand-over. Expected bytes are laid out by hand at fixed offsets and compared with what the
 * encoder gives, so the format is tested against something other than itself. The folder tests use
 * a fresh directory each and a store that can be made to fail part way. The hand-over tests keep
 * store and registry in memory; loading again over the same pair, from default settings, stands
 * for another start of the dialog.
 */
#include "scan/settings_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "test_paths.h"
#include "testing/ds_fakes.h"
#include "testing/settings_fakes.h"
#include "scan/settings_store.h"

namespace {

// Little-endian bytes written at the offsets of the file format, apart from
// the record's struct, so a layout change shows.
struct FileImage {
  // Four tag bytes come first and the record follows, which is why each writer below adds 4 to its
  // record offset.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kMainSettingsFileSize, 0);
  FileImage() { std::memcpy(bytes.data(), "20.1", 4); }
  void Int(size_t recordOffset, int32_t v) {
    // Shifting an unsigned copy puts the low byte first on any host and handles negative values:
    // 250 becomes FA 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[4 + recordOffset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  void Real(size_t recordOffset, float v) {
    // The bit pattern is copied, not converted, so a NaN or an infinity reaches the image as it
    // is; 1.0f becomes 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Int(recordOffset, static_cast<int32_t>(u));
  }
  // No terminator is written; the text ends because the rest of the image is zero. Writing a
  // shorter text over a longer one would leave the old tail.
  void Text(size_t recordOffset, const char* text) { std::memcpy(&bytes[4 + recordOffset], text, std::strlen(text)); }
};

// The expected default file, with offsets counted from the start of the record. Metric and inch
// defaults differ in three places: the value at 12 and the page width and height at 36 and 40.
// Everything not set here must be zero in the encoded record too.
FileImage DefaultImage(bool metric) {
  FileImage f;
  f.Int(4, 2);
  f.Int(8, 4);
  f.Int(12, metric ? 0 : 3);
  f.Int(16, 125);
  f.Int(20, 250);
  f.Int(24, 400);
  f.Real(36, metric ? 8.2677f : 8.5f);
  f.Real(40, metric ? 11.6929f : 11.0f);
  f.Text(816, "tondik");
  f.Int(1076, 127);
  f.Int(1080, 1);
  // Each channel takes eight floats, 32 bytes, so channel 3 starts at 1084 + 96 = 1180 and the
  // table ends just before 1212.
  for (int ch = 0; ch < 4; ++ch) {
    const float values[8] = {255, 0, 0, 255, 1.0f, 127, 0, 0};
    for (int v = 0; v < 8; ++v) f.Real(1084 + 32 * ch + 4 * v, values[v]);
  }
  f.Int(1228, 1);
  f.Int(1236, 3);
  f.Int(1240, 3);
  return f;
}

std::vector<uint8_t> Encoded(const ScanSettings& s) {
  std::vector<uint8_t> out(kMainSettingsFileSize);
  EncodeMainSettings(s, out.data());
  return out;
}

// Fills the caller's areas as well as the record, so a test that wants its own custom area must
// set it after this call.
ScanSettings Defaults(AreaInches areas[2], bool metric = true) {
  ScanSettings s;
  ResetSettings(&s, areas, metric);
  return s;
}

// Clearing the block first leaves zeros behind each text, which the byte-for-byte comparisons
// depend on. The community differs from the default one, so a test can tell a port read from a
// file from one made by the hand-over. The copies are unbounded: pass short addresses.
void SetNetworkPort(ScanSettings* s, const char* address) {
  s->port = {};
  s->port.portKind = kPortNetwork;
  std::strcpy(s->port.portName, address);
  std::strcpy(s->port.portName2, address);
  std::strcpy(s->port.portAddress, address);
  std::strcpy(s->port.community, "private7");
}

}  // namespace

// Comparing the whole file image catches a moved or resized field, which a check of single members
// would miss.
TEST(ScanSettingsRecord, DefaultsAreTheFileBytesOfTheFormat) {
  for (bool metric : {true, false}) {
    AreaInches areas[2];
    ScanSettings s = Defaults(areas, metric);
    EXPECT_EQ(Encoded(s), DefaultImage(metric).bytes) << "metric " << metric;
    // Both custom areas, glass and feeder, must start as the same default page.
    AreaInches page = DefaultCustomArea(metric);
    for (const AreaInches& a : areas) {
      EXPECT_EQ(std::memcmp(&a, &page, sizeof a), 0);
    }
  }
}

// Values other than the defaults are placed by offset and read back by member name, which ties the
// two together. Offset 1084 + 96 + 16 = 1196, for example, must be the gamma of channel 3.
TEST(ScanSettingsRecord, DecodeTakesTheWholeRecordBackByteForByte) {
  FileImage f = DefaultImage(true);
  f.Int(0, 1);
  f.Int(1212, 2);
  f.Text(48, "10.0.0.9");
  f.Real(1084 + 32 * 3 + 16, 2.2f);
  ScanSettings s;
  ASSERT_TRUE(DecodeMainSettings(f.bytes.data(), f.bytes.size(), &s));
  EXPECT_EQ(s.scanSource, 1);
  EXPECT_EQ(s.sharpness, 2);
  EXPECT_STREQ(s.port.portName, "10.0.0.9");
  EXPECT_FLOAT_EQ(s.levels[3][kLevelGamma], 2.2f);
  // Encoding again shows that decoding lost or altered none of the bytes, including those no
  // member check looks at.
  EXPECT_EQ(Encoded(s), f.bytes);
}

// A main-settings record with damaged levels: each damaged one takes its
// default when the record is read, the others stay as stored.
TEST(ScanSettingsRecord, DamagedLevelsTakeTheirDefaultsWhenRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float signallingNan = std::numeric_limits<float>::signaling_NaN();
  // One damaged or borderline level per row: where it sits, what the file holds and what decoding
  // must give. The rows marked as kept guard against a range check that is too strict.
  struct Case {
    const char* what;
    int channel, index;
    float stored, read;
  } cases[] = {
      {"maximum NaN", 0, kLevelMaximum, nan, 255},
      {"minimum signalling NaN", 1, kLevelMinimum, signallingNan, 0},
      {"shadow far above", 2, kLevelShadow, 3e38f, 0},
      {"shadow just below 0", 3, kLevelShadow, -0.01f, 0},
      {"highlight past 255", 3, kLevelHighlight, 255.5f, 255},
      {"highlight minus infinity", 1, kLevelHighlight, -inf, 255},
      {"gamma NaN", 2, kLevelGamma, nan, 1.0f},
      {"gamma negative", 3, kLevelGamma, -2, 1.0f},
      {"gamma 10 kept", 0, kLevelGamma, 10, 10},
      {"gamma 0.1 kept", 1, kLevelGamma, 0.1f, 0.1f},
      {"threshold copy infinite", 0, kLevelThreshold, inf, 127},
      {"spare NaN", 3, 6, nan, 0},
      {"spare finite kept", 3, 7, -3, -3},
      {"maximum 0", 2, kLevelMaximum, 0, 255},
      {"maximum 1 kept", 2, kLevelMaximum, 1, 1},
      {"minimum 255", 0, kLevelMinimum, 255, 0},
      {"highlight 0.5", 0, kLevelHighlight, 0.5f, 255},
      {"shadow 254 kept", 1, kLevelShadow, 254, 254},
  };
  // Every row starts from a fresh default image with two changes. For the gamma of channel 2 the
  // damaged float goes to 1084 + 64 + 16 = 1164, and the neighbour, the shadow of the same
  // channel, is set to 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Beside the damaged level, one that is not its default stays as stored.
    const int other = c.index == kLevelShadow ? kLevelHighlight : kLevelShadow;
    // Neither 20 nor 220 is a default, so resetting the whole channel instead of the one damaged
    // level would fail the second comparison.
    const float otherValue = other == kLevelShadow ? 20 : 220;
    FileImage f = DefaultImage(true);
    f.Real(1084 + 32 * c.channel + 4 * other, otherValue);
    f.Real(1084 + 32 * c.channel + 4 * c.index, c.stored);
    ScanSettings s;
    ASSERT_TRUE(DecodeMainSettings(f.bytes.data(), f.bytes.size(), &s));
    // Exact equality is meant: a kept value must come back unchanged, and a NaN that slipped
    // through would fail, since it equals nothing.
    EXPECT_EQ(s.levels[c.channel][c.index], c.read);
    EXPECT_EQ(s.levels[c.channel][other], otherValue);
    for (int ch = 0; ch < kLevelChannels; ++ch) {
      for (float v : s.levels[ch]) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// ---------------------------------------------------------------------------
// The files through a folder

class SettingsFolderTest : public ::testing::Test {
 protected:
  // The folder is named after the running test, so tests do not share files. It is removed before
  // it is made because a run that was broken off may have left one behind.
  void SetUp() override {
    folder_ = vxtest::TempPath("vx-settings-" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // A missing file gives an empty vector, the same as an empty file.
  std::vector<uint8_t> FileBytes(const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Needs the folder to exist, since the iterator throws otherwise. Counting regular files shows
  // up a temporary file left beside the real ones.
  size_t FileCount() {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder_)) n += e.is_regular_file();
    return n;
  }
  std::filesystem::path folder_;
};

// The saved record differs from the defaults in source, image type, resolution and port, so that
// the load can show which of these come back. The fake registry has no launcher key, so the
// hand-over ends at once and the port can come from the file alone.
TEST_F(SettingsFolderTest, SavedRecordGivesOnlyItsPortBackOnTheNextStart) {
  CFolderSettingsStore store(folder_);
  CFakeRegistry registry;
  CSettingsFiles files(store, registry);
  AreaInches areas[2];
  ScanSettings saved = Defaults(areas);
  saved.scanSource = kSourceFeeder;
  saved.imageType = 1;
  saved.resolutionIndex = 5;  // 600 dpi
  areas[kSourceFeeder] = {0.5f, 1, 7, 9};
  SetNetworkPort(&saved, "192.168.7.20");
  // The save also writes the feeder's custom area into saved itself, so the comparison with its
  // encoded bytes has to come after this call.
  ASSERT_TRUE(files.SaveMainSettings(&saved, areas));
  EXPECT_FLOAT_EQ(saved.scanArea[0], 0.5f);  // the custom area of its source went into the record
  EXPECT_EQ(FileBytes(kMainSettingsFile), Encoded(saved));

  AreaInches fresh[2];
  ScanSettings next = Defaults(fresh);
  files.LoadSettings(&next, fresh);
  // Defaults plus the saved port: a load that also took the source, the image type or the 600 dpi
  // would differ here.
  ScanSettings expected = Defaults(fresh);
  expected.port = saved.port;
  EXPECT_EQ(Encoded(next), Encoded(expected));
}

TEST_F(SettingsFolderTest, DamagedOrShortFilesLeaveTheDefaults) {
  AreaInches areas[2];
  ScanSettings network = Defaults(areas);
  SetNetworkPort(&network, "10.1.2.3");
  std::vector<uint8_t> good = Encoded(network);
  // Gives a copy of the good file with one byte replaced, so each tag row fails for that byte and
  // nothing else.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  std::vector<uint8_t> unknownKind = good;
  // The port kind is at offset 44 of the record; changing its low byte gives 7, a kind outside the
  // accepted range, while the rest of the file stays valid.
  unknownKind[4 + 44] = 7;
  std::vector<uint8_t> longer = good;
  longer.resize(good.size() + 100, 0xEE);
  // A file shorter than the full size is refused whole, even by one byte, while extra bytes behind
  // the record are ignored.
  struct Case {
    const char* what;
    bool present;
    std::vector<uint8_t> bytes;
    bool portTaken;
  } cases[] = {
      {"no file", false, {}, false},
      {"empty file", true, {}, false},
      {"three bytes", true, {'2', '0', '.'}, false},
      {"tag only", true, std::vector<uint8_t>(good.begin(), good.begin() + 4), false},
      {"one byte short", true, std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"tag byte 0", true, with(0, '3'), false},
      {"tag byte 1", true, with(1, '1'), false},
      {"tag byte 2", true, with(2, ','), false},
      {"tag byte 3", true, with(3, '0'), false},
      {"unknown port kind", true, unknownKind, false},
      {"bytes after the record", true, longer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the previous row's file, which the row without a file would otherwise still find.
    std::filesystem::remove(folder_ / kMainSettingsFile);
    if (c.present) {
      std::ofstream(folder_ / kMainSettingsFile, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    CFolderSettingsStore store(folder_);
    CFakeRegistry registry;
    CSettingsFiles files(store, registry);
    ScanSettings live = Defaults(areas);
    // Copied before the load, so any change a refused file makes to the live record shows up in
    // the comparison.
    ScanSettings expected = live;
    if (c.portTaken) expected.port = network.port;
    files.LoadSettings(&live, areas);
    EXPECT_EQ(Encoded(live), Encoded(expected));
  }
}

TEST_F(SettingsFolderTest, PortTextsWithoutTerminatorAreCutToTheirField) {
  AreaInches areas[2];
  ScanSettings network = Defaults(areas);
  network.port.portKind = kPortNetworkShownByName2;
  std::vector<uint8_t> bytes = Encoded(network);
  // The four texts lie side by side from record offset 48; the community at 816 is the fourth, 48
  // + 3 * 256. With no zero left in them, a text that is not cut would run on into the next field.
  std::memset(&bytes[4 + 48], 'x', 4 * kPortTextSize);  // all four texts unterminated
  std::ofstream(folder_ / kMainSettingsFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  CFolderSettingsStore store(folder_);
  CFakeRegistry registry;
  ScanSettings live = Defaults(areas);
  CSettingsFiles(store, registry).LoadSettings(&live, areas);
  EXPECT_EQ(live.port.portKind, kPortNetworkShownByName2);
  for (const char* text : {live.port.portName, live.port.portName2, live.port.portAddress, live.port.community})
    EXPECT_EQ(std::strlen(text), kPortTextSize - 1);
}

// A store whose replacement stops at a chosen step, as a crash or a full
// disk would stop it.
class CInterruptedStore : public CFolderSettingsStore {
 public:
  using CFolderSettingsStore::CFolderSettingsStore;
  bool failWrite = false;
  bool stopBeforeRename = false;

 protected:
  // Fails as a full disk does: half the data really reaches the file before false is returned, so
  // the store has a partial file to deal with.
  bool WriteWhole(const std::filesystem::path& path, const void* data, size_t size) override {
    if (failWrite) {
      CFolderSettingsStore::WriteWhole(path, data, size / 2);  // the disk filled up half way
      return false;
    }
    return CFolderSettingsStore::WriteWhole(path, data, size);
  }
  // When stopped, it returns before touching either file, so the new data is complete but not yet
  // in place.
  bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return !stopBeforeRename && CFolderSettingsStore::MoveOver(from, to);
  }
};

// Both files are saved, then saved again with other values while the store fails, and must still
// hold the first values. The loop covers a failure during the write and one between write and
// rename.
TEST_F(SettingsFolderTest, AnInterruptedSaveKeepsTheOldFile) {
  AreaInches areas[2];
  ScanSettings old = Defaults(areas);
  SetNetworkPort(&old, "10.0.0.1");
  ScanSettings changed = old;
  SetNetworkPort(&changed, "10.0.0.2");
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "disk full while writing" : "stopped between write and rename");
    CInterruptedStore store(folder_);
    CFakeRegistry registry;
    CSettingsFiles files(store, registry);
    // Sets the starting state of each round with no failure switched on; in the second round it
    // also replaces the changed record the first round left.
    ASSERT_TRUE(files.SaveMainSettings(&old, areas));
    ASSERT_TRUE(files.WriteTwainTime(41));
    // Exactly one of the two failures is on in a round, so each is seen alone.
    store.failWrite = full;
    store.stopBeforeRename = !full;
    EXPECT_FALSE(files.SaveMainSettings(&changed, areas));
    EXPECT_FALSE(files.WriteTwainTime(42));
    EXPECT_EQ(FileBytes(kMainSettingsFile), Encoded(old));
    EXPECT_EQ(files.ReadTwainTime(), 41);
    EXPECT_EQ(FileCount(), 2u);  // no temporary file stays behind
    // The same store object must work again once the failure is gone, with nothing left over from
    // the broken attempt.
    store.failWrite = store.stopBeforeRename = false;
    EXPECT_TRUE(files.SaveMainSettings(&changed, areas));
    EXPECT_EQ(FileBytes(kMainSettingsFile), Encoded(changed));
  }
}

// The folder removed while a host runs (by the user, or a clean-up tool):
// the next save of each file makes it again.
TEST_F(SettingsFolderTest, ASaveMakesTheFolderAgainWhenItWasRemoved) {
  CFolderSettingsStore store(folder_);
  CFakeRegistry registry;
  CSettingsFiles files(store, registry);
  AreaInches areas[2];
  ScanSettings live = Defaults(areas);
  SetNetworkPort(&live, "10.0.0.7");
  // The content does not matter here; this file is written to show that each kind of save can make
  // the folder, and it is the third one counted below.
  const std::vector<uint8_t> favourites(8, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first save" : "after the folder was removed");
    ASSERT_TRUE(files.SaveMainSettings(&live, areas));
    // The value changes with the round, 17 and then 18, so the second read cannot be satisfied by
    // an old file.
    ASSERT_TRUE(files.WriteTwainTime(17 + round));
    ASSERT_TRUE(store.Replace(kFavoritesFile, favourites.data(), favourites.size()));
    EXPECT_EQ(FileBytes(kMainSettingsFile), Encoded(live));
    EXPECT_EQ(files.ReadTwainTime(), 17 + round);
    EXPECT_EQ(FileCount(), 3u);
    // Removed at the end of a round, so the second starts without a folder, and it is gone again
    // when the loop ends.
    std::filesystem::remove_all(folder_);
  }
  // A folder removed with its parent as well.
  CFolderSettingsStore deeper(folder_ / "a" / "twaindata");
  // The test folder itself is missing at this point, so this one write has to make three levels of
  // folders. The temporary objects hold just references; the value passes from one to the other
  // through the disk.
  EXPECT_TRUE(CSettingsFiles(deeper, registry).WriteTwainTime(5));
  EXPECT_EQ(CSettingsFiles(deeper, registry).ReadTwainTime(), 5);
}

TEST_F(SettingsFolderTest, TwainTimeCountsOnlyAWholeValue) {
  CFolderSettingsStore store(folder_);
  CFakeRegistry registry;
  CSettingsFiles files(store, registry);
  EXPECT_EQ(files.ReadTwainTime(), -1);  // no file
  // Opening the stream cuts the file to nothing, so it holds exactly 0, 1, 2 and then 3 bytes; a
  // partial value must not be padded into a number.
  for (size_t n = 0; n < 4; ++n) {
    std::ofstream(folder_ / kTwainTimeFile, std::ios::binary).write("\x07\x07\x07", static_cast<std::streamsize>(n));
    EXPECT_EQ(files.ReadTwainTime(), -1) << n << " bytes";
  }
  // Negative values test the top byte and its sign bit. -1 is left out because it reads the same
  // as a missing file.
  for (int32_t v : {0, 1, 1700000000, -5, INT32_MIN}) {
    ASSERT_TRUE(files.WriteTwainTime(v));
    EXPECT_EQ(files.ReadTwainTime(), v);
  }
  // Four different bytes pin the order in the file, low byte first, which a write and read back
  // through the same code could not show.
  ASSERT_TRUE(files.WriteTwainTime(0x01020304));
  EXPECT_EQ(FileBytes(kTwainTimeFile), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST(SettingsFolder, FallsBackToTheTemporaryFolder) {
  EXPECT_EQ(ChooseSettingsFolder("", "/tmp/x"), std::filesystem::path("/tmp/x") / "twaindata");
  EXPECT_EQ(ChooseSettingsFolder("/home/u/AppData", "/tmp/x"), std::filesystem::path("/home/u/AppData") / "twaindata");
}

// ---------------------------------------------------------------------------
// The launcher's hand-over

namespace {

// Bytes of a registry text value as stored, where the terminator counts in the size. Without it,
// the reader has to end the text itself.
std::vector<uint8_t> Text(const std::string& s, bool terminated = true) {
  std::vector<uint8_t> b(s.begin(), s.end());
  if (terminated) b.push_back(0);
  return b;
}

// Store and registry outlive each Load, so a second Load sees what the first one wrote, as the
// next start of the dialog would.
struct HandOver {
  CMemorySettingsStore store;
  CFakeRegistry registry;
  AreaInches areas[2];
  ScanSettings live;
  HandOver() { live = Defaults(areas); }
  // Plays the launcher's side. A null argument skips that value and does not delete one set
  // earlier, so a test that wants an address gone needs a new registry.
  void Launcher(const char* time, const std::vector<uint8_t>* address) {
    registry.AddKey(RegRoot::LocalMachine, kLauncherKey);
    if (time) registry.SetValue(RegRoot::LocalMachine, kLauncherKey, kLauncherTimeValue, kRegSz, Text(time));
    if (address) registry.SetValue(RegRoot::LocalMachine, kLauncherKey, kLauncherAddressValue, kRegSz, *address);
  }
  void Load() {
    // Going back to the defaults keeps the last load's port from hiding a wrong result: whatever
    // is found afterwards came from the store or the registry.
    live = Defaults(areas);
    CSettingsFiles(store, registry).LoadSettings(&live, areas);
  }
  int32_t StoredTime() { return CSettingsFiles(store, registry).ReadTwainTime(); }
};

}  // namespace

// The blanks and the tab around the address must be gone in all three texts, and the community
// must be the default one, because the launcher gives none.
TEST(LauncherHandOver, NewTimeWithAnAddressBecomesTheNetworkPort) {
  HandOver h;
  auto address = Text("  192.168.1.40 \t");
  h.Launcher("1700000123", &address);
  h.Load();
  EXPECT_EQ(h.live.port.portKind, kPortNetwork);
  EXPECT_STREQ(h.live.port.portName, "192.168.1.40");
  EXPECT_STREQ(h.live.port.portName2, "192.168.1.40");
  EXPECT_STREQ(h.live.port.portAddress, "192.168.1.40");
  EXPECT_STREQ(h.live.port.community, "tondik");
  EXPECT_EQ(h.StoredTime(), 1700000123);
  ScanSettings file;
  ASSERT_TRUE(DecodeMainSettings(h.store.files[kMainSettingsFile].data(), h.store.files[kMainSettingsFile].size(), &file));
  // Comparing the whole block also covers the unused bytes behind the texts, and shows that the
  // hand-over reached the file and not just the live record.
  EXPECT_EQ(std::memcmp(&file.port, &h.live.port, sizeof file.port), 0);

  // The user picks USB; a second start with the same time stamp keeps it.
  h.live.port = {};
  // Writes the USB choice to the file while the time file stays at 1700000123. The next load finds
  // equal times, leaves the launcher's address alone and takes the port from the file.
  CSettingsFiles(h.store, h.registry).SaveMainSettings(&h.live, h.areas);
  h.Load();
  EXPECT_EQ(h.live.port.portKind, kPortUsb);
  EXPECT_STREQ(h.live.port.portName, "");
}

TEST(LauncherHandOver, UnusableAddressesLeaveThePortButRecordTheTime) {
  struct Case {
    const char* what;
    std::vector<uint8_t> address;  // empty: no value
    uint32_t type;
  } cases[] = {
      {"missing", {}, kRegSz},
      {"blank", Text("   "), kRegSz},
      {"256 characters", Text("1" + std::string(255, '0')), kRegSz},
      {"not an address", Text("scanner name"), kRegSz},
      {"IPv4 with a fifth part", Text("10.0.0.1.5"), kRegSz},
      {"non-ASCII text", Text("10.0.0.\xd9\xa1"), kRegSz},
      {"a DWORD", {10, 0, 0, 1}, kRegDword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandOver h;
    ScanSettings before = h.live;
    SetNetworkPort(&before, "10.9.9.9");
    CSettingsFiles(h.store, h.registry).SaveMainSettings(&before, h.areas);
    h.Launcher("77", nullptr);
    // The address is set here and not through Launcher because the last row needs a value type
    // that is not text; an empty vector leaves the value out.
    if (!c.address.empty())
      h.registry.SetValue(RegRoot::LocalMachine, kLauncherKey, kLauncherAddressValue, c.type, c.address);
    h.Load();
    EXPECT_STREQ(h.live.port.portAddress, "10.9.9.9");
    // The time is recorded although the address was refused, so the next start with 77 does not
    // try it again.
    EXPECT_EQ(h.StoredTime(), 77);
  }
}

// Covers the length limit from both sides: 6 characters, 248 zeros and a 4 make 255, which is
// accepted, and one more zero is refused. The store starts empty, so a refused address leaves the
// default port, USB with an empty text.
TEST(LauncherHandOver, AcceptedAddressTexts) {
  struct Case {
    std::string value;
    bool terminated;
    std::string port;  // empty: refused
  } cases[] = {
      {"fe80::1%12", true, "fe80::1%12"},
      {"\n::1\r\n", true, "::1"},
      {"10.0.0.7", false, "10.0.0.7"},  // stored without its terminator
      {"1.2.3." + std::string(248, '0') + "4", true, "1.2.3." + std::string(248, '0') + "4"},  // 255 characters
      {"1.2.3." + std::string(249, '0') + "4", true, ""},  // 256 characters
      {std::string(255, '1'), true, ""},                  // fits but is no address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 20));
    HandOver h;
    auto address = Text(c.value, c.terminated);
    h.Launcher("5", &address);
    h.Load();
    EXPECT_EQ(std::string(h.live.port.portAddress), c.port);
    EXPECT_EQ(h.live.port.portKind, c.port.empty() ? kPortUsb : kPortNetwork);
  }
}

// Parsing takes leading digits and nothing else, so a minus sign gives 0 and a number of twenty
// digits stops at the largest value. The loads after it follow the time stamp through a missing
// key, a missing address and a store that cannot write.
TEST(LauncherHandOver, TimeStampRules) {
  EXPECT_EQ(ParseLauncherTime("123abc"), 123);
  EXPECT_EQ(ParseLauncherTime("abc"), 0);
  EXPECT_EQ(ParseLauncherTime("-5"), 0);
  EXPECT_EQ(ParseLauncherTime(""), 0);
  EXPECT_EQ(ParseLauncherTime("99999999999999999999"), INT32_MAX);

  // No key: the port comes from the file and no time is recorded.
  HandOver none;
  none.Load();
  EXPECT_EQ(none.StoredTime(), -1);
  // No key may stay open after a load, here where there was none to open and below where the
  // address is missing.
  EXPECT_EQ(none.registry.openKeys, 0);

  // The time changes with the address gone: the time file follows, the port stays.
  HandOver h;
  auto address = Text("10.0.0.3");
  h.Launcher("10", &address);
  h.Load();
  ASSERT_STREQ(h.live.port.portAddress, "10.0.0.3");
  // A new registry drops the old address, while the store still holds time 10 and the port saved
  // with it.
  h.registry = CFakeRegistry();
  h.Launcher("11", nullptr);
  h.Load();
  EXPECT_EQ(h.StoredTime(), 11);
  EXPECT_STREQ(h.live.port.portAddress, "10.0.0.3");
  EXPECT_EQ(h.registry.openKeys, 0);

  // A failing store: the hand-over is still taken for this start.
  HandOver full;
  // Both the time and the record fail to be written. The port is set in the live record before the
  // save is tried, and the store has no older file to replace it.
  full.store.failReplace = true;
  full.Launcher("12", &address);
  full.Load();
  EXPECT_STREQ(full.live.port.portAddress, "10.0.0.3");
}
