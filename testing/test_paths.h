// Where a test finds the source tree and the build's program folder.
//
// ctest hands both to every test program at run time (VX_SOURCE_DIR and
// VX_BIN_DIR in the environment, set in cmake/project.cmake) rather than the
// compiler baking them in, so that a test file compiles to the same object in
// every checkout and the shared compiler cache serves them all. A program
// started by hand needs the two variables set the same way.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace vxtest {

inline std::string PathFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    throw std::runtime_error(std::string(name) + " is not set: run the test through ctest, or set " + name +
                             " as ctest does (the source tree; the build's bin folder)");
  }
  return value;
}

// The source tree's root: SourceDir() + "/render/testing/...".
inline std::string SourceDir() { return PathFromEnvironment("VX_SOURCE_DIR"); }

// The folder the build puts its programs and libraries in (build/<preset>/bin).
inline std::string BinDir() { return PathFromEnvironment("VX_BIN_DIR"); }

// A path in the temporary folder that no other test program running at the
// same time uses: `name` followed by a tag drawn once per process. Two builds
// or checkouts run their tests side by side on one machine, and a test's own
// name alone gave both the same folder.
inline std::filesystem::path TempPath(const std::string& name) {
  static const std::string tag = [] {
    std::random_device device;
    const uint64_t value = (uint64_t{device()} << 32) ^ device();
    return std::to_string(value);
  }();
  return std::filesystem::temp_directory_path() / (name + "-" + tag);
}

}  // namespace vxtest
