// User-defined streams through whole jobs: what ExecStream draws, how names,
// redefinition and removal pick the stream, how recording is stored, and the
// refusals.
#include "job/user_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/error_state.h"
#include "fake_output.h"
#include "heap_faults.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"
#include "stream_jobs.h"

namespace rm {
namespace {

using rmtest::XlStream;

// A black rectangle of w x h device pixels at (x, y) as a stream body.
std::vector<uint8_t> Box(int16_t x, int16_t y, int16_t w, int16_t h) {
  // Right and bottom edges are x + w and y + h, and the cases below count w * h black pixels for a
  // box: Box(600, 600, 100, 50) gives 5000.
  XlStream s;
  rmtest::Rectangle(s, x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h));
  return s.bytes();
}

struct StreamOutcome {
  uint32_t result;
  XlJobError error;
  std::vector<size_t> black;  // per printed page
};

// One job: session, data source, gray space, null pen, black brush; `body`
// writes the rest, page brackets included.
StreamOutcome RunJob(const std::function<void(XlStream&)>& body, const std::function<void()>& beforeRun = {}) {
  // The body is written between an open data source and the close that follows it, so it can
  // record streams at once, with or without a page around them.
  XlStream s;
  s.beginSession().openDataSource();
  body(s);
  s.closeDataSource().endSession();
  rmtest::FakeOutput out;
  if (beforeRun) beforeRun();
  StreamOutcome o{};
  o.result = out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20);
  // The error is fetched after the job has returned, so a refusal raised in the middle of a stream
  // is still there to compare.
  GetJobError(&o.error);
  for (const rmtest::FakePage& p : out.pages) o.black.push_back(p.BlackCount());
  return o;
}

// Colour space, pen and brush are set again on every page, before `inside` runs. With no pen, a
// rectangle adds only its filled area to the black count.
void Page(XlStream& s, const std::function<void(XlStream&)>& inside) {
  s.beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  rmtest::GrayBrush(s, 0);
  inside(s);
  s.endPage();
}

// Keeps the text up to the first space. If there is no space, find gives npos and substr keeps the
// whole string.
std::string Name(const XlJobError& e) { return std::string(e.name).substr(0, std::string(e.name).find(' ')); }

TEST(UserStreams, ExecutionPicksTheStreamByName) {
  struct Case {
    const char* what;
    std::function<void(XlStream&)> job;
    std::vector<size_t> black;
  };
  const Case cases[] = {
      {"a form on three pages",
       [](XlStream& s) {
         // The stream is recorded once, outside any page, and played on each. The rectangle after
         // ExecStream comes from the input, so its 10 * (i + 1) by 10 pixels (300 on the last
         // page) show that reading goes on there after playback.
         rmtest::DefineStream(s, "form", Box(600, 600, 100, 50));
         for (int i = 0; i < 3; ++i)
           Page(s, [i](XlStream& p) {
             rmtest::ExecStream(p, "form");
             rmtest::Rectangle(p, 1000, 1000, static_cast<int16_t>(1000 + 10 * (i + 1)), 1010);
           });
       },
       {5000 + 100, 5000 + 200, 5000 + 300}},
      {"the form recorded in three blocks, one cutting an attribute",
       [](XlStream& s) {
         // ReadStream appends each block right behind the one before it, so the borders between
         // blocks are gone at playback and an attribute split by one reads back whole.
         rmtest::DefineStream(s, "form", Box(600, 600, 100, 50), {3, 5});
         Page(s, [](XlStream& p) { rmtest::ExecStream(p, "form"); });
       },
       {5000}},
      {"a name defined again hides the first stream",
       [](XlStream& s) {
         // BeginStream takes the older "f" out of the list and keeps it as previousVersion, so the
         // lookup finds the 20 x 10 box: 200 pixels.
         rmtest::DefineStream(s, "f", Box(600, 600, 10, 10));
         rmtest::DefineStream(s, "f", Box(600, 600, 20, 10));
         Page(s, [](XlStream& p) { rmtest::ExecStream(p, "f"); });
       },
       {200}},
      {"removing the second definition brings back the first",
       [](XlStream& s) {
         // RemoveStream puts the hidden version back in the removed one's place, so the ExecStream
         // after it draws the 10 x 10 box: 100 pixels.
         rmtest::DefineStream(s, "f", Box(600, 600, 10, 10));
         rmtest::DefineStream(s, "f", Box(600, 600, 20, 10));
         Page(s, [](XlStream& p) {
           rmtest::RemoveStream(p, "f");
           rmtest::ExecStream(p, "f");
         });
       },
       {100}},
      {"ubyte and uint16 names of the same bytes are two streams",
       [](XlStream& s) {
         // 0x4241 stored low byte first is 0x41 0x42, the bytes of "AB". FindStream also compares
         // the name type, so the later uint16 stream does not hide this one; if it did, its 30 x
         // 10 box would give 300 pixels instead of 100.
         rmtest::DefineStream(s, "AB", Box(600, 600, 10, 10));
         s.uint16_array({0x4241}).attr(139).op(0x5B);
         const std::vector<uint8_t> b = Box(600, 600, 30, 10);
         s.uint32(static_cast<uint32_t>(b.size())).attr(140).op(0x5C).data(b).op(0x5D);
         Page(s, [](XlStream& p) {
           rmtest::ExecStream(p, "AB");
           rmtest::ExecStream(p, "AB");  // drawn twice on the same pixels
         });
       },
       {100}},
      {"a stream ending inside an operator's attributes reads on from the input",
       [](XlStream& s) {
         // The recording holds a 40 x 10 box and no operator. When the reader finds no more chunks
         // it ends playback and passes the same read on to the input, which supplies the Rectangle
         // tag: 400 pixels.
         XlStream half;
         half.sint16_box(600, 600, 640, 610).attr(66);  // BoundingBox, no operator
         rmtest::DefineStream(s, "half", half.bytes());
         Page(s, [](XlStream& p) {
           rmtest::ExecStream(p, "half");
           p.op(0xA0);  // Rectangle takes the box from the stream
         });
       },
       {400}},
      {"an image whose data blocks are in the stream",
       [](XlStream& s) {
         // The embedded image rows are themselves bytes of the recorded stream, so the data block
         // is read during playback too. 16 rows of 16 black pixels make 256.
         XlStream img;
         img.sint16_xy(800, 800).attr(76).op(0x6B);  // SetCursor
         img.ubyte(0).attr(98).ubyte(0).attr(100).uint16(16).attr(108).uint16(16).attr(107);
         img.uint16_xy(16, 16).attr(103).op(0xB0);
         std::vector<uint8_t> rows(16 * 4, 0);  // 1-bit rows of 4 bytes: 16 black pixels, 16 pad bits
         for (int y = 0; y < 16; ++y) rows[y * 4 + 2] = rows[y * 4 + 3] = 0xFF;
         img.uint16(0).attr(109).uint16(16).attr(99).ubyte(0).attr(101).op(0xB1).data(rows).op(0xB2);
         rmtest::DefineStream(s, "logo", img.bytes(), {20, 30});
         Page(s, [](XlStream& p) { rmtest::ExecStream(p, "logo"); });
       },
       {256}},
      {"a stream that ends its page and begins the next",
       [](XlStream& s) {
         // The stream's EndPage closes the caller's page while it is still empty (0), the middle
         // page draws 20 x 20 (400), and the page opened last gets nothing before the caller's
         // EndPage (0).
         XlStream next;
         next.endPage();
         Page(next, [](XlStream& p) { rmtest::Rectangle(p, 700, 700, 720, 720); });
         next.beginPage();  // the caller's EndPage closes it
         rmtest::DefineStream(s, "turn", next.bytes());
         Page(s, [](XlStream& p) { rmtest::ExecStream(p, "turn"); });
       },
       {0, 400, 0}},
  };
  for (const Case& c : cases) {
    const StreamOutcome o = RunJob(c.job);
    EXPECT_EQ(o.result, kJobCompleted) << c.what << ": " << o.error.name;
    // Comparing whole vectors checks the number of printed pages as well as the count on each.
    EXPECT_EQ(o.black, c.black) << c.what << ": " << o.error.name;
  }
}

TEST(UserStreams, RecordingFillsChunksFromTheFront) {
  // Blocks of 1000 and 100 bytes: a full chunk of 1024 and one of 76.
  std::vector<uint32_t> used(4, 0);
  // UserStreamChunkUse returns -1 or a chunk count, so -2 still standing at the end means that the
  // pause callback never ran.
  int chunks = -2;
  XlStream s;
  s.beginSession().openDataSource();
  // The first block leaves 24 bytes free in the first chunk. The second block fills those before a
  // new chunk is taken for its other 76 bytes.
  rmtest::DefineStream(s, "big", std::vector<uint8_t>(1100, 0x20), {1000, 100});  // white space: no operators
  // The pause falls behind EndStream but before the end of the job, because FreeStreams empties
  // the list when the job is over.
  const size_t pause = s.size();
  s.closeDataSource().endSession();
  rmtest::FakeOutput out;
  out.pauses = {pause};
  out.onPause = [&](size_t) {
    // The length 3 leaves out the terminating zero, and the type must equal the recorded one, or
    // the lookup returns -1.
    chunks = UserStreamChunkUse(reinterpret_cast<const uint8_t*>("big"), 3, 0xC8, used.data(), 4);
  };
  EXPECT_EQ(out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20), kJobCompleted);
  EXPECT_EQ(chunks, 2);
  EXPECT_EQ(used[0], 1024u);
  EXPECT_EQ(used[1], 76u);
}

TEST(UserStreams, Refusals) {
  // `error` is compared with the first word of the reported name, and `subsystem` tells apart
  // refusals that share a name.
  struct Case {
    const char* what;
    std::function<void(XlStream&)> job;
    const char* error;
    XlSubsystem subsystem;
  };
  // Captures f by value, since the returned function is stored in the table and called after
  // inPage has returned.
  auto inPage = [](std::function<void(XlStream&)> f) { return [f](XlStream& s) { Page(s, f); }; };
  const Case cases[] = {
      {"ExecStream inside a playing stream",
       [](XlStream& s) {
         // NamedStream tests `playing` before it looks up the name, so the refusal concerns the
         // sequence even though "self" exists.
         XlStream inner;
         rmtest::ExecStream(inner, "self");
         rmtest::DefineStream(s, "self", inner.bytes());
         Page(s, [](XlStream& p) { rmtest::ExecStream(p, "self"); });
       },
       "IllegalOperatorSequence", KERNEL},
      {"RemoveStream of the playing stream",
       [](XlStream& s) {
         // The same test guards removal: freeing the stream here would take away the chunk that
         // the readers are still working through.
         XlStream inner;
         rmtest::RemoveStream(inner, "self");
         rmtest::DefineStream(s, "self", inner.bytes());
         Page(s, [](XlStream& p) { rmtest::ExecStream(p, "self"); });
       },
       "IllegalOperatorSequence", KERNEL},
      {"ExecStream of an unknown name", inPage([](XlStream& s) { rmtest::ExecStream(s, "none"); }), "StreamUndefined",
       USERSTREAM},
      {"RemoveStream of an unknown name", inPage([](XlStream& s) { rmtest::RemoveStream(s, "none"); }),
       "InternalError", USERSTREAM},
      {"another operator while recording",
       [](XlStream& s) {
         // After BeginStream the expected operators hold ReadStream alone. The next case relies on
         // that list too, because EndStream itself does not check that a block was read.
         s.ubyte_array(std::string("r")).attr(139).op(0x5B);
         s.op(0x85);  // NewPath
       },
       "IllegalOperatorSequence", KERNEL},
      {"EndStream without ReadStream",
       [](XlStream& s) { s.ubyte_array(std::string("r")).attr(139).op(0x5B).op(0x5D); }, "IllegalOperatorSequence",
       KERNEL},
      {"ReadStream outside a recording", [](XlStream& s) { s.uint32(2).attr(140).op(0x5C).data({0x20, 0x20}); },
       "IllegalOperatorSequence", KERNEL},
      {"BeginStream without a name", [](XlStream& s) { s.op(0x5B); }, "MissingAttribute", KERNEL},
      {"BeginStream with an empty name", [](XlStream& s) { s.ubyte_array(std::string()).attr(139).op(0x5B); },
       "IllegalArraySize", KERNEL},
      {"BeginStream with a uint16 name", [](XlStream& s) { s.uint16(7).attr(139).op(0x5B); },
       "IllegalAttributeDataType", KERNEL},
      {"BeginStream with another attribute",
       [](XlStream& s) { s.ubyte_array(std::string("r")).attr(139).ubyte(0).attr(9).op(0x5B); }, "IllegalAttribute",
       KERNEL},
      {"StreamDataLength 0",
       [](XlStream& s) { s.ubyte_array(std::string("r")).attr(139).op(0x5B).uint32(0).attr(140).op(0x5C); },
       "IllegalAttributeValue", USERSTREAM},
      {"StreamDataLength 10, a block of 12",
       [](XlStream& s) {
         // The block's own length, 12, is compared with the 10 announced before any byte is
         // stored, so the recording is unchanged by the refusal. The next case is the reverse.
         s.ubyte_array(std::string("r")).attr(139).op(0x5B);
         s.uint32(10).attr(140).op(0x5C).data(std::vector<uint8_t>(12, 0x20));
       },
       "ExtraData", USERSTREAM},
      {"StreamDataLength 12, a block of 10",
       [](XlStream& s) {
         s.ubyte_array(std::string("r")).attr(139).op(0x5B);
         s.uint32(12).attr(140).op(0x5C).data(std::vector<uint8_t>(10, 0x20));
       },
       "MissingData", USERSTREAM},
      {"ReadStream with the data source closed",
       [](XlStream& s) {
         // BeginStream does not need the data source, so the recording opens. ReadStream tests for
         // it only after both lengths have been read and found equal.
         s.closeDataSource().ubyte_array(std::string("r")).attr(139).op(0x5B);
         s.uint32(2).attr(140).op(0x5C).data({0x20, 0x20});
       },
       "DataSourceNotOpened", USERSTREAM},
      {"ReadStream without a data block",
       [](XlStream& s) { s.ubyte_array(std::string("r")).attr(139).op(0x5B).uint32(4).attr(140).op(0x5C).op(0x5D); },
       "MissingData", USERSTREAM},
      {"a StreamDataLength of 4 GiB - 1 with the input ending after 3 bytes",
       [](XlStream& s) {
         // The block header is written by hand to claim the same huge length, so the length check
         // passes and the first read of 1024 bytes fails. Chunks are added only as data arrives,
         // so no 4 GiB are requested.
         s.ubyte_array(std::string("r")).attr(139).op(0x5B).uint32(0xFFFFFFFF).attr(140).op(0x5C);
         s.raw({0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0x20, 0x20});
       },
       "MissingData", USERSTREAM},
  };
  for (const Case& c : cases) {
    const StreamOutcome o = RunJob(c.job);
    EXPECT_NE(o.result, kJobCompleted) << c.what;
    EXPECT_EQ(Name(o.error), c.error) << c.what << ": " << o.error.name;
    if (Name(o.error) != c.error) ADD_FAILURE() << c.what;
    EXPECT_EQ(o.error.subsystem, c.subsystem) << c.what;
  }
}

// The first job ends while `playing` is still set. FreeStreams then puts the input readers back
// and frees the streams, and the second job must read and draw from its own input.
TEST(UserStreams, AJobStoppedInsideAStreamLeavesTheNextJobItsInput) {
  const StreamOutcome stopped = RunJob([](XlStream& s) {
    XlStream inner;
    inner.op(0xBF);  // an unassigned tag stops the job inside the stream
    rmtest::DefineStream(s, "bad", inner.bytes());
    Page(s, [](XlStream& p) { rmtest::ExecStream(p, "bad"); });
  });
  EXPECT_NE(stopped.result, kJobCompleted);
  const StreamOutcome next = RunJob([](XlStream& s) { Page(s, [](XlStream& p) { rmtest::Rectangle(p, 600, 600, 610, 610); }); });
  EXPECT_EQ(next.result, kJobCompleted) << next.error.name;
  EXPECT_EQ(next.black, std::vector<size_t>{100});
  // The count includes hidden versions, so 0 means that no stream of either job is still in the
  // list.
  EXPECT_EQ(UserStreamCount(), 0);
}

TEST(UserStreams, NoMemoryForAChunkIsInsufficientMemory) {
  // The second chunk of the block cannot be had: the job stops with
  // InsufficientMemory at that one refused block (and leaks nothing).
  XlStream s;
  s.beginSession().openDataSource();
  // 2000 bytes need 1024 in the chunk BeginStream has already allocated and 976 in a second one.
  // Pausing just before the data block makes that second chunk the allocation that fails.
  s.ubyte_array(std::string("r")).attr(139).op(0x5B).uint32(2000).attr(140).op(0x5C);
  const size_t pause = s.size();
  s.data(std::vector<uint8_t>(2000, 0x20)).op(0x5D).closeDataSource().endSession();
  rmtest::FakeOutput out;
  rmtest::HeapFaults faults;
  out.pauses = {pause};
  out.onPause = [&](size_t) { faults.FailFrom(1); };
  EXPECT_NE(out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20), kJobCompleted);
  XlJobError e{};
  GetJobError(&e);
  EXPECT_EQ(Name(e), "InsufficientMemory") << e.name;
  // The refusals equal the attempts made for a single block, so neither the error path nor the
  // clean-up asked for more memory after the failure.
  EXPECT_EQ(faults.refused(), rmtest::HeapFaults::kAttemptsPerBlock);
}

}  // namespace
}  // namespace rm
