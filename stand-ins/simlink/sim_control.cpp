/*
 * Sends command lines over one loopback connection and cuts the replies out of the byte stream.
 * Ok, Value and WaitFor all go through Send, which keeps bytes past a reply's line end in pending_
 * for the next call. With no connection, Send answers with an "err" text instead of throwing.
 */
#include "sim_control.h"

#include <chrono>
#include <thread>

namespace simlink {

SimControl::SimControl() { Connect(PortFromEnvironment(kControlPortVariable)); }

SimControl::SimControl(uint16_t port) { Connect(port); }

SimControl::~SimControl() { CloseSocket(socket_); }

void SimControl::Connect(uint16_t port) {
  if (port != 0) socket_ = ConnectLoopback(port);
}

std::string SimControl::Send(const std::string& line) {
  // Held until the reply is in, so that two threads cannot take each other's answers.
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ == kNoSocket) return "err not connected";
  std::string out = line + "\n";
  if (!SendAll(socket_, out.data(), out.size())) return "err connection lost";
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!reply.empty() && reply.back() == '\r') reply.pop_back();
      return reply;
    }
    char buffer[4096];
    long n = RecvSome(socket_, buffer, sizeof buffer);
    if (n <= 0) return "err connection lost";
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool SimControl::Ok(const std::string& line) {
  std::string reply = Send(line);
  // The blank matters: "ok 5" passes, "okay" does not.
  return reply == "ok" || reply.rfind("ok ", 0) == 0;
}

// A bare "ok" gives an empty string, just as an "err" reply does.
std::string SimControl::Value(const std::string& line) {
  std::string reply = Send(line);
  if (reply.rfind("ok ", 0) == 0) return reply.substr(3);
  return std::string();
}

bool SimControl::WaitFor(const std::string& query, const std::string& want, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Value(query) == want) return true;
    // Tested after the query, so even a time-out of 0 asks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace simlink
