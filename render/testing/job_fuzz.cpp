// Fuzzes a whole job: the first byte picks copies and collation, the rest is
// the PCL XL stream, run in host mode against the fake output library. The
// copies' spool file stays in memory. Among the seeds: text under clip
// regions and clip-box lists (its glyphs recorded in pieces), downloaded
// TrueType text among it whose glyphs are made for one placement (large,
// bold, vertical: the target finds no resident font data), scan lines
// under a raster pattern with runs outside the clip and the page.
//
// Seeds reach: rm::RunMainLoop rm::BeginPage rm::EndPage rm::ReplayCopies rm::RenderOutputBand rm::scan::FillLargePathSpans rm::PlayParallelogramInBand rm::PlayParallelogramAcrossBands rm::PlayParallelogramClipped rm::PlayTriangleInBand rm::PlayTriangleAcrossBands rm::PlayTriangleClipped rm::OpenBandBitmapPieces rm::PutBitmapInBoxes rm::PutClippedBitmap rm::NoteUncachedGlyph rm::RecordInBandPieces rm::ScanLineRel rm::OpenGroupInBands
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_job.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return rmtest::JobFuzzerFlags(argc, argv); }
extern "C" const char* __asan_default_options() { return rmtest::kJobFuzzerAsanOptions; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> stream(data + 1, data + size);
  auto record = rmtest::JobRecord(1 + (mode & 3), (mode >> 2) & 1);
  record[1100] = static_cast<uint8_t>((mode >> 3) & 7);  // duplex value
  record[1102] = static_cast<uint8_t>(mode >> 4);        // page count
  rmtest::FuzzJobOutput out;
  rmtest::MemoryFiles files;
  out.RunHostJob(stream, record, 1u + (mode & 0x70) * 37u);
  return 0;
}
