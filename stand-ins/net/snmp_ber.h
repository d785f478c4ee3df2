// SNMP v1/v2c messages in BER: the GetRequest a search sends and the
// GetResponse an agent returns (and the agent's side of the same, for the
// scanner simulator). No I/O; every decode is bounded by its input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxnet {

// Value and PDU tags.
enum : uint8_t {
  kTagInteger = 0x02,
  kTagOctetString = 0x04,
  kTagNull = 0x05,
  kTagOid = 0x06,
  kTagSequence = 0x30,
  kTagIpAddress = 0x40,
  kTagNoSuchObject = 0x80,
  kTagNoSuchInstance = 0x81,
  kTagEndOfMibView = 0x82,
  kPduGetRequest = 0xA0,
  kPduGetResponse = 0xA2,
};

enum : int32_t { kSnmpV1 = 0, kSnmpV2c = 1 };          // the version field
enum : int32_t { kNoError = 0, kNoSuchName = 2 };       // error-status values used here

struct VarBind {
  std::string oid;              // dotted text
  uint8_t type = kTagNull;      // the value's tag
  std::vector<uint8_t> value;   // the value's contents octets
};

struct SnmpMessage {
  int32_t version = kSnmpV2c;
  std::string community;
  uint8_t pdu = kPduGetRequest;
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::vector<VarBind> binds;
};

// Dotted OID text to its contents octets: at least two arcs, the first 0 to 2,
// the second below 40 unless the first is 2, every arc a 32-bit number.
bool EncodeOid(const std::string& text, std::vector<uint8_t>* out);
bool DecodeOid(const uint8_t* data, size_t length, std::string* text);

// The whole message; false when an OID of it is not valid.
bool EncodeMessage(const SnmpMessage& message, std::vector<uint8_t>* out);

// false for anything that is not one well-formed v1/v2c message with a
// GetRequest or GetResponse PDU (trailing bytes are refused too).
bool DecodeMessage(const uint8_t* data, size_t length, SnmpMessage* out);

// True when the bind carries a value (not NULL, not an exception).
bool HasValue(const VarBind& bind);

// The OID texts of a 256-byte OID list: one or two, the second only when it
// begins with "1". Texts are bounded by the buffer.
std::vector<std::string> OidListTexts(const char* oidList);

}  // namespace vxnet
