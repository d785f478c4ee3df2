/*
 * Turns one line of text into an action on the simulated Device and a text answer: "ok", "ok
 * VALUE" or "err REASON". Execute cuts the line into words and picks a handler by the first one.
 * Set and Get share one table that pairs a parser with a printer for each setting; Get also
 * answers from live state such as the lock and the command history. Fault and Data check their
 * words and then fill the device's fault and data settings. The state lives in the Device; only
 * the key table is kept here between calls.
 */
#include "control.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "hex.h"

namespace scansim {
namespace {

// Written by hand, apart from the dispatch in Execute, so a new command word has to be added in
// both places.
const char kHelp[] =
    "ping | reset | quit | help | link up|down | clear-history | "
    "set KEY VALUE | get KEY | fault NAME ARGS | data KEY VALUE";

using Words = std::vector<std::string>;

// Cuts at white space and knows no quotes, so a value or a file path can't contain a space. A
// blank line gives no words, which Execute refuses.
Words Split(const std::string& line) {
  Words w;
  std::istringstream in(line);
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// Reads a whole number within lo..hi, both included, and writes `out` only on success. Base 0 lets
// the prefix choose: "16" and "0x10" both give 16, while "010" is octal and gives 8.
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
  if (text.empty()) return false;
  // strtoll reports overflow through errno but doesn't clear it on success, so an old value would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  // `end` must have reached the end of the text: "12a" stops at the "a" and is refused, as is a
  // text without digits.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The cast to T is not checked, so the caller's lo..hi must fit T, such as 0 to 255 for a uint8_t.
// `out` keeps its value on failure.
template <typename T>
bool ParseNumber(const std::string& text, int64_t lo, int64_t hi, T* out) {
  int64_t v;
  if (!ParseInt(text, lo, hi, &v)) return false;
  *out = static_cast<T>(v);
  return true;
}

// Takes lower-case words only; for other text `out` keeps its value.
bool ParseBool(const std::string& text, bool* out) {
  if (text == "on" || text == "1" || text == "true" || text == "yes") return *out = true, true;
  if (text == "off" || text == "0" || text == "false" || text == "no") return *out = false, true;
  return false;
}

// Reads numbers parted by commas; "none" is the way to give an empty list. "1,,2" fails on its
// empty item. `out` is cleared first and filled item by item, so after a failure it holds only the
// items before the bad one, and callers with data to keep pass a local list.
template <typename T>
bool ParseList(const std::string& text, int64_t lo, int64_t hi, std::vector<T>* out) {
  out->clear();
  if (text == "none") return true;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    T v;
    if (!ParseNumber(item, lo, hi, &v)) return false;
    out->push_back(v);
  }
  return !out->empty();
}

template <typename T>
std::string JoinList(const std::vector<T>& v) {
  if (v.empty()) return "none";
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

// Pads to at least four digits, so 0x4b8 becomes "0x04b8"; the 0x prefix lets ParseInt read the
// text back.
std::string Hex4(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04x", v);
  return b;
}

// "0x01:bulk:512,0x82:bulk:512,0x83:interrupt:8:16"
bool ParsePipes(const std::string& text, std::vector<PipeInfo>* out) {
  // The index is the type number stored in the pipe, so "bulk" gives 2. PipesText must keep the
  // same order.
  static const char* types[] = {"control", "iso", "bulk", "interrupt"};
  out->clear();
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    std::vector<std::string> f;
    std::string part;
    std::istringstream pin(item);
    while (std::getline(pin, part, ':')) f.push_back(part);
    // Address, type and packet size are required; the interval is a fourth field that may be left
    // out.
    if (f.size() < 3 || f.size() > 4) return false;
    PipeInfo p;
    if (!ParseNumber(f[0], 0, 255, &p.address)) return false;
    bool named = false;
    for (uint32_t t = 0; t < 4; ++t)
      if (f[1] == types[t]) p.type = t, named = true;
    // A type that has no name may be given as a number, which is also how PipesText prints types
    // from 4 up.
    if (!named && !ParseNumber(f[1], 0, 0xFFFFFFFFll, &p.type)) return false;
    if (!ParseNumber(f[2], 0, 65535, &p.maxPacket)) return false;
    if (f.size() == 4 && !ParseNumber(f[3], 0, 255, &p.interval)) return false;
    out->push_back(p);
  }
  // One to eight pipes are accepted. The items are already in `out` when this is checked, so a
  // refusal relies on the caller to restore the old list, as Set does.
  return !out->empty() && out->size() <= 8;
}

// Prints the form ParsePipes reads, with the interval in every entry: a bulk pipe 0x01 of 512
// bytes and interval 0 becomes "0x01:bulk:512:0".
std::string PipesText(const std::vector<PipeInfo>& pipes) {
  static const char* types[] = {"control", "iso", "bulk", "interrupt"};
  std::string s;
  for (size_t i = 0; i < pipes.size(); ++i) {
    const PipeInfo& p = pipes[i];
    char b[64];
    // The temporary string from to_string lives until the end of this full statement, so its
    // c_str() is still valid while snprintf reads it.
    std::snprintf(b, sizeof b, "%s0x%02x:%s:%u:%u", i ? "," : "", p.address,
                  p.type < 4 ? types[p.type] : std::to_string(p.type).c_str(), p.maxPacket, p.interval);
    s += b;
  }
  return s;
}

// Settings reachable with "set KEY VALUE" and "get KEY".
struct Key {
  const char* name;
  // Returns false for a bad value and may have changed the settings by then; Set undoes that.
  std::function<bool(Device&, const std::string&)> set;
  std::function<std::string(Device&)> get;
};

// Builds the key for a numeric setting from a pointer to its member. `hex` changes only how the
// value is printed, since ParseInt reads decimal and hex alike.
template <typename T>
Key NumberKey(const char* name, T DeviceSettings::*field, int64_t lo, int64_t hi, bool hex = false) {
  // Captures by copy, because the functions stay in the static key table long after this call has
  // returned.
  return {name, [=](Device& d, const std::string& v) { return ParseNumber(v, lo, hi, &(d.settings().*field)); },
          [=](Device& d) {
            int64_t v = static_cast<int64_t>(d.settings().*field);
            return hex ? Hex4(static_cast<uint32_t>(v)) : std::to_string(v);
          }};
}

Key BoolKey(const char* name, bool DeviceSettings::*field) {
  return {name, [=](Device& d, const std::string& v) { return ParseBool(v, &(d.settings().*field)); },
          [=](Device& d) { return std::string(d.settings().*field ? "on" : "off"); }};
}

Key TagKey(const char* name, std::array<uint8_t, 8> DeviceSettings::*field) {
  // Four bytes of tag (the rest of the 8-byte block is 0, 0, 0, 'S'), or all eight.
  return {name,
          [=](Device& d, const std::string& v) {
            std::vector<uint8_t> bytes;
            // Checked before the tag is touched; a longer text would also run past the eight bytes
            // in the copy below.
            if (!ParseHexText(v, &bytes) || (bytes.size() != 4 && bytes.size() != 8)) return false;
            std::array<uint8_t, 8>& tag = d.settings().*field;
            // The default block goes in first and the given bytes over it: 01020304 replaces the
            // first four and keeps the last four, while eight bytes replace the whole block.
            tag = {0, 0, 0, 0, 0, 0, 0, kCommandTag};
            std::copy(bytes.begin(), bytes.end(), tag.begin());
            return true;
          },
          [=](Device& d) { return HexText((d.settings().*field).data(), 8); }};
}

// A text without spaces. A secret one is never shown ("get" answers "set").
Key TextKey(const char* name, std::string DeviceSettings::*field, bool secret = false) {
  return {name,
          [=](Device& d, const std::string& v) {
            if (v.empty() || v.size() > 255) return false;
            d.settings().*field = v;
            return true;
          },
          [=](Device& d) { return secret ? std::string("set") : d.settings().*field; }};
}

// Built on the first call and shared by Set and Get. Get searches it before its own state names,
// so a setting named like one of those, such as "pages", would hide it.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      NumberKey("vid", &DeviceSettings::vendorId, 0, 0xFFFF, true),
      NumberKey("pid", &DeviceSettings::productId, 0, 0xFFFF, true),
      NumberKey("bcd", &DeviceSettings::bcdDevice, 0, 0xFFFF, true),
      NumberKey("lang", &DeviceSettings::languageId, 0, 0xFFFF, true),
      NumberKey("usb-port", &DeviceSettings::usbPort, -1, 126),
      {"pipes", [](Device& d, const std::string& v) { return ParsePipes(v, &d.settings().pipes); },
       [](Device& d) { return PipesText(d.settings().pipes); }},
      NumberKey("model", &DeviceSettings::model, 0, 255),
      NumberKey("version", &DeviceSettings::version, 0, 255),
      NumberKey("fb-offset", &DeviceSettings::flatbedOffset, 0, 0xFFFF),
      NumberKey("adf-offset", &DeviceSettings::feederOffset, 0, 0xFFFF),
      {"gap",
       [](Device& d, const std::string& v) {
         std::vector<uint8_t> bytes;
         // The copy below goes into a block of fixed size, so the length must match exactly.
         if (!ParseHexText(v, &bytes) || bytes.size() != kGapInfoSize) return false;
         std::copy(bytes.begin(), bytes.end(), d.settings().gap.begin());
         return true;
       },
       [](Device& d) { return HexText(d.settings().gap.data(), kGapInfoSize); }},
      NumberKey("memory-chunk", &DeviceSettings::memoryChunk, 0, 0xFFFFFFFFll),
      NumberKey("adf-sheets", &DeviceSettings::feederSheets, 0, 1000000),
      NumberKey("page-length", &DeviceSettings::pageLength, 4, 200000),
      NumberKey("read-timeout", &DeviceSettings::readTimeoutMs, 0, 3600000),
      BoolKey("require-lock", &DeviceSettings::requireLock),
      BoolKey("check-params", &DeviceSettings::checkParams),
      NumberKey("abort-state", &DeviceSettings::abortState, 0, 255),
      TagKey("locate-request", &DeviceSettings::locateRequest),
      TagKey("locate-answer", &DeviceSettings::locateAnswer),
      NumberKey("max-transfer", &DeviceSettings::maxTransfer, 0, 1 << 24),
      NumberKey("net-split-delay", &DeviceSettings::netSplitDelayMs, 0, 10000),
      NumberKey("throttle", &DeviceSettings::throttleMs, 0, 10000),
      BoolKey("snmp", &DeviceSettings::snmp),
      TextKey("snmp-community", &DeviceSettings::snmpCommunity, /*secret=*/true),
      TextKey("snmp-oid", &DeviceSettings::snmpOid),
      TextKey("snmp-model", &DeviceSettings::snmpModel),
      TextKey("snmp-name", &DeviceSettings::snmpName),
      {"snmp-mac",
       [](Device& d, const std::string& v) {
         std::vector<uint8_t> bytes;
         // Exactly six bytes, the length of a MAC address, or the copy would leave old bytes
         // behind or run past the end.
         if (!ParseHexText(v, &bytes) || bytes.size() != 6) return false;
         std::copy(bytes.begin(), bytes.end(), d.settings().snmpMac.begin());
         return true;
       },
       [](Device& d) { return HexText(d.settings().snmpMac.data(), 6); }},
  };
  return keys;
}

// An empty value gives a bare "ok" with no space after it, for example when the command history is
// asked for and is empty.
std::string Ok(const std::string& v = std::string()) { return v.empty() ? "ok" : "ok " + v; }
std::string Err(const std::string& why) { return "err " + why; }

// Answers a setting from the key table, or else one of the live state names below. It changes
// nothing itself, and words it has no use for are ignored.
std::string Get(Device& d, const Words& w) {
  if (w.size() < 2) return Err("get what");
  const std::string& k = w[1];
  for (const Key& key : Keys())
    if (k == key.name) return Ok(key.get(d));
  if (k == "locked") {
    // Three forms of answer: "0" when no link holds the lock, "1 usb", or "1 net" with the number
    // of the link.
    if (d.LockOwner() == kNoLink) return Ok("0");
    return Ok(d.LockOwner() == kUsbLink ? "1 usb" : "1 net " + std::to_string(d.LockOwner()));
  }
  if (k == "lock-flag") return Ok(std::to_string(d.LockFlag()));
  // The records are joined by spaces in the order of the history. With no records this is a plain
  // "ok", whereas last-command answers "err none".
  if (k == "commands") {
    std::string s;
    for (const CommandRecord& r : d.History()) s += (s.empty() ? "" : " ") + HexText(r.bytes.data(), kCommandSize);
    return Ok(s);
  }
  if (k == "last-command") {
    if (d.History().empty()) return Err("none");
    return Ok(HexText(d.History().back().bytes.data(), kCommandSize));
  }
  if (k == "command-count") return Ok(std::to_string(d.History().size()));
  if (k == "params") {
    if (!d.HasParams()) return Err("none");
    return Ok(HexText(d.LastParams().data(), kParamBlockSize));
  }
  if (k == "params-result") return d.HasParams() ? Ok(d.ParamsResult()) : Err("none");
  if (k == "pages") return Ok(std::to_string(d.PagesStarted()));
  // Each pipe becomes one word with its three values, as in "pipe1=100,200,300 pipe2=0,0,0".
  if (k == "timeouts") {
    std::string s;
    for (const auto& [pipe, t] : d.PipeTimeouts())
      s += (s.empty() ? "pipe" : " pipe") + std::to_string(pipe) + "=" + std::to_string(t[0]) + "," +
           std::to_string(t[1]) + "," + std::to_string(t[2]);
    return Ok(s);
  }
  if (k == "item") {
    uint8_t item;
    if (w.size() < 3 || !ParseNumber(w[2], 0, 255, &item)) return Err("get item NUMBER");
    const std::vector<uint8_t>* bytes = d.Item(item);
    // A null pointer means there is no such item; an item that exists but is empty answers "ok".
    if (!bytes) return Err("none");
    return Ok(HexText(bytes->data(), bytes->size()));
  }
  if (k == "locate") {
    if (d.LocateCount() == 0) return Ok("0");
    return Ok(std::to_string(d.LocateCount()) + " " + HexText(d.LastLocateRequest().data(), 8));
  }
  if (k == "link") return Ok(d.LinkUp() ? "up" : "down");
  if (k == "bytes") return Ok("in=" + std::to_string(d.BytesIn()) + " out=" + std::to_string(d.BytesOut()));
  // The last error's text follows the count only when the count is not zero.
  if (k == "errors") return Ok(std::to_string(d.ErrorCount()) + (d.ErrorCount() ? " " + d.LastError() : ""));
  // Asks about the USB link only; a page on a network link doesn't show here.
  if (k == "page-running") return Ok(d.PageRunning(kUsbLink) ? "1" : "0");
  return Err("unknown key " + k);
}

std::string Set(Device& d, const Words& w) {
  if (w.size() != 3) return Err("set KEY VALUE");
  for (const Key& key : Keys()) {
    if (w[1] != key.name) continue;
    // A setter may fail halfway: ParsePipes has already replaced the list when it meets a bad
    // second pipe. Copying all settings first lets a refused command leave them as they were.
    DeviceSettings before = d.settings();
    if (key.set(d, w[2])) return Ok();
    d.settings() = before;
    return Err("bad value for " + w[1]);
  }
  return Err("unknown key " + w[1]);
}

// Numbered argument i, or the default when absent; false when present but bad.
template <typename T>
bool Arg(const Words& w, size_t i, int64_t lo, int64_t hi, T fallback, T* out) {
  if (w.size() <= i) return *out = fallback, true;
  return ParseNumber(w[i], lo, hi, out);
}

// A missing word means on, so "fault jam" equals "fault jam on".
bool OnOff(const Words& w, size_t i, bool* out) {
  if (w.size() <= i) return *out = true, true;
  return ParseBool(w[i], out);
}

// Reads the arguments by position, with w[1] as the fault's name. Counts that are left out become
// 1, and the lowest count accepted is -1.
std::string Fault(Device& d, const Words& w) {
  if (w.size() < 2) return Err("fault NAME");
  Faults& f = d.faults();
  const std::string& n = w[1];
  auto bad = [&] { return Err("bad arguments for fault " + n); };
  if (n == "clear") {
    d.ClearFaults();
    return Ok();
  }
  // These share one state and one count, so a later command replaces an earlier one. "fault busy
  // 3" sets the busy state with count 3; "fault state 7 2" sets state 7 with count 2, its count
  // standing one word later.
  if (n == "busy" || n == "warmup" || n == "state") {
    int count;
    uint8_t state = n == "warmup" ? kStateWarmUp : kStateBusy;
    size_t countAt = 2;
    if (n == "state") {
      if (w.size() < 3 || !ParseNumber(w[2], 0, 255, &state)) return bad();
      countAt = 3;
    }
    if (!Arg(w, countAt, -1, 1000000, 1, &count)) return bad();
    if (n == "busy" && !Arg<uint8_t>(w, 3, 0, 255, kStateBusy, &state)) return bad();
    f.state = state;
    f.stateCount = count;
    return Ok();
  }
  if (n == "power-off") {
    bool on;
    if (!OnOff(w, 2, &on)) return bad();
    // Uses the same two fields as busy and warmup, so it replaces them too; "off" does so with a
    // count of 0.
    f.state = kStatePowerOff;
    f.stateCount = on ? -1 : 0;
    return Ok();
  }
  if (n == "refuse-lock") {
    if (!Arg(w, 2, -1, 1000000, 1, &f.lockRefusals) || !Arg<uint8_t>(w, 3, 0, 255, kStateBusy, &f.lockRefuseState))
      return bad();
    return Ok();
  }
  if (n == "reply") {
    ReplyOverride o;
    // The letter is a single character and is stored as its byte value.
    if (w.size() < 5 || w[2].size() != 1) return bad();
    o.letter = static_cast<uint8_t>(w[2][0]);
    if (!ParseNumber(w[3], 0, 255, &o.state) || !ParseNumber(w[4], 0, 255, &o.feeder) ||
        !Arg(w, 5, -1, 1000000, 1, &o.count) || o.count == 0)
      return bad();
    // Added to a list, so several overrides can stand side by side, unlike the faults that
    // overwrite one field.
    f.overrides.push_back(o);
    return Ok();
  }
  if (n == "jam" || n == "cover-open") {
    bool on;
    if (!OnOff(w, 2, &on)) return bad();
    (n == "jam" ? f.jam : f.coverOpen) = on;
    return Ok();
  }
  if (n == "adf-empty") {
    // Changes a setting instead of a fault field: "get adf-sheets" then answers 0, and "set
    // adf-sheets N" gives the feeder sheets again.
    d.settings().feederSheets = 0;
    return Ok();
  }
  if (n == "cut" || n == "cut-in" || n == "stall") {
    int64_t bytes;
    if (w.size() != 3 || !ParseInt(w[2], 0, INT64_MAX / 2, &bytes)) return bad();
    // ArmCut takes one byte count for each direction; -1 fills the place of the one this command
    // doesn't name.
    if (n == "stall")
      d.ArmStall(bytes);
    else if (n == "cut")
      d.ArmCut(bytes, -1);
    else
      d.ArmCut(-1, bytes);
    return Ok();
  }
  if (n == "short-reply" || n == "short-write") {
    // Both values are read into locals first, so a bad count leaves the pair of fields unchanged.
    uint32_t bytes;
    int count;
    if (w.size() < 3 || !ParseNumber(w[2], 0, 1 << 24, &bytes) || !Arg(w, 3, -1, 1000000, 1, &count)) return bad();
    (n == "short-reply" ? f.shortReplyBytes : f.shortWriteBytes) = bytes;
    (n == "short-reply" ? f.shortReplies : f.shortWrites) = count;
    return Ok();
  }
  if (n == "delay") {
    if (w.size() < 3 || !ParseNumber(w[2], 0, 3600000, &f.delayMs) || !Arg(w, 3, -1, 1000000, 1, &f.delayedReplies))
      return bad();
    return Ok();
  }
  if (n == "jam-after" || n == "stop-after" || n == "banknote-after" || n == "end-after") {
    // Starts from EarlyEnd's defaults; the first three names change the line count and one field.
    // end-after gives both answer bytes itself and so needs five words: "fault end-after 100 2 0"
    // means 100 lines, state 2, feeder 0.
    EarlyEnd e;
    if (w.size() < 3 || !ParseNumber(w[2], 0, 1 << 20, &e.afterLines)) return bad();
    if (n == "jam-after") e.feeder = kFeederJam;
    if (n == "stop-after") e.state = kStateStopped;
    if (n == "banknote-after") e.state = kStateBanknote;
    if (n == "end-after" &&
        (w.size() != 5 || !ParseNumber(w[3], 0, 255, &e.state) || !ParseNumber(w[4], 0, 255, &e.feeder)))
      return bad();
    // There is one early end at a time; a new one replaces the last.
    f.early = e;
    return Ok();
  }
  return Err("unknown fault " + n);
}

std::string Data(Device& d, const Words& w) {
  if (w.size() < 3) return Err("data KEY VALUE");
  DataSettings& s = d.data();
  const std::string& k = w[1];
  auto bad = [&] { return Err("bad value for data " + k); };
  // Handled before the check for exactly three words, because solid, noise and image take a
  // fourth.
  if (k == "pattern") {
    // Filled apart and stored only when complete, so a bad value or an image that can't be loaded
    // keeps the old pattern.
    simlink::Pattern p;
    if (w[2] == "ramp") {
      p.kind = simlink::PatternKind::Ramp;
    } else if (w[2] == "solid" || w[2] == "noise") {
      p.kind = w[2] == "solid" ? simlink::PatternKind::Solid : simlink::PatternKind::Noise;
      if (w.size() != 4 || !ParseNumber(w[3], 0, 0xFFFFFFFFll, &p.value)) return bad();
    } else if (w[2] == "image") {
      if (w.size() != 4) return bad();
      std::string error;
      p.kind = simlink::PatternKind::Image;
      p.image = simlink::LoadPnm(w[3], &error);
      if (!p.image) return Err(error);
    } else {
      return bad();
    }
    s.pattern = p;
    return Ok();
  }
  if (w.size() != 3) return Err("data KEY VALUE");
  const std::string& v = w[2];
  if (k == "format") {
    if (v == "auto") s.format = DataFormat::Auto;
    else if (v == "raw") s.format = DataFormat::Raw;
    else if (v == "jpeg") s.format = DataFormat::Jpeg;
    else return bad();
    return Ok();
  }
  if (k == "block-bytes") return ParseNumber(v, 1, 1 << 24, &s.blockBytes) ? Ok() : bad();
  if (k == "block-sizes") {
    // ParseList clears its target before reading, so it works on a local list and the sizes in use
    // survive a bad value.
    std::vector<uint32_t> sizes;
    if (!ParseList(v, 1, 1 << 24, &sizes)) return bad();
    s.blockSizes = sizes;
    return Ok();
  }
  if (k == "splits") {
    std::vector<uint64_t> points;
    if (!ParseList(v, 1, INT64_MAX / 2, &points)) return bad();
    s.splits = points;
    return Ok();
  }
  if (k == "end-lines") {
    // The two words are tried before a number. A number is stored in endLinesValue and selects
    // Fixed, so "0" ends up as Fixed with value 0, not as Zero.
    if (v == "actual") s.endLines = EndLines::Actual;
    else if (v == "zero") s.endLines = EndLines::Zero;
    else if (ParseNumber(v, INT32_MIN, INT32_MAX, &s.endLinesValue)) s.endLines = EndLines::Fixed;
    else return bad();
    return Ok();
  }
  if (k == "jpeg-quality") return ParseNumber(v, 1, 100, &s.jpeg.quality) ? Ok() : bad();
  if (k == "jpeg-sampling") {
    // Exactly digit, x, digit, with digits from 1 to 4: "2x1" gives 2 horizontally and 1
    // vertically. Both are checked before either is stored.
    if (v.size() != 3 || v[1] != 'x' || v[0] < '1' || v[0] > '4' || v[2] < '1' || v[2] > '4') return bad();
    s.jpeg.hSampling = v[0] - '0';
    s.jpeg.vSampling = v[2] - '0';
    return Ok();
  }
  if (k == "jpeg-restart-rows") return ParseNumber(v, 0, 65535, &s.jpeg.restartRows) ? Ok() : bad();
  if (k == "jpeg-restart-mcus") return ParseNumber(v, 0, 65535, &s.jpeg.restartMcus) ? Ok() : bad();
  if (k == "jpeg-comments") return ParseNumber(v, 0, INT64_MAX / 2, &s.jpeg.commentBytes) ? Ok() : bad();
  if (k == "jam-after" || k == "stop-after" || k == "banknote-after" || k == "end-after") {
    // The words keep their positions, so "data jam-after 100" gives the same result as "fault
    // jam-after 100".
    Words fw = w;
    fw[0] = "fault";
    return Fault(d, fw);
  }
  return Err("unknown data key " + k);
}

}  // namespace

// Runs one command and returns its answer. Command words must match exactly, in lower case. "quit"
// does nothing here beyond answering ok, so ending the session is up to the caller.
std::string Control::Execute(const std::string& line) {
  Words w = Split(line);
  if (w.empty()) return Err("empty command");
  const std::string& c = w[0];
  if (c == "ping" || c == "quit") return Ok();
  if (c == "help") return Ok(kHelp);
  if (c == "reset") {
    device_.Reset();
    return Ok();
  }
  if (c == "clear-history") {
    device_.ClearHistory();
    return Ok();
  }
  if (c == "link") {
    if (w.size() != 2 || (w[1] != "up" && w[1] != "down")) return Err("link up|down");
    device_.SetLinkUp(w[1] == "up");
    return Ok();
  }
  if (c == "set") return Set(device_, w);
  if (c == "get") return Get(device_, w);
  if (c == "fault") return Fault(device_, w);
  if (c == "data") return Data(device_, w);
  return Err("unknown command " + c);
}

}  // namespace scansim
