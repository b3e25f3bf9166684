// The real forwarder: kivdrvd on the simulated host, kivevent pushing to
// two listeners on loopback (its SAN and host client ports). The packets
// are kivevent's keep-alive events (code 516; due every second, an idle
// child sends one after each 7 s poll), so the test needs no control of
// the simulated controllers.
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>

#include "tests/clients/client_listener_tests/listener_harness.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/process.h"

using namespace listenertest;
using namespace std::chrono_literals;

namespace {

// The kivevent processes whose parent is this process (the forwarder's
// children re-parent to it), except the driver daemon's; the daemon
// harness's own helper processes are left alone.
std::vector<pid_t> OwnChildren(pid_t except) {
  std::vector<pid_t> pids;
  DIR *proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent *e = readdir(proc)) {
    pid_t pid = pid_t(atoi(e->d_name));
    if (pid <= 0) continue;
    std::string name;
    std::getline(std::ifstream("/proc/" + std::string(e->d_name) + "/comm"), name);
    if (name != "kivevent") continue;
    std::ifstream status("/proc/" + std::string(e->d_name) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0 && atoi(line.c_str() + 5) == getpid() && pid != except) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// Stops the forwarder's children, by pid.
void StopForwarders(pid_t except) {
  for (pid_t pid : OwnChildren(except)) kivtest::stop_process(pid, SIGTERM, 2s);
}

// What the host-port listener echoed (its send entry records them).
std::mutex g_echo_lock;
std::vector<std::vector<uint8_t>> g_echoes;

int RecordingSend(plat::SOCKET s, const char *buf, int length, int flags) {
  {
    std::lock_guard<std::mutex> hold(g_echo_lock);
    g_echoes.emplace_back(buf, buf + length);
  }
  return plat::BsdSocketTable().send(s, buf, length, flags);
}

} // namespace

TEST(KiveventEndToEnd, ForwardedEventsAreHandledOnceAndEchoed) {
  const std::string kivevent = kivtest::bin_path("kivevent");
  const std::string scenario = kivtest::source_dir() + "/etc/scenarios/default.json";
  ASSERT_TRUE(access(kivevent.c_str(), X_OK) == 0 && access(kivtest::bin_path("kivdrvd").c_str(), X_OK) == 0 &&
              std::ifstream(scenario))
      << "kivevent, kivdrvd or the default scenario is not built";

  kivtest::become_subreaper();
  {
    std::lock_guard<std::mutex> hold(g_echo_lock);
    g_echoes.clear(); // a repeated run starts afresh
  }
  kivtest::TempDir dir;
  kivtest::DriverDaemon::Options daemon_options;
  daemon_options.env = {{"KIV_SIMULATION", scenario}, {"KIV_SIM_STATE", dir.file("sim.state")},
                        {"XDG_RUNTIME_DIR", dir.path()}};
  kivtest::DriverDaemon daemon(daemon_options);
  ASSERT_TRUE(daemon.start()) << daemon.describe();
  const uint16_t ipc_port = daemon.port();

  // The SAN client's listener, and a host client's listener that skips
  // events older than a start time an hour ahead.
  Deliveries san, host;
  clienttest::ScriptedBoxes boxes;
  common::EventListenerOptions o;
  o.port = 0;
  o.interaction = &boxes;
  o.sockets = &plat::BsdSocketTable();
  o.handler = san.Handler();
  common::EventListener san_listener(o);
  plat::SocketTable recording = plat::BsdSocketTable();
  recording.send = RecordingSend;
  o.handler = host.Handler();
  o.sockets = &recording;
  o.skip_old_events = true;
  o.start_time = int64_t(time(nullptr)) + 3600;
  o.bind_error_text = "Event Listener: Listen socket bind() error";
  common::EventListener host_listener(o);
  ASSERT_EQ(san_listener.Start(), 0);
  ASSERT_EQ(host_listener.Start(), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return san_listener.ListeningPort() && host_listener.ListeningPort(); }));

  kivtest::SpawnOptions streams;
  streams.stdout_path = dir.file("kivevent.out");
  streams.stderr_path = dir.file("kivevent.err");
  kivtest::ChildProcess forwarder(kivevent, {"-g", std::to_string(ipc_port), "-s", "1", "-k", "1", "-e",
                                             std::to_string(san_listener.ListeningPort()), "-i",
                                             std::to_string(host_listener.ListeningPort()), "-h", "127.0.0.1"},
                                  streams);
  auto keep_alives = [&](Deliveries &d) {
    std::vector<Delivery> out;
    for (size_t i = 0; i < d.size(); ++i)
      if (proto::get_u32le(d.at(i).packet.data() + 20) == 516) out.push_back(d.at(i));
    return out;
  };
  auto host_echoes = [] {
    std::lock_guard<std::mutex> hold(g_echo_lock);
    return g_echoes;
  };
  // The two children run apart, so each listener is waited for on its own
  // (a loaded machine may start the host port's child seconds late).
  bool arrived = clienttest::WaitUntil([&] { return keep_alives(san).size() >= 2 && !host_echoes().empty(); }, 120s);
  auto seen = keep_alives(san);
  std::set<std::vector<uint8_t>> distinct;
  for (const auto &d : seen) distinct.insert(d.packet);
  std::vector<std::vector<uint8_t>> echoes = host_echoes();
  san_listener.Stop();
  host_listener.Stop();
  // The parent first: its children are this process's only once it has
  // gone.
  forwarder.stop(SIGTERM, 2s);
  StopForwarders(daemon.pid());

  ASSERT_TRUE(arrived) << "fewer than two keep-alive packets at the SAN port (" << seen.size()
                       << "), or no echo from the host port (" << echoes.size() << ")";
  // Each packet was handled once, with its sender: the echo stopped resends.
  EXPECT_EQ(distinct.size(), seen.size());
  for (const auto &d : seen) {
    EXPECT_EQ(d.sender, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(d.packet[4], 25);
    EXPECT_EQ(d.packet[31], 17); // keep-alive: detail byte 3
  }
  // The host listener echoed what it got (153) but handled nothing.
  EXPECT_EQ(host.size(), 0u);
  // Keep-alives differ by time, the driver's events (the monitor may add
  // some of its own meanwhile) by sequence number; a keep-alive and the
  // driver's first event may share both, so whole packets are compared.
  std::set<std::vector<uint8_t>> echoed;
  for (const auto &e : echoes) {
    ASSERT_EQ(e.size(), 44u);
    EXPECT_EQ(e[4], 153);
    echoed.insert(e);
  }
  EXPECT_EQ(echoed.size(), echoes.size()); // no packet came twice
}
