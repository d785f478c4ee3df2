/*
 * Packs a bridge header into its 12 wire bytes and unpacks it with checks, and gives printable
 * names for the codes.
 */
#include "bridge_frames.h"

namespace simlink::bridge {

// Checks nothing: a length above kMaxPayload is written as it is, and DecodeHeader then refuses
// it.
void EncodeHeader(const Header& h, uint8_t out[kHeaderSize]) {
  out[0] = static_cast<uint8_t>(h.op);
  out[1] = static_cast<uint8_t>(h.status);
  out[2] = 0;
  out[3] = 0;
  PutU32(out + 4, h.tag);
  PutU32(out + 8, h.length);
}

bool DecodeHeader(const uint8_t in[kHeaderSize], Header* h) {
  // The operations run from 1 to 6 without a gap, so two bounds are enough; one added after Close
  // needs the upper bound moved.
  if (in[0] < static_cast<uint8_t>(Op::Open) || in[0] > static_cast<uint8_t>(Op::Close)) return false;
  if (in[1] > static_cast<uint8_t>(Status::Transport)) return false;
  if (in[2] != 0 || in[3] != 0) return false;
  uint32_t length = GetU32(in + 8);
  if (length > kMaxPayload) return false;
  // Stored only after every check, so a refused header leaves *h untouched.
  h->op = static_cast<Op>(in[0]);
  h->status = static_cast<Status>(in[1]);
  h->tag = GetU32(in + 4);
  h->length = length;
  return true;
}

const char* OpName(Op op) {
  switch (op) {
    case Op::Open: return "open";
    case Op::Control: return "control";
    case Op::Read: return "read";
    case Op::Write: return "write";
    case Op::Cancel: return "cancel";
    case Op::Close: return "close";
  }
  return "?";
}

const char* StatusName(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "not-found";
    case Status::Invalid: return "invalid";
    case Status::Cancelled: return "cancelled";
    case Status::Gone: return "gone";
    case Status::Transport: return "transport";
  }
  return "?";
}

}  // namespace simlink::bridge
