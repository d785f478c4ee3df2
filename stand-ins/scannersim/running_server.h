// The simulator's tests' fixture: a server on free ports of this machine,
// run on a thread of its own, with a control connection that has answered.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "log.h"
#include "server.h"
#include "sim_control.h"

namespace scansim::testing {

class RunningServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogLevel(0);
    server_ = std::make_unique<Server>(ServerOptions{});
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
    control_ = std::make_unique<simlink::SimControl>(server_->ControlPort());
    ASSERT_TRUE(control_->Ok("ping"));
  }
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::unique_ptr<simlink::SimControl> control_;
};

}  // namespace scansim::testing
