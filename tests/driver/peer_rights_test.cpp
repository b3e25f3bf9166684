// Who may change what through kivdrvd: a local account other than root
// (here uid 65534, through setpriv) gets its reading requests answered and
// every other request refused with 0xF080, on the real daemon on a
// simulated host; the same requests from root go through.
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "sim_daemon.h"
#include "tests/support/process.h"

using namespace drvsim;

namespace {

constexpr uid_t kNobody = 65534;

// A private copy of a built program in a fresh folder under /tmp that any
// account may enter: the build tree and $TMPDIR may lie in folders uid
// 65534 cannot reach.
class ReachableCopy {
public:
  explicit ReachableCopy(const std::string &program) {
    char pattern[] = "/tmp/kivdrv-user-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    folder_ = pattern;
    path_ = folder_ + "/" + std::filesystem::path(program).filename().string();
    std::error_code ec;
    std::filesystem::copy_file(program, path_, ec);
    if (ec || ::chmod(folder_.c_str(), 0755) != 0 || ::chmod(path_.c_str(), 0755) != 0) path_.clear();
  }
  ~ReachableCopy() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  const std::string &path() const { return path_; }

private:
  std::string folder_, path_;
};

struct ProbeRun {
  std::optional<int> status;
  std::string out, err;
};

// Runs the probe against the daemon as uid (through setpriv), or as this
// process's own account when uid is nullopt.
ProbeRun run_probe(const std::string &probe, uint16_t port, std::optional<uid_t> uid) {
  kivtest::TempDir dir("kivdrv-probe-out-");
  kivtest::SpawnOptions so;
  so.stdout_path = dir.file("out");
  so.stderr_path = dir.file("err");
  std::vector<std::string> args = {std::to_string(port), "0", "0"};
  std::string program = probe;
  if (uid) {
    args.insert(args.begin(), {"--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
                               "--clear-groups", probe});
    program = "/usr/bin/setpriv";
  }
  kivtest::ChildProcess p(program, args, so);
  ProbeRun run;
  run.status = p.wait_exit(std::chrono::seconds(30));
  run.out = kivtest::read_file(dir.file("out"));
  run.err = kivtest::read_file(dir.file("err"));
  return run;
}

size_t logical_drives(SimDaemon &d) {
  json status = d.control({{"cmd", "status"}});
  return status["units"][0]["logical_drives"].size();
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PeerRights, AnotherLocalAccountMayOnlyRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a request as uid 65534 needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  json pci = internal_controller("pci0");
  pci["configuration"] = {{"logical_drives", {{{"raid", 1}, {"members", {{0, 0}, {0, 1}}}}}}};
  SimDaemon d(scenario({pci}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(buscan(fd), 0u);
  ASSERT_EQ(logical_drives(d), 1u);
  ReachableCopy probe(kivtest::bin_path("kivdrv-user-probe"));
  ASSERT_FALSE(probe.path().empty());

  ProbeRun user = run_probe(probe.path(), d.daemon().port(), kNobody);
  if (user.out.empty() && user.err.find("setpriv") != std::string::npos)
    GTEST_SKIP() << "this machine cannot drop privileges: " << user.err;
  EXPECT_EQ(user.status, 0) << user.err;
  EXPECT_EQ(user.out, "read 0\ndelete F080\ntrace F080\n") << user.err << d.describe();
  EXPECT_EQ(logical_drives(d), 1u) << "the refused delete changed nothing";
  for (const JournalEntry &e : d.journal()) EXPECT_FALSE(is_mailbox(e, 193)) << "a delete reached the controller";
  EXPECT_EQ(count(d.daemon().log_text(), "peer uid 65534 may only read"), 1u) << "logged once per connection";

  // The same requests from root go through.
  ProbeRun root = run_probe(probe.path(), d.daemon().port(), std::nullopt);
  EXPECT_EQ(root.out, "read 0\ndelete 0\ntrace 0\n") << root.err;
  EXPECT_EQ(logical_drives(d), 0u);
}

} // namespace
