/*
 * Starts kivserv as a child on one end of a stream and leaves the other end to the inherited
 * client side. Every constructor goes through spawn(); two create the socket pair, the third
 * passes on the caller's descriptor.
 */
#include "tests/server/server_process.h"

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kivserv::test {

ServerProcess::ServerProcess(const std::vector<std::string> &args, const kivtest::Env &env,
                             const std::string &stderr_path) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  fd_ = sv[0];
  // Once the child has its end, the parent's copy is closed; left open, it would keep the test
  // from seeing end of stream when the server exits.
  spawn(sv[1], args, env, stderr_path);
  ::close(sv[1]);
}

ServerProcess::ServerProcess(const std::vector<std::string> &args, const kivtest::Env &env,
                             const std::string &stderr_path, const kivtest::SyslogSink &syslog) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  fd_ = sv[0];
  spawn(sv[1], args, env, stderr_path, &syslog);
  ::close(sv[1]);
}

ServerProcess::ServerProcess(int stdin_fd, const std::vector<std::string> &args, const kivtest::Env &env,
                             const std::string &stderr_path) {
  // No client end is set here, and stdin_fd is left open for the caller.
  spawn(stdin_fd, args, env, stderr_path);
}

void ServerProcess::spawn(int server_fd, const std::vector<std::string> &args, const kivtest::Env &env,
                          const std::string &stderr_path, const kivtest::SyslogSink *syslog) {
  kivtest::SpawnOptions options;
  options.env = env;
  options.stdio_fd = server_fd;
  options.stderr_path = stderr_path;
  const std::string program = kivtest::bin_path("kivserv");
  // With a sink, the child is the sink's program, which gets kivserv's path and arguments in its
  // own.
  if (syslog)
    child_ = kivtest::ChildProcess(syslog->program(), syslog->arguments(program, args), options);
  else
    child_ = kivtest::ChildProcess(program, args, options);
}

ServerProcess::~ServerProcess() {
  close_client();
  child_.stop(SIGKILL, std::chrono::seconds(5));
}

std::optional<int> ServerProcess::wait_exit(std::chrono::milliseconds timeout) { return child_.wait_exit(timeout); }

} // namespace kivserv::test
