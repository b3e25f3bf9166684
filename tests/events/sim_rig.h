// The real kivdrvd on the simulated host for the event tests: a private
// scenario, state file and control socket, the health monitor ticking
// every second, kivsimctl to raise events, and the probe that checks
// that raised events reach the daemon's event ring.
//
//   evtest::SimRig rig;
//   if (auto why = rig.start(); !why.empty()) FAIL() << why;
//   rig.raise("pci0", 392);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/ring_records.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/temp_dir.h"

namespace evtest {

class SimRig {
public:
  SimRig();
  ~SimRig();

  // Extra events in a controller's log before the daemon starts (the
  // scenario's "events" of the controller with that id).
  void preload(const std::string &controller, uint32_t code, uint32_t n);

  // Starts kivdrvd on the scenario, scans, sets the monitor interval to
  // 1 s and probes. Returns "" when raised events reach the ring, else
  // what went wrong (a failure of the test).
  std::string start();
  // The daemon's start only, with the ring probe but without raising an
  // event: for tests that need the ring, not the monitor.
  std::string start_ring_only();

  // Stops kivdrvd and starts it again on the same port, scenario and
  // state. False when it did not come back.
  bool restart();

  // kivsimctl event <controller> <code> [<channel> <target> <lun> [<detail word>]].
  bool raise(const std::string &controller, uint32_t code, std::vector<uint32_t> address = {});
  // One request of the simulated host's control socket (a JSON object, as
  // kivsimctl sends it); true when the host accepted it.
  bool control(const std::string &request_json);
  // Starts a long operation on logical drive `drive` of the daemon's
  // controller n: new-interface sub-opcode `sub` (140 a consistency check,
  // 134 an initialisation) through QRCIOC_USER_NCMD, as kivserv passes a
  // client's. The daemon's status (0 when the controller took it).
  uint32_t start_operation(uint8_t controller, uint8_t drive, uint8_t sub);
  uint32_t event_count();
  std::optional<proto::EventInfo> event(uint32_t number);
  // Waits until the count reaches n (monitor ticks of 1 s; the first comes
  // 7 s after the scan).
  bool wait_count(uint32_t n, int timeout_s = 20);
  // The event count once a whole health pass has ended without adding an
  // event (started after the last one that did); 0 when the passes stop.
  uint32_t settled_count(int timeout_s = 30);

  uint16_t port() const { return daemon_ ? daemon_->port() : 0; }
  const std::string &folder() const { return dir_.path(); }
  std::string describe() const { return daemon_ ? daemon_->describe() : "no daemon"; }

private:
  std::string launch();
  std::string probe_ring();
  // The daemon's health-pass count and whether a pass is running.
  std::optional<std::pair<uint32_t, bool>> health_passes();
  kivtest::TempDir dir_;
  std::string scenario_;
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> preload_;
  std::unique_ptr<kivtest::DriverDaemon> daemon_;
  uint16_t port_ = 0;
  int fd_ = -1;
};

// Runs a fixture's start-up helper from a test body and returns from the
// test when the helper failed (or skipped it).
#define EVTEST_START(call)                                                                          \
  do {                                                                                              \
    call;                                                                                           \
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;                 \
  } while (0)

// Whether a program of the suite is built.
bool built(const std::string &program);

} // namespace evtest
