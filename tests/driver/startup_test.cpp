// Start-up, options, the listening socket and stopping.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "daemon_test_util.h"
#include "tests/support/process.h"
#include "tests/support/syslog_sink.h"
#include "tests/support/temp_dir.h"

using namespace drvtest;
using namespace kivtest;

// The last case gives -dm its value once and then ends on a second -dm with nothing after it; an
// option without its value is reported as an unknown argument. In all three cases the usage text
// goes to standard output.
TEST(DaemonStartup, UsageEndsWithStatusOne) {
  struct Case { std::vector<std::string> args; std::string first_line; };
  const Case cases[] = {
      {{"-z"}, "Usage: kivdrv [-dm <dbg_mask>] [-dfs <max_lines>] [-ipc <port>] [-z]"},
      {{"-q"}, "Unknown argument '-q'"},
      {{"-dm", "1", "-dm"}, "Unknown argument '-dm'"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    SpawnOptions so;
    so.stdout_path = dir.file("out");
    so.env = {{"KIV_DRV_LOG", dir.file("log")}};
    ChildProcess p(bin_path("kivdrvd"), c.args, so);
    EXPECT_EQ(p.wait_exit(10s), 1);
    std::string out = read_file(dir.file("out"));
    // Without a newline, find gives npos and substr returns the whole text, so the comparison
    // fails with the full output shown.
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
    EXPECT_NE(out.find("-dm <dbg_mask>   : Debug mask, default 0x0000, engineering use only\n"), std::string::npos);
    EXPECT_NE(out.find("-dfs <max_lines> : Max lines in debug log file, default 100000\n"), std::string::npos);
    EXPECT_NE(out.find("-ipc <port>      : Port number for IPC with driver, default 43162\n"), std::string::npos);
    EXPECT_NE(out.find("-z               : Display this help message.\n\n"), std::string::npos);
  }
}

TEST(DaemonStartup, ForegroundReturnsAtOnceAndTheChildLogsItsSettings) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  // The status is that of the foreground process, which has ended by now, while the log and the
  // process id belong to the detached child.
  EXPECT_EQ(d.parent_status(), 0);
  std::string log = d.log_text();
  EXPECT_NE(log.find("dbg_mask - 0xff"), std::string::npos);
  EXPECT_NE(log.find("kivdrvd_port - " + std::to_string(d.port())), std::string::npos);
  EXPECT_NE(log.find("log_file_size - 100000"), std::string::npos);
  EXPECT_NE(log.find("ThdMain"), std::string::npos);
  EXPECT_EQ(getpgid(d.pid()), d.pid()); // leader of its own process group
  EXPECT_EQ(d.stop(), 0);
}

TEST(DaemonStartup, BadValuesAreRefusedOnStandardErrorBeforeDetaching) {
  // As subreaper this process inherits any daemon whose foreground parent has ended. A daemon that
  // detached despite a bad value would therefore show up in child_pids().
  become_subreaper();
  // The last two cases pair this good port with another bad value, so a listener on it would mean
  // the daemon started in spite of that value.
  const uint16_t port = free_loopback_port();
  const std::string p = std::to_string(port);
  struct Case { std::vector<std::string> args; std::string message; };
  const Case cases[] = {
      {{"-ipc", "abc"}, "kivdrvd: -ipc: 'abc' is not a port number (1 to 65535)\n"},
      {{"-ipc", "0"}, "kivdrvd: -ipc: '0' is not a port number (1 to 65535)\n"},
      {{"-ipc", "70000"}, "kivdrvd: -ipc: '70000' is not a port number (1 to 65535)\n"},
      {{"-ipc", "-5"}, "kivdrvd: -ipc: '-5' is not a port number (1 to 65535)\n"},
      {{"-ipc", p, "-dm", "zz"}, "kivdrvd: -dm: 'zz' is not a debug mask (0 to 0xFFFFFFFF)\n"},
      {{"-ipc", p, "-dfs", "-1"}, "kivdrvd: -dfs: '-1' is not a number of log lines (1 to 4294967295)\n"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    SpawnOptions so;
    so.stdout_path = dir.file("out");
    so.stderr_path = dir.file("err");
    so.env = {{"KIV_DRV_LOG", dir.file("log")}};
    ChildProcess d(bin_path("kivdrvd"), c.args, so);
    EXPECT_EQ(d.wait_exit(10s), 1) << c.message;
    const std::string err = read_file(dir.file("err"));
    // The message has to be the very first thing on standard error; the usage text may follow it.
    EXPECT_EQ(err.substr(0, c.message.size()), c.message);
    EXPECT_NE(err.find("Usage: kivdrv [-dm <dbg_mask>] [-dfs <max_lines>] [-ipc <port>] [-z]\n"), std::string::npos);
    // Unlike -z or an unknown argument, a bad value leaves standard output empty.
    EXPECT_EQ(read_file(dir.file("out")), "");
    EXPECT_TRUE(child_pids().empty()) << c.message; // nothing detached
    EXPECT_FALSE(port_accepts(port));
  }
}

TEST(DaemonStartup, InAPipelineTheCommandReturnsAtOnce) {
  // The detached daemon holds neither end of the pipes: the shell's
  // pipeline ends as soon as the foreground process has.
  become_subreaper();
  TempDir dir;
  const uint16_t port = free_loopback_port();
  SpawnOptions so;
  so.stdout_path = dir.file("out");
  so.env = {{"KIV_DRV_LOG", dir.file("log")}};
  // cat ends only when every writer of its pipe has closed it. A daemon that kept its standard
  // output would hold cat, and with it the shell, beyond the 10 seconds allowed below.
  ChildProcess sh("/bin/sh", {"-c", "echo x | " + bin_path("kivdrvd") + " -dm 1 -ipc " + std::to_string(port) + " | cat"},
                  so);
  pid_t daemon = -1;
  // The child of this test is the shell, so the daemon's process id has to come from its log; -dm
  // 1 makes it write one.
  ASSERT_TRUE(wait_until([&] { return (daemon = daemon_pid_from_log(read_file(dir.file("log")))) > 0; }, 10s));
  EXPECT_EQ(sh.wait_exit(10s), 0);
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code ec;
    // With an error code, read_symlink returns an empty path instead of throwing, so an unreadable
    // descriptor fails the comparison below.
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(daemon) + "/fd/" + std::to_string(fd), ec);
    EXPECT_EQ(target, "/dev/null") << fd;
  }
  ASSERT_TRUE(wait_until([&] { return port_accepts(port); }, 10s));
  EXPECT_EQ(stop_process(daemon, SIGTERM, 10s), 0);
}

TEST(DaemonStartup, APortInUseIsToldToTheSystemLogWhateverTheMask) {
  SyslogSink syslog;
  if (!syslog.available()) GTEST_SKIP() << syslog.why();
  become_subreaper();
  DriverDaemon first;
  ASSERT_TRUE(first.start()) << first.describe();
  // Taken before the second daemon starts, so that the clean-up at the end can tell its processes
  // from those of the first.
  const std::vector<pid_t> before = child_pids(); // the first daemon and its watcher
  TempDir dir;
  SpawnOptions so;
  so.env = {{"KIV_DRV_LOG", dir.file("log")}};
  // The default mask: nothing in the debug log.
  ChildProcess second(syslog.program(), syslog.arguments(bin_path("kivdrvd"), {"-ipc", std::to_string(first.port())}),
                      so);
  // A busy port does not fail the foreground process: it returns 0, and the detached daemon goes
  // on trying.
  ASSERT_EQ(second.wait_exit(10s), 0);
  EXPECT_TRUE(syslog.wait_for("kivdrvd[", 10s)) << syslog.text();
  EXPECT_TRUE(syslog.wait_for("Address in use, attempt #2", 10s)) << syslog.text();
  // The number is facility * 8 + severity: 3 * 8 + 4 = 28.
  EXPECT_NE(syslog.text().find("<28>"), std::string::npos) << syslog.text(); // daemon facility, warning
  EXPECT_EQ(read_file(dir.file("log")), "");
  for (pid_t k : child_pids()) {
    // Stops only what the second start left behind; the first daemon is still owned by its
    // DriverDaemon object.
    if (std::find(before.begin(), before.end(), k) == before.end()) {
      EXPECT_EQ(stop_process(k, SIGTERM, 10s), 0);
    }
  }
}

TEST(DaemonStartup, UnwritableLogStillServes) {
  become_subreaper();
  TempDir dir;
  uint16_t port = free_loopback_port();
  SpawnOptions so;
  // The folder "missing" is never created, so the log file cannot be opened.
  so.env = {{"KIV_DRV_LOG", dir.path() + "/missing/kivdrv.log"}};
  ChildProcess p(bin_path("kivdrvd"), {"-dm", "0xff", "-ipc", std::to_string(port)}, so);
  ASSERT_EQ(p.wait_exit(10s), 0);
  std::vector<pid_t> kids;
  // With no log to read a process id from, the daemon is found as a child inherited through the
  // subreaper setting.
  ASSERT_TRUE(wait_until([&] { return !(kids = child_pids()).empty(); }, 5s));
  {
    // The inner scope closes the connection before the daemon is told to stop.
    Conn c(port);
    ASSERT_GE(c.fd, 0);
    auto x = must_exchange(c.fd, proto::QRCIOC_GET_DRIVER_VERSION, record_for(proto::QRCIOC_GET_DRIVER_VERSION));
    EXPECT_EQ(x.reply.payload.at(4), 5);
  }
  for (pid_t k : kids) EXPECT_EQ(stop_process(k, SIGTERM, 10s), 0);
}

TEST(DaemonStartup, WaitsForABusyPortAndTakesItOver) {
  DriverDaemon first;
  ASSERT_TRUE(first.start()) << first.describe();
  DriverDaemon::Options o;
  o.port = first.port();
  // The second daemon cannot listen until the first has stopped, so start() must not wait for
  // that.
  o.wait_listening = false;
  DriverDaemon second(o);
  ASSERT_TRUE(second.start()) << second.describe();
  // Waiting for a repeated attempt proves that the second daemon met the busy port before the
  // first one releases it.
  ASSERT_TRUE(second.wait_for_log("Address in use, attempt #2")) << second.describe();
  EXPECT_EQ(first.stop(), 0);
  // The test takes this line as the sign that start-up has moved on past the socket; only then
  // does it connect.
  ASSERT_TRUE(second.wait_for_log("> kiv_osinit()", 10s)) << second.describe();
  Conn c(second.port());
  auto x = must_exchange(c.fd, proto::QRCIOC_GETSYSINFO, record_for(proto::QRCIOC_GETSYSINFO));
  EXPECT_EQ(x.reply.header.status, 0u);
}

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's handler, which was there first, reports the fault and
// ends the daemon with its exit code.
constexpr int kSegvStatus = 1, kBusStatus = 1;
// Tells StopSignals whether a report must be found after a fault or must be absent.
constexpr bool kFaultReported = true;
#else
// The default action follows: a fault is never retried.
constexpr int kSegvStatus = 128 + SIGSEGV, kBusStatus = 128 + SIGBUS;
// No report is expected in this build. The status follows the shell's convention of 128 plus the
// signal number, so SIGSEGV, signal 11, gives 139.
constexpr bool kFaultReported = false;
#endif

// SIGTERM is an orderly stop with status 0 and a log line about the socket. The two fault signals
// must end the daemon with the status of this build, and no log line is asked of them.
TEST(DaemonStartup, StopSignals) {
  struct Case { int sig; int status; const char *line; };
  const Case cases[] = {
      {SIGTERM, 0, "sigTerm remove socket("},
      {SIGSEGV, kSegvStatus, nullptr},
      {SIGBUS, kBusStatus, nullptr},
  };
  for (const auto &c : cases) {
    TempDir reports;
    DriverDaemon::Options o;
    // The sanitizer's report goes to a file: the daemon's standard error
    // need not stay open.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // Appending keeps the options the test run was given, and the null check is needed because a
    // std::string cannot be built from a null pointer.
    o.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":log_path=" + reports.file("asan")}};
    DriverDaemon d(o);
    ASSERT_TRUE(d.start()) << d.describe();
    Conn idle1(d.port()), idle2(d.port()); // idle connections do not hold the daemon up
    // The signal is sent only after this line, so it meets a daemon that is already running its
    // thread and not one still starting.
    ASSERT_TRUE(d.wait_for_log("Entered kiv_Thd()"));
    EXPECT_EQ(d.stop(c.sig), c.status) << c.sig;
    if (c.line) {
      EXPECT_NE(d.log_text().find(c.line), std::string::npos);
    }
    if (c.sig != SIGTERM) {
      std::string report;
      // The sanitizer adds the process id to the log path, so the file's name is not known in
      // advance and the whole folder is read.
      for (const auto &f : std::filesystem::directory_iterator(reports.path())) report += read_file(f.path());
      EXPECT_EQ(report.find("AddressSanitizer") != std::string::npos, kFaultReported) << c.sig << ": " << report;
    }
  }
}

TEST(DaemonStartup, LogIsRewoundAfterItsSize) {
  DriverDaemon::Options o;
  // Ten units of 128 bytes cap the log at 1280 bytes.
  o.log_units = 10;
  DriverDaemon d(o);
  ASSERT_TRUE(d.start()) << d.describe();
  Conn c(d.port());
  // Together with the start-up lines, these requests write more than the ten lines that fit, which
  // forces the rewind.
  for (int i = 0; i < 5; ++i) must_exchange(c.fd, proto::QRCIOC_GETSYSTIME, record_for(proto::QRCIOC_GETSYSTIME));
  std::string log = d.log_text();
  EXPECT_LE(log.size(), 1280u);
  // With the multiple of 128 checked below, the size can only be 1024, 1152 or 1280: the file
  // stays nearly full and is not emptied on rewinding.
  EXPECT_GT(log.size(), 1000u);
  EXPECT_EQ(log.size() % 128, 0u);
  EXPECT_NE(log.rfind("1 [", 0), 0u); // the first line was overwritten
  EXPECT_EQ(d.stop(), 0);
}

TEST(DaemonHarness, ADaemonDoesNotOutliveACrashedTest) {
  // Needed before the fork: when the child dies, its daemon passes to this process, which can then
  // wait for it and see how it ended.
  become_subreaper();
  TempDir dir;
  pid_t test = fork();
  if (test == 0) {
    // A "test" that starts a daemon and dies without stopping it.
    DriverDaemon d;
    // Status 2 tells a daemon that failed to start from the planned crash, which ends with 1.
    if (!d.start()) _exit(2);
    write_file(dir.file("pid"), std::to_string(d.pid()));
    write_file(dir.file("folder"), d.folder());
    // _exit runs no destructors, so the daemon is not stopped and dir, which the parent still
    // reads, is not removed.
    _exit(1);
  }
  ASSERT_EQ(wait_exit(test, 20s), 1);
  // The files are the only link to the child's daemon, since the child's memory is gone with it.
  pid_t daemon = std::stoi(read_file(dir.file("pid")));
  EXPECT_EQ(wait_exit(daemon, 10s), 128 + SIGKILL); // re-parented to this process, killed by the watcher
  std::filesystem::remove_all(read_file(dir.file("folder"))); // the crashed test left its folder
}
