/*
 * Gets a free loopback UDP port from the kernel, and runs command line tools to their end with
 * their output captured. A run looks the program up on PATH, sends both streams to files in a
 * temporary directory, and reads them back after the child handle is gone.
 */
#include "tests/agent/agent_test_support.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace agent_test {

uint16_t free_udp_port() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The zeroed port lets bind choose one, and getsockname writes the choice back into addr.
  bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
  // Closing releases the port, so another process could take it before the caller binds it.
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("no free UDP port");
  return ntohs(addr.sin_port);
}

std::string find_program(const std::string &name) {
  if (name.find('/') != std::string::npos) return name;
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // Tried last, since an ordinary user's PATH may leave out the system tool directories.
  for (const char *sbin : {"/usr/sbin/", "/sbin/"}) {
    std::string candidate = sbin + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

RunResult run(const std::string &program, const std::vector<std::string> &args, const kivtest::Env &env,
              std::chrono::milliseconds timeout) {
  kivtest::TempDir dir("kivagent-run-");
  kivtest::SpawnOptions opts;
  opts.env = env;
  opts.stdout_path = dir.file("out");
  opts.stderr_path = dir.file("err");
  RunResult result;
  {
    kivtest::ChildProcess child(find_program(program), args, opts);
    std::optional<int> status = child.wait_exit(timeout);
    // No status means the timeout passed; the child is stopped and -1 reported.
    if (!status) child.stop(9, std::chrono::seconds(5));
    result.status = status.value_or(-1);
  }
  result.out = kivtest::read_file(dir.file("out"));
  result.err = kivtest::read_file(dir.file("err"));
  return result;
}

} // namespace agent_test
