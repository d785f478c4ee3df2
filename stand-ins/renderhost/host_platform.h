// What renderhost needs of the operating system: loading the render module,
// the spooler's printer (file mode) and the place of the output library in
// host mode. host_platform_win32.cpp is the Windows form, host_platform_posix.cpp
// the native one.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace renderhost {

class LoadedModule {
 public:
  virtual ~LoadedModule() = default;
  virtual void* Find(const char* name) = 0;
};

// Loads the library at `path`; null with `error` set when it cannot. The
// library stays loaded for the rest of the process, as the render module does
// in the driver's host (and leak reports can still name its code).
std::unique_ptr<LoadedModule> LoadModule(const std::string& path, std::string& error);

// The folder of the running program, ending in a separator.
std::string ProgramFolder();

// "VelmoraRP.dll" or "VelmoraRP.so".
const char* RenderModuleFileName();

// A printer job that the render module writes into (file mode). On Windows a
// spooler document on the named printer, its data going to a file; natively
// `printer` names a file that the job appends to.
class PrinterJob {
 public:
  virtual ~PrinterJob() = default;
  virtual void* Handle() = 0;           // what the module is given as its printer handle
  virtual std::string PrinterName() = 0; // what goes into the job record
  virtual uint32_t SpoolerJobId() = 0;
  // Ends the job and hands every byte written to the printer to `sink`, a
  // block at a time.
  virtual bool Finish(const std::function<bool(std::string_view)>& sink, std::string& error) = 0;
};

// `scratchFolder` may hold the job's own files (the spooler's output file).
std::unique_ptr<PrinterJob> StartPrinterJob(const std::string& printer, const std::string& scratchFolder,
                                            std::string& error);

// Sets up a printer of that name in the spooler; true when it exists now.
bool InstallPrinter(const std::string& name, std::string& message);

// Host mode: the render module loads the output library from the printer
// driver folder (its version-3 subfolder), where a driver installation puts
// it. Places the library found in `fromFolder` there when it is missing or
// differs; false with `message` set when that fails. Natively nothing to do.
bool PlaceOutputLibrary(const std::string& fromFolder, std::string& message);

}  // namespace renderhost
