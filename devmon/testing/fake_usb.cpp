/*
 * Plays the driver and the scanner behind a table of six driver calls, which the constructor
 * installs and the destructor takes away. The calls are plain functions without an object
 * argument, so each finds the one living fake through a static pointer and takes its recursive
 * lock before touching shared state. An open turns a path into a port and pipe handle, writes on
 * pipe 0 are recorded and passed to the scripted scanner, and its answers wait in one byte queue
 * that reads on pipe 1 drain. Driver calls return 1 for success and 0 for failure, and scripts can
 * shorten or fail single transfers.
 */
#include "fake_usb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devmon/model_table.h"
#include "devmon/usb_driver_select.h"

namespace dmtest {
namespace {

bool ParsePath(const char* path, int* port, int* pipe) {
  *pipe = -1;
  char tail = 0;
  // The trailing %c catches leftovers: "\\.\Usbscan3\1" converts two fields and passes, while
  // "\\.\Usbscan3\1x" converts three and is refused.
  if (std::sscanf(path, "\\\\.\\Usbscan%d\\%d%c", port, pipe, &tail) == 2) return true;
  *pipe = -1;
  return std::sscanf(path, "\\\\.\\Usbscan%d%c", port, &tail) == 1;
}

// Uses up one script entry per call; the huge value for an empty script lets the other bounds of
// the transfer decide.
int64_t NextLimit(std::deque<int64_t>& script) {
  if (script.empty()) return INT64_MAX;
  int64_t n = script.front();
  script.pop_front();
  return n;
}

void* USB_CALL UsbOpen(const char* path) {
  FakeUsb& f = *FakeUsb::current;
  std::lock_guard<std::recursive_mutex> hold(f.lock);
  // Recorded before any check, so refused opens show up in the list too.
  f.opened.emplace_back(path);
  int port = 0, pipe = -1;
  if (!ParsePath(path, &port, &pipe)) return nullptr;
  auto it = f.devices.find(port);
  if (it == f.devices.end()) return nullptr;
  if ((pipe == 0 && it->second.pipeOutFails) || (pipe == 1 && it->second.pipeInFails) || pipe > 1) return nullptr;
  // Each handle is allocated on its own, so the pointer given out survives growth of the vector;
  // closed handles stay in it, which keeps their open flag readable.
  f.handles.push_back(std::make_unique<FakeUsb::Handle>(FakeUsb::Handle{port, pipe, true}));
  return f.handles.back().get();
}

int32_t USB_CALL UsbControl(void* handle, uint32_t code, const void*, uint32_t, void* out, uint32_t outLength,
                         uint32_t* returned) {
  FakeUsb& f = *FakeUsb::current;
  std::lock_guard<std::recursive_mutex> hold(f.lock);
  f.controlCodes.push_back(code);
  auto* h = static_cast<FakeUsb::Handle*>(handle);
  const FakeUsb::Device& d = f.devices.at(h->port);
  *returned = 0;
  if (code == usb::kGetDeviceDescriptor) {
    if (d.descriptorFails || outLength < 8) return 0;
    uint8_t* o = static_cast<uint8_t*>(out);
    const uint16_t v[4] = {d.vendorId, d.productId, d.bcd, 0x0409};
    // Low byte first: 0x0409 is stored as 09 04.
    for (int i = 0; i < 4; ++i) {
      o[2 * i] = static_cast<uint8_t>(v[i]);
      o[2 * i + 1] = static_cast<uint8_t>(v[i] >> 8);
    }
    *returned = 8;
    return 1;
  }
  if (code == usb::kGetPipeConfiguration) {
    if (outLength < 68) return 0;
    uint8_t* o = static_cast<uint8_t*>(out);
    std::memset(o, 0, 68);
    std::memcpy(o, &d.pipeCount, 4);
    // All eight entries are filled whatever pipeCount says: 4 + 8 * 8 = 68 bytes. Entry 1 starts
    // at byte 12, so its address 0x82 lands at byte 14.
    for (uint32_t i = 0; i < 8; ++i) {
      o[4 + 8 * i] = 64;                                              // packet size
      o[4 + 8 * i + 2] = static_cast<uint8_t>(i == 0 ? 0x01 : 0x82);  // endpoint address
      o[4 + 8 * i + 4] = 2;                                           // bulk
    }
    *returned = 68;
    return 1;
  }
  return 1;  // time-outs and the rest
}

int32_t USB_CALL UsbRead(void* handle, void* buffer, uint32_t length, uint32_t* done) {
  FakeUsb& f = *FakeUsb::current;
  std::unique_lock<std::recursive_mutex> hold(f.lock);
  ++f.readCalls;
  *done = 0;
  auto* h = static_cast<FakeUsb::Handle*>(handle);
  if (!h->open || h->pipe != 1) return 0;
  if (f.silent && f.inbound.empty()) {
    // Snapshot taken under the lock, so only a cancel that arrives during this wait ends it;
    // earlier ones don't count.
    const int cancels = f.cancels;
    ++f.waitingReads;
    // Waiting releases the lock once, so this thread must not already hold it, or queue and cancel
    // could never get in.
    f.moved.wait(hold, [&] { return !f.silent || !f.inbound.empty() || f.cancels != cancels; });
    --f.waitingReads;
    // Checked before the data: a cancelled read fails even if bytes came meanwhile, and leaves
    // both them and the script untouched.
    if (f.cancels != cancels) {
      ++f.cancelledReads;
      return 0;
    }
  }
  const int64_t limit = NextLimit(f.readScript);
  if (limit < 0) return 0;
  // With length 512, 10 bytes inbound and a limit of 3, the read gives 3 and leaves 7. An empty
  // queue outside silence gives a successful read of 0 bytes.
  const size_t n = std::min<size_t>({length, f.inbound.size(), static_cast<size_t>(limit)});
  std::copy_n(f.inbound.begin(), n, static_cast<uint8_t*>(buffer));
  f.inbound.erase(f.inbound.begin(), f.inbound.begin() + static_cast<std::ptrdiff_t>(n));
  *done = static_cast<uint32_t>(n);
  return 1;
}

int32_t USB_CALL UsbWrite(void* handle, const void* data, uint32_t length, uint32_t* done) {
  FakeUsb& f = *FakeUsb::current;
  std::lock_guard<std::recursive_mutex> hold(f.lock);
  *done = 0;
  auto* h = static_cast<FakeUsb::Handle*>(handle);
  if (!h->open || h->pipe != 0) return 0;
  const int64_t limit = NextLimit(f.writeScript);
  if (limit < 0) {
    // A scripted failure still leaves an empty entry, keeping writes in step with the script.
    f.writes.emplace_back();
    return 0;
  }
  const size_t n = std::min<size_t>(length, static_cast<size_t>(limit));
  const uint8_t* p = static_cast<const uint8_t*>(data);
  f.writes.emplace_back(p, p + n);
  *done = static_cast<uint32_t>(n);
  // Runs with the lock held, and queue locks again, hence the recursive mutex. The block refers
  // into writes, so an answer must not add to that vector.
  if (f.answer) f.answer(f, f.writes.back());
  return 1;
}

int32_t USB_CALL UsbCancel(void*) {
  std::lock_guard<std::recursive_mutex> hold(FakeUsb::current->lock);
  ++FakeUsb::current->cancels;
  FakeUsb::current->moved.notify_all();
  return 1;
}

void USB_CALL UsbClose(void* handle) {
  std::lock_guard<std::recursive_mutex> hold(FakeUsb::current->lock);
  static_cast<FakeUsb::Handle*>(handle)->open = false;
}

}  // namespace

FakeUsb* FakeUsb::current = nullptr;

FakeUsb::Device FakeUsb::RowDevice(int row) {
  Device d;
  d.vendorId = dm::kModelTable[row].vendorId;
  d.productId = dm::kModelTable[row].productId;
  return d;
}

FakeUsb::FakeUsb() : ops_{UsbOpen, UsbControl, UsbRead, UsbWrite, UsbCancel, UsbClose} {
  // Set before the table is installed, since every driver function dereferences it; the destructor
  // undoes the two in reverse order.
  current = this;
  dm::SetUsbDriver(&ops_);
}

FakeUsb::~FakeUsb() {
  dm::SetUsbDriver(nullptr);
  current = nullptr;
}

int FakeUsb::openHandles() const {
  return static_cast<int>(std::count_if(handles.begin(), handles.end(), [](const auto& h) { return h->open; }));
}

// Writes of 53 6C, an empty failed one and 53 67 04 give "lg"; the size test guards the short
// entries.
std::string FakeUsb::letters() const {
  std::string s;
  for (const auto& w : writes)
    if (w.size() >= 2 && w[0] == 0x53) s += static_cast<char>(w[1]);
  return s;
}

std::function<void(FakeUsb&, const Bytes&)> FakeUsb::Answers(uint8_t state, uint8_t feeder, Bytes information,
                                                             Bytes gap) {
  // Captures by value, so the returned function owns its copies of both blocks and can outlive
  // this call.
  return [=](FakeUsb& usb, const Bytes& block) {
    if (block.size() < 2 || block[0] != 0x53) return;
    switch (block[1]) {
      case 'l':
      case 'u':
      case 'f':
      case 'i':
        usb.queue({0x73, state, feeder, 0, 0, 0, 0, 0});
        break;
      case 'g':
        if (block.size() >= 3 && block[2] == 4) {
          // The three pieces join into one byte stream without boundaries, so their order matters
          // and the reader's lengths alone divide them.
          usb.queue({0x73, 0, 0, 0, 0xBC, 0, 0, 0});
          usb.queue(information);
          usb.queue(gap);
        }
        break;
      default:
        break;
    }
  };
}

}  // namespace dmtest
