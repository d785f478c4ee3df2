// The module's copy of the current print-job record and the texts of the
// low-disk warning.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/host_interface.h"

namespace rm {

extern uint8_t printJobInfo[job::kSize];

inline uint8_t JobByte(size_t offset) { return printJobInfo[offset]; }
inline void SetJobByte(size_t offset, uint8_t v) { printJobInfo[offset] = v; }
inline uint16_t JobU16(size_t offset) {
  uint16_t v;
  std::memcpy(&v, printJobInfo + offset, 2);
  return v;
}
inline void SetJobU16(size_t offset, uint16_t v) { std::memcpy(printJobInfo + offset, &v, 2); }
inline int32_t JobI32(size_t offset) {
  int32_t v;
  std::memcpy(&v, printJobInfo + offset, 4);
  return v;
}
inline void SetJobI32(size_t offset, int32_t v) { std::memcpy(printJobInfo + offset, &v, 4); }

inline int32_t JobCopies() { return JobI32(job::kCopies); }
inline int32_t JobCollate() { return JobI32(job::kCollate); }
inline uint16_t JobDuplex() { return JobU16(job::kDuplex); }
inline uint16_t JobPageCount() { return JobU16(job::kPageCount); }
inline uint32_t SpoolerJobId() { return static_cast<uint32_t>(JobI32(job::kSpoolerJobId)); }
// The printer name at +1676, always terminated within the record.
const char* PrinterName();
// Keeps the lengths a host's record carries inside the record: the document
// block length at +64 cut to the bytes from +68 on, the printer name
// terminated.
void SanitiseJobRecord(uint8_t* record);

// Low-disk warning texts (string resources 2 and 1, built-in English when
// they cannot be loaded).
extern char16_t DiskSpaceText[256];
extern char16_t DiskSpaceCaption[128];
void LoadDiskSpaceTexts();

}  // namespace rm
