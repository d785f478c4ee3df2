// scannersim: a simulated scanner on 127.0.0.1 for the device monitor's
// tests. See usage() below.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log.h"
#include "server.h"

namespace {

// The way for the signal handler, which gets no argument of its own, to reach the server. Set only
// while main's server is ready to be stopped.
scansim::Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->Stop();
}

void Usage() {
  std::fprintf(stderr,
               "usage: scannersim [options]\n"
               "  --usb-port N       USB bridge port (default: any free port)\n"
               "  --control-port N   control port (default: any free port)\n"
               "  --scan-port N      network scan port (default: any free port)\n"
               "  --locate-port N    network locate port (default: any free port)\n"
               "  --snmp-port N      SNMP agent's UDP port (default: any free port)\n"
               "  --standard-ports   scan port 53010 and locate port 53011\n"
               "  --no-network       no scan and locate ports\n"
               "  --port-file PATH   write \"usb=N control=N scan=N locate=N\" there once listening\n"
               "  --command LINE     run a control command before serving (repeatable)\n"
               "  --verbose N, -v    log level 0..3 (3: hex dumps of all traffic); default 1\n");
}

// The whole text must be a decimal number from 0 to 65535: "80x" and "70000" are refused, and
// *port then keeps its value.
bool PortArg(const char* text, uint16_t* port) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

// Returns 0 after a normal stop, 1 when the server cannot start or the port file cannot be
// written, and 2 for a bad argument or a refused control command.
int main(int argc, char** argv) {
  scansim::ServerOptions options;
  std::string portFile;
  std::vector<std::string> commands;
  // Options apply from left to right: "--verbose 1 -v" gives 2, "-v --verbose 1" gives 1.
  int level = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    // Takes i by reference, so reading the value also steps the loop past it.
    auto port = [&](uint16_t* p) {
      if (!hasValue || !PortArg(argv[++i], p)) {
        std::fprintf(stderr, "scannersim: %s needs a port number\n", a.c_str());
        std::exit(2);
      }
    };
    if (a == "--usb-port") port(&options.usbPort);
    else if (a == "--control-port") port(&options.controlPort);
    else if (a == "--scan-port") port(&options.scanPort);
    else if (a == "--locate-port") port(&options.locatePort);
    else if (a == "--snmp-port") port(&options.snmpPort);
    else if (a == "--standard-ports") options.scanPort = 53010, options.locatePort = 53011;
    else if (a == "--no-network") options.network = false;
    else if (a == "--port-file" && hasValue) portFile = argv[++i];
    else if (a == "--command" && hasValue) commands.push_back(argv[++i]);
    else if (a == "--verbose" && hasValue) level = std::atoi(argv[++i]);
    else if (a == "-v") ++level;
    else if (a == "-vv") level += 2;
    else if (a == "--help" || a == "-h") return Usage(), 0;
    else {
      std::fprintf(stderr, "scannersim: unknown argument %s\n", a.c_str());
      Usage();
      return 2;
    }
  }
  scansim::SetLogLevel(level);

  scansim::Server server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "scannersim: %s\n", error.c_str());
    return 1;
  }
  scansim::Control control(server.device());
  // Commands run after Start and before Run and the port file, so whoever waits for that file
  // finds the device already set up. The first reply that does not begin with "ok" ends the
  // program.
  for (const std::string& line : commands) {
    std::string reply = control.Execute(line);
    if (reply.rfind("ok", 0) != 0) {
      std::fprintf(stderr, "scannersim: --command \"%s\": %s\n", line.c_str(), reply.c_str());
      return 2;
    }
  }

  // Set before the handlers are installed, so that a signal arriving at once finds the server.
  g_server = &server;
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  // Writing to a connection that the peer has closed then fails with an error instead of killing
  // the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (!portFile.empty()) {
    // Written under another name and then renamed, so a script polling for the file never reads
    // half a line. The temporary file lies in the same directory, since a rename cannot cross file
    // systems.
    std::string tmp = portFile + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
      std::fprintf(stderr, "scannersim: cannot write %s: %s\n", tmp.c_str(), std::strerror(errno));
      return 1;
    }
    // The ports are asked from the server, because a port left to the system is known only after
    // Start.
    std::fprintf(f, "usb=%u control=%u scan=%u locate=%u snmp=%u\n", server.UsbPort(), server.ControlPort(),
                 server.ScanPort(), server.LocatePort(), server.SnmpPort());
    std::fclose(f);
    if (std::rename(tmp.c_str(), portFile.c_str()) != 0) {
      std::fprintf(stderr, "scannersim: cannot write %s: %s\n", portFile.c_str(), std::strerror(errno));
      return 1;
    }
  }
  server.Run();
  // The server is destroyed when main returns; a late signal must not reach it.
  g_server = nullptr;
  return 0;
}
