// renderhost's command line and the job record built from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace renderhost {

struct HostOptions {
  std::string jobPath;
  std::string outDir;
  std::string modulePath;     // empty: the render module beside renderhost
  bool fileMode = false;
  std::string printer;        // file mode: the printer (native build: the output file it appends to)
  std::string installPrinter; // --install-printer NAME: set up the printer and stop
  uint32_t chunk = 1048576;   // bytes per first block and per read
  int32_t copies = 1;
  bool collate = false;
  int32_t paper = 0;          // host paper code
  int32_t mediaType = 0;
  uint16_t duplex = 0;
  bool res1200 = false;
  bool skipBlank = false;
  bool sheetsOnly = false;    // no printer.out beside the sheets
};

struct ParsedOptions {
  HostOptions options;
  bool help = false;
  std::string error;  // set when the command line is unusable
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);
extern const char* const kUsage;

// The 2704-byte job record of the options; the printer name at 1676 and the
// spooler job id at 1672 (file mode).
std::vector<uint8_t> BuildJobRecord(const HostOptions& options, const std::string& printerName,
                                    uint32_t spoolerJobId);

}  // namespace renderhost
