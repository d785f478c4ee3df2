// Fuzzes the module's file mode: the job record and the spool file as the
// spooler hands them over. The input's first bytes replace the start of a
// plain job record (up to all of its 2704 bytes), the rest is the spool
// file, kept in memory like the copies' spool files.
//
// Layout: bytes 0-1 the number of record bytes that follow (little-endian,
// at most 2704), those bytes, then the spool file to the end.
//
// Seeds reach: rm::PostFileJob rm::SanitiseJobRecord rm::RunMainLoop rm::BeginPage rm::RenderOutputBand
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/host_interface.h"
#include "fuzz_job.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t recordBytes = std::min<size_t>({static_cast<size_t>(data[0] | data[1] << 8), rm::job::kSize, size - 2});
  std::vector<uint8_t> record = rmtest::JobRecord();
  std::memcpy(record.data(), data + 2, recordBytes);
  int32_t copies, collate;
  std::memcpy(&copies, record.data() + rm::job::kCopies, 4);
  std::memcpy(&collate, record.data() + rm::job::kCollate, 4);
  if (collate == 1) {
    // Collated copies replay the job once each: keep their work bounded.
    copies %= 64;
    std::memcpy(record.data() + rm::job::kCopies, &copies, 4);
  }
  const std::vector<uint8_t> spool(data + 2 + recordBytes, data + size);
  rmtest::FuzzJobOutput out;
  rmtest::MemoryFiles files;
  const std::string path = files.Make(spool);
  if (!path.empty()) out.PostFileJob(path, record);
  return 0;
}
