// Fuzzes what the host-mode job record says about the job: copies,
// collation, duplex and page count take any value from the input (collated
// copies below 64, as each replays the job), ahead of
// a job stream, run in host mode in chunks the input chooses.
//
// Layout: bytes 0-3 the copies, 4-7 the collation (little-endian int32),
// 8-9 the duplex value, 10-11 the page count, byte 12 the chunk size; the
// rest the job stream.
//
// Seeds reach: rm::TakeJobRecord rm::RunMainLoop rm::ReplayCopies rm::AtCollatedCopyEnd rm::RenderOutputBand
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/host_interface.h"
#include "fuzz_job.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  std::vector<uint8_t> record = rmtest::JobRecord();
  std::memcpy(record.data() + rm::job::kCopies, data, 4);
  std::memcpy(record.data() + rm::job::kCollate, data + 4, 4);
  int32_t copies, collate;
  std::memcpy(&copies, data, 4);
  std::memcpy(&collate, data + 4, 4);
  if (collate == 1) {
    // Collated copies replay the job once each: keep their work bounded.
    copies %= 64;
    std::memcpy(record.data() + rm::job::kCopies, &copies, 4);
  }
  std::memcpy(record.data() + rm::job::kDuplex, data + 8, 2);
  std::memcpy(record.data() + rm::job::kPageCount, data + 10, 2);
  const std::vector<uint8_t> stream(data + 13, data + size);
  rmtest::FuzzJobOutput out;
  rmtest::MemoryFiles files;
  out.RunHostJob(stream, record, 1u + data[12] * 61u);
  return 0;
}
