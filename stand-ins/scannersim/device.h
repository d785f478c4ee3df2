// The simulated scanner: a device model fed with the bytes the host sends
// and asked for the bytes it answers. No I/O and no clock of its own: the
// caller passes the time in milliseconds, so tests run it directly.
//
// Links: the USB bulk pipes are link 0; every TCP scan connection is a link
// of its own (1 and up). Replies and page data go back on the link whose
// command asked for them. The lock belongs to one link at a time.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "page_stream.h"
#include "protocol.h"

namespace scansim {

using LinkId = int;
constexpr LinkId kUsbLink = 0;
constexpr LinkId kNoLink = -1;

// Pipe types of the still-image driver's pipe configuration.
constexpr uint32_t kPipeControl = 0, kPipeIsochronous = 1, kPipeBulk = 2, kPipeInterrupt = 3;

struct PipeInfo {
  uint16_t maxPacket = 512;
  uint8_t address = 0;  // bit 7 set: device to host
  uint8_t interval = 0;
  uint32_t type = kPipeBulk;
  bool In() const { return (address & 0x80) != 0; }
};

struct DeviceSettings {
  // USB identity (device descriptor control) and where the device sits. The
  // ids are the placeholders the device monitor's model table gives the first
  // of its two rows for this scanner, until the real ids are known.
  uint16_t vendorId = 0xFFF0;
  uint16_t productId = 0x012F;
  uint16_t bcdDevice = 0x0100;
  uint16_t languageId = 0x0409;
  int usbPort = 0;  // the n of "\\.\Usbscan<n>"; -1: no USB device
  std::vector<PipeInfo> pipes;  // pipe n is "\\.\Usbscan<port>\<n>"
  // Status query: information block and sensor gap table.
  uint8_t model = 0x47;
  uint8_t version = 0x01;
  uint16_t flatbedOffset = 32;
  uint16_t feederOffset = 48;
  std::array<uint8_t, kGapInfoSize> gap{};
  uint32_t memoryChunk = 8192;  // the memory check's chunk size
  int feederSheets = 1;         // sheets in the document feeder
  uint32_t pageLength = 13200;  // 1/1200 inch: length of a document scanned with open length
  uint32_t readTimeoutMs = 0;   // a USB read with nothing to send completes empty after this (0: waits)
  bool requireLock = true;      // parameter block and data items only from the link holding the lock
  bool checkParams = true;
  uint8_t abortState = kStateStopped;  // device state of the end block after an abort
  std::array<uint8_t, 8> locateRequest{'V', 'X', 'L', '?', 0, 0, 0, kCommandTag};
  std::array<uint8_t, 8> locateAnswer{'V', 'X', 'L', '!', 0, 0, 0, kCommandTag};
  uint32_t maxTransfer = 0;      // at most this many bytes per transfer (0: no limit)
  uint32_t netSplitDelayMs = 2;  // pause between the pieces of a split transfer on TCP
  uint32_t throttleMs = 0;       // pause after each transfer of page data, on every link (0: none)
  // SNMP agent (snmp_agent.h).
  bool snmp = true;
  std::string snmpCommunity = "tondik";
  std::string snmpOid = "1.3.6.1.4.1.0.47";  // the device OID of the device monitor's VEXOR rows
  std::string snmpModel = "VEXOR";
  std::string snmpName = "vexor-sim";
  std::array<uint8_t, 6> snmpMac{0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
};

DeviceSettings DefaultSettings();

// A reply that differs from what the device would answer.
struct ReplyOverride {
  uint8_t letter = '*';  // command letter, '*' for any
  uint8_t state = 0;
  uint8_t feeder = 0;
  int count = 1;         // -1: until cleared
};

struct Faults {
  std::vector<ReplyOverride> overrides;
  uint8_t state = kStateReady;  // device state of the next stateCount replies (not unlock)
  int stateCount = 0;           // -1: until cleared (power off)
  uint8_t lockRefuseState = kStateBusy;
  int lockRefusals = 0;
  bool jam = false;        // every reply carries feeder state 15
  bool coverOpen = false;  // every reply carries feeder state 14
  uint32_t shortReplyBytes = 0;
  int shortReplies = 0;
  uint32_t shortWriteBytes = 0;
  int shortWrites = 0;
  uint32_t delayMs = 0;
  int delayedReplies = 0;
  EarlyEnd early;  // how the next page ends
};

struct CommandRecord {
  LinkId link = kUsbLink;
  std::array<uint8_t, kCommandSize> bytes{};
};

// "\\.\Usbscan<n>" and "\\.\Usbscan<n>\<pipe>" (letters of any case).
struct UsbPath {
  bool valid = false;
  int port = -1;
  int pipe = -1;  // -1: the device itself
};
UsbPath ParseUsbPath(const std::string& path);

class Device {
 public:
  Device();
  ~Device();

  // Back to the defaults: settings, data settings, faults, lock, queues,
  // recorded traffic; the link is up.
  void Reset();

  DeviceSettings& settings() { return settings_; }
  DataSettings& data() { return data_; }
  Faults& faults() { return faults_; }
  // Faults that count bytes start counting now.
  void ArmCut(int64_t outBytes, int64_t inBytes);
  void ArmStall(int64_t outBytes);
  void ClearFaults();

  // Host to device. Returns the bytes accepted: fewer only under a
  // short-write fault (USB) or when the link goes down on the way.
  size_t Receive(LinkId link, const uint8_t* data, size_t length, uint64_t nowMs);
  // Device to host: at most max bytes, ending at the end of a reply or data
  // block, at a split point, at the transfer limit or where the link is cut.
  // *split is set when a split point or the transfer limit ended it.
  size_t Take(LinkId link, uint8_t* out, size_t max, uint64_t nowMs, bool* split = nullptr);
  bool HasOutput(LinkId link, uint64_t nowMs) const;
  // When a delayed reply of the link becomes ready; UINT64_MAX when none waits.
  uint64_t NextReadyTime(LinkId link) const;
  // A network connection ended: its lock is released, its page dropped.
  void Disconnect(LinkId link);

  bool LinkUp() const { return linkUp_; }
  // Down: everything in flight is dropped and the lock released, as when a
  // scanner is unplugged.
  void SetLinkUp(bool up);

  // Network locate port: true with the answer when the request is the
  // locate request; the request is kept for tests either way.
  bool LocateExchange(const uint8_t request[8], uint8_t answer[8]);
  const std::vector<uint8_t>& LastLocateRequest() const { return lastLocate_; }
  int LocateCount() const { return locates_; }

  // USB side.
  bool UsbPresent(int port) const { return linkUp_ && settings_.usbPort >= 0 && port == settings_.usbPort; }
  std::vector<uint8_t> DeviceDescriptor() const;   // 8 bytes
  std::vector<uint8_t> PipeConfiguration() const;  // 68 bytes
  void SetPipeTimeouts(int pipe, uint32_t read, uint32_t write, uint32_t event);
  const std::map<int, std::array<uint32_t, 3>>& PipeTimeouts() const { return timeouts_; }

  // What the device saw, for tests.
  LinkId LockOwner() const { return lockOwner_; }
  uint8_t LockFlag() const { return lockFlag_; }
  const std::deque<CommandRecord>& History() const { return history_; }
  void ClearHistory();
  bool HasParams() const { return hasParams_; }
  const std::array<uint8_t, kParamBlockSize>& LastParams() const { return lastParams_; }
  const std::string& ParamsResult() const { return paramsResult_; }
  int PagesStarted() const { return pages_; }
  const std::vector<uint8_t>* Item(uint8_t item) const;
  uint64_t BytesIn() const { return bytesIn_; }
  uint64_t BytesOut() const { return bytesOut_; }
  int ErrorCount() const { return errors_; }
  const std::string& LastError() const { return lastError_; }
  bool PageRunning(LinkId link) const;

 private:
  struct Segment;
  struct Link;
  struct Answer {
    uint8_t state = kStateReady;
    uint8_t feeder = kFeederNone;
    bool forced = false;  // from a reply override: the reply says exactly this
    bool CarriedOut() const { return state == kStateReady && feeder != kFeederJam && feeder != kFeederOpen; }
  };

  Link& LinkFor(LinkId id);
  const Link* FindLink(LinkId id) const;
  Answer Gate(uint8_t letter);
  void Error(const std::string& text);
  void Record(LinkId link, const uint8_t* block);
  void Reply(Link& link, std::vector<uint8_t> bytes, uint64_t nowMs);
  void ReplyStatus(Link& link, Answer a, uint64_t nowMs);
  void Command(LinkId id, Link& link, const uint8_t* block, uint64_t nowMs);
  void ScanParameters(LinkId id, Link& link, const uint8_t* block, uint64_t nowMs);
  void ChunkDone(Link& link, uint64_t nowMs);
  uint8_t OwnerRefusal(LinkId id) const;

  DeviceSettings settings_;
  DataSettings data_;
  Faults faults_;
  std::map<LinkId, std::unique_ptr<Link>> links_;
  bool linkUp_ = true;
  LinkId lockOwner_ = kNoLink;
  uint8_t lockFlag_ = 0;
  std::deque<CommandRecord> history_;
  bool hasParams_ = false;
  std::array<uint8_t, kParamBlockSize> lastParams_{};
  std::string paramsResult_;
  int pages_ = 0;
  std::map<uint8_t, std::vector<uint8_t>> items_;
  std::map<uint8_t, std::vector<uint8_t>> itemsBuilding_;
  std::map<int, std::array<uint32_t, 3>> timeouts_;
  uint64_t bytesIn_ = 0;
  uint64_t bytesOut_ = 0;
  int64_t cutOutAt_ = -1, cutInAt_ = -1, stallAt_ = -1;  // absolute byte counts
  uint64_t pageReadyAt_ = 0;  // with a throttle: when the next transfer of page data may go
  std::vector<uint8_t> lastLocate_;
  int locates_ = 0;
  int errors_ = 0;
  std::string lastError_;
};

}  // namespace scansim
