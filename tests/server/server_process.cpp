#include "tests/server/server_process.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace kivserv::test {

std::vector<std::string> merged_environment(const kivtest::Env &env) {
  std::map<std::string, std::string> all;
  for (char **e = environ; e && *e; ++e) {
    const char *eq = std::strchr(*e, '=');
    if (eq) all[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  for (const auto &[k, v] : env) all[k] = v;
  std::vector<std::string> out;
  for (const auto &[k, v] : all) out.push_back(k + "=" + v);
  return out;
}

ServerProcess::ServerProcess(const std::vector<std::string> &args, const kivtest::Env &env,
                             const std::string &stderr_path) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  fd_ = sv[0];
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
  spawn(stdin_fd, args, env, stderr_path);
}

void ServerProcess::spawn(int server_fd, const std::vector<std::string> &args, const kivtest::Env &env,
                          const std::string &stderr_path, const kivtest::SyslogSink *syslog) {
  std::string program = kivtest::bin_path("kivserv");
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  if (syslog) {
    std::vector<std::string> wrapped = syslog->arguments(program, args);
    program = syslog->program();
    argv_text = {program};
    argv_text.insert(argv_text.end(), wrapped.begin(), wrapped.end());
  }
  std::vector<char *> argv;
  for (auto &a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = merged_environment(env);
  std::vector<char *> envp;
  for (auto &e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, server_fd, 0);
  posix_spawn_file_actions_adddup2(&fa, server_fd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, stderr_path.empty() ? "/dev/null" : stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc = posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ServerProcess::~ServerProcess() {
  close_client();
  if (pid_ > 0) kivtest::stop_process(pid_, SIGKILL, std::chrono::seconds(5));
}

std::optional<int> ServerProcess::wait_exit(std::chrono::milliseconds timeout) {
  auto status = kivtest::wait_exit(pid_, timeout);
  if (status) pid_ = -1;
  return status;
}

} // namespace kivserv::test
