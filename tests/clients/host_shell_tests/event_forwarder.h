// kivevent forwarding the simulated host's events to kiv2cl's own event
// listener, as a site runs it beside kivdrvd: the test raises an event with
// kivsimctl and the program learns of it as it would of a real one.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/clients/support/client_test_support.h"
#include "tests/events/daemon_process.h"

namespace hostshell {

class EventForwarder {
public:
  ~EventForwarder() { Stop(); }
  // kivevent on kivdrvd's port towards the client's event port, polling
  // every second with a keep-alive every second; returns once heard()
  // holds (the keep-alive reached the program).
  void Start(uint16_t ipc_port, const std::string &event_port, const std::string &dir,
             const std::function<bool()> &heard) {
    group_ = std::make_unique<evtest::ProgramGroup>(
        "kivevent",
        std::vector<std::string>{"-g", std::to_string(ipc_port), "-s", "1", "-k", "1", "-e", event_port, "-i", "1",
                                 "-h", "127.0.0.1"},
        dir);
    ASSERT_TRUE(clienttest::WaitUntil(
        [&] {
          QCoreApplication::processEvents();
          return heard();
        },
        std::chrono::seconds(60)))
        << group_->err();
  }
  void Stop() {
    if (group_) group_->stop();
    group_.reset();
  }

private:
  std::unique_ptr<evtest::ProgramGroup> group_;
};

} // namespace hostshell
