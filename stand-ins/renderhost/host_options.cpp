/*
 * Turns the command line into a HostOptions, and that into the fixed-size job record. Parsing
 * walks the arguments once and stops at the first error or at a help request; checks that need the
 * whole line, such as a missing job or folder, follow the walk. The options count only when error
 * is empty and help is false, as an early return leaves them part filled. The record starts as
 * zeros, and the options that belong in it are written at their rm::job offsets.
 */
#include "host_options.h"

#include <charconv>
#include <cstring>

#include "base/host_interface.h"

namespace renderhost {

const char* const kUsage =
    "usage: renderhost JOB -o OUTDIR [options]\n"
    "       renderhost --install-printer NAME\n"
    "Hands the PCL XL job to the render module and writes its sheets as OUTDIR/page-NNN.pbm;\n"
    "a file of several jobs is printed job after job, the sheets numbered on.\n"
    "  --file-mode PRINTER  spooled-file entry, output through PRINTER (native build: a file path)\n"
    "  --module PATH        render module to load (default: the one beside renderhost)\n"
    "  --chunk N            bytes per read in host mode, 1 to 1048576 (default 1048576)\n"
    "  --copies N           copies (default 1)\n"
    "  --collate            collate copies\n"
    "  --paper CODE         host paper code (default 0)\n"
    "  --media-type N       host media-type index (default 0)\n"
    "  --res1200            1200-dot resolution mode\n"
    "  --duplex N           duplex value (default 0)\n"
    "  --skip-blank         skip blank pages\n"
    "  --sheets-only        write the sheets only, not the printer data as it came (OUTDIR/printer.out)\n";

namespace {

// Accepts text only when from_chars uses up all of it and the number lies within low and high;
// otherwise value keeps what it had. "12x" stops at the x and fails, and "70000" does not fit a
// uint16_t and fails through ec.
template <typename T>
bool ParseNumber(const std::string& text, T low, T high, T& value) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  value = v;
  return true;
}

// Stores the low byte first whatever the machine's byte order: 258 becomes 02 01 00 00. The caller
// keeps at + 4 within the record.
void PutU32(std::vector<uint8_t>& record, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) record[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  HostOptions& o = parsed.options;
  auto fail = [&](std::string text) {
    parsed.error = std::move(text);
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as an option
    // or a job. A leading dash is no obstacle, which lets "--media-type -1" through.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      parsed.help = true;
      return parsed;
    } else if (a == "-o") {
      if (!value(o.outDir) || o.outDir.empty()) return fail("-o needs a folder");
    } else if (a == "--module") {
      if (!value(o.modulePath) || o.modulePath.empty()) return fail("--module needs a path");
    } else if (a == "--file-mode") {
      if (!value(o.printer) || o.printer.empty()) return fail("--file-mode needs a printer");
      // One byte behind the name must stay zero to end it. With 2704 bytes in the record and the
      // name at 1676 there is room for 1028, so 1027 characters is the longest name taken.
      if (o.printer.size() >= rm::job::kSize - rm::job::kPrinterName) return fail("the printer name is too long");
      o.fileMode = true;
    } else if (a == "--install-printer") {
      if (!value(o.installPrinter) || o.installPrinter.empty()) return fail("--install-printer needs a name");
    } else if (a == "--chunk") {
      if (!value(v) || !ParseNumber<uint32_t>(v, 1, rm::kInputBufferSize, o.chunk))
        return fail("--chunk needs a number from 1 to 1048576");
    } else if (a == "--copies") {
      if (!value(v) || !ParseNumber<int32_t>(v, 0, 32767, o.copies)) return fail("--copies needs a number from 0 to 32767");
    } else if (a == "--paper") {
      if (!value(v) || !ParseNumber<int32_t>(v, INT32_MIN, INT32_MAX, o.paper)) return fail("--paper needs a number");
    } else if (a == "--media-type") {
      if (!value(v) || !ParseNumber<int32_t>(v, INT32_MIN, INT32_MAX, o.mediaType))
        return fail("--media-type needs a number");
    } else if (a == "--duplex") {
      if (!value(v) || !ParseNumber<uint16_t>(v, 0, 65535, o.duplex)) return fail("--duplex needs a number from 0 to 65535");
    } else if (a == "--collate") {
      o.collate = true;
    } else if (a == "--res1200") {
      o.res1200 = true;
    } else if (a == "--skip-blank") {
      o.skipBlank = true;
    } else if (a == "--sheets-only") {
      o.sheetsOnly = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not count as an option here and goes on to be taken as the job path.
      return fail("unknown option " + a);
    } else if (o.jobPath.empty()) {
      o.jobPath = a;
    } else {
      return fail("more than one job: " + a);
    }
  }
  // Printer setup stands alone, so it returns before the checks for a job and an output folder.
  if (!o.installPrinter.empty()) {
    if (!o.jobPath.empty() || o.fileMode) return fail("--install-printer takes no job");
    return parsed;
  }
  if (o.jobPath.empty()) return fail("no job given");
  if (o.outDir.empty()) return fail("no output folder given (-o OUTDIR)");
  return parsed;
}

std::vector<uint8_t> BuildJobRecord(const HostOptions& options, const std::string& printerName,
                                    uint32_t spoolerJobId) {
  namespace job = rm::job;
  std::vector<uint8_t> record(job::kSize, 0);
  record[job::kSkipBlankPages] = options.skipBlank ? 1 : 0;
  PutU32(record, job::kPaperCode, uint32_t(options.paper));
  // The cast keeps the bits of a negative number: -1 is stored as FF FF FF FF.
  PutU32(record, job::kMediaType, uint32_t(options.mediaType));
  PutU32(record, job::kCopies, uint32_t(options.copies));
  PutU32(record, job::kCollate, options.collate ? 1 : 0);
  record[job::kDuplex] = uint8_t(options.duplex);
  record[job::kDuplex + 1] = uint8_t(options.duplex >> 8);
  record[job::kResolutionMode] = options.res1200 ? 1 : 0;
  PutU32(record, job::kSpoolerJobId, spoolerJobId);
  // Cuts a long name so that a zero byte remains behind it; this function does not rely on the
  // length check made in parsing.
  size_t n = std::min(printerName.size(), job::kSize - job::kPrinterName - 1);
  std::memcpy(record.data() + job::kPrinterName, printerName.data(), n);
  return record;
}

}  // namespace renderhost
