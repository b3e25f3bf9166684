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
#include "tests/server/client_end.h"

namespace kivserv::test {

class LoopHarness : public ClientEnd {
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

  // Closes the client end and returns the loop's exit status.
  int finish();
  int exit_status();

private:
  std::thread server_;
  std::atomic<int> exit_{-1};
};

} // namespace kivserv::test
