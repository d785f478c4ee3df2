// The scanner's SNMP agent (v1 and v2c GetRequest): what it answers for the
// objects it has, from the device settings. No I/O; the server carries the
// datagrams on the SNMP port of 127.0.0.1 and ::1.
//
// Objects: the device OID (snmp-oid, an OCTET STRING with the model name),
// sysName.0 (snmp-name) and ifPhysAddress.1 (snmp-mac, 6 bytes). Requests in
// another community, other PDUs and malformed datagrams get no answer; an
// unknown object is noSuchObject (v2c) or a noSuchName error (v1).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device.h"

namespace scansim {

// The reply datagram for one request datagram; false when none is sent.
bool SnmpAnswer(const DeviceSettings& settings, const uint8_t* request, size_t length, std::vector<uint8_t>* reply);

}  // namespace scansim
