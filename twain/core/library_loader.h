// The seam through which the data source loads the device monitor and the
// colour library: by full path from the folder of the source's own module,
// never by bare name, so that a library planted in the application's folder
// or on the search path is never taken. Windows loads for real; the native
// build loads nothing, and tests put in a fake.
#pragma once
#include <cstddef>
#include <string>

class CLibraryLoader {
 public:
  virtual ~CLibraryLoader() = default;
  // `fileName` from the source's own folder; null when the folder cannot be
  // read or the path does not fit, or the load fails.
  virtual void* LoadBesideSource(const std::string& fileName) = 0;
  // The address of the exported `name`, or null.
  virtual void* Find(void* library, const char* name) = 0;
  virtual void Free(void* library) = 0;
  // The system folder in the ANSI code page (the colour profiles live
  // under it); false when it cannot be read.
  virtual bool SystemFolder(std::string* folder) = 0;
};

CLibraryLoader& LibraryLoader();
void SetLibraryLoader(CLibraryLoader* loader);  // null: the build's own again
CLibraryLoader& DefaultLibraryLoader();

// The longest full path the source loads a library by, in characters
// (without the terminator).
constexpr size_t kLongestLibraryPath = 259;

// folder + fileName when the folder is known (it ends in a backslash) and
// the whole fits kLongestLibraryPath; false otherwise, and nothing is
// loaded then.
bool LibraryPathBeside(const std::wstring& folder, const std::wstring& fileName, std::wstring* path);
