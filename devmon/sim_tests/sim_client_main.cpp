// The second process of the tests against the scanner simulator: a host
// program of its own that loads VEXORdm64.dll beside it.
//
//   devmon_sim_client lock PORTTEXT
//       opens the scanner on that port, sends the lock command and exits with
//       its status (-21 while another process holds the scanner), after
//       unlocking (when the lock was taken) and closing again;
//   devmon_sim_client unlock PORTTEXT
//       opens the scanner on that port, sends the unlock command without
//       having locked, closes and exits with the unlock's status;
//   devmon_sim_client default-driver
//       clears VEXOR_USB_STANDIN, opens any scanner and exits with the status
//       of DevMon_Open, or with kStandInLoaded when usbstandin.dll was loaded.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "library_win32.h"

namespace {

// Exit codes that no lock or open status takes.
constexpr int kUsage = 200;
constexpr int kNoLibrary = 201;
constexpr int kOpenFailed = 202;
constexpr int kStandInLoaded = 203;

int Lock(simtest::DevMonLibrary& dm, const char* portText) {
  const int32_t opened = dm.Open(portText);
  if (opened != 0) {
    std::printf("open %d\n", opened);
    return kOpenFailed;
  }
  const int32_t locked = dm.writeCommand(DEVMON_CMD_LOCK);
  std::printf("lock %d\n", locked);
  // As the data source does: unlock what it locked; after a refusal only close.
  if (locked == 0) dm.writeCommand(DEVMON_CMD_UNLOCK);
  dm.close();
  return locked;
}

int Unlock(simtest::DevMonLibrary& dm, const char* portText) {
  const int32_t opened = dm.Open(portText);
  if (opened != 0) return kOpenFailed;
  const int32_t r = dm.writeCommand(DEVMON_CMD_UNLOCK);
  dm.close();
  return r;
}

int DefaultDriver(simtest::DevMonLibrary& dm) {
  const int32_t opened = dm.Open("", DEVMON_ANY_DEVICE);
  std::printf("open %d\n", opened);
  dm.close();
  if (GetModuleHandleA((simtest::ProgramFolder() + simtest::kStandInFile).c_str())) return kStandInLoaded;
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  const bool lock = argc == 3 && std::strcmp(argv[1], "lock") == 0;
  const bool unlock = argc == 3 && std::strcmp(argv[1], "unlock") == 0;
  const bool defaultDriver = argc == 2 && std::strcmp(argv[1], "default-driver") == 0;
  if (!lock && !unlock && !defaultDriver) {
    std::fprintf(stderr, "usage: devmon_sim_client lock PORTTEXT | unlock PORTTEXT | default-driver\n");
    return kUsage;
  }
  if (defaultDriver) SetEnvironmentVariableA(simtest::kStandInSetting, nullptr);
  simtest::DevMonLibrary dm;
  if (!dm.Load()) {
    std::fprintf(stderr, "devmon_sim_client: %s did not load (%lu)\n", simtest::kLibraryFile, GetLastError());
    return kNoLibrary;
  }
  if (unlock) return Unlock(dm, argv[2]);
  return lock ? Lock(dm, argv[2]) : DefaultDriver(dm);
}
