/*
 * Turns SNMP messages into BER bytes and back. Encoding works from the inside out: each level is
 * built in its own vector, because its length must be known before its header is written. Decoding
 * goes the other way, with one Reader per level that sees only the contents of the level above, so
 * an inner length cannot reach past its parent. Both directions share the OID conversion, and a
 * failed EncodeMessage or DecodeMessage leaves the caller's output unchanged.
 */
#include "snmp_ber.h"

#include <cstring>

namespace vxnet {
namespace {

constexpr size_t kMaxOidArcs = 128;
constexpr size_t kOidListBytes = 256;

// Lengths below 128 take one byte; longer ones take a count byte with the top bit set, then the
// length, high byte first. 300 becomes 82 01 2C.
void PutLength(size_t n, std::vector<uint8_t>* out) {
  if (n < 0x80) {
    out->push_back(static_cast<uint8_t>(n));
    return;
  }
  uint8_t bytes[sizeof(size_t)];
  int count = 0;
  for (size_t v = n; v; v >>= 8) bytes[count++] = static_cast<uint8_t>(v);
  out->push_back(static_cast<uint8_t>(0x80 | count));
  while (count) out->push_back(bytes[--count]);
}

void PutTlv(uint8_t tag, const std::vector<uint8_t>& contents, std::vector<uint8_t>* out) {
  out->push_back(tag);
  PutLength(contents.size(), out);
  out->insert(out->end(), contents.begin(), contents.end());
}

void PutInteger(int32_t v, std::vector<uint8_t>* out) {
  std::vector<uint8_t> c;
  // Two's complement, shortest form.
  int bytes = 4;
  // A leading byte is dropped only while it repeats the sign bit of the byte after it. 128 keeps
  // two bytes, 00 80, since 80 alone would read as -128; -129 becomes FF 7F.
  while (bytes > 1) {
    const int32_t top = v >> (8 * (bytes - 1));
    const int nextBit = (v >> (8 * (bytes - 1) - 1)) & 1;
    if ((top == 0 && nextBit == 0) || (top == -1 && nextBit == 1)) --bytes;
    else break;
  }
  for (int i = bytes - 1; i >= 0; --i) c.push_back(static_cast<uint8_t>(v >> (8 * i)));
  PutTlv(kTagInteger, c, out);
}

// A cursor over one level of TLVs.
struct Reader {
  const uint8_t* p;
  size_t left;

  // Steps over one element and hands out its contents as a pointer into the input, not a copy, so
  // the input must outlive it. On failure the cursor stays where it was, though *tag may already
  // be set.
  bool Next(uint8_t* tag, const uint8_t** contents, size_t* length) {
    if (left < 2) return false;
    *tag = p[0];
    if ((*tag & 0x1F) == 0x1F) return false;  // no multi-byte tags in SNMP
    size_t n = p[1];
    size_t header = 2;
    if (n & 0x80) {
      const size_t count = n & 0x7F;
      if (count == 0 || count > 4 || left < 2 + count) return false;  // no indefinite lengths
      n = 0;
      for (size_t i = 0; i < count; ++i) n = n << 8 | p[2 + i];
      header += count;
    }
    // The checks above ensure header <= left, so the subtraction cannot wrap; testing header + n >
    // left instead could overflow where size_t has 32 bits.
    if (n > left - header) return false;
    *contents = p + header;
    *length = n;
    p += header + n;
    left -= header + n;
    return true;
  }

  // A wrong tag still moves the cursor past the element, so a caller cannot try again with another
  // tag.
  bool Expect(uint8_t want, const uint8_t** contents, size_t* length) {
    uint8_t tag = 0;
    return Next(&tag, contents, length) && tag == want;
  }

  bool Integer(int32_t* v) {
    const uint8_t* c = nullptr;
    size_t n = 0;
    if (!Expect(kTagInteger, &c, &n) || n == 0 || n > 4) return false;
    // Starting from all ones extends the sign of a short negative number: FF 7F gives FFFFFF7F,
    // which is -129.
    uint32_t u = (c[0] & 0x80) ? 0xFFFFFFFFu : 0;
    for (size_t i = 0; i < n; ++i) u = u << 8 | c[i];
    *v = static_cast<int32_t>(u);
    return true;
  }
};

}  // namespace

bool EncodeOid(const std::string& text, std::vector<uint8_t>* out) {
  std::vector<uint32_t> arcs;
  size_t i = 0;
  while (i <= text.size()) {
    // Each pass must start on a digit, which refuses empty text, a leading or doubled dot and,
    // through i == text.size(), a trailing dot.
    if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
    uint64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after every digit, so v cannot overflow its 64 bits however long the number is.
      if (v > 0xFFFFFFFFu) return false;
      ++i;
    }
    arcs.push_back(static_cast<uint32_t>(v));
    if (arcs.size() > kMaxOidArcs) return false;
    if (i == text.size()) break;
    if (text[i] != '.') return false;
    ++i;
  }
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
  // The first two arcs share one 32-bit number, arcs[0] * 40 + arcs[1], which must not wrap.
  if (arcs[0] == 2 && arcs[1] > 0xFFFFFFFFu - 80) return false;
  out->clear();
  auto put = [out](uint32_t v) {
    // Five groups of 7 bits are enough for 32 bits. They are collected low group first and written
    // in reverse, with the top bit set on all but the last.
    uint8_t b[5];
    int n = 0;
    do {
      b[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v);
    while (n > 1) out->push_back(static_cast<uint8_t>(b[--n] | 0x80));
    out->push_back(b[0]);
  };
  // 1.3 becomes 43 (2B); 2.999 becomes 1079, written as 88 37.
  put(arcs[0] * 40 + arcs[1]);
  for (size_t k = 2; k < arcs.size(); ++k) put(arcs[k]);
  return true;
}

bool DecodeOid(const uint8_t* data, size_t length, std::string* text) {
  if (length == 0) return false;
  text->clear();
  size_t arcs = 0;
  uint64_t v = 0;
  bool inArc = false;
  for (size_t i = 0; i < length; ++i) {
    if (!inArc && data[i] == 0x80) return false;  // no leading padding
    v = v << 7 | (data[i] & 0x7F);
    // The extra 80 leaves room for a first number that carries two arcs; stopping here also keeps
    // the shift from overflowing.
    if (v > 0xFFFFFFFFu + 80ull) return false;
    inArc = true;
    if (data[i] & 0x80) continue;
    if (arcs == 0) {
      // Only a first arc of 2 can give 80 or more: 43 splits into 1.3, and 1079 into 2.999.
      const uint64_t first = v < 80 ? v / 40 : 2;
      *text = std::to_string(first) + "." + std::to_string(v - first * 40);
      arcs = 2;
    } else {
      if (v > 0xFFFFFFFFu) return false;
      *text += "." + std::to_string(v);
      if (++arcs > kMaxOidArcs) return false;
    }
    v = 0;
    inArc = false;
  }
  // Input that ends on a byte with the top bit set has stopped in the middle of an arc.
  return !inArc;
}

bool EncodeMessage(const SnmpMessage& m, std::vector<uint8_t>* out) {
  std::vector<uint8_t> binds;
  for (const VarBind& b : m.binds) {
    std::vector<uint8_t> oid, bind;
    if (!EncodeOid(b.oid, &oid)) return false;
    PutTlv(kTagOid, oid, &bind);
    PutTlv(b.type, b.value, &bind);
    PutTlv(kTagSequence, bind, &binds);
  }
  std::vector<uint8_t> pdu;
  PutInteger(m.requestId, &pdu);
  PutInteger(m.errorStatus, &pdu);
  PutInteger(m.errorIndex, &pdu);
  PutTlv(kTagSequence, binds, &pdu);
  std::vector<uint8_t> body;
  PutInteger(m.version, &body);
  PutTlv(kTagOctetString, std::vector<uint8_t>(m.community.begin(), m.community.end()), &body);
  PutTlv(m.pdu, pdu, &body);
  out->clear();
  PutTlv(kTagSequence, body, out);
  return true;
}

bool DecodeMessage(const uint8_t* data, size_t length, SnmpMessage* out) {
  Reader top{data, length};
  const uint8_t* c = nullptr;
  size_t n = 0;
  if (!top.Expect(kTagSequence, &c, &n) || top.left != 0) return false;
  Reader body{c, n};
  // Filled locally and moved out at the end, so a message refused halfway leaves *out as it was.
  SnmpMessage m;
  if (!body.Integer(&m.version) || (m.version != kSnmpV1 && m.version != kSnmpV2c)) return false;
  if (!body.Expect(kTagOctetString, &c, &n)) return false;
  m.community.assign(reinterpret_cast<const char*>(c), n);
  uint8_t tag = 0;
  if (!body.Next(&tag, &c, &n) || (tag != kPduGetRequest && tag != kPduGetResponse) || body.left != 0) return false;
  m.pdu = tag;
  Reader pdu{c, n};
  if (!pdu.Integer(&m.requestId) || !pdu.Integer(&m.errorStatus) || !pdu.Integer(&m.errorIndex)) return false;
  if (!pdu.Expect(kTagSequence, &c, &n) || pdu.left != 0) return false;
  Reader list{c, n};
  // An empty list is accepted and gives a message without binds.
  while (list.left > 0) {
    if (!list.Expect(kTagSequence, &c, &n)) return false;
    Reader bind{c, n};
    VarBind b;
    if (!bind.Expect(kTagOid, &c, &n) || !DecodeOid(c, n, &b.oid)) return false;
    if (!bind.Next(&b.type, &c, &n) || bind.left != 0) return false;
    b.value.assign(c, c + n);
    m.binds.push_back(std::move(b));
  }
  *out = std::move(m);
  return true;
}

bool HasValue(const VarBind& bind) {
  // Only the tag decides, so a string of length zero still counts as a value.
  return bind.type != kTagNull && bind.type != kTagNoSuchObject && bind.type != kTagNoSuchInstance &&
         bind.type != kTagEndOfMibView;
}

std::vector<std::string> OidListTexts(const char* oidList) {
  std::vector<std::string> texts;
  if (!oidList) return texts;
  const size_t first = strnlen(oidList, kOidListBytes);
  if (first == 0) return texts;
  texts.emplace_back(oidList, first);
  // The bounds test comes first: a first text of 255 or 256 characters leaves no room for a
  // second, and nothing past the buffer is read.
  if (first + 1 < kOidListBytes && oidList[first + 1] == '1') {
    const char* second = oidList + first + 1;
    texts.emplace_back(second, strnlen(second, kOidListBytes - first - 1));
  }
  return texts;
}

}  // namespace vxnet
