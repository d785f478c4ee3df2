// The USB form of the transport: the still-image driver's device path
// "\\.\Usbscan%d" per port (0 to 126) and its two bulk pipes
// "\\.\Usbscan%d\%d", pipe 0 host to scanner, pipe 1 back.
//
// Failures: every driver failure and every short transfer after three calls
// is -12 (ERROR_USB_INTRP); the platform's error code is not reported. The
// pipes get read and write time-outs of 0 and an event time-out of 50, handed
// to the driver as they are.
#pragma once
#include <cstdint>

#include "devmon/transport.h"
#include "devmon/usb_driver.h"

namespace dm {

struct DevMonSession;

constexpr int kUsbPorts = 127;

// The driver request that sets a pipe's time-outs, and its 12 bytes.
struct UsbTimeouts {
  uint32_t read = 0;
  uint32_t write = 0;
  uint32_t event = 50;
};

// Reads "\\.\Usbscan" followed by a decimal number (as "%d" would) into
// *port. False when the text is not of that form.
bool ParseUsbPortText(const char* text, int64_t* port);

// Writes a block to the bulk-out pipe and reads a reply of known size from
// the bulk-in pipe, with at most three calls each: 0 or -12.
int32_t usbwriteread(const usb::DriverOps& driver, void* bulkOut, const void* data, uint32_t writeSize, void* bulkIn,
                     void* reply, uint32_t readSize);

class UsbTransport final : public Transport {
 public:
  explicit UsbTransport(DevMonSession& session) : session_(session) {}
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;
  // The pipes are not closed here: a record freed at process detach leaves
  // its handles alone. close() releases them.
  ~UsbTransport() override = default;

  // Finds and opens a scanner (the body of UsbInitializeMFP after its first
  // checks): the port named by the port text, else ports 0 to 126 in order.
  // A device is accepted when its ids are those of the session's model row
  // or of the next row (the model index moves to it), or of any row when
  // anyModel is given or the "AllDevice" switch reads 1. The session's model
  // index changes only once both pipes of the accepted device are open.
  int32_t open(const OpenRequest& request) override;
  int32_t control(uint32_t code, const void* in, uint32_t inLength) override;
  int32_t read(void* buffer, uint32_t length, uint32_t* done) override;
  int32_t write(const void* data, uint32_t length, uint32_t* done) override;
  void close() override;
  void cancel() override;
  int32_t exchange(const void* data, uint32_t writeLength, void* reply, uint32_t replyLength) override;
  int32_t attach() override { return 0; }
  void release(Release) override {}

  void* bulkOut() const { return bulkOut_; }
  void* bulkIn() const { return bulkIn_; }
  bool isOpen() const { return bulkOut_ != nullptr && bulkIn_ != nullptr; }

 private:
  // What examining one port found: -1 not accepted, else the model row to use.
  int acceptedRow(int port, void* device, bool anyModelByName, int* allDeviceSwitch);

  DevMonSession& session_;
  void* bulkOut_ = nullptr;  // null when closed (the driver table never returns an invalid-handle value)
  void* bulkIn_ = nullptr;
};

}  // namespace dm
