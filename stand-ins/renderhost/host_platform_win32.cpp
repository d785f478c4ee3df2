/*
 * Provides the platform layer on the Windows loader and print spooler. A print job is a RAW
 * document whose output the spooler directs to a file in the scratch folder; the module writes
 * through the printer handle, and Finish ends the document, reads that file back and deletes it.
 * Printer setup adds the driver before the printer that names it. The output library is copied to
 * the driver folder only when the copy there is missing or differs.
 */
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <filesystem>

#include "host_files.h"
#include "host_platform.h"

namespace renderhost {
namespace {

// Reads the error code at the moment of the call, so it has to run before any other API call that
// could replace the code.
std::string LastError(const std::string& what) { return what + " (error " + std::to_string(GetLastError()) + ")"; }

class Win32Module : public LoadedModule {
 public:
  explicit Win32Module(HMODULE module) : module_(module) {}
  void* Find(const char* name) override { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }

 private:
  HMODULE module_;
};

class SpoolerJob : public PrinterJob {
 public:
  SpoolerJob(HANDLE printer, std::string name, std::string outputFile, DWORD jobId)
      : printer_(printer), name_(std::move(name)), outputFile_(std::move(outputFile)), jobId_(jobId) {}
  ~SpoolerJob() override { Close(); }
  void* Handle() override { return printer_; }
  std::string PrinterName() override { return name_; }
  uint32_t SpoolerJobId() override { return jobId_; }
  bool Finish(const std::function<bool(std::string_view)>& sink, std::string& error) override {
    // The document has to end before its output file is read, or the last data could be missing.
    Close();
    bool ok = ReadFileInBlocks(outputFile_, 0, sink);
    if (!ok) error = "cannot read the spooler's output file " + outputFile_;
    DeleteFileA(outputFile_.c_str());
    return ok;
  }

 private:
  void Close() {
    // Both Finish and the destructor come here; the null handle turns the second call into a
    // no-op.
    if (!printer_) return;
    EndDocPrinter(printer_);
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
  HANDLE printer_;
  std::string name_;
  std::string outputFile_;
  DWORD jobId_;
};

constexpr char kDriverName[] = "Wine PostScript Driver";

}  // namespace

std::unique_ptr<LoadedModule> LoadModule(const std::string& path, std::string& error) {
  // Dependencies of the module are looked for beside it first.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    error = LastError("cannot load " + path);
    return nullptr;
  }
  return std::make_unique<Win32Module>(module);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // When the buffer is too small the call returns the full buffer size, so only a smaller n is a
  // complete path. Otherwise the string is empty and the result is ".\".
  std::string folder(path, n < sizeof path ? n : 0);
  size_t cut = folder.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".\\") : folder.substr(0, cut + 1);
}

const char* RenderModuleFileName() { return "VelmoraRP.dll"; }

std::unique_ptr<PrinterJob> StartPrinterJob(const std::string& printer, const std::string& scratchFolder,
                                            std::string& error) {
  HANDLE handle = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, nullptr)) {
    error = LastError("cannot open the printer \"" + printer + "\"");
    return nullptr;
  }
  // Made absolute so that the path names the same file whatever folder the spooler would resolve
  // it from.
  std::string outputFile = std::filesystem::absolute(std::filesystem::path(scratchFolder) / "printer.spl").string();
  DOC_INFO_1A doc{};
  doc.pDocName = const_cast<char*>("renderhost job");
  doc.pOutputFile = const_cast<char*>(outputFile.c_str());
  doc.pDatatype = const_cast<char*>("RAW");
  DWORD jobId = StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&doc));
  if (jobId == 0) {
    // The message is built before ClosePrinter, which could change the error code.
    error = LastError("cannot start a document on \"" + printer + "\"");
    ClosePrinter(handle);
    return nullptr;
  }
  return std::make_unique<SpoolerJob>(handle, printer, outputFile, jobId);
}

bool InstallPrinter(const std::string& name, std::string& message) {
  DRIVER_INFO_3A driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>(kDriverName);
  driver.pDriverPath = const_cast<char*>("wineps.drv");
  driver.pDataFile = const_cast<char*>("generic.ppd");
  driver.pConfigFile = const_cast<char*>("wineps.drv");
  // A driver that is already installed counts as success, so setup can be repeated.
  if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) &&
      GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
    message = LastError("cannot add the printer driver");
    return false;
  }
  HANDLE existing = nullptr;
  // A printer that opens under this name is accepted as it is, without a look at its driver or
  // port.
  if (OpenPrinterA(const_cast<char*>(name.c_str()), &existing, nullptr)) {
    ClosePrinter(existing);
    message = "printer \"" + name + "\" is installed";
    return true;
  }
  PRINTER_INFO_2A info{};
  info.pPrinterName = const_cast<char*>(name.c_str());
  info.pPortName = const_cast<char*>("FILE:");
  info.pDriverName = const_cast<char*>(kDriverName);
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  // The name can still turn out to be taken here, which also counts as success but leaves no
  // handle to close.
  if (!added && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
    message = LastError("cannot add the printer \"" + name + "\"");
    return false;
  }
  if (added) ClosePrinter(added);
  message = "printer \"" + name + "\" is installed";
  return true;
}

bool PlaceOutputLibrary(const std::string& fromFolder, std::string& message) {
  std::string source = fromFolder + "MOLBYfm.dll";
  std::string library;
  if (!ReadWholeFile(source, library)) return true;  // nothing to place: the module reports the missing library
  DWORD needed = 0;
  // Called without a buffer, this fails but stores the size needed in bytes; a size still at 0
  // means the folder could not be determined.
  GetPrinterDriverDirectoryA(nullptr, nullptr, 1, nullptr, 0, &needed);
  std::string folder(needed + 1, '\0');
  if (needed == 0 ||
      !GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder.data()), needed, &needed)) {
    message = LastError("cannot find the printer driver folder");
    return false;
  }
  // Drops the terminator and the spare byte, so that the subfolder is appended to the text and not
  // behind zero bytes.
  folder.resize(std::strlen(folder.c_str()));
  folder += "\\3";
  // The result is not checked because the folder may well exist already; if it could not be made,
  // the copy below fails and reports it.
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string target = folder + "\\MOLBYfm.DLL";
  std::string placed;
  // Compares the contents, so an identical library is left alone; overwriting one that a process
  // has loaded would fail.
  if (ReadWholeFile(target, placed) && placed == library) return true;
  if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
    message = LastError("cannot copy " + source + " to " + target);
    return false;
  }
  return true;
}

}  // namespace renderhost
