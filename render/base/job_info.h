// The fields of the job's print-job record (CurrentJob().printJobInfo) and
// the texts of the low-disk warning.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/host_interface.h"
#include "base/job_context.h"

namespace rm {

inline uint8_t JobByte(size_t offset) { return CurrentJob().printJobInfo[offset]; }
inline void SetJobByte(size_t offset, uint8_t v) { CurrentJob().printJobInfo[offset] = v; }
inline uint16_t JobU16(size_t offset) {
  uint16_t v;
  std::memcpy(&v, CurrentJob().printJobInfo + offset, 2);
  return v;
}
inline void SetJobU16(size_t offset, uint16_t v) { std::memcpy(CurrentJob().printJobInfo + offset, &v, 2); }
inline int32_t JobI32(size_t offset, const JobContext& context = CurrentJob()) {
  int32_t v;
  std::memcpy(&v, context.printJobInfo + offset, 4);
  return v;
}
inline void SetJobI32(size_t offset, int32_t v) { std::memcpy(CurrentJob().printJobInfo + offset, &v, 4); }

inline int32_t JobCopies() { return JobI32(job::kCopies); }
inline int32_t JobCollate() { return JobI32(job::kCollate); }
inline uint16_t JobDuplex() { return JobU16(job::kDuplex); }
inline uint16_t JobPageCount() { return JobU16(job::kPageCount); }
inline uint32_t SpoolerJobId(const JobContext& context = CurrentJob()) {
  return static_cast<uint32_t>(JobI32(job::kSpoolerJobId, context));
}
// The printer name at +1676, terminated within the record (SanitiseJobRecord
// ends the record with a zero byte, and the job's record starts zeroed).
inline const char* PrinterName(const JobContext& context = CurrentJob()) {
  return reinterpret_cast<const char*>(context.printJobInfo + job::kPrinterName);
}
// Keeps the lengths a host's record carries inside the record: the document
// block length at +64 cut to the bytes from +68 on, the printer name
// terminated.
void SanitiseJobRecord(uint8_t* record);

// Loads the job's low-disk warning texts (string resources 2 and 1,
// built-in English when they cannot be loaded).
void LoadDiskSpaceTexts();

}  // namespace rm
