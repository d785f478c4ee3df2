/*
 * Checks how the main loop turns stream bytes into attribute entries, how those entries are
 * matched against an operator's rules, and which operators may come next. The decoding tests put
 * bytes behind the current job's input, run the main loop until ESC or an error, then look at the
 * list it left in the job. One fixture swaps in plain memory hooks; the other goes through the
 * real input readers fed by a host callback in small blocks. Input positions and bytes are
 * globals, because hooks and callbacks are plain functions, so they must be set again before each
 * run.
 */
#include "stream/attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "job/job_driver.h"
#include "job/operators.h"
#include "stream/input_stream.h"
#include "xl_stream.h"

namespace rm {
namespace {

// Feeds the main loop from memory; the stream ends with ESC so that the loop
// stops with the last operator's attributes still in the list.
std::vector<uint8_t> g_bytes;
size_t g_pos = 0;
// Past the end this gives 0x42 and leaves g_pos alone, as the real readers do at the end of input.
// g_pos therefore tells exactly how many stream bytes were consumed.
int MemRead() { return g_pos < g_bytes.size() ? g_bytes[g_pos++] : 0x42; }
// A read running past the end is padded with 0x42 and still returns 0, so a short stream isn't
// reported here.
int MemReadBytes(uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(MemRead());
  return 0;
}

// A job with its attribute chunks, its error state and its attribute ids cleared.
class AttributeJob : public ::testing::Test {
 protected:
  JobContext job_;
  // Must stay below job_: it is built from it, and members are destroyed in reverse order, so the
  // scope ends while the job still exists.
  JobScope jobScope_{job_};

  // Besides the framework's call before each test, the table-driven tests call this at the start
  // of every case, so that entry 0, the chunk count and the error belong to that case alone.
  void SetUp() override {
    ResetModuleAllocator();
    ASSERT_TRUE(InitAttributeChunks());
    ClearXlError();
    ClearAttributeIds();
  }
  void TearDown() override { ReleaseAttributeChunks(); }
};

class Decode : public AttributeJob {
 protected:
  // Pass false for escape when the bytes themselves must stop the loop; otherwise 0x1B is appended
  // and a good stream ends with LoopExit::Escape.
  LoopExit Run(const rmtest::XlStream& s, bool escape = true) {
    g_bytes = s.bytes();
    if (escape) g_bytes.push_back(0x1B);
    g_pos = 0;
    // Only the two read hooks are replaced. The peek and skip hooks keep the readers set by
    // InputRecord's constructor, which look at the job's own buffer and not at g_bytes.
    CurrentJob().input.hooks.ReadByteHook = MemRead;
    CurrentJob().input.hooks.ReadBytesHook = MemReadBytes;
    return RunMainLoop();
  }
};

// 0xC0 0x05 is the value 5 and 0xF8 0x4D names it, so four bytes make one entry. The zero id after
// it marks the end of the list.
TEST_F(Decode, ValueThenIdMakesOneEntry) {
  Run(rmtest::XlStream().raw({0xC0, 0x05, 0xF8, 0x4D}));
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].id, 0x4D);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].type, kUByte);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].count, 1);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].value[0], 5);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[1].id, 0);
}

// An id with no value before it gets an entry of its own with type 0. The second id must open
// entry 1 and not rename entry 0, which already has its name.
TEST_F(Decode, IdWithoutValueAndIdAsFirstTag) {
  Run(rmtest::XlStream().raw({0xF8, 0x54, 0xF8, 0x55}));
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].id, 0x54);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].type, 0);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[1].id, 0x55);
  EXPECT_EQ(CurrentJob().error.code, 0);
}

// An id names the latest value only. The first value keeps its entry under kPendingAttrId, so it
// still takes up a place in the list.
TEST_F(Decode, TwoValuesThenOneIdNameTheSecond) {
  Run(rmtest::XlStream().ubyte(1).ubyte(2).attr(0x30));
  EXPECT_EQ(CurrentJob().attributes.AttributeList[0].id, kPendingAttrId);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[1].id, 0x30);
  EXPECT_EQ(CurrentJob().attributes.AttributeList[1].value[0], 2);
  // The stream ended on ESC with no operator, so the count is supplied by hand before the lookup.
  // It is 2 because the unnamed entry counts too.
  CurrentJob().attributes.AttributeCount = 2;
  EXPECT_EQ(FindAttribute(0x30), &CurrentJob().attributes.AttributeList[1]);
}

// Value bytes are kept in stream order, low byte first, and count is 1, 2 or 4 for a scalar, a
// pair or a box. The 0xE5 box has 4 elements of 4 bytes, hence its 16 value bytes.
TEST_F(Decode, ScalarPairAndBoxWidths) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t type;
    int count;
    std::vector<uint8_t> value;
  } cases[] = {
      {{0xC1, 0x34, 0x12}, kUInt16, 1, {0x34, 0x12}},
      {{0xC4, 1, 2, 3, 0x80}, kSInt32, 1, {1, 2, 3, 0x80}},
      {{0xC5, 0, 0, 0x80, 0x3F}, kReal32, 1, {0, 0, 0x80, 0x3F}},
      {{0xD0, 7, 9}, kUByteXy, 2, {7, 9}},
      {{0xD3, 1, 0, 0xFF, 0xFF}, kSInt16Xy, 2, {1, 0, 0xFF, 0xFF}},
      {{0xE1, 1, 0, 2, 0, 3, 0, 4, 0}, kUInt16Box, 4, {1, 0, 2, 0, 3, 0, 4, 0}},
      {{0xE5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, kReal32Box, 4,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : cases) {
    SetUp();
    rmtest::XlStream s;
    s.raw(c.bytes).attr(0x10);
    Run(s);
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << int(c.type));
    EXPECT_EQ(CurrentJob().attributes.AttributeList[0].type, c.type);
    EXPECT_EQ(CurrentJob().attributes.AttributeList[0].count, c.count);
    const uint8_t* value = CurrentJob().attributes.AttributeList[0].value;
    EXPECT_EQ(std::vector<uint8_t>(value, value + c.value.size()), c.value);
    // Guards the width of each value: one byte too few would leave value bytes to be taken as
    // tags. For 0xD0 7 9 the position ends at 3 + 3 = 6.
    EXPECT_EQ(g_pos, c.bytes.size() + 3);  // the value, its id and the final ESC
  }
}

// A chunk's size is its data room plus 24 bytes: a standard one is 496 + 24 = 520. An array of 497
// bytes no longer fits and gets a chunk of 521 beside the first, which is there even when no array
// needs it.
TEST_F(Decode, ArraysShareChunksUpTo496Bytes) {
  struct Case {
    size_t bytes;
    int chunks;
    uint32_t chunkSize;
  } cases[] = {{0, 1, 0}, {200, 1, 520}, {496, 1, 520}, {497, 2, 497 + 24}};
  for (const auto& c : cases) {
    SetUp();
    Run(rmtest::XlStream().ubyte_array(std::vector<uint8_t>(c.bytes, 0xAB)).attr(0x20));
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(CurrentJob().attributes.AttributeList[0].count, c.bytes);
    EXPECT_EQ(AttributeChunkCount(), c.chunks);
    const uint8_t* data = AttrBytes(CurrentJob().attributes.AttributeList[0]);
    if (c.bytes) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(AttributeChunkSizeOf(data), c.chunkSize);
      EXPECT_EQ(data[c.bytes - 1], 0xAB);
    } else {
      EXPECT_EQ(data, nullptr);
    }
  }
}

TEST_F(Decode, TwoArraysOf200BytesShareTheFirstChunkAndBigOnesGetTheirOwn) {
  Run(rmtest::XlStream()
          .ubyte_array(std::vector<uint8_t>(200, 1)).attr(1)
          .ubyte_array(std::vector<uint8_t>(200, 2)).attr(2)
          .uint16_array(std::vector<uint16_t>(300, 0x0303)).attr(3)
          .ubyte_array(std::vector<uint8_t>(200, 4)).attr(4));
  const uint8_t* a = AttrBytes(CurrentJob().attributes.AttributeList[0]);
  const uint8_t* b = AttrBytes(CurrentJob().attributes.AttributeList[1]);
  // The arrays are packed without a gap, so the second starts right where the 200 bytes of the
  // first end.
  EXPECT_EQ(b - a, 200);
  // 300 elements of 2 bytes are 600 bytes, over the 496 of a standard chunk, so this array gets
  // its own chunk of 600 + 24.
  EXPECT_EQ(AttributeChunkSizeOf(AttrBytes(CurrentJob().attributes.AttributeList[2])), 624u);
  // No room left in the first chunk: a fresh standard chunk.
  EXPECT_EQ(AttributeChunkSizeOf(AttrBytes(CurrentJob().attributes.AttributeList[3])), 520u);
  // The first chunk has 496 - 400 = 96 bytes left, too few for the fourth array's 200. That makes
  // three chunks: the first, the big one and the fresh one.
  EXPECT_EQ(AttributeChunkCount(), 3);
  EXPECT_EQ(AttrBytes(CurrentJob().attributes.AttributeList[3])[199], 4);
  // Freeing drops the added chunks and keeps one, so pointers taken from the entries above must
  // not be used after this.
  FreeAttributeArrays();
  EXPECT_EQ(AttributeChunkCount(), 1);
}

TEST_F(Decode, StreamErrors) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t code;
    uint8_t detail;
  } cases[] = {
      {{0xCD, 0xC2, 1, 0, 0, 0}, InternalError, 136},  // array length tag uint32
      {{0xBF}, IllegalTag, 0},
      {{0xF9}, IllegalTag, 0},
      {{0xFA, 0, 0, 0, 0}, IllegalTag, 0},
      {{0xC6}, IllegalTag, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    // No ESC is appended, so the bad tag itself has to end the loop.
    EXPECT_EQ(Run(rmtest::XlStream().raw(c.bytes), false), LoopExit::Error);
    EXPECT_EQ(CurrentJob().error.code, c.code);
    EXPECT_EQ(CurrentJob().error.subsystem, KERNEL);
    EXPECT_EQ(CurrentJob().error.detailCode, c.detail);
  }
}

// The list takes 33 entries. The error comes with the next value, before any id has named it.
TEST_F(Decode, ThirtyFourthEntryIsRefused) {
  rmtest::XlStream s;
  for (int i = 0; i < 33; ++i) s.ubyte(1).attr(static_cast<uint8_t>(i + 1));
  EXPECT_EQ(Run(s), LoopExit::Escape);
  SetUp();
  // s still holds the 33 named values, so this adds a lone 34th value to the same stream.
  s.ubyte(1);
  EXPECT_EQ(Run(s), LoopExit::Error);
  EXPECT_EQ(CurrentJob().error.code, InternalError);
  EXPECT_EQ(CurrentJob().error.detailCode, 255);
}

TEST_F(Decode, WhiteSpaceIsSkipped) {
  EXPECT_EQ(Run(rmtest::XlStream().raw({0x00, 0x0A, 0x0D, 0x20})), LoopExit::Escape);
  EXPECT_EQ(CurrentJob().error.code, 0);
}

// The rules of a line operator: one point, or a count with a point type,
// never both.
int CollectLineRules(const AttributeEntry** f) {
  // Each rule gives an id, the types it accepts and the subsystem blamed for a wrong type. An
  // empty type list accepts any type, even an id without a value. The last argument lists pairs of
  // ids that may not come together, and f receives one entry per rule, in rule order.
  return CollectAttributes({{aEndPoint, {kUByteXy, kUInt16Xy, kSInt16Xy}, VECTOR},
                            {aNumberOfPoints, {kUByte, kUInt16}, KERNEL},
                            {aPointType, {kUByte}, KERNEL},
                            {aCommentData, {}, KERNEL}},
                           f, {{aEndPoint, aNumberOfPoints}, {aEndPoint, aPointType}});
}

TEST_F(Decode, CollectedAttributesAreCheckedFromTheLastEntryAndTheFrontOneKept) {
  struct Case {
    const char* what;
    rmtest::XlStream list;
    // Zero means the collection must succeed. Otherwise only the error is compared and found is
    // ignored.
    uint16_t code;
    uint8_t subsystem;
    // Rule order is end point, count, point type, comment. In "count and type", {-1, 0, 1, -1}
    // means the count is entry 0, the point type is entry 1 and the other two are absent.
    int found[4];  // entry index per rule, -1 absent
  } cases[] = {
      {"one point", rmtest::XlStream().sint16_xy(1, 2).attr(aEndPoint), 0, 0, {0, -1, -1, -1}},
      {"count and type", rmtest::XlStream().uint16(3).attr(aNumberOfPoints).ubyte(1).attr(aPointType), 0, 0,
       {-1, 0, 1, -1}},
      {"a repeated id keeps the front entry",
       rmtest::XlStream().ubyte(1).attr(aPointType).ubyte(2).attr(aPointType), 0, 0, {-1, -1, 0, -1}},
      {"any type for an empty list", rmtest::XlStream().real32(1).attr(aCommentData), 0, 0, {-1, -1, -1, 0}},
      {"id without a value where types are listed", rmtest::XlStream().raw({0xF8, aPointType}),
       IllegalAttributeDataType, KERNEL, {}},
      {"id without a value for an empty list", rmtest::XlStream().raw({0xF8, aCommentData}), 0, 0, {-1, -1, -1, 0}},
      {"unknown id", rmtest::XlStream().ubyte(1).attr(aPenWidth), IllegalAttribute, KERNEL, {}},
      {"wrong type in the rule's subsystem", rmtest::XlStream().real32_xy(1, 2).attr(aEndPoint),
       IllegalAttributeDataType, VECTOR, {}},
      {"the last entry's fault comes first",
       rmtest::XlStream().ubyte(1).attr(aPenWidth).real32_xy(1, 2).attr(aEndPoint), IllegalAttributeDataType, VECTOR,
       {}},
      {"conflict", rmtest::XlStream().sint16_xy(1, 2).attr(aEndPoint).ubyte(1).attr(aPointType),
       IllegalAttributeCombination, KERNEL, {}},
      {"conflict in the other order", rmtest::XlStream().ubyte(3).attr(aNumberOfPoints).sint16_xy(1, 2).attr(aEndPoint),
       IllegalAttributeCombination, KERNEL, {}},
      {"no conflict between count and type", rmtest::XlStream().ubyte(1).attr(aPointType).ubyte(3).attr(aNumberOfPoints),
       0, 0, {-1, 1, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Run(c.list);
    // The loop stopped on ESC, so the entries are counted up to the first zero id. The bound keeps
    // the scan inside a list with no zero id left.
    int entries = 0;
    while (entries < kMaxAttributes && CurrentJob().attributes.AttributeList[entries].id != 0) ++entries;
    CurrentJob().attributes.AttributeCount = entries;
    // Left uninitialised, so the null comparisons below hold only if CollectAttributes itself
    // writes null for absent rules.
    const AttributeEntry* f[4];
    const int ok = CollectLineRules(f);
    EXPECT_EQ(CurrentJob().error.code, c.code);
    if (c.code) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(CurrentJob().error.subsystem, c.subsystem);
      continue;
    }
    EXPECT_EQ(ok, 1);
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(f[r], c.found[r] < 0 ? nullptr : &CurrentJob().attributes.AttributeList[c.found[r]]) << r;
  }
}

// The host reader: the stream after the first block handed over in blocks
// of one size.
std::vector<uint8_t> g_hostBytes;
size_t g_hostPos = 0;
size_t g_hostBlock = 1;
int32_t RM_CALL ServeHostBlocks(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  // The subtraction can't wrap: Serve starts the position within the bytes, and each call moves it
  // by no more than what is left. Once all is served n is 0, and a zero length is what Refill
  // takes as the end of input.
  const size_t n = std::min({g_hostBlock, g_hostBytes.size() - g_hostPos, static_cast<size_t>(capacity)});
  std::memcpy(buffer, g_hostBytes.data() + g_hostPos, n);
  g_hostPos += n;
  *length = static_cast<uint32_t>(n);
  // Refill goes by the length and doesn't look at this result.
  return 1;
}

class HostDecode : public AttributeJob {
 protected:
  // Starts the host reader on the bytes, `block` bytes at a time.
  void Serve(const std::vector<uint8_t>& bytes, size_t block) {
    g_hostBytes = bytes;
    g_hostBlock = block;
    // The first block is handed over directly by PrepareHostInput, so the callback must start
    // behind it. With blocks of 4, bytes 0 to 3 go in below and the first callback serves from
    // byte 4.
    g_hostPos = std::min(block, bytes.size());
    CurrentJob().input.hostMode = 1;
    CurrentJob().input.hostReadCallback = ServeHostBlocks;
    // Preparing the input doesn't reset this counter, so it is cleared here to count the current
    // case's reads past the end only.
    CurrentJob().input.endReads = 0;
    InstallInputReaders();
    PrepareHostInput(bytes.data(), static_cast<uint32_t>(g_hostPos));
  }
  // The entries the main loop left, as id, type, count and value bytes.
  std::vector<std::vector<uint8_t>> Entries() {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < kMaxAttributes && CurrentJob().attributes.AttributeList[i].id != 0; ++i) {
      const AttributeEntry& e = CurrentJob().attributes.AttributeList[i];
      std::vector<uint8_t> v{static_cast<uint8_t>(e.id), e.type, static_cast<uint8_t>(e.count)};
      // For anything but an array the whole value field is taken, unused tail included, so stray
      // bytes behind a short value would show up as a difference.
      const size_t bytes = XlIsArray(e.type) ? e.count * XlElementSize(e.type) : sizeof e.value;
      const uint8_t* p = AttrBytes(e);
      // An empty array has no data pointer and adds nothing after the three leading bytes.
      if (p) v.insert(v.end(), p, p + bytes);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(HostDecode, ValuesSplitBetweenHostBlocksOrPeekedReadAsFromOneBlock) {
  rmtest::XlStream s;
  s.ubyte(7).attr(1).uint16(0x1234).attr(2).sint16_xy(-1, 300).attr(3).uint16_box(1, 2, 3, 0xFFFF).attr(4);
  // 0xF8 8 makes an entry without a value, and the 0x20 after it is white space between tags.
  s.raw({0xE5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).attr(5);
  s.ubyte_array("abcdef").attr(6).uint16_array({1, 2, 0x300}).attr(7).raw({0xF8, 8, 0x20}).real32(0.5f).attr(9);
  std::vector<uint8_t> bytes = s.bytes();
  bytes.push_back(0x1B);
  // Everything in one block gives the reference list; no refill is needed before the ESC.
  Serve(bytes, bytes.size());
  ASSERT_EQ(RunMainLoop(), LoopExit::Escape);
  const auto whole = Entries();
  ASSERT_EQ(whole.size(), 9u);
  // Four elements of 2 bytes fill 8 of the 16 value bytes, and the rest must be zero.
  EXPECT_EQ(whole[3], (std::vector<uint8_t>{4, kUInt16Box, 4, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(whole[6], (std::vector<uint8_t>{7, kUInt16Array, 3, 1, 0, 2, 0, 0, 3}));
  // Running through every smaller block size puts a block boundary at each place in the stream,
  // between tags as well as inside values, ids and array lengths.
  for (size_t block = 1; block < bytes.size(); ++block) {
    for (uint32_t peeked : {0u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "blocks of " << block << ", " << peeked << " bytes peeked");
      SetUp();
      Serve(bytes, block);
      uint8_t ahead[3];
      if (peeked) {
        // Peeked bytes move to the push-back buffer, from which the loop must read them again
        // first. With blocks of 1, peeking 3 bytes also refills the input buffer on the way.
        ASSERT_EQ(PeekInputBytes(ahead, peeked), peeked);
      }
      EXPECT_EQ(RunMainLoop(), LoopExit::Escape);
      EXPECT_EQ(Entries(), whole);
      // ESC is the last byte, so a correct run never asks for input beyond it.
      EXPECT_EQ(CurrentJob().input.endReads, 0u);
      EXPECT_EQ(CurrentJob().error.code, 0);
    }
  }
}

TEST_F(HostDecode, InputEndingInsideAValueReadsAsEndSessionBytes) {
  struct Case {
    std::vector<uint8_t> bytes;  // after the data type tag
    uint8_t type;
    int count;
    std::vector<uint8_t> value;
    // The bytes of the value that lay past the end, each counted once by the reader: the box needs
    // 16 and has 5, so 11 are made up.
    uint32_t endReads;
  } cases[] = {
      {{0x11}, kUInt16, 1, {0x11, 0x42}, 1},
      {{0x11, 0x22, 0x33}, kSInt16Xy, 2, {0x11, 0x22, 0x33, 0x42}, 1},
      {{1, 2, 3, 4, 5}, kReal32Box, 4, {1, 2, 3, 4, 5, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42},
       11},
      {{0xC0, 5, 0x11, 0x22}, kUByteArray, 5, {0x11, 0x22, 0x42, 0x42, 0x42}, 3},
      {{0xC1, 3}, kUByteArray, 0x4203, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << int(c.type));
    for (size_t block : {size_t{1}, size_t{2}, c.bytes.size()}) {
      SetUp();
      Serve(c.bytes, block);
      AttributeEntry& e = CurrentJob().attributes.AttributeList[0];
      // ReadAttributeValue is called without the main loop, so the type that the tag would have
      // set is filled in by hand.
      e.type = c.type;
      if (c.value.empty()) {
        // A length cut off: the array is as long as the 0x42 makes it, and
        // memory for it is what fails or not; only the length is checked.
        ReadAttributeValue(0);
        // The length's low byte is 3 and its missing high byte reads as 0x42, which gives 0x4203.
        EXPECT_EQ(e.count, c.count);
        continue;
      }
      ASSERT_EQ(ReadAttributeValue(0), 1);
      EXPECT_EQ(e.count, c.count);
      const uint8_t* p = AttrBytes(e);
      EXPECT_EQ(std::vector<uint8_t>(p, p + c.value.size()), c.value);
      EXPECT_EQ(CurrentJob().input.endReads, c.endReads);
    }
  }
}

TEST(Sequence, ClassesAndExpectedOperators) {
  JobContext job;
  JobScope scope(job);
  EXPECT_TRUE(CheckOperatorSequence(0x41));   // BeginSession always passes
  EXPECT_FALSE(CheckOperatorSequence(0x48));  // OpenDataSource needs a session
  EXPECT_FALSE(CheckOperatorSequence(0x7A));  // SetPenWidth needs a page
  // An open session admits OpenDataSource but not SetPenWidth, which also waits for the page
  // below.
  CurrentJob().session.SessionOpen = 1;
  EXPECT_TRUE(CheckOperatorSequence(0x48));
  EXPECT_FALSE(CheckOperatorSequence(0x7A));
  CurrentJob().session.PageOpen = 1;
  EXPECT_TRUE(CheckOperatorSequence(0x7A));
  // While a font header is read only ReadFontHeader/EndFontHeader (and the
  // brackets) may come.
  CurrentJob().expectedOperators[0] = 0x50;
  CurrentJob().expectedOperators[1] = 0x51;
  EXPECT_FALSE(CheckOperatorSequence(0x7A));
  EXPECT_TRUE(CheckOperatorSequence(0x50));
  EXPECT_TRUE(CheckOperatorSequence(0x51));
  EXPECT_TRUE(CheckOperatorSequence(0x44));
}

TEST(Sequence, EveryOperatorSlotHasAHandlerAndNonOperatorsHaveClassZero) {
  // The 192 slots are tags 0x00 to 0xBF, just below 0xC0. Even tags of class zero need a non-null
  // handler.
  for (int tag = 0; tag < 192; ++tag) EXPECT_NE(OperatorTable[tag], nullptr) << tag;
  EXPECT_EQ(TagClassTable[0xBF], 0);
  EXPECT_EQ(TagClassTable[0x46], 2);
  EXPECT_EQ(TagClassTable[0xAA], 1);
  // These two tags have a class other than zero although no operator is assigned to them, so they
  // get a handler of their own kind.
  EXPECT_EQ(OperatorTable[0x46], UnassignedOperator);
  EXPECT_EQ(OperatorTable[0xAA], UnassignedOperator);
  for (int tag = 0xC0; tag <= 0xE5; ++tag) {
    // A negative class holds a data type's element size with the sign turned, so both tables must
    // agree; tags in the range with another class are passed over.
    if (TagClassTable[tag] < 0) {
      EXPECT_EQ(-TagClassTable[tag], XlElementSize(static_cast<uint8_t>(tag))) << tag;
    }
  }
}

}  // namespace
}  // namespace rm
