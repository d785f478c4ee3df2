/*
 * Builds the answer to one SNMP request by decoding it, filling in a copy from the device settings
 * and encoding that copy. It keeps no state between calls.
 */
#include "snmp_agent.h"

#include "snmp_ber.h"

namespace scansim {
namespace {

constexpr char kSysName[] = "1.3.6.1.2.1.1.5.0";
constexpr char kPhysAddress[] = "1.3.6.1.2.1.2.2.1.6.1";

// Fills type and value and leaves the OID alone; on false, out is untouched, so the caller decides
// how a missing object is reported.
bool Lookup(const DeviceSettings& s, const std::string& oid, vxnet::VarBind* out) {
  auto text = [out](const std::string& v) {
    out->type = vxnet::kTagOctetString;
    out->value.assign(v.begin(), v.end());
    return true;
  };
  if (oid == s.snmpOid) return text(s.snmpModel);
  if (oid == kSysName) return text(s.snmpName);
  if (oid == kPhysAddress) {
    out->type = vxnet::kTagOctetString;
    out->value.assign(s.snmpMac.begin(), s.snmpMac.end());
    return true;
  }
  return false;
}

}  // namespace

bool SnmpAnswer(const DeviceSettings& settings, const uint8_t* request, size_t length, std::vector<uint8_t>* reply) {
  if (!settings.snmp) return false;
  vxnet::SnmpMessage m;
  if (!vxnet::DecodeMessage(request, length, &m) || m.pdu != vxnet::kPduGetRequest ||
      m.community != settings.snmpCommunity)
    return false;
  // Copying keeps the fields not overwritten below, so the reply matches its request.
  vxnet::SnmpMessage r = m;
  r.pdu = vxnet::kPduGetResponse;
  r.errorStatus = vxnet::kNoError;
  r.errorIndex = 0;
  for (size_t i = 0; i < r.binds.size(); ++i) {
    vxnet::VarBind& b = r.binds[i];
    b.value.clear();
    if (Lookup(settings, b.oid, &b)) continue;
    if (m.version == vxnet::kSnmpV1) {
      // v1: the request comes back unchanged with the error.
      r.binds = m.binds;
      r.errorStatus = vxnet::kNoSuchName;
      // Indexes count from 1: a miss on the second object gives 2.
      r.errorIndex = static_cast<int32_t>(i + 1);
      break;
    }
    b.type = vxnet::kTagNoSuchObject;
  }
  return vxnet::EncodeMessage(r, reply);
}

}  // namespace scansim
