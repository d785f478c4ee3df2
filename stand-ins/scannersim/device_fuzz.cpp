// Fuzzes the device model with what a host (or a test script) might send:
// control lines up to the first NUL byte, then host bytes fed in chunks on
// the USB link and a network link, with the replies taken between chunks.
//
// Seeds reach: scansim::Device::Receive scansim::Device::Command scansim::Device::ScanParameters scansim::Device::Take
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "control.h"
#include "device.h"

namespace {

// A control line, unless it names a file to read ("data pattern image
// PATH"): the target reads no file.
void Execute(scansim::Control& control, const std::string& line) {
  std::istringstream words(line);
  std::string a, b, c;
  words >> a >> b >> c;
  if (a == "data" && b == "pattern" && c == "image") return;
  control.Execute(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scansim::Device device;
  scansim::Control control(device);
  size_t i = 0;
  std::string line;
  for (; i < size && data[i] != 0; ++i) {
    if (data[i] == '\n') {
      Execute(control, line);
      line.clear();
    } else if (line.size() < 256) {
      line += static_cast<char>(data[i]);
    }
  }
  if (!line.empty()) Execute(control, line);
  if (i < size) ++i;  // the NUL

  std::vector<uint8_t> out(1 << 16);
  size_t pulled = 0;
  uint64_t now = 0;
  size_t chunk = 1;
  while (i < size) {
    chunk = (chunk * 7 + data[i]) % 200 + 1;
    size_t n = chunk < size - i ? chunk : size - i;
    scansim::LinkId link = (data[i] & 0x80) ? 1 : scansim::kUsbLink;
    device.Receive(link, data + i, n, now);
    i += n;
    now += 10;
    // Take what the device answers, but only so much of a long page.
    for (scansim::LinkId l : {scansim::kUsbLink, 1}) {
      while (pulled < (1u << 20)) {
        bool split = false;
        size_t got = device.Take(l, out.data(), out.size(), now, &split);
        if (got == 0) break;
        pulled += got;
      }
    }
    if (!device.LinkUp()) device.SetLinkUp(true);
  }
  return 0;
}
