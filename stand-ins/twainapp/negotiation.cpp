// The stand-in's negotiation: every capability the source lists, and the
// three of the document feeder it keeps unlisted, asked with every message
// and set to a new value, each answer compared with what the source must
// give; then the image set-up triplets.
#include <fstream>
#include <iterator>
#include <map>

#include "container_text.h"
#include "session.h"

namespace {

// A MSG_SET and what GETCURRENT answers after it: values are taken as sent
// (brightness and contrast held within their range, frames fitted to the
// bed), values of another item type refused.
struct SetStep {
  // A builder and not a ready handle, because Session::SetCapability frees the container after
  // sending it; each run of a step needs a new one.
  HGLOBAL (*make)(const SetStep&);
  TW_UINT16 itemType;
  double values[4];
  const char* text;
  TW_UINT16 rc;
  TW_UINT16 cc;
  const char* after;
};

// Goes through a signed integer because a negative double cannot be converted straight to
// unsigned. The sign then fills all 32 bits, so the table gives an INT16 -1 as 0xFFFF to keep the
// upper half of the item zero.
HGLOBAL MakeInteger(const SetStep& s) { return OneValue(s.itemType, static_cast<TW_UINT32>(static_cast<TW_INT32>(s.values[0]))); }
HGLOBAL MakeFix32(const SetStep& s) { return OneValueFix32(s.values[0]); }
HGLOBAL MakeFrame(const SetStep& s) { return OneValueFrame(s.values[0], s.values[1], s.values[2], s.values[3]); }
HGLOBAL MakeString(const SetStep& s) { return OneValueString(s.text); }

SetStep Int(TW_UINT16 type, double v, const char* after, TW_UINT16 rc = TWRC_SUCCESS, TW_UINT16 cc = TWCC_SUCCESS) {
  return {MakeInteger, type, {v}, nullptr, rc, cc, after};
}
SetStep Fix(double v, const char* after, TW_UINT16 rc = TWRC_SUCCESS) {
  return {MakeFix32, TWTY_FIX32, {v}, nullptr, rc, TWCC_SUCCESS, after};
}
SetStep Frame(double l, double t, double r, double b, const char* after, TW_UINT16 rc = TWRC_SUCCESS) {
  return {MakeFrame, TWTY_FRAME, {l, t, r, b}, nullptr, rc, TWCC_SUCCESS, after};
}
SetStep Str(const char* text, const char* after) {
  return {MakeString, TWTY_STR32, {}, text, TWRC_SUCCESS, TWCC_SUCCESS, after};
}

// What one capability must answer. The texts are compared whole with what DescribeContainer
// returns, so a change of its wording, spacing or rounding has to be made here as well.
struct CapScript {
  TW_UINT16 cap;
  // The TWQC_ bits expected from MSG_QUERYSUPPORT; they also decide whether Negotiate expects
  // MSG_SET and MSG_RESET to work or to be refused.
  TW_UINT32 qc;
  const char* get;
  const char* current;  // MSG_GETCURRENT at the start
  const char* def;      // MSG_GETDEFAULT and MSG_RESET
  // Run in order without a reset between them, so a step starts from what the one before it left.
  std::vector<SetStep> sets;
};

// Sums of the TWQC_ bits: get 1, set 2, default 4, current 8, reset 16. Without reset 31 becomes
// 15; without set as well, 13.
constexpr TW_UINT32 kAll = 31, kNoReset = 15, kReadOnly = 13;

// A macro so that the compiler joins it to the literal before it in the table. The order counts,
// since the whole text is compared.
#define LISTED                                                                                                 \
  "[CAP_SUPPORTEDCAPS ICAP_XFERMECH ICAP_PIXELFLAVOR ICAP_PLANARCHUNKY ICAP_COMPRESSION ICAP_PHYSICALWIDTH "   \
  "ICAP_PHYSICALHEIGHT ICAP_MINIMUMHEIGHT ICAP_MINIMUMWIDTH ICAP_UNITS CAP_DEVICEONLINE ICAP_AUTOBRIGHT "      \
  "ICAP_BRIGHTNESS ICAP_CONTRAST ICAP_HIGHLIGHT ICAP_ORIENTATION ICAP_SHADOW ICAP_XSCALING ICAP_YSCALING "     \
  "ICAP_PIXELTYPE ICAP_BITDEPTH ICAP_BITDEPTHREDUCTION ICAP_BITORDER ICAP_HALFTONES ICAP_THRESHOLD "          \
  "ICAP_FRAMES ICAP_MAXFRAMES ICAP_SUPPORTEDSIZES ICAP_XNATIVERESOLUTION ICAP_YNATIVERESOLUTION "              \
  "ICAP_XRESOLUTION ICAP_YRESOLUTION CAP_XFERCOUNT ICAP_IMAGEFILEFORMAT ICAP_UNDEFINEDIMAGESIZE "              \
  "CAP_INDICATORS CAP_UICONTROLLABLE]"
#define RESOLUTIONS "[50 75 100 150 200 300 400 600 1200 2400 4800]"

const char* const kBoolTrue = "ONEVALUE BOOL 1";
const char* const kBoolFalse = "ONEVALUE BOOL 0";

// The order of the rows does not matter: Negotiate looks them up by code and asks in the order the
// source lists them. A row without the TWQC_SET bit has no steps, since Negotiate would not run
// them.
std::vector<CapScript> Scripts() {
  // Some steps send values the capability's own enumeration leaves out, such as resolution 250 or
  // vertical scaling 150, and expect them to be kept. In ICAP_BITDEPTH 24 is taken, then 8 sent as
  // UINT32 is refused, and the current value must still be 24. Brightness 250 comes back as 100
  // with plain success, while the frame 12 inches wide comes back 8.5 wide with TWRC_CHECKSTATUS.
  return {
      {CAP_SUPPORTEDCAPS, kReadOnly, "ARRAY UINT16 " LISTED, "ARRAY UINT16 " LISTED, "ARRAY UINT16 " LISTED, {}},
      {CAP_FEEDERENABLED, kAll, kBoolTrue, kBoolTrue, kBoolTrue, {Int(TWTY_BOOL, 0, kBoolFalse)}},
      {ICAP_PIXELFLAVOR, kAll, "ENUMERATION UINT16 [0 1] current 0 default 0", "ONEVALUE UINT16 0",
       "ONEVALUE UINT16 0", {Int(TWTY_UINT16, 1, "ONEVALUE UINT16 1")}},
      {ICAP_XFERMECH, kAll, "ENUMERATION UINT16 [0 2] current 0 default 0", "ONEVALUE UINT16 0", "ONEVALUE UINT16 0",
       {Int(TWTY_UINT16, 2, "ONEVALUE UINT16 2"),
        Int(TWTY_UINT16, TWSX_FILE, "ONEVALUE UINT16 1")}},
      {ICAP_PLANARCHUNKY, kReadOnly, "ENUMERATION UINT16 [0 1] current 0 default 0", "ONEVALUE UINT16 0",
       "ONEVALUE UINT16 0", {}},
      {ICAP_COMPRESSION, kAll, "ENUMERATION UINT16 [0] current 0 default 0", "ONEVALUE UINT16 0", "ONEVALUE UINT16 0",
       {Int(TWTY_UINT16, 0, "ONEVALUE UINT16 0")}},
      {ICAP_MINIMUMWIDTH, kReadOnly, "ONEVALUE FIX32 1", "ONEVALUE FIX32 1", "ONEVALUE FIX32 1", {}},
      {ICAP_MINIMUMHEIGHT, kReadOnly, "ONEVALUE FIX32 1", "ONEVALUE FIX32 1", "ONEVALUE FIX32 1", {}},
      {ICAP_PHYSICALWIDTH, kReadOnly, "ONEVALUE FIX32 8.5", "ONEVALUE FIX32 8.5", "ONEVALUE FIX32 8.5", {}},
      {ICAP_PHYSICALHEIGHT, kReadOnly, "ONEVALUE FIX32 11", "ONEVALUE FIX32 11", "ONEVALUE FIX32 11", {}},
      {ICAP_UNITS, kAll, "ENUMERATION UINT16 [0 1 5] current 0 default 0", "ONEVALUE UINT16 0", "ONEVALUE UINT16 0",
       {Int(TWTY_UINT16, 1, "ONEVALUE UINT16 1"),
        Int(TWTY_UINT16, TWUN_POINTS, "ONEVALUE UINT16 3")}},
      {CAP_DEVICEONLINE, kReadOnly, kBoolTrue, kBoolTrue, kBoolTrue, {}},
      {CAP_AUTOFEED, kNoReset, kBoolFalse, kBoolFalse, kBoolFalse,
       {Int(TWTY_BOOL, 1, kBoolTrue), Int(TWTY_BOOL, 0, kBoolFalse)}},
      // Asking whether the feeder holds paper makes the answer TRUE.
      {CAP_FEEDERLOADED, kNoReset, kBoolTrue, kBoolTrue, kBoolFalse, {Int(TWTY_BOOL, 0, kBoolFalse)}},
      {ICAP_AUTOBRIGHT, kAll, kBoolFalse, kBoolFalse, kBoolFalse, {Int(TWTY_BOOL, 1, kBoolTrue)}},
      {ICAP_BRIGHTNESS, kAll, "RANGE FIX32 -100..100 step 1 default 0 current 0", "ONEVALUE FIX32 0",
       "ONEVALUE FIX32 0",
       {Fix(250, "ONEVALUE FIX32 100"), Fix(-37.6, "ONEVALUE FIX32 -37.6")}},
      {ICAP_CONTRAST, kAll, "RANGE FIX32 -100..100 step 1 default 0 current 0", "ONEVALUE FIX32 0",
       "ONEVALUE FIX32 0", {Fix(50, "ONEVALUE FIX32 50")}},
      {ICAP_HIGHLIGHT, kAll, "RANGE FIX32 0..255 step 1 default 128 current 128", "ONEVALUE FIX32 128",
       "ONEVALUE FIX32 128", {Fix(200, "ONEVALUE FIX32 200")}},
      {ICAP_ORIENTATION, kAll, "ENUMERATION UINT16 [0 1 2 3] current 0 default 0", "ONEVALUE UINT16 0",
       "ONEVALUE UINT16 0", {Int(TWTY_UINT16, 3, "ONEVALUE UINT16 3")}},
      {ICAP_SHADOW, kAll, "RANGE FIX32 0..255 step 1 default 128 current 128", "ONEVALUE FIX32 128",
       "ONEVALUE FIX32 128", {Fix(10, "ONEVALUE FIX32 10")}},
      {ICAP_XSCALING, kAll, "ENUMERATION FIX32 [100] current 0 default 0", "ONEVALUE FIX32 100", "ONEVALUE FIX32 100",
       {Fix(100, "ONEVALUE FIX32 100")}},
      {ICAP_YSCALING, kAll, "ENUMERATION FIX32 [100] current 0 default 0", "ONEVALUE FIX32 100", "ONEVALUE FIX32 100",
       {Fix(150, "ONEVALUE FIX32 150")}},
      {ICAP_PIXELTYPE, kAll, "ENUMERATION UINT16 [0 1 2] current 2 default 2", "ONEVALUE UINT16 2",
       "ONEVALUE UINT16 2",
       {Int(TWTY_UINT16, TWPT_GRAY, "ONEVALUE UINT16 1"),
        Int(TWTY_UINT16, TWPT_CMYK, "ONEVALUE UINT16 5")}},
      {ICAP_BITDEPTH, kAll, "ENUMERATION UINT16 [1 8 24 48] current 1 default 1", "ONEVALUE UINT16 8",
       "ONEVALUE UINT16 8",
       {Int(TWTY_UINT16, 24, "ONEVALUE UINT16 24"),
        Int(TWTY_UINT32, 8, "ONEVALUE UINT16 24", TWRC_FAILURE, TWCC_BADVALUE)}},
      {ICAP_BITDEPTHREDUCTION, kAll, "ENUMERATION UINT16 [0 1 3] current 0 default 0", "ONEVALUE UINT16 0",
       "ONEVALUE UINT16 0", {Int(TWTY_UINT16, TWBR_DIFFUSION, "ONEVALUE UINT16 3")}},
      {ICAP_BITORDER, kReadOnly, "ENUMERATION UINT16 [1 0] current 0 default 0", "ONEVALUE UINT16 1",
       "ONEVALUE UINT16 1", {}},
      {ICAP_HALFTONES, kAll, "ENUMERATION STR32 [\"FLOYD/STEINBURG\" \"ORDERED\"] current 0 default 0",
       "ONEVALUE STR32 \"FLOYD/STEINBURG\"", "ONEVALUE STR32 \"FLOYD/STEINBURG\"",
       {Str("ORDERED", "ONEVALUE STR32 \"ORDERED\"")}},
      {ICAP_THRESHOLD, kAll, "RANGE FIX32 0..255 step 1 default 128 current 128", "ONEVALUE FIX32 128",
       "ONEVALUE FIX32 128", {Fix(100, "ONEVALUE FIX32 100")}},
      {ICAP_FRAMES, kAll, "ONEVALUE FRAME (0 0 8.5 11.69)", "ONEVALUE FRAME (0 0 8.5 11.69)",
       "ONEVALUE FRAME (0 0 8.5 11.69)",
       // A frame wider than the bed is fitted to it, as DAT_IMAGELAYOUT fits it.
       {Frame(1, 2, 5, 8, "ONEVALUE FRAME (1 2 5 8)"),
        Frame(0, 0, 12, 11, "ONEVALUE FRAME (0 0 8.5 11)", TWRC_CHECKSTATUS)}},
      {ICAP_MAXFRAMES, kReadOnly, "ONEVALUE UINT16 1", "ONEVALUE UINT16 1", "ONEVALUE UINT16 1", {}},
      {ICAP_SUPPORTEDSIZES, kAll, "ENUMERATION UINT16 [3] current 0 default 0", "ONEVALUE UINT16 3",
       "ONEVALUE UINT16 3", {Int(TWTY_UINT16, TWSS_USLETTER, "ONEVALUE UINT16 3")}},
      {ICAP_XNATIVERESOLUTION, kReadOnly, "ONEVALUE FIX32 100", "ONEVALUE FIX32 100", "ONEVALUE FIX32 100", {}},
      {ICAP_YNATIVERESOLUTION, kReadOnly, "ONEVALUE FIX32 100", "ONEVALUE FIX32 100", "ONEVALUE FIX32 100", {}},
      {ICAP_XRESOLUTION, kAll, "ENUMERATION FIX32 " RESOLUTIONS " current 1 default 1", "ONEVALUE FIX32 75",
       "ONEVALUE FIX32 75",
       {Fix(250, "ONEVALUE FIX32 250"), Fix(300, "ONEVALUE FIX32 300")}},
      {ICAP_YRESOLUTION, kAll, "ENUMERATION FIX32 " RESOLUTIONS " current 1 default 1", "ONEVALUE FIX32 75",
       "ONEVALUE FIX32 75", {Fix(600, "ONEVALUE FIX32 600")}},
      {CAP_XFERCOUNT, kAll, "ONEVALUE INT16 1", "ONEVALUE INT16 1", "ONEVALUE INT16 1",
       {Int(TWTY_INT16, 0xFFFF, "ONEVALUE INT16 -1"),
        Int(TWTY_INT16, 0, "ONEVALUE INT16 0")}},
      {ICAP_IMAGEFILEFORMAT, kAll, "ENUMERATION UINT16 [0 2] current 1 default 1", "ONEVALUE UINT16 2",
       "ONEVALUE UINT16 2", {Int(TWTY_UINT16, TWFF_TIFF, "ONEVALUE UINT16 0")}},
      {ICAP_UNDEFINEDIMAGESIZE, kAll, kBoolTrue, kBoolTrue, kBoolTrue, {Int(TWTY_BOOL, 0, kBoolFalse)}},
      {CAP_INDICATORS, kAll, kBoolTrue, kBoolTrue, kBoolTrue, {Int(TWTY_BOOL, 0, kBoolFalse)}},
      {CAP_UICONTROLLABLE, kReadOnly, kBoolTrue, kBoolTrue, kBoolTrue, {}},
  };
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Sends no container and lets the source allocate one, which is described and freed here. The text
// is cleared first, so a refused request leaves it empty, and that is what Expect is told to want
// for refusals. text must not be null.
TW_UINT16 Session::AskCapability(TW_UINT16 cap, TW_UINT16 msg, std::string* text) {
  TW_CAPABILITY c = {cap, TWON_DONTCARE16, nullptr};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_CAPABILITY, msg, &c);
  text->clear();
  if (rc == TWRC_SUCCESS && c.hContainer) {
    *text = DescribeContainer(c);
    GlobalFree(c.hContainer);
  }
  return rc;
}

// Takes over the container and frees it whatever the source answers, so the caller must not use
// the handle again. A null handle, from an allocation that failed, is still sent.
TW_UINT16 Session::SetCapability(TW_UINT16 cap, TW_HANDLE container, TW_UINT16 conType) {
  TW_CAPABILITY c = {cap, conType, container};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
  if (container) GlobalFree(container);
  return rc;
}

// Judges the latest answer by m_lastRc and m_lastCc, so it belongs straight after the request it
// is about. A mismatch is printed and counted in m_failures, and the run goes on. For MSG_SET,
// which has no text to compare, callers pass two empty strings.
void Session::Expect(TW_UINT16 cap, TW_UINT16 msg, TW_UINT16 rc, TW_UINT16 cc, const std::string& want,
                     const std::string& got) {
  if (!got.empty()) std::printf("    %s %s: %s\n", CapName(cap), MsgName(msg), got.c_str());
  bool ok = m_lastRc == rc && m_lastCc == cc && got == want;
  if (!ok) {
    std::printf("UNEXPECTED: %s %s answered %s, %s, %s; expected %s, %s, %s\n", CapName(cap), MsgName(msg),
                RcName(m_lastRc), CcName(m_lastCc), Quoted(got).c_str(), RcName(rc), CcName(cc),
                Quoted(want).c_str());
    ++m_failures;
  }
}

// Runs each listed capability through query, reads, sets and reset against its row from Scripts,
// and ends with checks that span capabilities. The rows hold starting values, so the source must
// be at its defaults on entry; values kept from an earlier session have to be reset first, as
// CheckFromLastSession does.
void Session::Negotiate() {
  std::printf("capabilities (state 4)\n");
  std::string text;
  TW_CAPABILITY listed = {CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &listed);
  std::vector<TW_UINT16> codes;
  if (rc == TWRC_SUCCESS && listed.ConType == TWON_ARRAY && listed.hContainer) {
    SIZE_T size = GlobalSize(listed.hContainer);
    if (auto* array = static_cast<TW_ARRAY*>(GlobalLock(listed.hContainer))) {
      // Six bytes of header and two for each code: code i ends at byte 6 + 2 * (i + 1), so the
      // first needs a block of 8 bytes. The size test stops the loop when NumItems promises more
      // than the block holds.
      for (TW_UINT32 i = 0; i < array->NumItems && 6 + 2 * (i + 1) <= size; ++i) {
        TW_UINT16 code;
        std::memcpy(&code, array->ItemList + 2 * i, 2);
        codes.push_back(code);
      }
      GlobalUnlock(listed.hContainer);
    }
  }
  if (listed.hContainer) GlobalFree(listed.hContainer);
  // An empty list is counted as a failure but does not end the run: the feeder's three are still
  // asked, and the loop over scripts further down reports the rest.
  Check(!codes.empty(), "CAP_SUPPORTEDCAPS lists the capabilities");
  std::printf("    %u capabilities listed; the document feeder's three follow\n", static_cast<unsigned>(codes.size()));
  for (TW_UINT16 feeder : {CAP_FEEDERENABLED, CAP_FEEDERLOADED, CAP_AUTOFEED}) codes.push_back(feeder);

  std::vector<CapScript> scripts = Scripts();
  // Points into scripts, which must not change while this map is in use. Two rows for one code
  // would leave only the later one.
  std::map<TW_UINT16, const CapScript*> byCap;
  for (const CapScript& s : scripts) byCap[s.cap] = &s;
  std::map<TW_UINT16, bool> done;

  for (TW_UINT16 code : codes) {
    auto found = byCap.find(code);
    if (found == byCap.end()) {
      std::printf("UNEXPECTED: the source lists %s, which the stand-in does not know\n", CapName(code));
      ++m_failures;
      continue;
    }
    const CapScript& s = *found->second;
    done[code] = true;
    std::printf("  %s\n", CapName(code));
    AskCapability(code, MSG_QUERYSUPPORT, &text);
    Expect(code, MSG_QUERYSUPPORT, TWRC_SUCCESS, TWCC_SUCCESS, "ONEVALUE UINT32 " + std::to_string(s.qc), text);
    AskCapability(code, MSG_GET, &text);
    Expect(code, MSG_GET, TWRC_SUCCESS, TWCC_SUCCESS, s.get, text);
    AskCapability(code, MSG_GETCURRENT, &text);
    Expect(code, MSG_GETCURRENT, TWRC_SUCCESS, TWCC_SUCCESS, s.current, text);
    AskCapability(code, MSG_GETDEFAULT, &text);
    Expect(code, MSG_GETDEFAULT, TWRC_SUCCESS, TWCC_SUCCESS, s.def, text);
    if (s.qc & TWQC_SET) {
      for (const SetStep& step : s.sets) {
        SetCapability(code, step.make(step));
        Expect(code, MSG_SET, step.rc, step.cc, "", "");
        AskCapability(code, MSG_GETCURRENT, &text);
        Expect(code, MSG_GETCURRENT, TWRC_SUCCESS, TWCC_SUCCESS, step.after, text);
      }
    } else {
      // The same UINT16 goes to read-only capabilities whatever their item type, FIX32 ones
      // included. TWCC_CAPBADOPERATION is expected, not TWCC_BADVALUE, so the source has to refuse
      // the message before it looks at the value.
      SetCapability(code, OneValue(TWTY_UINT16, 0));
      Expect(code, MSG_SET, TWRC_FAILURE, TWCC_CAPBADOPERATION, "", "");
    }
    // Besides testing the message, this puts back the default after the steps where a reset is
    // allowed, so later checks do not meet the values set here.
    AskCapability(code, MSG_RESET, &text);
    if (s.qc & TWQC_RESET) {
      Expect(code, MSG_RESET, TWRC_SUCCESS, TWCC_SUCCESS, s.def, text);
    } else {
      Expect(code, MSG_RESET, TWRC_FAILURE, TWCC_CAPBADOPERATION, "", text);
    }
  }
  for (const CapScript& s : scripts) {
    if (!done[s.cap]) {
      std::printf("UNEXPECTED: %s was not negotiated\n", CapName(s.cap));
      ++m_failures;
    }
  }

  std::printf("  resolutions with paper in the feeder\n");
  // This request is what puts paper in the feeder as far as the source is concerned: asking makes
  // the answer TRUE, and the resolutions change with it.
  AskCapability(CAP_FEEDERLOADED, MSG_GET, &text);
  Expect(CAP_FEEDERLOADED, MSG_GET, TWRC_SUCCESS, TWCC_SUCCESS, kBoolTrue, text);
  // The list now starts at 75 where the other starts at 50, so the same default of 75 moves from
  // index 1 to index 0.
  AskCapability(ICAP_XRESOLUTION, MSG_GET, &text);
  Expect(ICAP_XRESOLUTION, MSG_GET, TWRC_SUCCESS, TWCC_SUCCESS,
         "ENUMERATION FIX32 [75 100 150 200 300 600] current 0 default 0", text);
  // FALSE brings back the longer list. Confirming it with a MSG_GET of CAP_FEEDERLOADED would make
  // it TRUE again, so the resolutions are asked instead.
  SetCapability(CAP_FEEDERLOADED, OneValue(TWTY_BOOL, 0));
  Expect(CAP_FEEDERLOADED, MSG_SET, TWRC_SUCCESS, TWCC_SUCCESS, "", "");
  AskCapability(ICAP_XRESOLUTION, MSG_GET, &text);
  Expect(ICAP_XRESOLUTION, MSG_GET, TWRC_SUCCESS, TWCC_SUCCESS, "ENUMERATION FIX32 " RESOLUTIONS " current 1 default 1",
         text);

  std::printf("  refusals\n");
  AskCapability(ICAP_BRIGHTNESS, MSG_GETFIRST, &text);
  Expect(ICAP_BRIGHTNESS, MSG_GETFIRST, TWRC_FAILURE, TWCC_CAPUNSUPPORTED, "", text);
  AskCapability(ICAP_GAMMA, MSG_GET, &text);
  Expect(ICAP_GAMMA, MSG_GET, TWRC_FAILURE, TWCC_CAPUNSUPPORTED, "", text);
  // The value is one the table sets with success; only the container type, a ONEVALUE block
  // announced as an array, is wrong.
  SetCapability(ICAP_PIXELTYPE, OneValue(TWTY_UINT16, TWPT_GRAY), TWON_ARRAY);
  Expect(ICAP_PIXELTYPE, MSG_SET, TWRC_FAILURE, TWCC_BADVALUE, "", "");
}

// Leaves two values that differ from the defaults 0 and 75, so that CheckFromLastSession can tell
// a kept value from a default one. The numbers in both methods have to be changed together.
void Session::SetForNextSession() {
  std::printf("values for the next session\n");
  SetCapability(ICAP_BRIGHTNESS, OneValueFix32(40));
  Expect(ICAP_BRIGHTNESS, MSG_SET, TWRC_SUCCESS, TWCC_SUCCESS, "", "");
  SetCapability(ICAP_XRESOLUTION, OneValueFix32(600));
  Expect(ICAP_XRESOLUTION, MSG_SET, TWRC_SUCCESS, TWCC_SUCCESS, "", "");
}

// Needs the values left by SetForNextSession; with a source at its defaults both reads count as
// failures.
void Session::CheckFromLastSession() {
  std::string text;
  AskCapability(ICAP_BRIGHTNESS, MSG_GETCURRENT, &text);
  Expect(ICAP_BRIGHTNESS, MSG_GETCURRENT, TWRC_SUCCESS, TWCC_SUCCESS, "ONEVALUE FIX32 40", text);
  AskCapability(ICAP_XRESOLUTION, MSG_GETCURRENT, &text);
  Expect(ICAP_XRESOLUTION, MSG_GETCURRENT, TWRC_SUCCESS, TWCC_SUCCESS, "ONEVALUE FIX32 600", text);
  // The kept values are reset once they are checked, otherwise Negotiate would find brightness 40
  // and resolution 600 where its table expects 0 and 75.
  for (TW_UINT16 cap : {ICAP_BRIGHTNESS, ICAP_XRESOLUTION}) {
    AskCapability(cap, MSG_RESET, &text);
    Expect(cap, MSG_RESET, TWRC_SUCCESS, TWCC_SUCCESS, cap == ICAP_BRIGHTNESS ? "ONEVALUE FIX32 0" : "ONEVALUE FIX32 75",
           text);
  }
}

// ---------------------------------------------------------------------------
// Image set-up
// ---------------------------------------------------------------------------

namespace {

// Writes a frame as ItemText does, with four decimals, which absorbs the rounding of FIX32: 210 mm
// is 8.26772 inches and compares as 8.2677.
std::string FrameText(const TW_FRAME& f) {
  return "(" + NumberText(Fix32ToFloat(f.Left)) + " " + NumberText(Fix32ToFloat(f.Top)) + " " +
         NumberText(Fix32ToFloat(f.Right)) + " " + NumberText(Fix32ToFloat(f.Bottom)) + ")";
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Goes through the set-up triplets with the source open and no transfer ready; the last check, of
// DAT_IMAGEINFO, depends on that state. The file part works on two files in the temporary folder
// and deletes both.
void Session::ImageSetup() {
  std::printf("image set-up (state 4)\n");
  std::string text;

  // The layout answers the default page whatever frame is set; the frame
  // set becomes ICAP_FRAMES.
  TW_IMAGELAYOUT layout = {};
  TW_UINT16 rc = ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout);
  std::string page = FrameText(layout.Frame);
  std::printf("    layout: frame %s, document %u, page %u, frame number %u\n", page.c_str(),
              static_cast<unsigned>(layout.DocumentNumber), static_cast<unsigned>(layout.PageNumber),
              static_cast<unsigned>(layout.FrameNumber));
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_IMAGELAYOUT MSG_GET");
  Check(page == "(0 0 8.5 11)" || page == "(0 0 8.2677 11.6929)", "the layout is the default page, Letter or A4");
  Check(layout.DocumentNumber == 4 && layout.PageNumber == 88 && layout.FrameNumber == 1, "the layout's numbers");
  TW_IMAGELAYOUT set = {};
  set.Frame = {FloatToFix32(1), FloatToFix32(2), FloatToFix32(5), FloatToFix32(8)};
  CheckAnswer(ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &set), TWRC_SUCCESS, TWCC_SUCCESS,
              "DAT_IMAGELAYOUT MSG_SET of a 4 x 6 inch frame");
  // Cleared so that a call that fills in nothing cannot pass with the frame of the first MSG_GET.
  layout = {};
  ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETCURRENT, &layout);
  Check(FrameText(layout.Frame) == page, "after MSG_SET the layout still answers the default page");
  AskCapability(ICAP_FRAMES, MSG_GETCURRENT, &text);
  Expect(ICAP_FRAMES, MSG_GETCURRENT, TWRC_SUCCESS, TWCC_SUCCESS, "ONEVALUE FRAME (1 2 5 8)", text);
  TW_IMAGELAYOUT inverted = {};
  inverted.Frame = {FloatToFix32(5), FloatToFix32(5), FloatToFix32(1), FloatToFix32(1)};
  CheckAnswer(ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &inverted), TWRC_FAILURE, TWCC_BADVALUE,
              "an inverted frame is refused");
  CheckAnswer(ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_SUCCESS, TWCC_SUCCESS,
              "DAT_IMAGELAYOUT MSG_RESET");
  // ICAP_FRAMES is reset by its own message, so it ends at its default frame whatever the layout's
  // MSG_RESET did to it.
  AskCapability(ICAP_FRAMES, MSG_RESET, &text);
  Expect(ICAP_FRAMES, MSG_RESET, TWRC_SUCCESS, TWCC_SUCCESS, "ONEVALUE FRAME (0 0 8.5 11.69)", text);

  TW_SETUPMEMXFER mem = {};
  rc = ToSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem);
  std::printf("    memory buffers: minimum %u, maximum %u, preferred %u\n", static_cast<unsigned>(mem.MinBufSize),
              static_cast<unsigned>(mem.MaxBufSize), static_cast<unsigned>(mem.Preferred));
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_SETUPMEMXFER MSG_GET");
  Check(mem.MinBufSize == 16384 && mem.MaxBufSize == 10240000 && mem.Preferred == 10240000, "the memory buffers");

  // File transfers: an existing file is left as it is until a transfer
  // writes it; a new name is made as an empty file.
  TW_SETUPFILEXFER file = {};
  rc = ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &file);
  std::printf("    file: \"%s\", format %u\n", file.FileName, file.Format);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_SETUPFILEXFER MSG_GET");
  // Holds only while no file name was set in this session, so nothing may send MSG_SET for this
  // triplet before ImageSetup.
  Check(file.FileName[0] == 0 && file.Format == TWFF_BMP, "no file name before the first MSG_SET, format BMP");
  char folder[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns 0 on failure and the needed length when the buffer is too small, so both
  // ends are tested. The path ends in a backslash, and the names below are appended directly.
  Check(n > 0 && n < MAX_PATH, "the temporary folder");
  std::string existing = std::string(folder) + "twainapp-existing.bmp";
  std::string fresh = std::string(folder) + "twainapp-new.bmp";
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the source is told the name.
  std::ofstream(existing, std::ios::binary) << "BM an earlier scan";
  // With a file left by an interrupted run, the test of a newly made file would say nothing.
  DeleteFileA(fresh.c_str());
  TW_SETUPFILEXFER to = {};
  std::strncpy(to.FileName, existing.c_str(), sizeof to.FileName - 1);
  to.Format = TWFF_BMP;
  CheckAnswer(ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &to), TWRC_SUCCESS, TWCC_SUCCESS,
              "DAT_SETUPFILEXFER MSG_SET of an existing file");
  Check(Contents(existing) == "BM an earlier scan", "the existing file keeps its content");
  file = {};
  ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETCURRENT, &file);
  std::printf("    file: \"%s\", format %u\n", file.FileName, file.Format);
  Check(existing == file.FileName, "the file name set");
  // strncpy fills the rest with zeros, so nothing of the longer first name remains behind the
  // second.
  std::strncpy(to.FileName, fresh.c_str(), sizeof to.FileName - 1);
  CheckAnswer(ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &to), TWRC_SUCCESS, TWCC_SUCCESS,
              "DAT_SETUPFILEXFER MSG_SET of a new file");
  WIN32_FILE_ATTRIBUTE_DATA made = {};
  // The call fails for a file that is not there, so this shows both that the file was made after
  // the delete above and that it is empty. The size comes in two 32-bit halves, and both must be
  // zero.
  Check(GetFileAttributesExA(fresh.c_str(), GetFileExInfoStandard, &made) && made.nFileSizeLow == 0 &&
            made.nFileSizeHigh == 0,
        "the new file is made empty");
  DeleteFileA(existing.c_str());
  DeleteFileA(fresh.c_str());
  CheckAnswer(ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &to), TWRC_FAILURE, TWCC_BADPROTOCOL,
              "DAT_SETUPFILEXFER MSG_RESET is no message of it");

  TW_UINT32 group = 0;
  rc = ToSource(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group);
  std::printf("    transfer group: %s\n", DgName(group));
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_XFERGROUP MSG_GET");
  Check(group == DG_IMAGE, "the transfer group is DG_IMAGE");
  CheckAnswer(ToSource(DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group), TWRC_SUCCESS, TWCC_SUCCESS,
              "DAT_XFERGROUP MSG_SET");

  TW_PALETTE8 palette = {};
  // A missing palette has a return code of its own and is not a failure, so the condition code is
  // expected to stay at success.
  CheckAnswer(ToSource(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_DATANOTAVAILABLE, TWCC_SUCCESS,
              "DAT_PALETTE8 MSG_GET: no palette");
  CheckAnswer(ToSource(DG_IMAGE, DAT_PALETTE8, MSG_RESET, &palette), TWRC_SUCCESS, TWCC_SUCCESS,
              "DAT_PALETTE8 MSG_RESET");

  TW_IMAGEINFO info = {};
  CheckAnswer(ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE, TWCC_SEQERROR,
              "DAT_IMAGEINFO waits for a transfer to be ready (state 6)");
}
