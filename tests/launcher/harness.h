// What the launcher tests share: a private HOME and install folder, the
// recorders that stand in for the browser and the question, the socket the
// bridge client relays through, and starting and watching launchers.
#pragma once

#include "protocol/bridge_msg.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace launcher_test {

// The names of one build; every test runs for both.
struct Build {
  const char *program;   // "rukstart"
  const char *prefix;    // ".ruk": per-user directory and FIFO prefix
  const char *title;     // "Ruk Client"
  const char *contents;  // "rukcl.htm"
  const char *env;       // "RUKSTART"
};
extern const Build kBuilds[2];
inline void PrintTo(const Build &b, std::ostream *os) { *os << b.program; }

using kivtest::read_file;
// Writes text to path with mode.
void write_file(const std::string &path, const std::string &text, mode_t mode = 0644);
bool path_exists(const std::string &path); // lstat: a dangling link exists

// The process exists and has not ended (a zombie has).
bool process_alive(pid_t pid);
// The living processes of group pgid.
std::vector<pid_t> group_alive(pid_t pgid);

// Polls until pred holds or ms have passed. Returns pred's last value.
inline bool eventually(const std::function<bool()> &pred, int ms = 10000) {
  return kivtest::wait_until(pred, std::chrono::milliseconds(ms));
}

// One connection to a bridge client in relay mode.
class BridgeLink {
public:
  explicit BridgeLink(int fd) : fd_(fd) {}
  BridgeLink(BridgeLink &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  BridgeLink &operator=(BridgeLink &&) = delete;
  ~BridgeLink() { close(); }

  // Sends raw bytes.
  bool send(const void *data, size_t n);
  // Reads one 16-byte reply, waiting at most 10 s.
  std::optional<std::array<uint8_t, proto::kBridgeHeaderSize>> reply_bytes();
  // One request (header with its length set from payload) and its reply.
  std::optional<proto::BridgeMsgHeader> request(uint32_t type, uint32_t parameter, const std::string &payload = {});
  // True when the other end has closed (waits at most ms).
  bool closed_by_peer(int ms = 10000);
  void close();

private:
  int fd_;
};

// A private world for launchers of one build.
class World {
public:
  explicit World(const Build &b);
  ~World();

  const Build &build;

private:
  kivtest::TempDir dir_{"launcher-test-"};

public:
  std::string root;     // dir_, removed at the end
  std::string home;     // HOME
  std::string install;  // <install>, with html/ and windows/
  std::string user_dir; // <home>/.ruk
  std::string browser_log, question_log, question_rc, client_env_file, socket_path;

  // Environment of a launcher: PATH, HOME, BROWSER and the settings; no
  // desktop variables. extra entries ("NAME=value") are added; an entry
  // "-NAME" drops NAME.
  std::vector<std::string> environment(const std::vector<std::string> &extra = {}) const;
  // The client setting that starts the relay bridge client.
  std::string relay_client_command() const;

  // Launchers start as the leaders of sessions of their own, as setsid (a
  // desktop session, a terminal's -e) starts them; else each leads a group
  // in the test's session.
  bool own_session = false;
  // True: each launcher starts with its standard input, output and error
  // closed, as a desktop entry may start it.
  bool closed_streams = false;
  // Starts the launcher with env; its output goes to a log of its own.
  pid_t start(const std::vector<std::string> &env);
  // Starts it with the relay client and returns the link once the client
  // is connected (nullopt when it did not connect in 10 s).
  std::optional<BridgeLink> start_with_client(pid_t &pid, const std::vector<std::string> &extra = {});
  // Accepts the next relay client, waiting at most 10 s.
  std::optional<BridgeLink> accept_client();
  // Waits at most ms for pid to end. Returns its exit status (128 + the
  // signal when a signal ended it), or nullopt.
  std::optional<int> wait_exit(pid_t pid, int ms = 10000);
  // The output of launcher pid.
  std::string output(pid_t pid) const;

  std::string lock_path() const;
  std::string fifo(const char *end) const; // "w2l" or "l2w"

private:
  int listener_ = -1;
  std::vector<pid_t> started_; // not yet reaped
  std::vector<pid_t> reaped_;
  std::map<pid_t, kivtest::ChildProcess> children_; // each launcher's group ends with the world
  std::map<pid_t, std::string> logs_;
};

} // namespace launcher_test
