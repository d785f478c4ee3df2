/*
 * Models the scanner as a state machine fed with bytes. Receive gathers each link's input into
 * command blocks, parameter blocks or data item chunks and passes complete ones to Command,
 * ScanParameters or ChunkDone, which queue segments on that link; Take empties the queue from the
 * front and makes page blocks as they are needed. Queues and partial input belong to one link,
 * while settings, faults, the lock and the byte counters are shared by all links. There is no
 * locking here, so callers on several threads must take turns.
 */
#include "device.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "hex.h"

namespace scansim {
namespace {

constexpr size_t kHistoryLimit = 256;
// 1048576 bytes; Command refuses a longer chunk before collecting any of it.
constexpr uint32_t kMaxItemChunk = 1u << 20;

// A plausible table for a sensor of 15 chips: table A (300 and 600 dpi) has
// the chip joins 344 pixels apart, table B (1200 dpi) twice as far, both
// with the same small offsets around each join.
std::array<uint8_t, kGapInfoSize> DefaultGap() {
  std::array<uint8_t, kGapInfoSize> gap{};
  for (int table = 0; table < 2; ++table) {
    for (int k = 0; k < 15; ++k) {
      // The largest value is 344 * 15 * 2 = 10320, so all positions fit 16 signed bits.
      int16_t pos = static_cast<int16_t>(344 * (k + 1) * (table + 1));
      int16_t triple[3] = {static_cast<int16_t>(pos - 2), pos, static_cast<int16_t>(pos + 3)};
      // A table is 15 triples of three 16-bit values, 90 bytes. Table 1, join 2, middle value
      // lands at 90 + 12 + 2 = 104 and holds 344 * 3 * 2 = 2064.
      for (int i = 0; i < 3; ++i) PutLe16(gap.data() + table * 90 + k * 6 + i * 2, static_cast<uint16_t>(triple[i]));
    }
  }
  return gap;
}

}  // namespace

// The struct's own initialisers leave the pipes empty and the gap table zero, so a usable set of
// settings comes from here.
DeviceSettings DefaultSettings() {
  DeviceSettings s;
  // The values follow PipeInfo's member order: packet size, address, interval, type. Bit 7 of the
  // address makes 0x82 and 0x83 device-to-host pipes.
  s.pipes = {{512, 0x01, 0, kPipeBulk}, {512, 0x82, 0, kPipeBulk}, {8, 0x83, 16, kPipeInterrupt}};
  s.gap = DefaultGap();
  return s;
}

// The result turns valid only once the whole text has been used up, so check valid before port or
// pipe: a path with a bad tail may already have its port filled in. "\\.\USBSCAN0\1" gives port 0
// and pipe 1; without the last part pipe stays -1.
UsbPath ParseUsbPath(const std::string& path) {
  UsbPath r;
  static const char prefix[] = "\\\\.\\usbscan";
  size_t n = sizeof prefix - 1;
  if (path.size() <= n) return r;
  // Only the path is lowered, so the prefix itself must stay in lower case.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) != prefix[i]) return r;
  size_t i = n;
  // Reads at most six digits from position i and moves i past them, which keeps the value small. A
  // seventh digit stays unread and makes the checks after the call reject the path.
  auto number = [&](int* out) {
    size_t start = i;
    long v = 0;
    while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i])) && i - start < 6)
      v = v * 10 + (path[i++] - '0');
    if (i == start) return false;
    *out = static_cast<int>(v);
    return true;
  };
  if (!number(&r.port)) return r;
  if (i < path.size()) {
    if (path[i] != '\\') return r;
    ++i;
    if (!number(&r.pipe) || i != path.size()) return r;
  }
  r.valid = true;
  return r;
}

// One piece of output: a reply, or a page whose blocks are made as the
// host takes them.
struct Device::Segment {
  // For a page this is just the current block, refilled by Take once it has been read to its end.
  std::vector<uint8_t> bytes;
  size_t taken = 0;
  // Caller's time from which the segment may be taken; 0 means at once.
  uint64_t readyAt = 0;
  // Null for a plain reply.
  std::unique_ptr<PageStream> page;
  uint64_t pageOffset = 0;  // page bytes taken so far (split points count from here)
};

// What one link has queued for the host, and how far the parsing of its input has got between two
// calls of Receive.
struct Device::Link {
  std::deque<Segment> out;
  std::vector<uint8_t> in;  // bytes of a command not yet complete
  // A data item chunk being received.
  bool inChunk = false;
  // Counts down as bytes arrive; chunkLength keeps the full length for the reply.
  uint32_t chunkLeft = 0;
  uint32_t chunkLength = 0;
  uint8_t chunkItem = 0;
  bool chunkMore = false;
  // Decided when the chunk's command arrives, sent when its last byte is in.
  Answer chunkAnswer;
  std::vector<uint8_t> chunk;
};

Device::Device() { Reset(); }
// Defined here because destroying the links needs the full Link type, which the header only
// declares.
Device::~Device() = default;

// The total byte counters run on through a reset. The cut and stall points are absolute positions
// on those counters, so they are disarmed here.
void Device::Reset() {
  settings_ = DefaultSettings();
  data_ = DataSettings{};
  faults_ = Faults{};
  links_.clear();
  linkUp_ = true;
  lockOwner_ = kNoLink;
  lockFlag_ = 0;
  history_.clear();
  hasParams_ = false;
  lastParams_.fill(0);
  paramsResult_.clear();
  pages_ = 0;
  items_.clear();
  itemsBuilding_.clear();
  timeouts_.clear();
  cutOutAt_ = cutInAt_ = stallAt_ = -1;
  lastLocate_.clear();
  locates_ = 0;
  errors_ = 0;
  lastError_.clear();
}

// Turns distances into absolute counts: with 1000 bytes already sent, outBytes 500 cuts at 1500.
// Each call sets both directions, and a negative value disarms its own.
void Device::ArmCut(int64_t outBytes, int64_t inBytes) {
  cutOutAt_ = outBytes < 0 ? -1 : static_cast<int64_t>(bytesOut_) + outBytes;
  cutInAt_ = inBytes < 0 ? -1 : static_cast<int64_t>(bytesIn_) + inBytes;
}

// Unlike a cut, a stall leaves the link up and the remaining output queued.
void Device::ArmStall(int64_t outBytes) { stallAt_ = outBytes < 0 ? -1 : static_cast<int64_t>(bytesOut_) + outBytes; }

void Device::ClearFaults() {
  faults_ = Faults{};
  cutOutAt_ = cutInAt_ = stallAt_ = -1;
  SetLinkUp(true);
}

void Device::ClearHistory() {
  history_.clear();
  errors_ = 0;
  lastError_.clear();
}

// Creates the link on first use. The const lookup FindLink does not, so asking about an unknown
// link leaves no trace.
Device::Link& Device::LinkFor(LinkId id) {
  auto& slot = links_[id];
  if (!slot) slot = std::make_unique<Link>();
  return *slot;
}

const Device::Link* Device::FindLink(LinkId id) const {
  auto it = links_.find(id);
  return it == links_.end() ? nullptr : it->second.get();
}

// Acts only on a change. Going down destroys every Link, so a caller holding a reference to one
// must make this its last use of it. The cut points are disarmed too, otherwise a link brought up
// again would be cut at its first transfer.
void Device::SetLinkUp(bool up) {
  if (up == linkUp_) return;
  linkUp_ = up;
  if (!up) {
    links_.clear();
    lockOwner_ = kNoLink;
    cutOutAt_ = cutInAt_ = -1;
  }
}

void Device::Disconnect(LinkId link) {
  if (lockOwner_ == link) lockOwner_ = kNoLink;
  links_.erase(link);
}

const std::vector<uint8_t>* Device::Item(uint8_t item) const {
  auto it = items_.find(item);
  return it == items_.end() ? nullptr : &it->second;
}

// A page counts until its segment leaves the queue, which happens in the Take after its last byte
// was read.
bool Device::PageRunning(LinkId id) const {
  const Link* link = FindLink(id);
  if (!link) return false;
  for (const Segment& s : link->out)
    if (s.page) return true;
  return false;
}

void Device::Error(const std::string& text) {
  ++errors_;
  lastError_ = text;
}

void Device::Record(LinkId link, const uint8_t* block) {
  CommandRecord r;
  r.link = link;
  std::memcpy(r.bytes.data(), block, kCommandSize);
  history_.push_back(r);
  // Past 256 commands the oldest record drops out.
  if (history_.size() > kHistoryLimit) history_.pop_front();
}

bool Device::LocateExchange(const uint8_t request[8], uint8_t answer[8]) {
  // Kept and counted before the comparison, so a request that fails is visible too. On failure the
  // answer buffer is left untouched.
  lastLocate_.assign(request, request + 8);
  ++locates_;
  if (!linkUp_ || std::memcmp(request, settings_.locateRequest.data(), 8) != 0) {
    Error("locate request " + HexText(request, 8));
    return false;
  }
  std::memcpy(answer, settings_.locateAnswer.data(), 8);
  return true;
}

std::vector<uint8_t> Device::DeviceDescriptor() const {
  std::vector<uint8_t> d(8);
  PutLe16(d.data(), settings_.vendorId);
  PutLe16(d.data() + 2, settings_.productId);
  PutLe16(d.data() + 4, settings_.bcdDevice);
  PutLe16(d.data() + 6, settings_.languageId);
  return d;
}

std::vector<uint8_t> Device::PipeConfiguration() const {
  // 68 bytes are a 4-byte count and room for 8 entries of 8 bytes; entries beyond the count stay
  // zero, and pipes beyond the eighth are left out.
  std::vector<uint8_t> c(68, 0);
  size_t count = std::min<size_t>(settings_.pipes.size(), 8);
  PutLe32(c.data(), static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const PipeInfo& p = settings_.pipes[i];
    uint8_t* e = c.data() + 4 + i * 8;
    PutLe16(e, p.maxPacket);
    e[2] = p.address;
    e[3] = p.interval;
    PutLe32(e + 4, p.type);
  }
  return c;
}

void Device::SetPipeTimeouts(int pipe, uint32_t read, uint32_t write, uint32_t event) {
  timeouts_[pipe] = {read, write, event};
}

// ---------------------------------------------------------------------------
// Replies

Device::Answer Device::Gate(uint8_t letter) {
  // Applies the faults to one command's answer and uses up one count of the fault that fits, so it
  // must be called once per command. The first matching override wins and returns before any other
  // fault is looked at or counted.
  Answer a;
  for (auto it = faults_.overrides.begin(); it != faults_.overrides.end(); ++it) {
    if (it->letter != '*' && it->letter != letter) continue;
    a.state = it->state;
    a.feeder = it->feeder;
    a.forced = true;
    // Only a positive count runs down. Erasing invalidates the iterator, which is why the return
    // follows directly.
    if (it->count > 0 && --it->count == 0) faults_.overrides.erase(it);
    return a;
  }
  // A lock refusal goes before the general state fault, so a refused lock does not use up
  // stateCount. Unlock is exempt from both.
  if (letter == kCmdLock && faults_.lockRefusals != 0) {
    a.state = faults_.lockRefuseState;
    if (faults_.lockRefusals > 0) --faults_.lockRefusals;
  } else if (letter != kCmdUnlock && faults_.stateCount != 0) {
    a.state = faults_.state;
    if (faults_.stateCount > 0) --faults_.stateCount;
  }
  if (letter != kCmdUnlock) {
    if (faults_.coverOpen) a.feeder = kFeederOpen;
    // Written last, so a jam wins over an open cover.
    if (faults_.jam) a.feeder = kFeederJam;
  }
  return a;
}

// Command replies and chunk replies all pass through here, so the short and delay faults count
// them alike on every link. Negative counts never run down. A reply queued behind a delayed one
// waits as well, because Take looks only at the front.
void Device::Reply(Link& link, std::vector<uint8_t> bytes, uint64_t nowMs) {
  Segment s;
  if (faults_.shortReplies != 0) {
    if (bytes.size() > faults_.shortReplyBytes) bytes.resize(faults_.shortReplyBytes);
    if (faults_.shortReplies > 0) --faults_.shortReplies;
  }
  if (faults_.delayedReplies != 0) {
    s.readyAt = nowMs + faults_.delayMs;
    if (faults_.delayedReplies > 0) --faults_.delayedReplies;
  }
  s.bytes = std::move(bytes);
  link.out.push_back(std::move(s));
}

void Device::ReplyStatus(Link& link, Answer a, uint64_t nowMs) {
  Reply(link, {kReplyTag, a.state, a.feeder, 0, 0, 0, 0, 0}, nowMs);
}

// Busy for another link's lock; the refusal state when no lock is held.
uint8_t Device::OwnerRefusal(LinkId id) const {
  // requireLock matters only while no link holds the lock: a lock held by another link gives busy
  // whatever the setting.
  if (lockOwner_ == id) return kStateReady;
  if (lockOwner_ != kNoLink) return kStateBusy;
  return settings_.requireLock ? kStateRefused : kStateReady;
}

// ---------------------------------------------------------------------------
// Host to device

size_t Device::Receive(LinkId id, const uint8_t* data, size_t length, uint64_t nowMs) {
  if (!linkUp_) return 0;
  size_t accepted = length;
  if (id == kUsbLink && length > 0 && faults_.shortWrites != 0) {  // TCP takes every byte
    accepted = std::min<size_t>(accepted, faults_.shortWriteBytes);
    if (faults_.shortWrites > 0) --faults_.shortWrites;
  }
  bool cut = false;
  // With 100 bytes in and the cut at 110, a write of 16 is accepted for 10. Those 10 are still
  // parsed below before the link goes down.
  if (cutInAt_ >= 0 && static_cast<int64_t>(bytesIn_ + accepted) >= cutInAt_) {
    accepted = static_cast<size_t>(cutInAt_ - static_cast<int64_t>(bytesIn_));
    cut = true;
  }
  bytesIn_ += accepted;
  Link& link = LinkFor(id);
  size_t pos = 0;
  while (pos < accepted) {
    // Chunk bytes skip the command parser, since they may hold any value. A chunk may arrive over
    // several calls; chunkLeft carries the rest.
    if (link.inChunk) {
      size_t n = std::min<size_t>(link.chunkLeft, accepted - pos);
      link.chunk.insert(link.chunk.end(), data + pos, data + pos + n);
      link.chunkLeft -= static_cast<uint32_t>(n);
      pos += n;
      if (link.chunkLeft == 0) ChunkDone(link, nowMs);
      continue;
    }
    link.in.push_back(data[pos++]);
    if (link.in.size() < kCommandSize) continue;
    const uint8_t* b = link.in.data();
    if (b[0] == kCommandTag && b[1] == kCmdParams) {
      // A parameter command is acted on only with its block behind it; until then the bytes stay
      // in link.in.
      if (link.in.size() < kCommandSize + kParamBlockSize) continue;
      Record(id, b);
      ScanParameters(id, link, b, nowMs);
    } else {
      Record(id, b);
      Command(id, link, b, nowMs);
    }
    // Cleared after the handlers, because b points into this buffer.
    link.in.clear();
  }
  // Has to come after the loop: it destroys the Link that the loop works on.
  if (cut) SetLinkUp(false);
  return accepted;
}

// Handles one complete 8-byte block. Each path queues one reply, except abort, which has none, and
// a data item chunk, whose reply waits for ChunkDone.
void Device::Command(LinkId id, Link& link, const uint8_t* b, uint64_t nowMs) {
  if (b[0] != kCommandTag) {
    Error("command block begins with 0x" + HexText(b, 1) + ": " + HexText(b, kCommandSize));
    ReplyStatus(link, {kStateRefused, kFeederNone}, nowMs);
    return;
  }
  switch (b[1]) {
    case kCmdLock: {
      Answer a = Gate(kCmdLock);
      if (a.CarriedOut()) {
        // The owner may lock again, which just stores the new flag.
        if (lockOwner_ != kNoLink && lockOwner_ != id) {
          a.state = kStateBusy;
        } else {
          lockOwner_ = id;
          lockFlag_ = b[2];
        }
      }
      ReplyStatus(link, a, nowMs);
      return;
    }
    case kCmdUnlock: {
      Answer a = Gate(kCmdUnlock);
      if (a.CarriedOut()) {
        // Unlocking when nobody holds the lock succeeds; only another link's lock is refused.
        if (lockOwner_ == id || lockOwner_ == kNoLink)
          lockOwner_ = kNoLink;
        else
          a.state = kStateBusy;
      }
      ReplyStatus(link, a, nowMs);
      return;
    }
    // Tells only the pages on this link's own queue. Gate is not asked, so an abort uses up no
    // fault count.
    case kCmdAbort:
      for (Segment& s : link.out)
        if (s.page) s.page->Abort(settings_.abortState);
      return;  // no reply
    case kCmdFeeder: {
      Answer a = Gate(kCmdFeeder);
      // An override keeps the feeder state it was given.
      if (a.CarriedOut() && !a.forced) a.feeder = settings_.feederSheets > 0 ? kFeederPaper : kFeederNone;
      ReplyStatus(link, a, nowMs);
      return;
    }
    case kCmdMemory: {
      Answer a = Gate(kCmdMemory);
      std::vector<uint8_t> r = {kReplyTag, a.state, a.feeder, 0, 0, 0, 0, 0};
      // Little-endian in bytes 4 to 7: the default 8192 goes out as 00 20 00 00. A refused check
      // leaves them 0.
      if (a.CarriedOut()) PutLe32(r.data() + 4, settings_.memoryChunk);
      Reply(link, std::move(r), nowMs);
      return;
    }
    case kCmdQuery: {
      // One letter serves two commands: length 0 is a status query, any other length announces
      // that many bytes of a data item.
      uint32_t length = GetLe32(b + 4);
      if (length == 0) {
        Answer a = Gate(kCmdQuery);
        if (b[2] != kStatusQueryItem || b[3] != 0) {
          Error("status query with bytes " + HexText(b, kCommandSize));
          a.state = kStateRefused;
        }
        // A status query needs no lock of its own, unlike parameters and data items; it is busy
        // only under another link's lock.
        if (a.CarriedOut() && lockOwner_ != kNoLink && lockOwner_ != id) a.state = kStateBusy;
        std::vector<uint8_t> r = {kReplyTag, a.state, a.feeder, 0, kStatusQueryMark, 0, 0, 0};
        // The host reads the information block and the gap table only after a
        // reply of state 0 and feeder state 0; after any other reply they
        // would stand in front of the next command's reply.
        if (a.state == kStateReady && a.feeder == kFeederNone) {
          uint8_t info[kInfoSize] = {0, 0, settings_.model, settings_.version, 0, 0, 0, 0};
          PutLe16(info + 4, settings_.flatbedOffset);
          PutLe16(info + 6, settings_.feederOffset);
          r.insert(r.end(), info, info + kInfoSize);
          r.insert(r.end(), settings_.gap.begin(), settings_.gap.end());
        }
        Reply(link, std::move(r), nowMs);
        return;
      }
      if (length > kMaxItemChunk) {
        Error("data item chunk of " + std::to_string(length) + " bytes");
        ReplyStatus(link, {kStateRefused, kFeederNone}, nowMs);
        return;
      }
      Answer a = Gate(kCmdQuery);
      if (a.CarriedOut()) a.state = OwnerRefusal(id);
      // Set for a refused chunk as well: its bytes are still on their way and must be swallowed,
      // or they would be parsed as commands.
      link.inChunk = true;
      link.chunkLeft = link.chunkLength = length;
      link.chunkItem = b[2];
      link.chunkMore = b[3] != 0;
      link.chunkAnswer = a;
      link.chunk.clear();
      return;
    }
    default:
      Error("unknown command " + HexText(b, kCommandSize));
      ReplyStatus(link, {kStateRefused, kFeederNone}, nowMs);
      return;
  }
}

// Appends an accepted chunk to its item and answers it. The item becomes visible through Item()
// only with the last chunk; until then its parts wait in itemsBuilding_.
void Device::ChunkDone(Link& link, uint64_t nowMs) {
  link.inChunk = false;
  Answer a = link.chunkAnswer;
  if (a.CarriedOut()) {
    std::vector<uint8_t>& building = itemsBuilding_[link.chunkItem];
    building.insert(building.end(), link.chunk.begin(), link.chunk.end());
    if (!link.chunkMore) {
      // A gap item of exactly the table's size also replaces the table that status queries send.
      // This copy must come before the move below empties the buffer.
      if (link.chunkItem == kGapItem && building.size() == kGapInfoSize)
        std::copy(building.begin(), building.end(), settings_.gap.begin());
      items_[link.chunkItem] = std::move(building);
      itemsBuilding_.erase(link.chunkItem);
    }
  }
  std::vector<uint8_t> r = {kReplyTag, a.state, a.feeder, 0, 0, 0, 0, 0};
  // The reply repeats the chunk's length even when the chunk was refused.
  PutLe32(r.data() + 4, link.chunkLength);
  link.chunk.clear();
  Reply(link, std::move(r), nowMs);
}

// Runs the checks in order: faults, lock, block contents, feeder, encoder. The first that fails
// sets both the reply and paramsResult_. Only an accepted block counts a page and queues one.
void Device::ScanParameters(LinkId id, Link& link, const uint8_t* b, uint64_t nowMs) {
  // Stored before any check, so a refused block can be read back too.
  hasParams_ = true;
  std::memcpy(lastParams_.data(), b + kCommandSize, kParamBlockSize);
  Answer a = Gate(kCmdParams);
  if (!a.CarriedOut()) {
    paramsResult_ = "refused state " + std::to_string(a.state) + " feeder " + std::to_string(a.feeder);
    ReplyStatus(link, a, nowMs);
    return;
  }
  if (uint8_t refusal = OwnerRefusal(id); refusal != kStateReady) {
    paramsResult_ = lockOwner_ == kNoLink ? "refused not locked" : "refused locked by another link";
    ReplyStatus(link, {refusal, kFeederNone}, nowMs);
    return;
  }
  PageSpec spec;
  std::string reason;
  if (b[2] != 0 || b[3] != 0 || b[4] != 0 || b[5] != 0 || b[6] != 0 || b[7] != 0) {
    reason = "command bytes 2 to 7 are not 0";
  } else {
    DecodeParams(b + kCommandSize, settings_.checkParams, &spec.params, &reason);
  }
  // An empty reason is the sign that the block was accepted.
  if (!reason.empty()) {
    paramsResult_ = "rejected " + reason;
    ReplyStatus(link, {kStateRefused, kFeederNone}, nowMs);
    return;
  }
  const ScanParams& p = spec.params;
  if (p.FromFeeder() && settings_.feederSheets <= 0) {
    paramsResult_ = "refused feeder empty";
    ReplyStatus(link, {kStateStopped, kFeederNone}, nowMs);
    return;
  }
  if (p.lines == kOpenLength) {
    // Converts 1/1200 inch to lines, in 64 bits so the product cannot overflow. A length of 13210
    // at 300 dpi gives 3302, rounded down to 3300, a multiple of 4; 65532 is the largest such
    // multiple that fits 16 bits.
    uint64_t lines = static_cast<uint64_t>(settings_.pageLength) * static_cast<uint32_t>(p.resolutionY) / 1200;
    spec.lines = static_cast<uint32_t>(std::clamp<uint64_t>(lines & ~3ull, 4, 65532));
  } else {
    spec.lines = static_cast<uint32_t>(p.lines);
  }
  // Auto follows the format the host asked for; the other settings overrule it.
  spec.jpeg = data_.format == DataFormat::Auto ? p.jpeg : data_.format == DataFormat::Jpeg;
  if (p.FromFeeder()) {
    // Taken before the page is built, because the end block's feeder state depends on the sheets
    // left. The sheet is put back below if the encoder refuses.
    --settings_.feederSheets;
    spec.endFeeder = settings_.feederSheets > 0 ? kFeederPaper : kFeederNone;
  }
  auto page = std::make_unique<PageStream>(spec, data_, faults_.early);
  if (!page->ok()) {
    if (p.FromFeeder()) ++settings_.feederSheets;
    paramsResult_ = "rejected the JPEG encoder refuses these settings";
    ReplyStatus(link, {kStateRefused, kFeederNone}, nowMs);
    return;
  }
  // The early end is used up by an accepted page only; a refused one leaves it for the next.
  faults_.early = EarlyEnd{};
  paramsResult_ = "accepted";
  ++pages_;
  ReplyStatus(link, a, nowMs);
  Segment s;
  // The page becomes ready together with the status reply queued just before it, so a delay fault
  // holds back both.
  s.readyAt = link.out.back().readyAt;
  s.page = std::move(page);
  link.out.push_back(std::move(s));
}

// ---------------------------------------------------------------------------
// Device to host

bool Device::HasOutput(LinkId id, uint64_t nowMs) const {
  const Link* link = FindLink(id);
  if (!linkUp_ || !link || link->out.empty()) return false;
  // A stall hides output that is still queued.
  if (stallAt_ >= 0 && static_cast<int64_t>(bytesOut_) >= stallAt_) return false;
  return NextReadyTime(id) <= nowMs;
}

uint64_t Device::NextReadyTime(LinkId id) const {
  const Link* link = FindLink(id);
  if (!linkUp_ || !link || link->out.empty()) return UINT64_MAX;
  const Segment& s = link->out.front();
  // Under a throttle a page waits for the later of its own ready time and the pause since the last
  // page transfer, which is shared by all links.
  if (s.page && settings_.throttleMs > 0) return std::max(s.readyAt, pageReadyAt_);
  return s.readyAt;
}

size_t Device::Take(LinkId id, uint8_t* out, size_t max, uint64_t nowMs, bool* split) {
  if (split) *split = false;
  if (!linkUp_ || max == 0) return 0;
  auto it = links_.find(id);
  if (it == links_.end()) return 0;
  Link& link = *it->second;
  // Brings a segment with unread bytes to the front. A segment that is not ready blocks those
  // behind it, which keeps replies in order. A page's next block is made only when the last one is
  // used up, and the loop then checks again in case the block is empty.
  while (!link.out.empty()) {
    Segment& s = link.out.front();
    if (s.readyAt > nowMs) return 0;
    if (s.taken < s.bytes.size()) break;
    if (s.page && !s.page->Ended()) {
      s.bytes.clear();
      s.taken = 0;
      s.page->NextBlock(&s.bytes);
      if (s.page->EndedWithJam()) faults_.jam = true;  // a jammed sheet stays until cleared
      continue;
    }
    link.out.pop_front();
  }
  if (link.out.empty()) return 0;
  Segment& s = link.out.front();
  const bool throttled = s.page && settings_.throttleMs > 0;
  if (throttled && nowMs < pageReadyAt_) return 0;
  // Never crosses into the next segment or block, even when the host asked for more.
  uint64_t n = std::min<uint64_t>(max, s.bytes.size() - s.taken);
  bool forced = false;
  if (settings_.maxTransfer > 0 && n > settings_.maxTransfer) {
    n = settings_.maxTransfer;
    forced = true;
  }
  if (s.page) {
    for (uint64_t point : data_.splits) {
      // Narrows n to the nearest split point ahead, whatever the order of the list: at offset 100
      // with n 512, the points 300 and 200 bring n to 200 and then 100. A point exactly at the end
      // of the transfer changes nothing.
      if (point > s.pageOffset && point - s.pageOffset < n) {
        n = point - s.pageOffset;
        forced = true;
      }
    }
  }
  if (stallAt_ >= 0) {
    if (static_cast<int64_t>(bytesOut_) >= stallAt_) return 0;
    n = std::min<uint64_t>(n, static_cast<uint64_t>(stallAt_) - bytesOut_);
  }
  bool cut = false;
  // Tested after the other limits, when n is what would really go out. With 1000 bytes sent, a cut
  // at 1500 and n 512, the last 500 bytes are delivered and the link goes down.
  if (cutOutAt_ >= 0 && static_cast<int64_t>(bytesOut_ + n) >= cutOutAt_) {
    n = static_cast<uint64_t>(cutOutAt_) - bytesOut_;
    cut = true;
  }
  std::memcpy(out, s.bytes.data() + s.taken, n);
  s.taken += n;
  if (s.page) s.pageOffset += n;
  // The pause starts only when page bytes were really handed over.
  if (throttled && n > 0) pageReadyAt_ = nowMs + settings_.throttleMs;
  bytesOut_ += n;
  if (split) *split = forced;
  // Comes after the copy and the bookkeeping, since it destroys the link and s with it.
  if (cut) SetLinkUp(false);
  return static_cast<size_t>(n);
}

}  // namespace scansim
