// scancaller: scans one page through the device monitor and writes it as a
// PBM (black and white), PGM (grey) or PPM (colour) image.
//
//   scancaller --usb [--port N] | --net ADDRESS [--scan-port N --locate-port M]
//              [--dpi 300] [--mode bw|gray|colour]
//              [--area LEFT,TOP,RIGHT,BOTTOM] [--threshold 128] [--feeder]
//              [--jpeg] -o page.pgm
//
// --net scans from a network scanner: the device monitor binds its network
// library (DetectNetMFPComm), locates the scanner at the address (LocateMFP)
// and opens the session on it. --scan-port and --locate-port reach a scanner
// (a simulator) whose ports are not 53010 and 53011: they set the network
// library stand-in's port map (VEXOR_NET_PORT_MAP).
//
// The area is in 1/1200 inch (default: the whole 8.5 x 11.69 inch bed);
// --jpeg asks the scanner for JPEG bands, which the device monitor decodes.
// It loads VEXORdm64.dll from its own folder (it is built for win64 only),
// opens a session on the USB scanner (\\.\Usbscan<N>, port 0 unless --port
// names another), locks it (waiting while it warms up), sets the parameters,
// reads the page line by line until the device monitor answers 2, asks the
// feeder state, unlocks and closes.
//
// Black and white lines come from the device monitor with 1 for white; the
// PBM format has 1 for black, so the bits are inverted on the way out.
// Exit codes: 0 the page was written; 1 a bad argument; 2 the library is
// missing; 3 the scan failed (the status is printed); 4 the file could not
// be written.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devmon/devmon.h"
#include "devmon/sim_tests/library_win32.h"

namespace {

struct Options {
  bool usb = false;
  std::string net;  // the network scanner's address
  int scanPort = 0, locatePort = 0;
  int port = 0;
  int dpi = 300;
  int mode = 1;  // 0 black and white, 1 grey, 2 colour
  int area[4] = {0, 0, 10200, 14028};
  int threshold = 128;
  bool feeder = false;
  bool jpeg = false;
  std::string output;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "scancaller: %s\n"
               "usage: scancaller --usb [--port N] | --net ADDRESS [--scan-port N --locate-port M]\n"
               "                  [--dpi N] [--mode bw|gray|colour] [--area L,T,R,B]\n"
               "                  [--threshold N] [--feeder] [--jpeg] -o FILE\n",
               why);
  return 1;
}

bool Number(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return false;
  *value = static_cast<int>(v);
  return true;
}

// 0, or the exit code of a bad command line.
int Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--usb") {
      o->usb = true;
    } else if (a == "--net" && hasValue) {
      o->net = argv[++i];
    } else if ((a == "--scan-port" || a == "--locate-port") && hasValue) {
      int* target = a == "--scan-port" ? &o->scanPort : &o->locatePort;
      if (!Number(argv[++i], target) || *target <= 0 || *target > 65535) return Usage(("bad port for " + a).c_str());
    } else if (a == "--feeder") {
      o->feeder = true;
    } else if (a == "--jpeg") {
      o->jpeg = true;
    } else if ((a == "--port" || a == "--dpi" || a == "--threshold") && hasValue) {
      int* target = a == "--port" ? &o->port : a == "--dpi" ? &o->dpi : &o->threshold;
      if (!Number(argv[++i], target)) return Usage(("bad number for " + a).c_str());
    } else if (a == "--mode" && hasValue) {
      const std::string m = argv[++i];
      if (m == "bw") o->mode = 0;
      else if (m == "gray" || m == "grey") o->mode = 1;
      else if (m == "colour" || m == "color") o->mode = 2;
      else return Usage("the mode is bw, gray or colour");
    } else if (a == "--area" && hasValue) {
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &o->area[0], &o->area[1], &o->area[2], &o->area[3]) != 4)
        return Usage("the area is LEFT,TOP,RIGHT,BOTTOM in 1/1200 inch");
    } else if (a == "-o" && hasValue) {
      o->output = argv[++i];
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }
  if (o->usb == !o->net.empty()) return Usage("one of --usb and --net is required");
  if (o->output.empty()) return Usage("-o FILE is required");
  if (o->port < 0 || o->port > 126) return Usage("the port is 0 to 126");
  if (o->dpi <= 0) return Usage("the resolution must be positive");
  return 0;
}

using simtest::DevMonLibrary;

uint32_t LineBytes(int mode, int32_t pixels) {
  const uint32_t p = static_cast<uint32_t>(pixels);
  return mode == 0 ? (p + 7) / 8 : mode == 1 ? p : 3 * p;
}

bool WriteImage(const Options& o, int32_t pixels, const std::vector<std::vector<uint8_t>>& lines) {
  FILE* f = std::fopen(o.output.c_str(), "wb");
  if (!f) return false;
  const char* magic = o.mode == 0 ? "P4" : o.mode == 1 ? "P5" : "P6";
  std::fprintf(f, "%s\n%d %d\n", magic, pixels, static_cast<int>(lines.size()));
  if (o.mode != 0) std::fprintf(f, "255\n");
  bool ok = true;
  for (const std::vector<uint8_t>& line : lines) {
    if (o.mode == 0) {
      std::vector<uint8_t> inverted(line);
      for (uint8_t& b : inverted) b = static_cast<uint8_t>(~b);
      ok = ok && std::fwrite(inverted.data(), 1, inverted.size(), f) == inverted.size();
    } else {
      ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
  }
  return std::fclose(f) == 0 && ok;
}

int Fail(const char* step, int32_t status) {
  std::fprintf(stderr, "scancaller: %s failed with status %d\n", step, status);
  return 3;
}

// A network scanner: the library bound, the scanner located.
int Locate(const Options& o) {
  if (o.scanPort || o.locatePort) {
    const std::string map = std::to_string(53010) + ":" + std::to_string(o.scanPort ? o.scanPort : 53010) + "," +
                            std::to_string(53011) + ":" + std::to_string(o.locatePort ? o.locatePort : 53011);
    SetEnvironmentVariableA("VEXOR_NET_PORT_MAP", map.c_str());
  }
  HMODULE module = GetModuleHandleA(simtest::kLibraryFile);
  auto detect = reinterpret_cast<DetectNetMFPCommFn>(reinterpret_cast<void*>(GetProcAddress(module, "DetectNetMFPComm")));
  auto locate = reinterpret_cast<LocateMFPFn>(reinterpret_cast<void*>(GetProcAddress(module, "LocateMFP")));
  if (!detect || !locate) return Fail("binding DetectNetMFPComm and LocateMFP", -1);
  int32_t r = detect(o.net.c_str(), "");
  if (r != 0) return Fail("DetectNetMFPComm", r);
  r = locate(o.net.c_str());
  if (r != 0) return Fail("LocateMFP", r);
  return 0;
}

int Scan(DevMonLibrary& dm, const Options& o) {
  char portText[32];
  std::snprintf(portText, sizeof portText, "%s%d", DEVMON_USB_PORT_PREFIX, o.port);
  if (!o.net.empty()) {
    if (const int failed = Locate(o)) return failed;
  }
  uint32_t logged = 0, capability = 0;
  int32_t push = 0, selection = 0;
  int32_t r = dm.open(&logged, &capability, &push, &selection, o.net.empty() ? portText : nullptr);
  if (r != 0) return Fail("DevMon_Open", r);
  // A scanner that warms up answers 3: ask again every 200 ms, for at most a minute.
  for (int tries = 0; (r = dm.writeCommand(DEVMON_CMD_LOCK)) == DEVMON_STILL_WARMUP && tries < 300; ++tries) Sleep(200);
  if (r < 0 || r == DEVMON_STILL_WARMUP || r == DEVMON_SCAN_STATUS_STOP) {
    dm.close();
    return Fail("the lock", r);
  }
  const int32_t source = (o.feeder ? 1 : 0) | (o.jpeg ? 0x10 : 0);
  r = dm.setScanParameter(o.dpi, o.dpi, o.mode, o.area[0], o.area[1], o.area[2], o.area[3], o.threshold, source);
  if (r != 0) {
    dm.writeCommand(DEVMON_CMD_UNLOCK);
    dm.close();
    return Fail("DevMon_SetScanParameter", r);
  }
  int32_t pixels = 0, expected = 0;
  dm.getScanParameter(&pixels, &expected);
  r = dm.startScan();
  if (r != DEVMON_STATUS_SCANNING) {
    dm.writeCommand(DEVMON_CMD_UNLOCK);
    dm.close();
    return Fail("DevMon_StartScan", r);
  }
  const uint32_t lineBytes = LineBytes(o.mode, pixels);
  std::vector<std::vector<uint8_t>> lines;
  std::vector<uint8_t> line(lineBytes);
  for (;;) {
    int32_t delivered = 0, side = 0;
    r = dm.readScanData(line.data(), static_cast<int32_t>(lineBytes), &delivered, &side);
    if (r != 0) break;
    lines.push_back(line);
  }
  if (r != DEVMON_PAGE_FINISHED) {
    dm.writeCommand(DEVMON_CMD_ABORT);
    dm.writeCommand(DEVMON_CMD_UNLOCK);
    dm.close();
    return Fail("DevMon_ReadScanData", r);
  }
  dm.writeCommand(DEVMON_CMD_FEEDER_STATE);
  dm.writeCommand(DEVMON_CMD_UNLOCK);
  dm.close();
  std::fprintf(stderr, "scancaller: %d x %d pixels (%d lines expected)\n", pixels, static_cast<int>(lines.size()),
               expected);
  if (!WriteImage(o, pixels, lines)) {
    std::fprintf(stderr, "scancaller: %s could not be written\n", o.output.c_str());
    return 4;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int bad = Parse(argc, argv, &o)) return bad;
  DevMonLibrary dm;
  if (!dm.Load()) {
    std::fprintf(stderr, "scancaller: %s or one of its entries is missing\n", simtest::kLibraryFile);
    return 2;
  }
  return Scan(dm, o);
}
