/*
 * Writes timed messages and hex dumps to standard error, checking the shared level before any
 * formatting is done.
 */
#include "log.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "hex.h"

namespace scansim {
namespace {
// Atomic, so it can change while another thread logs.
std::atomic<int> g_level{1};
}

void SetLogLevel(int level) { g_level = level; }
int LogLevel() { return g_level; }

void Log(int level, const char* format, ...) {
  if (level > g_level) return;
  // Time counts from the first message that passes the level.
  static const auto start = std::chrono::steady_clock::now();
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 1023 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "scannersim %8.3f %s\n", t, text);
}

void LogBytes(const char* title, const uint8_t* data, size_t length) {
  if (g_level < 3) return;
  std::string dump = HexDump(data, length);
  std::fprintf(stderr, "scannersim          %s (%zu bytes)\n%s", title, length, dump.c_str());
}

}  // namespace scansim
