// A second process for the lock tests: opens a scripted scanner on the given
// USB port as the given model row, sends the lock command and exits with its
// status (so -21 when another process holds the scanner).
//   devmon_lock_helper <port> <model row>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devmon/devmon.h"
#include "devmon/session.h"
#include "fake_usb.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: devmon_lock_helper <port> <model row>\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int row = std::atoi(argv[2]);
  dmtest::FakeUsb usb;
  usb.addDevice(port, dmtest::FakeUsb::RowDevice(row));
  usb.answer = dmtest::FakeUsb::Answers();

  dm::g_session = dm::NewSession();
  dm::g_session->modelIndex = row;
  const std::string portText = DEVMON_USB_PORT_PREFIX + std::to_string(port);
  if (UsbInitializeMFP(portText.c_str(), "") != port) return 3;
  const int32_t result = DevMon_WriteCommand(DEVMON_CMD_LOCK);
  std::printf("lock %d\n", result);
  DevMon_WriteCommand(DEVMON_CMD_UNLOCK);
  DevMon_Close();
  return result;
}
