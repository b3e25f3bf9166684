// The capture tests' world: the real kivserv and kivdrvd on the simulated
// host, the capture relay before them, an administrator's connection
// through the relay, a fake clock for the worker's waits, a working folder
// (names given to the capture are relative to it) and the client's private
// data folder (which holds the temporary capture).
#pragma once

#include <memory>
#include <string>
#include <unistd.h>

#include "clients/platform/clock.h"
#include "tests/clients/san_capture_tests/capture_relay.h"
#include "tests/clients/san_link_tests/real_server.h"

namespace capturetest {

class CaptureTest : public linktest::RealServer {
protected:
  // The simulated host's scenario; a test may give another.
  virtual std::string ScenarioPath() { return Scenario(); }

  void SetUp() override {
    StartRealServer(ScenarioPath());
    if (HasFatalFailure()) return;
    relay = std::make_unique<CaptureRelay>(data_port());
    context.data_port = relay->port();
    context.clock = &clock;
    context.data_folder = data.path();
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    home = here;
    ASSERT_EQ(::chdir(work.path().c_str()), 0);
    ASSERT_EQ(admin.Login(kAdmin, password, 1), 0);
  }
  void TearDown() override {
    admin.CloseCapture();
    admin.Disconnect();
    relay.reset();
    if (!home.empty()) {
      EXPECT_EQ(::chdir(home.c_str()), 0);
    }
    RealServer::TearDown();
  }

  PageSource &source() { return relay->source(); }
  std::string file(const std::string &name) const { return work.file(name); }
  // The temporary capture file.
  std::string temporary() const { return data.file(san::kCaptureTempName); }

  plat::FakeClock clock;
  kivtest::TempDir work{"capture-work-"};
  kivtest::TempDir data{"capture-data-"};
  std::string home;
  std::unique_ptr<CaptureRelay> relay;
  san::CServerConnection admin{context};
};

} // namespace capturetest
