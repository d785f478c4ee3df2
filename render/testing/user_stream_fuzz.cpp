// Fuzzes user-defined streams on their own: a stream whose body comes from
// the input, recorded in ReadStream blocks cut where the input says, then
// played on two pages (the second time from inside another stream), and
// removed, against the fake output library.
//
// Layout: byte 0 bits 0-2 the number of blocks less one, bit 3 the stream
// recorded on the page instead of before it, bit 4 removed before the
// second page, bit 5 recorded again under the same name; bytes 1-2 where
// the blocks are cut (each a fraction of the rest); the rest the body.
//
// Seeds reach: rm::BeginStream rm::ReadStream rm::EndStream rm::ExecStream rm::StreamReadBytes rm::RemoveStream
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_job.h"
#include "stream_jobs.h"
#include "xl_stream.h"

namespace {

// The body in up to eight blocks; each cut takes a share of what is left.
void Define(rmtest::XlStream& s, const std::string& name, const std::vector<uint8_t>& body, int blocks, uint16_t cuts) {
  std::vector<size_t> sizes;
  size_t left = body.size();
  for (int i = 0; i + 1 < blocks && left > 1; ++i) {
    const size_t n = 1 + left * ((cuts >> (2 * i)) & 3) / 4;
    sizes.push_back(n);
    left -= n;
  }
  sizes.push_back(left);
  rmtest::DefineStream(s, name, body, sizes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  const int blocks = 1 + (flags & 7);
  const uint16_t cuts = static_cast<uint16_t>(data[1] | data[2] << 8);
  const std::vector<uint8_t> body(data + 3, data + size);

  rmtest::XlStream s;
  s.beginSession().openDataSource();
  if (!(flags & 8)) Define(s, "form", body, blocks, cuts);
  s.beginPage();
  if (flags & 8) Define(s, "form", body, blocks, cuts);
  rmtest::ExecStream(s, "form");
  if (flags & 16) rmtest::RemoveStream(s, "form");  // a page operator
  s.endPage();
  if (flags & 32) Define(s, "form", body, 1, 0);
  // A stream that plays the first one.
  rmtest::XlStream inner;
  rmtest::ExecStream(inner, "form");
  rmtest::DefineStream(s, "outer", inner.bytes());
  s.beginPage();
  rmtest::ExecStream(s, "outer");
  rmtest::RemoveStream(s, "outer");
  s.endPage();
  s.closeDataSource().endSession();
  rmtest::FuzzJobOutput out;
  out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1u << 16);
  return 0;
}
