/*
 * Finds a USB scanner, opens its two bulk pipes and moves bytes over them for a session. The
 * exported entry makes the session record if needed and hands the request to open(), which walks
 * the ports, lets acceptedRow() judge each device by its ids, and then opens the pipes. Model row,
 * port number and network flag live in the session, while the two pipe handles belong to the
 * transport and are null when closed. read() and write() make one driver call each, whereas
 * exchange() goes through usbwriteread(), which repeats short transfers. The pipe operations fail
 * until open() has succeeded.
 */
#include "devmon/usb_transport.h"

#include <cstdio>
#include <cstring>

#include "devmon/guard.h"
#include "devmon/log.h"
#include "devmon/model_table.h"
#include "devmon/protocol.h"
#include "devmon/registry.h"
#include "devmon/session.h"
#include "devmon/status.h"
#include "devmon/text_util.h"
#include "devmon/usb_driver_select.h"

namespace dm {
namespace {

// Counts the first call too, so a transfer gets at most two repeats.
constexpr RetryLimit kMaxCalls{RetryLimit::kCalls, 3};
constexpr uint32_t kDescriptorBytes = 8;
// A 4-byte pipe count followed by kMaxPipes entries of 8 bytes: 4 + 8 * 8 = 68.
constexpr uint32_t kPipeConfigurationBytes = 68;
constexpr uint32_t kMaxPipes = 8;

// Low byte first: F0 FF gives 0xFFF0.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A null row matches nothing, so callers can pass the result of ModelRow() straight in.
bool SameIds(const ModelEntry* row, uint16_t vendorId, uint16_t productId) {
  return row && row->vendorId == vendorId && row->productId == productId;
}

std::string DevicePath(int port) {
  char path[32];
  std::snprintf(path, sizeof path, "\\\\.\\Usbscan%d", port);
  return path;
}

std::string PipePath(int port, int pipe) {
  char path[40];
  std::snprintf(path, sizeof path, "\\\\.\\Usbscan%d\\%d", port, pipe);
  return path;
}

}  // namespace

// The prefix is compared case-sensitively and text after the digits is ignored. *port is written
// only on success, and it may lie outside the real ports, since the range check is left to the
// caller.
bool ParseUsbPortText(const char* text, int64_t* port) {
  if (!text) return false;
  const size_t prefix = std::strlen(DEVMON_USB_PORT_PREFIX);
  if (std::strncmp(text, DEVMON_USB_PORT_PREFIX, prefix) != 0) return false;
  const char* p = text + prefix;
  while (*p == ' ' || *p == '\t') ++p;  // as "%d" skips white space
  bool negative = false;
  // Steps over either sign, but only a minus sets the flag.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping to 2147483648 keeps the next step, times ten plus a digit, well inside 64 bits.
    // Further digits exceed the limit again and clamp to the same value.
    if (value > 0x7FFFFFFF) value = 0x80000000LL;  // stays out of range, never overflows
  }
  *port = negative ? -value : value;
  return true;
}

// The reply is asked for only after the whole block has gone out. With writes of 3, 3 and 1 bytes
// for a block of 8, the three calls move 7, so the result is the error and nothing is read.
int32_t usbwriteread(const usb::DriverOps& driver, void* bulkOut, const void* data, uint32_t writeSize, void* bulkIn,
                     void* reply, uint32_t readSize) {
  Log("usbwriteread Called, BulkOut=%d,WriteSize=%d,BulkIn=%d,ReadSize=%d", HandleNumber(bulkOut), writeSize,
      HandleNumber(bulkIn), readSize);
  auto written = TransferAll(
      static_cast<const uint8_t*>(data), writeSize, kMaxCalls,
      [&](const uint8_t* p, uint32_t n) -> uint32_t {
        static const uint8_t kNothing = 0;  // a write of 0 bytes still hands the driver a buffer
        uint32_t done = 0;
        if (!bulkOut || !driver.write(bulkOut, p ? p : &kNothing, n, &done)) return 0;  // a failed call moves 0 bytes
        return done;
      },
      [](const RetryStep& step) {
        Log("***usbwriteread RetryWrite=%d,Byte2Get=%d(%d)", step.retry, step.remaining, step.total);
      });
  TransferResult got;
  int32_t result = DEVMON_SCAN_STATUS_OK;
  if (written.moved < writeSize) {
    result = DEVMON_ERROR_USB_INTRP;
  } else if (readSize > 0) {
    // Each call continues where the last one stopped. A failed call counts as 0 bytes and still
    // uses up one of the three.
    got = TransferAll(
        static_cast<uint8_t*>(reply), readSize, kMaxCalls,
        [&](uint8_t* p, uint32_t n) -> uint32_t {
          uint32_t done = 0;
          if (!bulkIn || !driver.read(bulkIn, p, n, &done)) return 0;
          return done;
        },
        [](const RetryStep& step) {
          Log("***usbwriteread RetryRead=%d,Byte2Get=%d(%d)", step.retry, step.remaining, step.total);
        });
    if (got.moved < readSize) result = DEVMON_ERROR_USB_INTRP;
  }
  // When the read was skipped, got still holds its initial values, so the line can be logged on
  // each path.
  Log("%susbwriteread RetryWrite=%d,RetryRead=%d,Byte2Get=%d,BytesRead=%d,Ret=%d(%s)", result ? "***" : "",
      written.retries, got.retries, readSize, got.moved, result, StatusText(result));
  return result;
}

// Tries the session's row, then the one after it, and searches the whole table only when any model
// is allowed. It reads the session but does not change it, because the pipes may still fail to
// open.
int UsbTransport::acceptedRow(int port, void* device, bool anyModelByName, int* allDeviceSwitch) {
  const usb::DriverOps& driver = UsbDriver();
  uint8_t descriptor[kDescriptorBytes] = {};
  uint32_t returned = 0;
  // A short descriptor is refused like a failed request, as the ids would otherwise be read from
  // the zeroed rest of the buffer.
  if (!driver.control(device, usb::kGetDeviceDescriptor, nullptr, 0, descriptor, sizeof descriptor, &returned) ||
      returned < kDescriptorBytes) {
    Log("***UsbInitializeMFP Port=%d device descriptor not read (%d bytes)", port, returned);
    return -1;
  }
  const uint16_t vendorId = U16(descriptor), productId = U16(descriptor + 2), bcd = U16(descriptor + 4);

  uint8_t pipes[kPipeConfigurationBytes] = {};
  uint32_t pipeBytes = 0;
  // The pipe configuration serves the log alone, so a failed request does not reject the device.
  if (!driver.control(device, usb::kGetPipeConfiguration, nullptr, 0, pipes, sizeof pipes, &pipeBytes)) pipeBytes = 0;
  const uint32_t pipeCount = pipeBytes >= 4 ? LoadU32(pipes) : 0;
  Log("UsbInitializeMFP Port=%d,VID=%x,PID=%x,BCD=%x,Pipe Number=%d", port, vendorId, productId, bcd, pipeCount);
  // The count comes from the device, so it is bounded by the table size and by the bytes returned.
  // With 68 bytes, entry 7 ends at 4 + 8 * 8 = 68 and is the last one read.
  for (uint32_t i = 0; i < pipeCount && i < kMaxPipes && 4 + 8 * (i + 1) <= pipeBytes; ++i) {
    const uint8_t* entry = pipes + 4 + 8 * i;
    Log("UsbInitializeMFP Pipe%d Addr:%d, Pipe type:%d", i, entry[2], LoadU32(entry + 4));
  }

  const int current = session_.modelIndex;
  if (SameIds(ModelRow(current), vendorId, productId)) return current;
  // The next row counts only when the current index names a real row.
  if (ModelRow(current) && current + 1 < kModelRows && SameIds(ModelRow(current + 1), vendorId, productId))
    return current + 1;

  bool anyModel = anyModelByName;
  if (!anyModel) {
    // The caller keeps this value across ports, with -1 meaning not read yet. A failed registry
    // read is stored as 0, so it is not repeated.
    if (*allDeviceSwitch < 0) {  // read at its first use in this call
      uint8_t value = 0;
      *allDeviceSwitch = ReadRegistry(kAllDevice, &value) == 0 ? value : 0;
    }
    anyModel = *allDeviceSwitch == 1;
  }
  if (!anyModel) return -1;
  int row = current;
  int found = kNoModel;
  // Stops at the first match, so the lowest row wins if ids occur twice.
  for (int r = 0; r < kModelRows && found == kNoModel; ++r)
    if (SameIds(ModelRow(r), vendorId, productId)) found = r;
  if (found != kNoModel) {
    row = found;
  } else {
    Log("***UsbInitializeMFP :New device not found, set as default");
  }
  // The default row only supplies text for the log; the row returned is unchanged.
  const ModelEntry* entry = ModelRow(row) ? ModelRow(row) : ModelRow(kDefaultModelRow);
  Log("UsbInitializeMFP %d:Model=%s,Model_CIS=%d,OID=%s", row, entry->name, entry->sensorKind, entry->oids);
  return row;
}

int32_t UsbTransport::open(const OpenRequest& request) {
  const usb::DriverOps& driver = UsbDriver();
  // Releases the pipes of an earlier open before the handles are overwritten.
  close();

  session_.usbPort = 0;
  int tries = kUsbPorts;
  int64_t named = 0;
  if (request.portText && ParseUsbPortText(request.portText, &named)) {
    // Text that parses but is out of range ends the call here, while text that does not parse
    // leads to the search of all ports.
    if (named < 0 || named >= kUsbPorts) {
      Log("***UsbInitializeMFP Port:\"%s\" names no port of 0 to %d", request.portText, kUsbPorts - 1);
      Log("***UsbInitializeMFP BulkOut=%d,BulkIn=%d,Return=%d", -1, -1, -1);
      return -1;
    }
    session_.usbPort = static_cast<int32_t>(named);
    Log("UsbInitializeMFP Assign PortNo=%d", session_.usbPort);
    tries = 1;
  }

  int allDeviceSwitch = -1;
  for (int i = 0; i < tries; ++i) {
    const int port = (session_.usbPort + i) % kUsbPorts;
    void* device = driver.open(DevicePath(port).c_str());
    if (!device) continue;
    const int row = acceptedRow(port, device, request.anyModel, &allDeviceSwitch);
    // The device handle served only for the queries and is closed whether or not the device was
    // accepted.
    driver.close(device);
    if (row < 0) continue;

    bulkOut_ = driver.open(PipePath(port, 0).c_str());
    bulkIn_ = driver.open(PipePath(port, 1).c_str());
    if (isOpen()) {
      const UsbTimeouts timeouts;
      control(usb::kSetTimeouts, &timeouts, sizeof timeouts);
      session_.networkFlag = 0;
      session_.modelIndex = row;  // only now that the device is accepted for good
      Log("UsbInitializeMFP BulkOut=%d,BulkIn=%d,Return=%d", HandleNumber(bulkOut_), HandleNumber(bulkIn_), port);
      return port;
    }
    Log("***UsbInitializeMFP Port=%d pipes not opened (BulkOut=%d,BulkIn=%d)", port, HandleNumber(bulkOut_),
        HandleNumber(bulkIn_));
    // One of the two pipes may have opened, and it must not stay open while the next port is
    // tried.
    close();
  }
  Log("***UsbInitializeMFP BulkOut=%d,BulkIn=%d,Return=%d", -1, -1, -1);
  return -1;
}

// Sends the request to both pipes even if the first one fails, and reports an error if either did.
int32_t UsbTransport::control(uint32_t code, const void* in, uint32_t inLength) {
  const usb::DriverOps& driver = UsbDriver();
  int32_t result = DEVMON_SCAN_STATUS_OK;
  for (void* pipe : {bulkOut_, bulkIn_}) {
    uint32_t returned = 0;
    if (!pipe || !driver.control(pipe, code, in, inLength, nullptr, 0, &returned)) result = DEVMON_ERROR_USB_INTRP;
  }
  return result;
}

int32_t UsbTransport::read(void* buffer, uint32_t length, uint32_t* done) {
  *done = 0;
  if (!bulkIn_ || !UsbDriver().read(bulkIn_, buffer, length, done)) {
    *done = 0;
    return DEVMON_ERROR_USB_INTRP;
  }
  // Caps the driver's count so that a caller using it stays inside its buffer.
  if (*done > length) *done = length;
  return DEVMON_SCAN_STATUS_OK;
}

int32_t UsbTransport::write(const void* data, uint32_t length, uint32_t* done) {
  *done = 0;
  if (!bulkOut_ || !UsbDriver().write(bulkOut_, data, length, done)) {
    *done = 0;
    return DEVMON_ERROR_USB_INTRP;
  }
  if (*done > length) *done = length;
  return DEVMON_SCAN_STATUS_OK;
}

// Clearing the handles makes a second call harmless, which open() relies on when it calls this
// first.
void UsbTransport::close() {
  const usb::DriverOps& driver = UsbDriver();
  if (bulkOut_) driver.close(bulkOut_);
  if (bulkIn_) driver.close(bulkIn_);
  bulkOut_ = bulkIn_ = nullptr;
}

// The handles stay open and stored; only the driver's cancel operation is invoked on them.
void UsbTransport::cancel() {
  const usb::DriverOps& driver = UsbDriver();
  for (void* pipe : {bulkOut_, bulkIn_})
    if (pipe) driver.cancel(pipe);
}

int32_t UsbTransport::exchange(const void* data, uint32_t writeLength, void* reply, uint32_t replyLength) {
  return usbwriteread(UsbDriver(), bulkOut_, data, writeLength, bulkIn_, reply, replyLength);
}

}  // namespace dm

// The entry: finds and opens a USB scanner for the session, making the
// session record when there is none.
extern "C" DevMonStatus DEVMON_CALL UsbInitializeMFP(const char* portText, const char* modelName) {
  return dm::Guarded("UsbInitializeMFP", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    using namespace dm;
    Log("UsbInitializeMFP Called!!(%s) Port:\"%s\"", modelName ? modelName : "", portText ? portText : "");
    DevMonSession* s = g_session;
    if (!s) {
      s = NewSession();
      if (!s) return DEVMON_ERROR_NO_SESSION;
      // The new record stays in place even if no scanner is found afterwards.
      g_session = s;
    }
    if (s->networkFlag) {
      Log("UsbInitializeMFP Retrun 0 for NetworkScan now");
      return 0;
    }
    OpenRequest request;
    request.portText = portText;
    // The model name matters only as this keyword, in upper or lower case. For other names the
    // session's model row decides.
    request.anyModel = modelName && EqualsNoCase(modelName, "AllDevice");
    return s->usb.open(request);
  });
}
