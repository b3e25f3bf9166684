/*
 * Runs a launcher in a throwaway home and install tree and lets a test play its client. World's
 * constructor lays out the files, stub scripts and a listening Unix socket; the client command
 * given to the launcher starts a relay that connects to this socket, and accept_client wraps the
 * connection in a BridgeLink for requests and replies. Each launcher's pid moves from started_ to
 * reaped_ when wait_exit collects it. The destructor relies on both lists: it ends what still
 * runs, then checks that no process, FIFO or lock file remains.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace launcher_test {

// The second field names both the user folder and the FIFOs in it, as in .ruk/.ruk_w2l. The last
// one starts the names of the launcher's variables, as in RUKSTART_INSTALL.
const Build kBuilds[2] = {
    {"rukstart", ".ruk", "Ruk Client", "rukcl.htm", "RUKSTART"},
    {"kivstart", ".kiv", "Kiv Client", "kiv2cl.htm", "KIVSTART"},
};

void write_file(const std::string &path, const std::string &text, mode_t mode) {
  // A failed assertion leaves only this function, so the caller goes on with the failure recorded.
  ASSERT_TRUE(kivtest::write_file(path, text)) << path;
  ::chmod(path.c_str(), mode);
}

bool path_exists(const std::string &path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link with a missing target still counts as left
  // behind.
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// State and process group of a /proc entry, read after the last ')'.
bool proc_state(pid_t pid, char &state, pid_t &pgrp) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself contain spaces or ')'. In "42 (a) b) S 1
  // 42" only the last ')' leads to state S, parent 1 and group 42.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  int ppid = 0, group = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d %d", &state, &ppid, &group) != 3) return false;
  pgrp = group;
  return true;
}

} // namespace

bool process_alive(pid_t pid) {
  char state;
  pid_t pgrp;
  // An ended process stays in /proc as a zombie until its parent collects it, so states Z and X
  // count as dead. The order matters: state is set only once proc_state has succeeded.
  return pid > 0 && proc_state(pid, state, pgrp) && state != 'Z' && state != 'X';
}

std::vector<pid_t> group_alive(pid_t pgid) {
  std::vector<pid_t> out;
  DIR *d = ::opendir("/proc");
  if (!d) return out;
  while (struct dirent *e = ::readdir(d)) {
    // Names such as "self" convert to 0 and are skipped. A process that ends during the walk makes
    // proc_state fail and is left out too.
    pid_t pid = std::atoi(e->d_name);
    char state;
    pid_t pgrp;
    if (pid > 0 && proc_state(pid, state, pgrp) && pgrp == pgid && state != 'Z' && state != 'X')
      out.push_back(pid);
  }
  ::closedir(d);
  return out;
}

bool BridgeLink::send(const void *data, size_t n) {
  auto *p = static_cast<const char *>(data);
  while (n > 0) {
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
    // vanished peer into a false result instead of a SIGPIPE that would end the test program.
    ssize_t r = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

std::optional<std::array<uint8_t, proto::kBridgeHeaderSize>> BridgeLink::reply_bytes() {
  std::array<uint8_t, proto::kBridgeHeaderSize> out{};
  size_t got = 0;
  while (got < out.size()) {
    pollfd p = {fd_, POLLIN, 0};
    // The 10 seconds apply to each piece of the header, not to the whole. Timeout, error and a
    // closed connection all give nullopt.
    if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
    ssize_t r = ::read(fd_, out.data() + got, out.size() - got);
    if (r <= 0) return std::nullopt;
    got += size_t(r);
  }
  return out;
}

std::optional<proto::BridgeMsgHeader> BridgeLink::request(uint32_t type, uint32_t parameter,
                                                          const std::string &payload) {
  proto::BridgeMsgHeader h{type, parameter, 0, uint32_t(payload.size())};
  auto raw = proto::encode_bridge_header(h);
  // An empty payload is no special case, as send returns true at once for 0 bytes. Only the header
  // of the reply is read afterwards.
  if (!send(raw.data(), raw.size()) || !send(payload.data(), payload.size())) return std::nullopt;
  auto bytes = reply_bytes();
  if (!bytes) return std::nullopt;
  proto::BridgeMsgHeader reply;
  proto::decode_bridge_header(*bytes, reply);
  return reply;
}

bool BridgeLink::closed_by_peer(int ms) {
  pollfd p = {fd_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  // A readable socket that yields 0 bytes is at its end. If data is waiting instead, the result is
  // false and one byte of it is consumed.
  return ::read(fd_, &c, 1) == 0;
}

void BridgeLink::close() {
  if (fd_ >= 0) ::close(fd_);
  // The -1 makes a second close harmless; without it the number could by then belong to another
  // open file.
  fd_ = -1;
}

World::World(const Build &b) : build(b) {
  root = dir_.path();
  home = root + "/home";
  install = root + "/install";
  user_dir = home + "/" + build.prefix;
  browser_log = root + "/browser.log";
  question_log = root + "/question.log";
  question_rc = root + "/question.rc";
  client_env_file = root + "/client.env";
  socket_path = root + "/bridge.sock";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(install + "/html");
  std::filesystem::create_directories(install + "/windows");
  write_file(install + "/html/" + build.contents, "<html>contents</html>\n");
  write_file(install + "/html/hidd_global_view.htm", "<html>global view</html>\n");
  write_file(install + "/windows/user.ini", "[USER]\n");
  write_file(root + "/mailcap", "");
  write_file(root + "/browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browser_log + "'\n", 0755);
  // The question script reads its exit status from this file on each run, so a test can change the
  // answer while the launcher is running.
  write_file(question_rc, "1\n");
  write_file(root + "/question.sh",
             "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + question_log + "'\nexit $(cat '" + question_rc + "')\n", 0755);

  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // One byte less is copied than fits, so the zero from the initialisation stays as terminator.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 8) != 0)
    throw std::runtime_error("bridge socket failed");
}

World::~World() {
  // The loop runs over a copy because wait_exit removes the pid from started_.
  for (pid_t pid : std::vector<pid_t>(started_)) {
    ::kill(pid, SIGTERM);
    if (!wait_exit(pid)) {
      ADD_FAILURE() << build.program << " " << pid << " did not end on SIGTERM";
      children_.erase(pid); // kills its group and reaps it
    }
  }
  // By now reaped_ also holds the launchers ended above. Their pids serve as group numbers, which
  // finds helpers that outlived the launcher itself.
  for (pid_t pid : std::vector<pid_t>(reaped_)) {
    // A launcher leaves no process of its group behind.
    if (!eventually([&] { return group_alive(pid).empty(); }, 10000)) {
      ADD_FAILURE() << "processes of " << build.program << " group " << pid << " left behind";
      children_.erase(pid);
    }
  }
  // These checks come last, since a running launcher may still hold its FIFOs and lock.
  for (const char *name : {"_w2l", "_l2w"})
    EXPECT_FALSE(path_exists(user_dir + "/" + build.prefix + name)) << "FIFO left behind";
  EXPECT_FALSE(path_exists(lock_path())) << "lock file left behind";
  if (listener_ >= 0) ::close(listener_);
}

std::vector<std::string> World::environment(const std::vector<std::string> &extra) const {
  const char *path = std::getenv("PATH");
  std::vector<std::string> env = {
      std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
      "HOME=" + home,
      "BROWSER=" + root + "/browser.sh",
      "MAILCAPS=" + root + "/mailcap", // no viewer of the system's mailcap steps in
      std::string(build.env) + "_INSTALL=" + install,
      std::string(build.env) + "_QUESTION=" + root + "/question.sh",
      std::string(build.env) + "_CLIENT=" + relay_client_command(),
  };
  for (const char *v : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR"})
    if (const char *value = std::getenv(v)) env.push_back(std::string(v) + "=" + value);
  // "NAME=value" replaces a default and "-NAME" removes it: "-BROWSER" leaves the launcher without
  // that variable. The old entry goes first, so no name appears twice.
  for (const std::string &e : extra) {
    std::string name = e[0] == '-' ? e.substr(1) : e.substr(0, e.find('='));
    // The '=' is part of the comparison, so HOME doesn't match a longer name that begins with it.
    std::erase_if(env, [&](const std::string &have) { return have.compare(0, name.size() + 1, name + "=") == 0; });
    if (e[0] != '-') env.push_back(e);
  }
  return env;
}

std::string World::relay_client_command() const {
  // The shell records the language and working directory that the launcher gave its client, then
  // exec puts the relay in its place, under the same pid.
  return "printf '%s\\n%s\\n' \"$LANG\" \"$(pwd)\" > '" + client_env_file + "'; exec '" +
         kivtest::bin_path("kiv_bridge_client") + "' " + build.prefix + " relay '" + socket_path + "'";
}

pid_t World::start(const std::vector<std::string> &env) {
  // A pid collected by wait_exit moves from one list to the other, so the sum still grows with
  // each start. After two launchers the third writes output-2.log, whether or not they have ended.
  const std::string log = root + "/output-" + std::to_string(started_.size() + reaped_.size()) + ".log";
  kivtest::SpawnOptions options;
  options.env_only = true;
  for (const std::string &e : env) {
    // The split is at the first '=', so a value may contain more of them.
    const size_t eq = e.find('=');
    options.env.emplace_back(e.substr(0, eq), eq == std::string::npos ? "" : e.substr(eq + 1));
  }
  options.stdout_path = options.stderr_path = log;
  options.cwd = root;
  options.new_session = own_session;
  // To start without standard streams, a shell closes descriptors 0 to 2 and then execs the
  // program, passed as $0. The exec keeps the pid, so it is still the launcher's own.
  kivtest::ChildProcess launcher =
      closed_streams ? kivtest::ChildProcess("/bin/sh", {"-c", "exec \"$0\" <&- >&- 2>&-", kivtest::bin_path(build.program)},
                                             options)
                     : kivtest::ChildProcess(kivtest::bin_path(build.program), {}, options);
  // The pid is read before the object is moved into the map.
  const pid_t pid = launcher.pid();
  children_.emplace(pid, std::move(launcher));
  started_.push_back(pid);
  logs_[pid] = log;
  return pid;
}

std::optional<BridgeLink> World::start_with_client(pid_t &pid, const std::vector<std::string> &extra) {
  pid = start(environment(extra));
  return accept_client();
}

std::optional<BridgeLink> World::accept_client() {
  pollfd p = {listener_, POLLIN, 0};
  if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
  // With SOCK_CLOEXEC a launcher started later doesn't inherit this connection, which would
  // otherwise stay open after the link is closed.
  int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return BridgeLink(fd);
}

std::optional<int> World::wait_exit(pid_t pid, int ms) {
  auto child = children_.find(pid);
  // A launcher started here is collected through its ChildProcess; other pids are waited for
  // directly.
  std::optional<int> result = child != children_.end() ? child->second.wait_exit(std::chrono::milliseconds(ms))
                                                       : kivtest::wait_exit(pid, std::chrono::milliseconds(ms));
  // A pid moves over only once it has ended; after a timeout it stays in started_, and the
  // destructor will still end it.
  if (result) {
    std::erase(started_, pid);
    reaped_.push_back(pid);
  }
  return result;
}

std::string World::output(pid_t pid) const {
  auto it = logs_.find(pid);
  return it == logs_.end() ? std::string() : read_file(it->second);
}

std::string World::lock_path() const {
  // The buffer is zeroed and its last byte withheld from gethostname, so even a cut name is
  // terminated.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return user_dir + "/.lock-" + host;
}

std::string World::fifo(const char *end) const { return user_dir + "/" + build.prefix + "_" + end; }

} // namespace launcher_test
