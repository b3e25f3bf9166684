// Runs kivserv's session loop in a thread of the test, on one end of a
// socket pair, with a stub driver connection and a password table of the
// test's own; the test speaks the client protocol on the other end.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "server/command_table.h"
#include "server/connection.h"

namespace kivserv::test {

using Bytes = std::vector<uint8_t>;

// A request of `length` bytes: header with kh_Length = length and the
// command code, the rest filled with `fill`.
Bytes make_request(uint8_t cmd, size_t length = 16, uint8_t fill = 0);
// An 80-byte sign-on request.
Bytes make_login(const std::string &user, const std::string &password);
uint16_t status_of(const Bytes &reply);

class LoopHarness {
public:
  LoopHarness();
  ~LoopHarness();

  // Accounts the stub password check knows: name -> password.
  std::map<std::string, std::string> accounts = {
      {"kivroot", "root-secret"}, {"KIVROOT", "root-secret"}, {"KivRoot", "root-secret"}, {"operator", "op-secret"}};
  ServerConfig config;
  std::atomic<int> pauses{0};
  std::vector<uint32_t> driver_codes; // requests the stub driver saw, in order
  bool driver_opens = true;

  // Starts serve() (or kivserv_main() when whole_process) in a thread.
  void start(std::span<const CommandEntry> table = command_table(), bool whole_process = false);
  // Starts serve() on a descriptor of the test's choosing instead of the pair.
  void start_on(int fd);

  void send(const Bytes &bytes);
  void send_bytewise(const Bytes &bytes);
  // One reply: the header, then the rest its kh_Length announces. Empty on
  // end of file or after 5 s without data.
  Bytes reply();
  // Sends one request and reads its reply.
  Bytes exchange(const Bytes &request) { send(request); return reply(); }
  // True when the server closed its end (end of file or reset within 5 s).
  bool closed();
  // Closes the client end and returns the loop's exit status.
  int finish();
  int exit_status();

private:
  int client_ = -1;
  std::thread server_;
  std::atomic<int> exit_{-1};
};

} // namespace kivserv::test
