// A socat pseudo-terminal pair in a private folder: the client's end at
// near_ and a fake modem's at far_. socat is stopped, by its pid, when the
// test ends.
#pragma once

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tests/clients/support/client_test_support.h"

namespace clienttest {

class PtyPair : public ::testing::Test {
protected:
  void SetUp() override {
    near_ = dir_.file("near");
    far_ = dir_.file("far");
    socat_ = std::make_unique<kivtest::ChildProcess>(
        "/usr/bin/socat", std::vector<std::string>{"pty,raw,echo=0,link=" + near_, "pty,raw,echo=0,link=" + far_});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(near_) && std::filesystem::exists(far_); }));
  }
  void TearDown() override {
    if (socat_) socat_->stop(SIGTERM, std::chrono::seconds(2));
  }

  kivtest::TempDir dir_;
  std::string near_, far_;
  std::unique_ptr<kivtest::ChildProcess> socat_;
};

} // namespace clienttest
