// The kivserv program in tests: started with one end of a socket pair as
// its descriptors 0 and 1 (as the super-server hands over a connection),
// its standard error in a file; the test holds the other end.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/server/client_end.h"
#include "tests/support/process.h"
#include "tests/support/syslog_sink.h"

namespace kivserv::test {

class ServerProcess : public ClientEnd {
public:
  // Starts the built kivserv with args. stderr_path "" -> /dev/null.
  ServerProcess(const std::vector<std::string> &args, const kivtest::Env &env, const std::string &stderr_path);
  // Starts it so in a private system log's namespace (syslog_sink.h).
  ServerProcess(const std::vector<std::string> &args, const kivtest::Env &env, const std::string &stderr_path,
                const kivtest::SyslogSink &syslog);
  // Starts it with descriptor 0 (and 1) on stdin_fd instead of a socket pair.
  ServerProcess(int stdin_fd, const std::vector<std::string> &args, const kivtest::Env &env,
                const std::string &stderr_path);
  ~ServerProcess(); // kills and reaps the program if it still runs

  pid_t pid() const { return child_.pid(); }
  // The program's exit status, or nullopt when it did not end in time.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
  void spawn(int server_fd, const std::vector<std::string> &args, const kivtest::Env &env,
             const std::string &stderr_path, const kivtest::SyslogSink *syslog = nullptr);
  kivtest::ChildProcess child_;
};

} // namespace kivserv::test
