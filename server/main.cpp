// kivserv: the client command server, started by the inet super-server once
// per client connection with the connection as descriptor 0.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>

#include "server/admin_accounts.h"
#include "server/driver_link.h"
#include "server/login.h"
#include "server/options.h"
#include "vxllib/vxl_debug.h"
#include "server/session.h"

namespace {

// Under the super-server standard error is often the client's connection
// itself, where a text would be read as a reply; such problems go to the
// system log instead.
bool stderr_is_client(int client_fd) {
  struct stat err_st, client_st;
  if (fstat(2, &err_st) != 0 || fstat(client_fd, &client_st) != 0) return false;
  return err_st.st_dev == client_st.st_dev && err_st.st_ino == client_st.st_ino;
}

void report_problem(const std::string &text, int client_fd) {
  if (stderr_is_client(client_fd)) {
    syslog(LOG_DAEMON | LOG_ERR, "%s", text.c_str());
  } else {
    std::fprintf(stderr, "kivserv: %s\n", text.c_str());
    std::fflush(stderr);
  }
}

} // namespace

int main(int argc, char *argv[]) {
  using namespace kivserv;
  constexpr int kClientFd = 0;
  std::signal(SIGPIPE, SIG_IGN);

  Options opts;
  if (auto exit_status = parse_options(argc, argv, opts, stdout)) return *exit_status;
  openlog("kivserv", LOG_PID, LOG_AUTHPRIV);

  if (!opts.debug_log.empty()) {
    if (FILE *log = vxl::dbg_open(opts.debug_log.c_str()))
      vxl::dbg_setstream(log);
    else
      report_problem("cannot open the debug log " + opts.debug_log, kClientFd);
  }

  ServerConfig config;
  config.ipc_port = opts.ipc_port;
  config.trace = opts.trace;
  AdminAccountsSetting admins = load_admin_accounts(admin_config_path());
  if (!admins.problem.empty()) report_problem(admins.problem, kClientFd);
  config.admin_accounts = std::move(admins.accounts);
  config.check_password = kiv_passwordcheck;
  // As login programs do: a failed sign-on is answered only after a pause.
  config.failed_signon_pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  config.driver = vxllib_driver_link();
  return kivserv_main(config, kClientFd);
}
