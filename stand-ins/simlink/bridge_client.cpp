/*
 * Client side of the USB bridge: turns open, control, read and write calls into tagged frames on
 * one loopback connection and waits for the matching response. ioMutex_ lets one request and its
 * response finish before the next begins, while sendMutex_ guards just the sending, so that Cancel
 * can send a frame while a Read sits waiting. readMutex_ guards the flags with which Read and
 * Cancel agree on who acts.
 */
#include "bridge_client.h"

#include <cstring>

namespace simlink {

using bridge::Header;
using bridge::Op;
using bridge::Status;

std::unique_ptr<BridgeHandle> BridgeHandle::Open(uint16_t port, const std::string& path, Status* status) {
  *status = Status::Transport;
  // These early returns leave Transport in *status, set above.
  if (port == 0 || path.size() > bridge::kMaxPayload) return nullptr;
  SocketHandle s = ConnectLoopback(port);
  if (s == kNoSocket) return nullptr;
  // From here the handle owns the socket, so a refused open closes it when the handle is
  // destroyed.
  std::unique_ptr<BridgeHandle> handle(new BridgeHandle(s));
  std::vector<uint8_t> reply;
  *status = handle->Exchange(Op::Open, path.data(), static_cast<uint32_t>(path.size()), nullptr, 0, &reply);
  if (*status != Status::Ok) return nullptr;
  return handle;
}

void BridgeHandle::Shutdown() {
  // Takes no lock, because a blocked Read holds ioMutex_ and has to be woken from another thread.
  closing_ = true;
  ShutdownSocket(socket_);
}

BridgeHandle::~BridgeHandle() {
  // Must come before the lock: it makes a blocked receive fail, which frees ioMutex_. The other
  // way round, the destructor could wait for ever.
  Shutdown();
  std::lock_guard<std::mutex> io(ioMutex_);  // a call still inside leaves first
  CloseSocket(socket_);
}

bool BridgeHandle::SendFrame(Op op, uint32_t tag, const void* a, uint32_t aLength, const void* b, uint32_t bLength) {
  Header h;
  h.op = op;
  h.tag = tag;
  h.length = aLength + bLength;
  uint8_t header[bridge::kHeaderSize];
  bridge::EncodeHeader(h, header);
  // Header and both parts go out under one lock, so a Cancel from another thread cannot land in
  // the middle of a frame.
  std::lock_guard<std::mutex> lock(sendMutex_);
  return SendAll(socket_, header, sizeof header) && (aLength == 0 || SendAll(socket_, a, aLength)) &&
         (bLength == 0 || SendAll(socket_, b, bLength));
}

Status BridgeHandle::Request(Op op, const void* a, uint32_t aLength, const void* b, uint32_t bLength,
                             uint32_t* tag) {
  if (closing_) return Status::Transport;
  // Added in 64 bits, since in 32 bits 0xFFFFFFFF + 8 would wrap to 7 and pass the check.
  if (static_cast<uint64_t>(aLength) + bLength > bridge::kMaxPayload) return Status::Invalid;
  *tag = nextTag_++;
  return SendFrame(op, *tag, a, aLength, b, bLength) ? Status::Ok : Status::Transport;
}

Status BridgeHandle::Response(Op op, uint32_t tag, std::vector<uint8_t>* reply) {
  uint8_t header[bridge::kHeaderSize];
  Header h;
  if (!RecvAll(socket_, header, sizeof header) || !bridge::DecodeHeader(header, &h)) return Status::Transport;
  // With one request in flight, a different op or tag means the stream is out of step, which is
  // treated as a broken connection.
  if (h.op != op || h.tag != tag) return Status::Transport;
  reply->resize(h.length);
  if (h.length > 0 && !RecvAll(socket_, reply->data(), h.length)) return Status::Transport;
  return h.status;
}

Status BridgeHandle::Exchange(Op op, const void* a, uint32_t aLength, const void* b, uint32_t bLength,
                              std::vector<uint8_t>* reply) {
  reply->clear();
  uint32_t tag = 0;
  Status s = Request(op, a, aLength, b, bLength, &tag);
  return s == Status::Ok ? Response(op, tag, reply) : s;
}

Status BridgeHandle::Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                             uint32_t* returned) {
  *returned = 0;
  if (inLength > 0 && !in) return Status::Invalid;
  std::lock_guard<std::mutex> io(ioMutex_);
  uint8_t head[8];
  bridge::PutU32(head, code);
  bridge::PutU32(head + 4, outLength);
  std::vector<uint8_t> reply;
  Status s = Exchange(Op::Control, head, sizeof head, in, inLength, &reply);
  if (s != Status::Ok) return s;
  // Checked before the copy, so an oversized reply cannot run past the caller's buffer.
  if (reply.size() > outLength) return Status::Transport;
  if (!reply.empty()) std::memcpy(out, reply.data(), reply.size());
  *returned = static_cast<uint32_t>(reply.size());
  return Status::Ok;
}

Status BridgeHandle::Read(void* buffer, uint32_t length, uint32_t* done) {
  *done = 0;
  {
    std::lock_guard<std::mutex> r(readMutex_);
    // Set before waiting for ioMutex_, so a Cancel also counts while this Read still queues behind
    // another call.
    readCalled_ = true;
  }
  std::vector<uint8_t> reply;
  Status s;
  {
    std::lock_guard<std::mutex> io(ioMutex_);
    uint32_t tag = 0;
    {
      // The request goes out under readMutex_, so a Cancel either is kept
      // here or follows the request on the connection.
      std::lock_guard<std::mutex> r(readMutex_);
      uint8_t head[4];
      bridge::PutU32(head, length);
      // A Cancel that came first ends the read here, without sending a request.
      s = cancelKept_ ? Status::Cancelled : Request(Op::Read, head, sizeof head, nullptr, 0, &tag);
      readSent_ = s == Status::Ok;
    }
    if (s == Status::Ok) s = Response(Op::Read, tag, &reply);
  }
  {
    std::lock_guard<std::mutex> r(readMutex_);
    // Cleared together once the read is over, so a kept cancel cannot reach the next Read.
    readCalled_ = readSent_ = cancelKept_ = false;
  }
  if (reply.size() > length) return Status::Transport;
  if (!reply.empty()) std::memcpy(buffer, reply.data(), reply.size());
  *done = static_cast<uint32_t>(reply.size());
  return s;
}

Status BridgeHandle::Write(const void* buffer, uint32_t length, uint32_t* done) {
  *done = 0;
  std::lock_guard<std::mutex> io(ioMutex_);
  std::vector<uint8_t> reply;
  Status s = Exchange(Op::Write, buffer, length, nullptr, 0, &reply);
  if (s != Status::Ok) return s;
  if (reply.size() != 4) return Status::Transport;
  uint32_t accepted = bridge::GetU32(reply.data());
  *done = accepted > length ? length : accepted;
  return Status::Ok;
}

void BridgeHandle::Cancel() {
  if (closing_) return;
  std::lock_guard<std::mutex> r(readMutex_);
  if (!readCalled_) return;  // nothing to wake
  // After the request has gone out, a frame follows it on the connection and the waiting Read gets
  // its status from its own response; before that, the flag is left for Read to find.
  if (readSent_)
    SendFrame(Op::Cancel, 0, nullptr, 0, nullptr, 0);
  else
    cancelKept_ = true;
}

bool BridgeHandle::ReadOutstanding() {
  std::lock_guard<std::mutex> r(readMutex_);
  return readCalled_;
}

}  // namespace simlink
