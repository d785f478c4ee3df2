// DAT_CAPABILITY through the entry, over the fakes: every row of the table,
// each container shape, MSG_SET storing what applications send, the scan
// globals, and the values' life across sessions. Containers live
// in blocks of exactly their size (the address sanitizer watches them), and
// every answer is freed, as an application must.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "core/fix32.h"
#include "core/host_flags.h"
#include "core/image_frame.h"
#include "testing/capability_reader.h"
#include "testing/ds_fakes.h"

namespace {

using Numbers = std::vector<double>;

// Sends capability messages to the data source through DsBench::Control and compares the decoded
// answers, the condition code and the scan globals with what is expected. The fixture keeps one
// bench in state 400 for a whole test; Ask takes and frees what the source answers, while Set
// frees the container the test itself made. Read-only behaviour is driven by the kRows table, and
// the MSG_SET cases by tables whose lambdas build each container when its turn comes. The g_cap
// variables are shared with the source, so they are read straight after the message that should,
// or should not, change them. The condition code belongs to the latest message, so cc() has to be
// called before the next Ask or Current.
class Negotiation : public ::testing::Test {
 protected:
  Negotiation() { bench.PutInState(400); }
  // The body runs before the members are destroyed, so bench.memory can still be counted here. A
  // test that leaves an answer or its own container unfreed fails at this point, even if all its
  // other checks passed.
  ~Negotiation() override { EXPECT_EQ(bench.memory.LiveBlocks(), 0u) << "a container was left behind"; }

  // Sends a message with no container and returns its code. The condition code stays as that
  // message left it, so the caller can read it with cc() afterwards.
  TW_UINT16 Ask(TW_UINT16 cap, TW_UINT16 msg, DecodedContainer* answer = nullptr) {
    TW_CAPABILITY c = {cap, TWON_DONTCARE16, nullptr};
    TW_UINT16 rc = bench.Control(DAT_CAPABILITY, msg, &c);
    // Runs after a failure too, and when the caller passed no answer pointer. Otherwise a query
    // sent just for its return code would leave its container to be counted by the destructor.
    DecodedContainer d = TakeAnswer(&c);
    if (answer) *answer = d;
    return rc;
  }
  // MSG_SET with a container the test made; the container is freed after.
  TW_UINT16 Set(TW_UINT16 cap, TW_UINT16 conType, TW_HANDLE container) {
    TW_CAPABILITY c = {cap, conType, container};
    TW_UINT16 rc = bench.Control(DAT_CAPABILITY, MSG_SET, &c);
    // On MSG_SET the container stays the application's: the source must neither replace the handle
    // nor free the block, which is freed a few lines below.
    EXPECT_EQ(TW_HANDLE(c.hContainer), container);
    // The "no container" case passes null, and then there is no block to ask for a lock count or
    // to free.
    if (container) {
      // Whatever the source locked it must have unlocked again, on the refusing paths as well,
      // since failing sets also come through here.
      EXPECT_EQ(bench.memory.LockCount(container), 0);
      bench.memory.Free(container);
    }
    return rc;
  }
  TW_UINT16 SetFix32(TW_UINT16 cap, float v) { return Set(cap, TWON_ONEVALUE, MakeOneValueFix32(bench.memory, v)); }
  TW_UINT16 SetU16(TW_UINT16 cap, TW_UINT16 type, uint32_t v) {
    return Set(cap, TWON_ONEVALUE, MakeOneValue(bench.memory, type, v));
  }
  // Gives the first number of the MSG_GETCURRENT answer, or -9999, which no test here expects,
  // when the answer holds none. It uses EXPECT because ASSERT can only stand in a function that
  // returns void. It sends a message of its own, so it replaces the condition code.
  double Current(TW_UINT16 cap) {
    DecodedContainer d;
    EXPECT_EQ(Ask(cap, MSG_GETCURRENT, &d), TWRC_SUCCESS);
    return d.numbers.empty() ? -9999 : d.numbers[0];
  }
  TW_UINT16 cc() { return bench.assistor().GetConditionCode(); }

  DsBench bench;
};

// The size check ends this helper before the loop could index past the shorter list, but the
// calling test goes on. The tolerance is there because FIX32 counts in steps of 1/65536: 11.69 has
// no exact form, and the error stays below 0.00002.
void ExpectNumbers(const Numbers& got, const Numbers& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "item " << i;
}

// ---------------------------------------------------------------------------
// Every row as the table gives it
// ---------------------------------------------------------------------------

constexpr TW_UINT32 kAll = 31, kNoReset = 15, kReadOnly = 13;

// One capability as it must look straight after loading, before any MSG_SET has touched it.
struct RowCase {
  TW_UINT16 cap;
  TW_UINT16 itemType;
  TW_UINT16 getContainer;
  // The bits of the MSG_QUERYSUPPORT answer, which also decide below which messages must be
  // refused. 31 is all five operations, 15 is that without TWQC_RESET (16), and 13 also lacks
  // TWQC_SET (2).
  TW_UINT32 qc;
  Numbers get;      // the MSG_GET answer's items (a RANGE: min, max, step, default, current)
  Numbers value;    // the default, which is also the current value at load
  TW_UINT32 index;  // an enumeration's CurrentIndex and DefaultIndex
};

// The order matters, because the expected indices are positions in this list: 75 is 1, 200 is 4,
// 600 is 7 and 4800 is 10.
const Numbers kResolutions = {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800};

// The last column is a position, not a value: ICAP_BITDEPTH defaults to 8, which is item 1 of {1,
// 8, 24, 48}, and ICAP_BITORDER defaults to 1, which is item 0 of {1, 0}. Rows are checked in this
// order on one bench, so what a query changes in the source is still there for the rows after it.
const RowCase kRows[] = {
    {CAP_FEEDERENABLED, TWTY_BOOL, TWON_ONEVALUE, kAll, {1}, {1}, 0},
    {ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 1}, {0}, 0},
    {ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 2}, {0}, 0},
    {ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, kReadOnly, {0, 1}, {0}, 0},
    {ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, kAll, {0}, {0}, 0},
    {ICAP_MINIMUMWIDTH, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, {1}, {1}, 0},
    {ICAP_MINIMUMHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, {1}, {1}, 0},
    {ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, {8.5}, {8.5}, 0},
    {ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, {11}, {11}, 0},
    {ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 1, 5}, {0}, 0},
    {CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, {1}, {1}, 0},
    {CAP_AUTOFEED, TWTY_BOOL, TWON_ONEVALUE, kNoReset, {0}, {0}, 0},
    {CAP_FEEDERLOADED, TWTY_BOOL, TWON_ONEVALUE, kNoReset, {1}, {0}, 0},  // MSG_GET makes it TRUE
    {ICAP_AUTOBRIGHT, TWTY_BOOL, TWON_ONEVALUE, kAll, {0}, {0}, 0},
    {ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, kAll, {-100, 100, 1, 0, 0}, {0}, 0},
    {ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, kAll, {-100, 100, 1, 0, 0}, {0}, 0},
    {ICAP_HIGHLIGHT, TWTY_FIX32, TWON_RANGE, kAll, {0, 255, 1, 128, 128}, {128}, 0},
    {ICAP_ORIENTATION, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 1, 2, 3}, {0}, 0},
    {ICAP_SHADOW, TWTY_FIX32, TWON_RANGE, kAll, {0, 255, 1, 128, 128}, {128}, 0},
    {ICAP_XSCALING, TWTY_FIX32, TWON_ENUMERATION, kAll, {100}, {100}, 0},
    {ICAP_YSCALING, TWTY_FIX32, TWON_ENUMERATION, kAll, {100}, {100}, 0},
    {ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kAll, {1, 8, 24, 48}, {8}, 1},
    {ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 1, 2}, {2}, 2},
    {ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 1, 3}, {0}, 0},
    {ICAP_BITORDER, TWTY_UINT16, TWON_ENUMERATION, kReadOnly, {1, 0}, {1}, 0},
    {ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, kAll, {0, 255, 1, 128, 128}, {128}, 0},
    {ICAP_HALFTONES, TWTY_STR32, TWON_ENUMERATION, kAll, {}, {}, 0},
    {ICAP_FRAMES, TWTY_FRAME, TWON_ONEVALUE, kAll, {0, 0, 8.5, 11.69}, {0, 0, 8.5, 11.69}, 0},
    {ICAP_MAXFRAMES, TWTY_UINT16, TWON_ONEVALUE, kReadOnly, {1}, {1}, 0},
    {ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWON_ENUMERATION, kAll, {3}, {3}, 0},
    {ICAP_XNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, {100}, {100}, 0},
    {ICAP_YNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, {100}, {100}, 0},
    {ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, kAll, kResolutions, {75}, 1},
    {ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, kAll, kResolutions, {75}, 1},
    {CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, kAll, {1}, {1}, 0},
    {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWON_ENUMERATION, kAll, {0, 2}, {2}, 1},
    {ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, TWON_ONEVALUE, kAll, {1}, {1}, 0},
    {CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, kAll, {1}, {1}, 0},
    {CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, {1}, {1}, 0},
};

TEST_F(Negotiation, EveryRowAnswersAsTheTableSays) {
  // Runs in step with the bits below: entry m of one belongs to entry m of the other. MSG_GET has
  // to come first, since for CAP_FEEDERLOADED it changes what MSG_GETCURRENT then answers.
  const TW_UINT16 messages[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET};
  const TW_UINT32 bits[] = {TWQC_GET, TWQC_GETCURRENT, TWQC_GETDEFAULT, TWQC_RESET};
  for (const RowCase& row : kRows) {
    SCOPED_TRACE("capability 0x" + std::to_string(row.cap));
    DecodedContainer d;
    // MSG_QUERYSUPPORT has no bit of its own in the mask and must be answered for every row, the
    // read-only ones included.
    ASSERT_EQ(Ask(row.cap, MSG_QUERYSUPPORT, &d), TWRC_SUCCESS);
    EXPECT_EQ(d.conType, TWON_ONEVALUE);
    EXPECT_EQ(d.itemType, TWTY_UINT32);
    ExpectNumbers(d.numbers, {static_cast<double>(row.qc)});

    for (int m = 0; m < 4; ++m) {
      TW_UINT16 rc = Ask(row.cap, messages[m], &d);
      // A message whose bit is missing must be refused as a bad operation on a known capability,
      // not as an unknown capability. There is no answer to look at, so the loop moves on.
      if (!(row.qc & bits[m])) {
        EXPECT_EQ(rc, TWRC_FAILURE);
        EXPECT_EQ(cc(), TWCC_CAPBADOPERATION);
        continue;
      }
      ASSERT_EQ(rc, TWRC_SUCCESS) << "message " << messages[m];
      EXPECT_EQ(cc(), TWCC_SUCCESS);
      EXPECT_EQ(d.itemType, row.itemType);
      if (messages[m] == MSG_GET) {
        EXPECT_EQ(d.conType, row.getContainer);
        // Strings are decoded into d.strings, not d.numbers, so the halftones row has empty number
        // lists; HalftonesAreStrings checks its texts.
        if (row.itemType != TWTY_STR32) ExpectNumbers(d.numbers, row.get);
        if (row.getContainer == TWON_ENUMERATION) {
          // Nothing has been set yet, so the current value is still the default and one expected
          // index serves for both.
          EXPECT_EQ(d.currentIndex, row.index);
          EXPECT_EQ(d.defaultIndex, row.index);
        }
      } else {
        EXPECT_EQ(d.conType, TWON_ONEVALUE);
        // CAP_FEEDERLOADED is left out because the MSG_GET before has already made its current
        // value TRUE, while the row's value column holds the FALSE it is loaded with.
        if (row.itemType != TWTY_STR32 && row.cap != CAP_FEEDERLOADED) ExpectNumbers(d.numbers, row.value);
      }
    }
    if (!(row.qc & TWQC_SET)) {
      // The item has the row's own type, so the refusal has to come from the missing TWQC_SET bit
      // and not from a type mismatch, which would give TWCC_BADVALUE.
      EXPECT_EQ(SetU16(row.cap, row.itemType, 0), TWRC_FAILURE);
      EXPECT_EQ(cc(), TWCC_CAPBADOPERATION);
    }
    // The feeder's paper changes the resolutions offered: empty it again.
    if (row.cap == CAP_FEEDERLOADED) {
      // Without this the two resolution rows further down would answer the feeder's six values in
      // place of the eleven they list.
      ASSERT_EQ(SetU16(row.cap, TWTY_BOOL, 0), TWRC_SUCCESS);
    }
  }
}

// ---------------------------------------------------------------------------
// The container shapes
// ---------------------------------------------------------------------------

// 37 codes and no padding: no zero entry that would claim a capability 0.
TEST_F(Negotiation, SupportedCapsIsAnArrayOfEveryListedCapability) {
  DecodedContainer d;
  ASSERT_EQ(Ask(CAP_SUPPORTEDCAPS, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.conType, TWON_ARRAY);
  EXPECT_EQ(d.itemType, TWTY_UINT16);
  ASSERT_EQ(d.numItems, 37u);
  // A packed TW_ARRAY takes 7 bytes: 2 for the type, 4 for the count and 1 for the declared first
  // byte of the list. With 37 codes of 2 bytes the block has 81.
  EXPECT_EQ(d.blockSize, 37u * 2 + 7);
  EXPECT_EQ(d.numbers.front(), CAP_SUPPORTEDCAPS);
  EXPECT_EQ(d.numbers[1], ICAP_XFERMECH);
  EXPECT_EQ(d.numbers.back(), CAP_UICONTROLLABLE);
  for (double code : d.numbers) {
    // Every code listed has its row; the feeder's three are not listed.
    EXPECT_NE(code, 0);
    // Asks the source about each code it has just listed, so the list and the table of rows cannot
    // drift apart unnoticed.
    EXPECT_EQ(Ask(static_cast<TW_UINT16>(code), MSG_QUERYSUPPORT), TWRC_SUCCESS) << code;
    EXPECT_NE(code, CAP_FEEDERENABLED);
    EXPECT_NE(code, CAP_FEEDERLOADED);
    EXPECT_NE(code, CAP_AUTOFEED);
  }
  DecodedContainer current, defaults;
  ASSERT_EQ(Ask(CAP_SUPPORTEDCAPS, MSG_GETCURRENT, &current), TWRC_SUCCESS);
  ASSERT_EQ(Ask(CAP_SUPPORTEDCAPS, MSG_GETDEFAULT, &defaults), TWRC_SUCCESS);
  // The other rows answer these two messages with a single value; here the value is itself a list,
  // so both come back as the full array.
  EXPECT_EQ(current.conType, TWON_ARRAY);
  EXPECT_EQ(current.numbers, d.numbers);
  EXPECT_EQ(defaults.numbers, d.numbers);
}

TEST_F(Negotiation, BrightnessIsARange) {
  ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, -37.6f), TWRC_SUCCESS);
  DecodedContainer d;
  ASSERT_EQ(Ask(ICAP_BRIGHTNESS, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.conType, TWON_RANGE);
  EXPECT_EQ(d.itemType, TWTY_FIX32);
  // A TW_RANGE is a 2-byte type followed by five 4-byte fields, 22 bytes in all.
  EXPECT_EQ(d.blockSize, 22u);
  // The order is minimum, maximum, step, default, current: a set moves the last one and leaves the
  // default at 0.
  ExpectNumbers(d.numbers, {-100, 100, 1, 0, -37.6});
  // The scan global is a whole number and drops the fraction towards zero: -37.6 becomes -37,
  // where rounding would give -38. The negotiated value above keeps its fraction.
  EXPECT_EQ(g_capBrightness, -37);
}

TEST_F(Negotiation, XResolutionIsAnEnumerationWithItsIndices) {
  DecodedContainer d;
  ASSERT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.conType, TWON_ENUMERATION);
  // A packed TW_ENUMERATION takes 15 bytes: the type (2), the count and two indices (12) and one
  // declared byte of the list. Eleven FIX32 items of 4 bytes make it 59.
  EXPECT_EQ(d.blockSize, 11u * 4 + 15);
  ExpectNumbers(d.numbers, kResolutions);
  EXPECT_EQ(d.currentIndex, 1u);
  EXPECT_EQ(d.defaultIndex, 1u);

  ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 600), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET, &d), TWRC_SUCCESS);
  // 600 is item 7 of the glass list. Only the current index moves; the default stays at 75, item
  // 1.
  EXPECT_EQ(d.currentIndex, 7u);
  EXPECT_EQ(d.defaultIndex, 1u);
  EXPECT_EQ(g_capResolution, 600);

  // With paper in the feeder, six resolutions are offered.
  ASSERT_EQ(Ask(CAP_FEEDERLOADED, MSG_GET, &d), TWRC_SUCCESS);
  // The question itself changes the source: the value is FALSE at load, and MSG_GET turns it TRUE,
  // which is what shortens the resolution list below.
  ExpectNumbers(d.numbers, {1});
  ASSERT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET, &d), TWRC_SUCCESS);
  ExpectNumbers(d.numbers, {75, 100, 150, 200, 300, 600});
  // Both indices are worked out anew for the list being offered: 600 moves from item 7 to item 5,
  // and the default 75 from item 1 to item 0.
  EXPECT_EQ(d.currentIndex, 5u);
  EXPECT_EQ(d.defaultIndex, 0u);
  // A value offered only for the glass is taken as it is; the index names
  // the nearest offered (never one past the list).
  EXPECT_EQ(SetFix32(ICAP_XRESOLUTION, 1200), TWRC_SUCCESS);
  EXPECT_EQ(Current(ICAP_XRESOLUTION), 1200);
  // The feeder's highest resolution, 600, does not limit the scan global; 1200 goes through as it
  // was set.
  EXPECT_EQ(g_capResolution, 1200);
  ASSERT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.currentIndex, 5u);
  // Feeder empty again: the eleven values are back.
  ASSERT_EQ(SetU16(CAP_FEEDERLOADED, TWTY_BOOL, 0), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.numItems, 11u);
}

TEST_F(Negotiation, AnIndexNeverPointsPastTheList) {
  // 400 dpi is set for the glass; then the feeder is loaded, whose list lacks it.
  ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 400), TWRC_SUCCESS);
  // Sent for its side effect alone: asking is what marks the feeder as loaded.
  ASSERT_EQ(Ask(CAP_FEEDERLOADED, MSG_GET), TWRC_SUCCESS);
  DecodedContainer d;
  ASSERT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET, &d), TWRC_SUCCESS);
  ASSERT_EQ(d.numItems, 6u);
  // The feeder list is {75, 100, 150, 200, 300, 600}: 400 lies 100 from 300 and 200 from 600, so
  // item 4 is named.
  EXPECT_EQ(d.currentIndex, 4u);  // 300, the nearest offered
  // A change of the offered list must not rewrite the value the application negotiated.
  EXPECT_EQ(Current(ICAP_XRESOLUTION), 400);
}

TEST_F(Negotiation, FramesIsAOneValueFrame) {
  DecodedContainer d;
  ASSERT_EQ(Ask(ICAP_FRAMES, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.conType, TWON_ONEVALUE);
  EXPECT_EQ(d.itemType, TWTY_FRAME);
  // A TW_ONEVALUE of 6 bytes, its 4-byte Item included, plus the 16 bytes of a frame's four FIX32
  // sides.
  EXPECT_EQ(d.blockSize, 16u + 6);
  ExpectNumbers(d.numbers, {0, 0, 8.5, 11.69});  // left, top, right, bottom

  // The units come first, because the frame is kept in the units in force when it is set. Its
  // numbers are stored as sent, with no conversion to inches.
  ASSERT_EQ(SetU16(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
  ASSERT_EQ(Set(ICAP_FRAMES, TWON_ONEVALUE, MakeOneValueFrame(bench.memory, 1, 2, 11, 17)), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_FRAMES, MSG_GETCURRENT, &d), TWRC_SUCCESS);
  ExpectNumbers(d.numbers, {1, 2, 11, 17});
  ScanRect frame = bench.assistor().GetFrame();
  // The four sides all differ, so a mix-up between the container's order and the fields of
  // ScanRect would show.
  EXPECT_FLOAT_EQ(frame.top, 2);
  EXPECT_FLOAT_EQ(frame.left, 1);
  EXPECT_FLOAT_EQ(frame.right, 11);
  EXPECT_FLOAT_EQ(frame.bottom, 17);
  EXPECT_EQ(g_frameUnits, TWUN_CENTIMETERS);  // read back in the units it was set in

  ASSERT_EQ(Ask(ICAP_FRAMES, MSG_RESET, &d), TWRC_SUCCESS);
  ExpectNumbers(d.numbers, {0, 0, 8.5, 11.69});
  EXPECT_FLOAT_EQ(bench.assistor().GetFrame().bottom, 11.69f);
  // Resetting the frame puts its units back to inches too, even though ICAP_UNITS was set to
  // centimetres and has not been reset. Otherwise 8.5 by 11.69 would be taken as centimetres.
  EXPECT_EQ(g_frameUnits, TWUN_INCHES);
}

TEST_F(Negotiation, HalftonesAreStrings) {
  DecodedContainer d;
  ASSERT_EQ(Ask(ICAP_HALFTONES, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.conType, TWON_ENUMERATION);
  EXPECT_EQ(d.itemType, TWTY_STR32);
  // A TW_STR32 item is 34 bytes wide however short its text, so two items and the 15-byte header
  // make 83.
  EXPECT_EQ(d.blockSize, 2u * 34 + 15);
  EXPECT_EQ(d.strings, (std::vector<std::string>{"FLOYD/STEINBURG", "ORDERED"}));
  EXPECT_EQ(d.currentIndex, 0u);

  // A short block holding just the text and its terminator is enough.
  ASSERT_EQ(Set(ICAP_HALFTONES, TWON_ONEVALUE, MakeOneValueString(bench.memory, "ORDERED", 8)), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_HALFTONES, MSG_GETCURRENT, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.strings, (std::vector<std::string>{"ORDERED"}));
  // The answer has the full 34-byte item again, although the block that set it held just 8 bytes
  // of text.
  EXPECT_EQ(d.blockSize, 34u + 6);
  ASSERT_EQ(Ask(ICAP_HALFTONES, MSG_GET, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.currentIndex, 1u);

  // A text that runs to the end of its block ends there.
  EXPECT_EQ(Set(ICAP_HALFTONES, TWON_ONEVALUE, MakeOneValueString(bench.memory, "ORDERED", 7)), TWRC_SUCCESS);
  // A halftone that is not in the list is stored as it came, a text too
  // long for the type cut to 32 characters; the index stays on the list.
  EXPECT_EQ(Set(ICAP_HALFTONES, TWON_ONEVALUE, MakeOneValueString(bench.memory, "ORDEREDxxx", 10)), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_HALFTONES, MSG_GETCURRENT, &d), TWRC_SUCCESS);
  // The current value keeps the unlisted text whole; it is not swapped for the listed "ORDERED"
  // that it begins with.
  EXPECT_EQ(d.strings, (std::vector<std::string>{"ORDEREDxxx"}));
  EXPECT_EQ(Set(ICAP_HALFTONES, TWON_ONEVALUE, MakeOneValueString(bench.memory, std::string(40, 'x'), 40)),
            TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_HALFTONES, MSG_GETCURRENT, &d), TWRC_SUCCESS);
  EXPECT_EQ(d.strings, (std::vector<std::string>{std::string(32, 'x')}));
  ASSERT_EQ(Ask(ICAP_HALFTONES, MSG_GET, &d), TWRC_SUCCESS);
  // Texts have no nearest item as resolutions have, so a halftone off the list is given index 0.
  EXPECT_EQ(d.currentIndex, 0u);
}

// ---------------------------------------------------------------------------
// MSG_SET
// ---------------------------------------------------------------------------

struct Globals {
  // The initialisers read the live globals each time an object is made. "Globals before;" is
  // therefore a snapshot, and a later "Globals() == before" compares the state at that moment with
  // it. The frame is not part of it.
  int32_t brightness = g_capBrightness, contrast = g_capContrast, resolution = g_capResolution,
          yResolution = g_capYResolution, bitDepth = g_capBitDepth, feeder = g_capFeederEnabled;
  int16_t pixelType = g_capPixelType;
  bool operator==(const Globals& o) const {
    return brightness == o.brightness && contrast == o.contrast && resolution == o.resolution &&
           yResolution == o.yResolution && bitDepth == o.bitDepth && feeder == o.feeder && pixelType == o.pixelType;
  }
};

// MSG_SET of a ONEVALUE of the capability's own item type: the value
// becomes current as given (not checked against the list), brightness and
// contrast kept within their range; the scan globals follow. Rows marked
// "kept on the list" differ on purpose: an enumeration's CurrentIndex
// never points past its items (an application reading the item it names
// would read beyond the container), so a value off the list is answered
// with the nearest one's index (FIX32) or 0. The resolution globals are
// kept within the list's ends: the scan is set up with them, and a zero or
// negative resolution would give a page without a pixel.
TEST(NegotiationSet, StoresTheValueAsGiven) {
  // Marks the cases whose index is not checked. Zero could not serve, since it is a valid index
  // that several cases expect.
  constexpr TW_UINT32 kNoIndex = 0xFFFFFFFF;
  struct Case {
    const char* name;
    TW_UINT16 cap;
    // Takes the memory as an argument because each case has a bench of its own, made later in the
    // loop, and the source can only find blocks that come from that bench's memory.
    std::function<TW_HANDLE(CGlobalMemory&)> make;
    Numbers current;
    // Null where the case has no scan global to check.
    const int32_t* global = nullptr;
    int32_t globalValue = 0;
    TW_UINT32 currentIndex = kNoIndex;  // of the MSG_GET enumeration afterwards
  } cases[] = {
      {"brightness 250", ICAP_BRIGHTNESS, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 250); }, {100}, &g_capBrightness, 100},
      {"brightness -37.6", ICAP_BRIGHTNESS, [](CGlobalMemory& m) { return MakeOneValueFix32(m, -37.6f); }, {-37.6}, &g_capBrightness, -37},
      {"contrast -120", ICAP_CONTRAST, [](CGlobalMemory& m) { return MakeOneValueFix32(m, -120); }, {-100}, &g_capContrast, -100},
      {"threshold 300", ICAP_THRESHOLD, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 300); }, {300}},
      {"a listed resolution", ICAP_XRESOLUTION, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 1200); }, {1200}, &g_capResolution, 1200, 8},
      // Off the list: CurrentIndex 4 (200, the nearest) in place of 11, kept on the list.
      {"resolution 250", ICAP_XRESOLUTION, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 250); }, {250}, &g_capResolution, 250, 4},
      // The scan takes 4800, the highest the list has (kept within the list's ends).
      {"resolution 9600", ICAP_YRESOLUTION, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 9600); }, {9600}, &g_capYResolution, 4800, 10},
      {"resolution 0", ICAP_XRESOLUTION, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 0); }, {0}, &g_capResolution, 50, 0},
      {"scaling 150", ICAP_XSCALING, [](CGlobalMemory& m) { return MakeOneValueFix32(m, 150); }, {150}, nullptr, 0, 0},
      {"grey", ICAP_PIXELTYPE, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_UINT16, TWPT_GRAY); }, {TWPT_GRAY}, &g_capBitDepth, 8, 1},
      {"black and white", ICAP_PIXELTYPE, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_UINT16, TWPT_BW); }, {TWPT_BW}, &g_capBitDepth, 1, 0},
      {"a pixel type not listed", ICAP_PIXELTYPE, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_UINT16, TWPT_CMYK); }, {TWPT_CMYK}, &g_capBitDepth, 24, 0},
      {"file transfer", ICAP_XFERMECH, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_UINT16, TWSX_FILE); }, {TWSX_FILE}, nullptr, 0, 0},
      {"units not listed", ICAP_UNITS, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_UINT16, TWUN_POINTS); }, {TWUN_POINTS}, nullptr, 0, 0},
      {"no transfer count", CAP_XFERCOUNT, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_INT16, 0); }, {0}},
      {"all transfers", CAP_XFERCOUNT, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_INT16, 0xFFFF); }, {-1}},
      {"feeder off", CAP_FEEDERENABLED, [](CGlobalMemory& m) { return MakeOneValue(m, TWTY_BOOL, 0); }, {0}, &g_capFeederEnabled, 0},
      // Frames are checked as DAT_IMAGELAYOUT checks them (image_setup_test.cpp).
      {"a frame on the bed", ICAP_FRAMES, [](CGlobalMemory& m) { return MakeOneValueFrame(m, 1, 2, 5, 8); }, {1, 2, 5, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each case, so the block count at the end of the loop speaks for this case
    // alone.
    DsBench fresh;
    fresh.PutInState(400);
    TW_CAPABILITY cap = {c.cap, TWON_ONEVALUE, c.make(fresh.memory)};
    TW_HANDLE sent = cap.hContainer;
    EXPECT_EQ(fresh.Control(DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
    EXPECT_EQ(fresh.assistor().GetConditionCode(), TWCC_SUCCESS);
    // Freed before anything is read back, so the answers below cannot depend on the application's
    // block: the source must have copied the value out of it.
    fresh.memory.Free(sent);
    TW_CAPABILITY get = {c.cap, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(fresh.Control(DAT_CAPABILITY, MSG_GETCURRENT, &get), TWRC_SUCCESS);
    // Brightness 250 reads back as 100, since the limit applies to the stored value itself.
    // Resolution 9600 reads back as 9600, and only its scan global is held to 4800.
    ExpectNumbers(TakeAnswer(&get).numbers, c.current);
    if (c.global) {
      // A pixel type set as one value also chooses the bit depth: 1 for black and white, 8 for
      // grey, and 24 for the unlisted CMYK.
      EXPECT_EQ(*c.global, c.globalValue);
    }
    if (c.currentIndex != kNoIndex) {
      get = {c.cap, TWON_DONTCARE16, nullptr};
      ASSERT_EQ(fresh.Control(DAT_CAPABILITY, MSG_GET, &get), TWRC_SUCCESS);
      const DecodedContainer d = TakeAnswer(&get);
      // 250 dpi is equally far from 200 and 300, and the lower one wins: item 4. For 9600 the
      // nearest is the last item, 10, and for 0 the first.
      EXPECT_EQ(d.currentIndex, c.currentIndex);
      EXPECT_LT(d.currentIndex, d.numItems);
    }
    if (c.cap == ICAP_PIXELTYPE) {
      // The global takes the pixel type even when it is not on the list, as with CMYK.
      EXPECT_EQ(g_capPixelType, static_cast<int16_t>(c.current[0]));
    }
    if (c.cap == ICAP_FRAMES) {
      const ScanRect frame = fresh.assistor().GetFrame();
      // The numbers run left, top, right, bottom, so item 0 is the left side and item 3 the
      // bottom.
      EXPECT_FLOAT_EQ(frame.left, static_cast<float>(c.current[0]));
      EXPECT_FLOAT_EQ(frame.bottom, static_cast<float>(c.current[3]));
    }
    EXPECT_EQ(fresh.memory.LiveBlocks(), 0u);
  }
}

TEST_F(Negotiation, SetOfScalingChangesBothScalings) {
  ASSERT_EQ(SetFix32(ICAP_XSCALING, 150), TWRC_SUCCESS);
  EXPECT_EQ(Current(ICAP_YSCALING), 150);
}

TEST_F(Negotiation, SetOfAnEnumerationTakesItsLastItem) {
  // Each item becomes current in turn, so the last one stays, whatever
  // CurrentIndex says; no scan global follows an enumeration but the pixel
  // type in force.
  ASSERT_EQ(SetU16(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
  // Gives the resolution global a value that the enumeration sent below does not contain, so that
  // a change would be seen.
  ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 200), TWRC_SUCCESS);
  ASSERT_EQ(Set(ICAP_PIXELTYPE, TWON_ENUMERATION,
                MakeBlock(bench.memory, EnumerationBytes(TWTY_UINT16, 3, 0, {TWPT_BW, TWPT_RGB, TWPT_GRAY}))),
            TWRC_SUCCESS);
  EXPECT_EQ(cc(), TWCC_SUCCESS);
  // CurrentIndex 0 names black and white, but grey, the last item, is what stays.
  EXPECT_EQ(Current(ICAP_PIXELTYPE), TWPT_GRAY);
  EXPECT_EQ(g_capPixelType, TWPT_GRAY);
  // Still the depth that black and white chose before. Grey sent as one value would have made it
  // 8.
  EXPECT_EQ(g_capBitDepth, 1);
  ASSERT_EQ(Set(ICAP_XRESOLUTION, TWON_ENUMERATION,
                MakeBlock(bench.memory, EnumerationBytes(TWTY_FIX32, 2, 1, {150u, 300u}))),
            TWRC_SUCCESS);
  EXPECT_EQ(Current(ICAP_XRESOLUTION), 300);
  // The current value is now 300 while the scan still has 200, which came from the last one-value
  // set.
  EXPECT_EQ(g_capResolution, 200);
  // CurrentIndex past the items does not matter either.
  ASSERT_EQ(Set(ICAP_PIXELTYPE, TWON_ENUMERATION,
                MakeBlock(bench.memory, EnumerationBytes(TWTY_UINT16, 2, 2, {TWPT_GRAY, TWPT_BW}))),
            TWRC_SUCCESS);
  EXPECT_EQ(Current(ICAP_PIXELTYPE), TWPT_BW);
}

TEST_F(Negotiation, SetOfABooleanTakesItsSixteenBits) {
  // What an application leaves above a BOOL's 16 bits does not count, for
  // the current value and the feeder choice alike (the Item field as a
  // whole would make TRUE with stray high bits scan from the glass).
  ASSERT_EQ(SetU16(CAP_FEEDERENABLED, TWTY_BOOL, 0xABCD0000), TWRC_SUCCESS);
  EXPECT_EQ(Current(CAP_FEEDERENABLED), 0);
  EXPECT_EQ(g_capFeederEnabled, 0);
  // The low 16 bits are 1, so the answer and the global must be exactly 1, not merely something
  // other than zero.
  ASSERT_EQ(SetU16(CAP_FEEDERENABLED, TWTY_BOOL, 0xABCD0001), TWRC_SUCCESS);
  EXPECT_EQ(Current(CAP_FEEDERENABLED), 1);
  EXPECT_EQ(g_capFeederEnabled, 1);
}

TEST_F(Negotiation, SetOfAnotherItemTypeFailsButTwoScanChoicesFollowIt) {
  ASSERT_EQ(SetU16(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
  EXPECT_EQ(SetU16(ICAP_BITDEPTH, TWTY_UINT32, 8), TWRC_FAILURE);
  EXPECT_EQ(cc(), TWCC_BADVALUE);
  EXPECT_EQ(g_capBitDepth, 8);
  EXPECT_EQ(Current(ICAP_BITDEPTH), 8);
  EXPECT_EQ(SetU16(ICAP_BITDEPTH, TWTY_UINT32, 24), TWRC_FAILURE);
  // The set is refused for its item type, yet the bit depth used for scanning takes the 24. The
  // negotiated value stays at 8, so the two differ from here on.
  EXPECT_EQ(g_capBitDepth, 24);
  EXPECT_EQ(Current(ICAP_BITDEPTH), 8);  // the current value is not changed
  EXPECT_EQ(SetU16(CAP_FEEDERENABLED, TWTY_UINT32, 0), TWRC_FAILURE);
  EXPECT_EQ(cc(), TWCC_BADVALUE);
  // The feeder choice behaves the same way: the global drops to 0 while the negotiated value
  // remains TRUE.
  EXPECT_EQ(g_capFeederEnabled, 0);
  EXPECT_EQ(Current(CAP_FEEDERENABLED), 1);
  // Other capabilities: no side effect.
  Globals before;
  // Grey in the right type would set both the pixel type and a depth of 8. In the wrong type
  // neither may move, and the depth is still the 24 from above.
  EXPECT_EQ(SetU16(ICAP_PIXELTYPE, TWTY_UINT32, TWPT_GRAY), TWRC_FAILURE);
  EXPECT_TRUE(Globals() == before);
}

TEST_F(Negotiation, AFailingSetChangesNothing) {
  CFakeGlobalMemory& m = bench.memory;
  // Claims 1000 items but carries one. The source has to measure the claim against the size of the
  // block, or it would read far past its end.
  std::vector<uint8_t> lying = EnumerationBytes(TWTY_UINT16, 1000, 0, {1});
  struct Case {
    const char* name;
    TW_UINT16 cap;
    // The "an array" case is well formed, with one item of the capability's own type, so what gets
    // it refused is its shape and not its contents.
    TW_UINT16 conType;
    std::function<TW_HANDLE()> make;
  } cases[] = {
      {"brightness as INT16", ICAP_BRIGHTNESS, TWON_ONEVALUE, [&] { return MakeOneValue(m, TWTY_INT16, 1); }},
      {"an enumeration of another type", ICAP_PIXELTYPE, TWON_ENUMERATION,
       [&] { return MakeBlock(m, EnumerationBytes(TWTY_UINT32, 1, 0, {1})); }},
      {"an array", ICAP_PIXELTYPE, TWON_ARRAY, [&] { return MakeBlock(m, {TWTY_UINT16, 0, 1, 0, 0, 0, 1, 0}); }},
      {"a range", ICAP_BRIGHTNESS, TWON_RANGE, [&] { return MakeOneValueFix32(m, 5); }},
      {"a short one-value", ICAP_BRIGHTNESS, TWON_ONEVALUE, [&] { return MakeBlock(m, {TWTY_FIX32, 0, 0, 0}); }},
      {"more items claimed than sent", ICAP_PIXELTYPE, TWON_ENUMERATION, [&] { return MakeBlock(m, lying); }},
      {"an empty enumeration", ICAP_PIXELTYPE, TWON_ENUMERATION,
       [&] { return MakeBlock(m, EnumerationBytes(TWTY_UINT16, 0, 0, {})); }},
      {"no container", ICAP_BRIGHTNESS, TWON_ONEVALUE, [] { return TW_HANDLE(nullptr); }},
  };
  // A value other than the default 0, so that a failing set which fell back to the default would
  // be noticed.
  ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, 20), TWRC_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken again for each case, just before its set, so a change is reported under the case that
    // caused it.
    Globals before;
    DecodedContainer was, is;
    ASSERT_EQ(Ask(c.cap, MSG_GETCURRENT, &was), TWRC_SUCCESS);
    ScanRect frame = g_frame;
    EXPECT_EQ(Set(c.cap, c.conType, c.make()), TWRC_FAILURE);
    // Has to come before the next Ask, whose success would replace the condition code.
    EXPECT_EQ(cc(), TWCC_BADVALUE);
    ASSERT_EQ(Ask(c.cap, MSG_GETCURRENT, &is), TWRC_SUCCESS);
    // Exact comparison is right here: the same stored value is decoded twice, so there is no
    // rounding to allow for.
    EXPECT_EQ(is.numbers, was.numbers);
    EXPECT_TRUE(Globals() == before);
    // The frame is compared on its own, as raw bytes, because Globals does not hold it.
    EXPECT_EQ(std::memcmp(&frame, &g_frame, sizeof frame), 0);
  }
  // A handle that is no block of the application's is not read.
  int stray = 0;
  // Sent directly and not through Set, which would ask for the lock count of this address and then
  // free it, though it is a local variable.
  TW_CAPABILITY c = {ICAP_BRIGHTNESS, TWON_ONEVALUE, &stray};
  EXPECT_EQ(bench.Control(DAT_CAPABILITY, MSG_SET, &c), TWRC_FAILURE);
  EXPECT_EQ(cc(), TWCC_BADVALUE);
  EXPECT_EQ(Current(ICAP_BRIGHTNESS), 20);
}

TEST_F(Negotiation, ResetBringsBackTheDefaultAndKeepsTheScanGlobals) {
  // Each of the six is moved off its default first, so a reset that did nothing could not pass.
  ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, 40), TWRC_SUCCESS);
  ASSERT_EQ(SetFix32(ICAP_CONTRAST, -30), TWRC_SUCCESS);
  ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 300), TWRC_SUCCESS);
  ASSERT_EQ(SetFix32(ICAP_YRESOLUTION, 600), TWRC_SUCCESS);
  ASSERT_EQ(SetU16(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
  ASSERT_EQ(SetU16(CAP_FEEDERENABLED, TWTY_BOOL, 0), TWRC_SUCCESS);
  struct Case {
    TW_UINT16 cap;
    double answer;
    const int32_t* global;
    int32_t kept;  // what the last MSG_SET gave the scan global
  } cases[] = {{ICAP_BRIGHTNESS, 0, &g_capBrightness, 40}, {ICAP_CONTRAST, 0, &g_capContrast, -30},
               {ICAP_XRESOLUTION, 75, &g_capResolution, 300}, {ICAP_YRESOLUTION, 75, &g_capYResolution, 600},
               {ICAP_PIXELTYPE, TWPT_RGB, &g_capBitDepth, 1}, {CAP_FEEDERENABLED, 1, &g_capFeederEnabled, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    DecodedContainer d;
    // MSG_RESET answers with the restored value, so an application need not ask for it again.
    ASSERT_EQ(Ask(c.cap, MSG_RESET, &d), TWRC_SUCCESS);
    EXPECT_EQ(d.conType, TWON_ONEVALUE);
    ExpectNumbers(d.numbers, {c.answer});
    EXPECT_EQ(Current(c.cap), c.answer);
    // After the reset ICAP_XRESOLUTION reads 75, but the scan global keeps the 300 of the last
    // MSG_SET. Code that reads the global must not assume that it equals the negotiated value.
    EXPECT_EQ(*c.global, c.kept);
  }
  EXPECT_EQ(g_capPixelType, TWPT_BW);
}

// ---------------------------------------------------------------------------
// Refusals, older applications, memory, life cycle
// ---------------------------------------------------------------------------

TEST(NegotiationRefusals, TheirConditionCodes) {
  struct Case {
    const char* name;
    // The condition code depends on the protocol the application speaks: with minor 5, both a
    // refused operation and an unknown capability come back as TWCC_BADCAP, which the later
    // protocol splits in two.
    TW_UINT16 protocolMinor;
    TW_UINT16 cap;
    TW_UINT16 msg;
    TW_UINT16 cc;
  } cases[] = {
      {"SET of a read-only capability", 8, CAP_SUPPORTEDCAPS, MSG_SET, TWCC_CAPBADOPERATION},
      {"the same from a 1.5 application", 5, CAP_SUPPORTEDCAPS, MSG_SET, TWCC_BADCAP},
      {"RESET without the bit", 8, CAP_AUTOFEED, MSG_RESET, TWCC_CAPBADOPERATION},
      {"MSG_GETFIRST", 8, ICAP_BRIGHTNESS, MSG_GETFIRST, TWCC_CAPUNSUPPORTED},
      {"MSG_GETNEXT", 8, ICAP_BRIGHTNESS, MSG_GETNEXT, TWCC_CAPUNSUPPORTED},
      {"a capability without row", 8, ICAP_GAMMA, MSG_GET, TWCC_CAPUNSUPPORTED},
      {"the same from a 1.5 application", 5, ICAP_GAMMA, MSG_QUERYSUPPORT, TWCC_BADCAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DsBench other;
    // Set before PutInState, so that the source is opened by an application of this protocol.
    other.app.ProtocolMinor = c.protocolMinor;
    other.PutInState(400);
    // A real container goes along even with the messages that only ask, so that the handle check
    // below can show a refusal leaves the application's field alone.
    TW_CAPABILITY cap = {c.cap, TWON_ONEVALUE, MakeOneValue(other.memory, TWTY_UINT16, 0)};
    TW_HANDLE sent = cap.hContainer;
    EXPECT_EQ(other.Control(DAT_CAPABILITY, c.msg, &cap), TWRC_FAILURE);
    EXPECT_EQ(other.assistor().GetConditionCode(), c.cc);
    EXPECT_EQ(TW_HANDLE(cap.hContainer), sent);
    other.memory.Free(sent);
  }
  DsBench bench;
  bench.PutInState(400);
  // With no TW_CAPABILITY at all there is no capability to name, and the answer is a bad value.
  EXPECT_EQ(bench.Control(DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BADVALUE);
}

TEST_F(Negotiation, NoMemoryForTheAnswer) {
  bench.memory.failAlloc = true;
  TW_CAPABILITY cap = {ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(bench.Control(DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
  EXPECT_EQ(cc(), TWCC_LOWMEMORY);
  // After a failure the application must not find a handle that it might try to lock or free.
  EXPECT_EQ(TW_HANDLE(cap.hContainer), nullptr);
  bench.memory.failAlloc = false;
  // Now the allocation succeeds and the lock fails. The source has to free the block it has just
  // obtained, or the fixture's destructor would count it.
  bench.memory.failLock = true;
  EXPECT_EQ(bench.Control(DAT_CAPABILITY, MSG_QUERYSUPPORT, &cap), TWRC_FAILURE);
  EXPECT_EQ(cc(), TWCC_LOWMEMORY);
  bench.memory.failLock = false;
}

TEST_F(Negotiation, ValuesPersistAcrossCloseAndReopen) {
  ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, 40), TWRC_SUCCESS);
  ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 300), TWRC_SUCCESS);
  // A copy, because the message takes a pointer through which the identity could be changed; it is
  // taken afresh from bench.assigned for the reopening.
  TW_IDENTITY id = bench.assigned;
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
  // Closed, no row answers; applications of protocol 1.5 hear TWCC_BADCAP.
  EXPECT_EQ(Ask(ICAP_BRIGHTNESS, MSG_GETCURRENT), TWRC_FAILURE);
  EXPECT_EQ(cc(), TWCC_CAPUNSUPPORTED);
  // While the source is closed no row points at a value, so what comes back after MSG_OPENDS
  // cannot have been held through these pointers.
  for (const CapabilityRow& row : g_capabilityTable) EXPECT_EQ(row.current, nullptr);

  id = bench.assigned;
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
  // The defaults are 0 and 75, so 40 and 300 can only be the values set before closing.
  EXPECT_EQ(Current(ICAP_BRIGHTNESS), 40);
  EXPECT_EQ(Current(ICAP_XRESOLUTION), 300);
  EXPECT_EQ(g_capBrightness, 40);
  EXPECT_EQ(g_capResolution, 300);
}

TEST(NegotiationRefusals, BeforeTheSourceIsOpened) {
  // PutInState is not called, so the source has never been opened; it must still answer with a
  // condition code.
  DsBench closed;
  closed.app.ProtocolMinor = 5;
  TW_CAPABILITY cap = {ICAP_BRIGHTNESS, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(closed.Control(DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
  EXPECT_EQ(closed.assistor().GetConditionCode(), TWCC_BADCAP);  // the stored identity is all zero
}

TEST_F(Negotiation, PhotoshopMarksTheDialogAfterPixelFlavor) {
  TW_USERINTERFACE ui = {1, 0, nullptr};
  // The dialog has to be open before the queries, since the marks counted below are made on it.
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_GET), TWRC_SUCCESS);
  // Counts over the whole log, so each check sees the total so far and not just what the last
  // message added.
  auto marks = [&] {
    int n = 0;
    for (const std::string& s : bench.ui.log) n += s == "close on activation";
    return n;
  };
  EXPECT_EQ(marks(), 0);
  g_bPhotoshopHost = 1;
  ASSERT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_GET), TWRC_SUCCESS);
  ASSERT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_GETCURRENT), TWRC_SUCCESS);
  // Two messages were sent with the flag set, and the log must hold one mark in all, not one for
  // each.
  EXPECT_EQ(marks(), 1);
}

TEST(NegotiationStates, AllowedInEveryState) {
  // The later states only; 400 is where the fixture's tests already run.
  for (TW_UINT16 state : {500, 600, 700}) {
    DsBench other;
    other.PutInState(state);
    TW_CAPABILITY cap = {ICAP_BRIGHTNESS, TWON_ONEVALUE, MakeOneValueFix32(other.memory, 10)};
    TW_HANDLE sent = cap.hContainer;
    EXPECT_EQ(other.Control(DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS) << state;
    other.memory.Free(sent);
    // Negotiating must leave the session in the state where it was.
    EXPECT_EQ(other.assistor().GetState(), state);
  }
}

}  // namespace
