// Agents' replies (and requests) as the search and the simulator's agent
// decode them: any bytes, never a crash, and what decodes encodes again.
//
// Seeds reach: vxnet::DecodeMessage vxnet::HasValue
#include <cstddef>
#include <cstdint>
#include <vector>

#include "snmp_ber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxnet::SnmpMessage m;
  if (!vxnet::DecodeMessage(data, size, &m)) return 0;
  std::vector<uint8_t> again;
  if (vxnet::EncodeMessage(m, &again)) {
    vxnet::SnmpMessage back;
    if (!vxnet::DecodeMessage(again.data(), again.size(), &back) || back.binds.size() != m.binds.size()) __builtin_trap();
  }
  for (const vxnet::VarBind& b : m.binds) (void)vxnet::HasValue(b);
  return 0;
}
