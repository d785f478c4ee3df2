// A library loader for tests: named "libraries" whose entries are functions
// of the test program (or of a stand-in linked into it), installed for the
// lifetime of the object.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/library_loader.h"

class CFakeLibraries : public CLibraryLoader {
 public:
  using Lookup = std::function<void*(const char*)>;

  CFakeLibraries() { SetLibraryLoader(this); }
  ~CFakeLibraries() override { SetLibraryLoader(nullptr); }

  // `file` answers each entry through `lookup` (null: not exported).
  void Add(const std::string& file, Lookup lookup) { m_libraries[file] = std::move(lookup); }
  void Add(const std::string& file, const std::map<std::string, void*>& entries) {
    Add(file, [entries](const char* name) -> void* {
      auto it = entries.find(name);
      return it == entries.end() ? nullptr : it->second;
    });
  }

  void* LoadBesideSource(const std::string& fileName) override {
    loads.push_back(fileName);
    auto it = m_libraries.find(fileName);
    return it == m_libraries.end() ? nullptr : &it->second;
  }
  void* Find(void* library, const char* name) override {
    return library ? (*static_cast<Lookup*>(library))(name) : nullptr;
  }
  void Free(void* library) override {
    if (library) ++frees;
  }
  bool SystemFolder(std::string* folder) override {
    if (!systemFolderKnown) return false;
    *folder = systemFolder;
    return true;
  }

  std::vector<std::string> loads;  // every file asked for, in order
  int frees = 0;
  std::string systemFolder = "C:\\windows\\system32";
  bool systemFolderKnown = true;

 private:
  std::map<std::string, Lookup> m_libraries;
};
