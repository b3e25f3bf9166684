/*
 * Runs the session loop in a thread on one end of a socket pair, while the test drives the other
 * end. The configured callbacks answer from the harness's own fields, so accounts and driver_opens
 * are to be set before the start.
 */
#include "tests/server/loop_harness.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "server/session.h"

namespace kivserv::test {

LoopHarness::LoopHarness() {
  config.admin_accounts = {"kivroot", "tessarray", "qrcroot"};
  config.check_password = [this](const char *user, const char *password) {
    auto it = accounts.find(user);
    if (it == accounts.end()) return PasswordVerdict::kNoSuchUser;
    return it->second == password ? PasswordVerdict::kMatch : PasswordVerdict::kWrongPassword;
  };
  config.failed_signon_pause = [this] { ++pauses; };
  config.driver.open = [this](uint16_t) { return driver_opens ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1; };
  config.driver.exchange = [this](int, uint32_t code, void *, void *, size_t) -> uint32_t {
    driver_codes.push_back(code);
    return 0;
  };
  config.driver.close = [](int fd) { ::close(fd); };
}

// The client end closes first so that the loop can see the end of input; a thread still joinable
// at destruction would terminate the program.
LoopHarness::~LoopHarness() {
  close_client();
  if (server_.joinable()) server_.join();
}

void LoopHarness::start(std::span<const CommandEntry> table, bool whole_process) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  fd_ = sv[0];
  server_ = std::thread([this, table, whole_process, fd = sv[1]] {
    if (whole_process) {
      exit_ = kivserv_main(config, fd);
      return;
    }
    Connection conn(config, fd);
    conn.ipc_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    exit_ = serve(conn, table);
  });
}

void LoopHarness::start_on(int fd) {
  server_ = std::thread([this, fd] {
    Connection conn(config, fd);
    exit_ = serve(conn);
  });
}

int LoopHarness::finish() {
  close_client();
  return exit_status();
}

// Waits without closing the client end, so it returns only once the loop ends by itself; finish()
// closes first.
int LoopHarness::exit_status() {
  if (server_.joinable()) server_.join();
  return exit_;
}

} // namespace kivserv::test
