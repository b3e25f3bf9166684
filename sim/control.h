// The control socket of the simulated host: JSON lines over a Unix socket
// (mode 0600; peers of another user id are refused). Each request line is
// one object with a "cmd"; each gets one reply line {"ok": true, ...} or
// {"ok": false, "error": "..."}. Each connection is served on a thread of
// its own, and a request line must be whole within kControlRequestSeconds
// of the connection or the previous reply, so a slow client delays no other.
#pragma once

#include "sim/json_reader.h"
#include "sim/sim_host.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace sim {

inline constexpr size_t kMaxControlLine = 64 * 1024;
inline constexpr int kControlRequestSeconds = 5;
// Connections served at once; a further one is answered "busy" and closed.
inline constexpr size_t kMaxControlClients = 16;

// Runs one request line on the host and returns the reply line (without
// its newline). Nothing changes when the request is refused.
std::string controlReply(SimHost &host, std::string_view line);

// Requests added beside the built-in ones, one table per file: a row names
// its "cmd" and runs on the model under the host's lock; it refuses by
// throwing ScenarioError (r.fail) before it changes anything.
struct ControlRequest {
  SimHost &sim;
  Host &host;
  SimClock &clock;
  const JsonReader &r;
  bool changed = false;  // the request changed what the state file keeps
};
struct ControlRow {
  const char *cmd;
  nlohmann::json (*run)(ControlRequest &);
};
// control_lifecycle.cpp: "partner", "path_fail", "path_restore", "plug".
std::span<const ControlRow> lifecycleControls();
// control_config.cpp: "bad_blocks", "create_ld", "delete_ld", "device_errors",
// "event_page", "events".
std::span<const ControlRow> configControls();

class ControlServer {
public:
  ControlServer(SimHost &host, std::string path) : host_(host), path_(std::move(path)) {}
  ~ControlServer();
  ControlServer(const ControlServer &) = delete;
  ControlServer &operator=(const ControlServer &) = delete;

  // Binds and listens (throws ScenarioError when the path is in use or
  // cannot be bound). A stale socket left by a host that ended is replaced.
  void listen();
  // Serves requests on a thread of its own (again after a fork: the thread
  // does not survive it).
  void start();
  void stop();
  // The process that removes the socket when the server ends.
  void setOwner(pid_t pid) { owner_ = pid; }
  const std::string &path() const { return path_; }

private:
  struct Client {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void serve();
  void serveConnection(int fd);

  SimHost &host_;
  std::string path_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};  // readable once stop() wants every thread to end
  std::thread thread_;
  std::list<Client> clients_;   // touched by the serving thread only
  pid_t owner_ = 0;
};

} // namespace sim
