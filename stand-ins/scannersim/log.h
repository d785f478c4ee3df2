// The simulator's log on standard error. Levels: 0 errors, 1 connections
// and the device's decisions, 2 every request and reply, 3 hex dumps of all
// traffic as well.
#pragma once
#include <cstddef>
#include <cstdint>

namespace scansim {

void SetLogLevel(int level);
int LogLevel();
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// At level 3: a titled hex dump.
void LogBytes(const char* title, const uint8_t* data, size_t length);

}  // namespace scansim
