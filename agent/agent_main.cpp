/*
 * Brings the agent up in a fixed order and then hands control to the SMUX loop. The settings are
 * filled in first, because the definitions path, the cache and the agent object all depend on
 * them. A failure at any step before the loop ends the run with status 1; after that the loop's
 * result is the exit status.
 */
#include "agent/agent_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "agent/object_tree.h"
#include "agent/settings.h"
#include "agent/smux_agent.h"
#include "vxllib/vxl_exchange.h"

namespace agent {

namespace {

// The handlers only note the signal on a pipe; the main loop sees it and
// runs the stop procedure itself.
int stop_pipe[2] = {-1, -1};

extern "C" void note_stop_signal(int) {
  // The interrupted code may be about to read errno, so the write must not change it.
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

bool install_stop_signals() {
  // Made before the handlers that write to it, and non-blocking so that a full pipe cannot hang a
  // handler.
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    if (::sigaction(sig, &action, nullptr) != 0) return false;
  }
  // With SIGPIPE ignored, a write to a closed connection fails with EPIPE instead of killing the
  // process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  return true;
}

} // namespace

int agent_main(int argc, char **argv, AgentServices &services, uint32_t enterprise) {
  openlog("kivagent", LOG_PID, LOG_DAEMON);
  AgentSettings settings;
  if (std::string bad = parse_command_line(argc, argv, settings, stdout); !bad.empty()) {
    std::fprintf(stderr, "kivagent: %s\n", bad.c_str());
    return 1;
  }
  vxl::vxl_ipcport = settings.ipc_port;
  std::string error;
  if (!load_settings(std::getenv(kConfigEnvironment), kDefaultConfigPath, settings, error)) {
    std::fprintf(stderr, "kivagent: %s\n", error.c_str());
    return 1;
  }

  ObjectTree tree;
  if (tree.readobjects(settings.definitions) != 0) {
    std::fprintf(stderr, "kivagent: %s\n", tree.error().c_str());
    return 1;
  }
  if (!services.start_cache(settings)) return 1;

  if (!install_stop_signals()) {
    std::perror("kivagent-signals");
    return 1;
  }
  SmuxAgent smux(settings, enterprise, tree, services);
  if (smux.mib_init() != 0) return 1;
  return smux.run(stop_pipe[0]);
}

} // namespace agent
