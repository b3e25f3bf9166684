#include "tests/agent/agent_test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace agent_test {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivagent-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

static uint16_t free_port(int type) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

uint16_t free_tcp_port() { return free_port(SOCK_STREAM); }
uint16_t free_udp_port() { return free_port(SOCK_DGRAM); }

bool wait_until(const std::function<bool()> &ready, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

static std::vector<char *> c_strings(std::vector<std::string> &words) {
  std::vector<char *> out;
  for (std::string &w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

Process::Process(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                 const std::string &output_path)
    : output_path_(output_path) {
  std::map<std::string, std::string> merged;
  for (char **e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto &[k, v] : env) merged[k] = v;
  std::vector<std::string> env_words;
  for (const auto &[k, v] : merged) env_words.push_back(k + "=" + v);
  std::vector<std::string> args = argv;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char *> c_args = c_strings(args);
  std::vector<char *> c_env = c_strings(env_words);
  int rc = ::posix_spawn(&pid_, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
}

bool Process::running() {
  if (pid_ < 0 || status_ != -1) return false;
  int st;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return false;
}

void Process::signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

int Process::wait(std::chrono::milliseconds timeout) {
  wait_until([this] { return !running(); }, timeout, std::chrono::milliseconds(10));
  return running() ? -1 : status_;
}

std::string Process::output() const { return read_file(output_path_); }

RunResult run(const std::vector<std::string> &argv, std::chrono::milliseconds timeout) {
  char pattern[] = "/tmp/kivagent-run-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  RunResult result;
  {
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos) {
      // Resolve the command on PATH; posix_spawn takes a path.
      const char *path = std::getenv("PATH");
      std::stringstream dirs(path ? path : "/usr/bin:/bin");
      std::string dir;
      while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + args[0];
        if (::access(candidate.c_str(), X_OK) == 0) {
          args[0] = candidate;
          break;
        }
      }
    }
    Process p(args, {}, pattern);
    result.status = p.wait(timeout);
    result.output = p.output();
  }
  ::unlink(pattern);
  return result;
}

} // namespace agent_test
