/*
 * Provides the native platform layer on dlopen and stdio, with a plain file in the printer's
 * place. StartPrinterJob notes the file's length, the module appends through the handle, and
 * Finish reads back only what lies behind that length.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "host_files.h"
#include "host_platform.h"

namespace renderhost {
namespace {

class PosixModule : public LoadedModule {
 public:
  explicit PosixModule(void* module) : module_(module) {}
  void* Find(const char* name) override { return dlsym(module_, name); }

 private:
  // Not passed to dlclose, so addresses from Find stay valid after this object is gone.
  void* module_;
};

// The native printer: a file that the job appends to, the module writing
// through the FILE* it is handed.
class FileJob : public PrinterJob {
 public:
  FileJob(FILE* file, std::string path, long start) : file_(file), path_(std::move(path)), start_(start) {}
  ~FileJob() override {
    if (file_) std::fclose(file_);
  }
  void* Handle() override { return file_; }
  std::string PrinterName() override { return path_; }
  uint32_t SpoolerJobId() override { return 0; }
  bool Finish(const std::function<bool(std::string_view)>& sink, std::string& error) override {
    // Closing flushes what stdio still buffers, so the read below sees the job's last bytes. The
    // null that follows keeps the destructor from closing the file again.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!ReadFileInBlocks(path_, uint64_t(start_), sink)) {
      error = "cannot read the printer file " + path_;
      return false;
    }
    return true;
  }

 private:
  FILE* file_;
  std::string path_;
  long start_;
};

}  // namespace

std::unique_ptr<LoadedModule> LoadModule(const std::string& path, std::string& error) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = "cannot load " + path + (why ? std::string(": ") + why : std::string());
    return nullptr;
  }
  return std::make_unique<PosixModule>(module);
}

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminator, so the length comes from its result; a failure gives an empty
  // string and then "./".
  std::string folder(path, n > 0 ? size_t(n) : 0);
  size_t cut = folder.rfind('/');
  return cut == std::string::npos ? std::string("./") : folder.substr(0, cut + 1);
}

const char* RenderModuleFileName() { return "VelmoraRP.so"; }

std::unique_ptr<PrinterJob> StartPrinterJob(const std::string& printer, const std::string&, std::string& error) {
  FILE* file = std::fopen(printer.c_str(), "ab");
  if (!file) {
    error = "cannot open the printer file " + printer;
    return nullptr;
  }
  // Moves to the end so that ftell gives the old length: with 500 bytes already there, Finish
  // hands on the data from byte 500.
  std::fseek(file, 0, SEEK_END);
  long start = std::ftell(file);
  return std::make_unique<FileJob>(file, printer, start < 0 ? 0 : start);
}

bool InstallPrinter(const std::string&, std::string& message) {
  message = "the native build has no spooler; file mode writes to a file named as the printer";
  return false;
}

bool PlaceOutputLibrary(const std::string&, std::string&) { return true; }

}  // namespace renderhost
