// A private system log for one program under test. The program runs in a
// mount namespace of its own (unshare) whose /dev is a private folder
// holding a datagram socket "log", which this object reads, and a bind of
// the real /dev/null; so its syslog(3) lines reach the test and never the
// host's log.
//
//   kivtest::SyslogSink sink;
//   if (!sink.available()) GTEST_SKIP() << sink.why();
//   ChildProcess p(sink.program(), sink.arguments(bin_path("kivdrvd"), {"-ipc", "5000"}), so);
//   EXPECT_TRUE(sink.wait_for("Address in use", 10s)) << sink.text();
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kivtest {

class SyslogSink {
public:
  SyslogSink();
  ~SyslogSink();
  SyslogSink(const SyslogSink &) = delete;
  SyslogSink &operator=(const SyslogSink &) = delete;

  // False when private mount namespaces are not permitted here (or the
  // socket could not be made); why() says which.
  bool available() const { return available_; }
  const std::string &why() const { return why_; }

  // The program to start and its arguments, so that program runs with
  // args in the namespace (the namespace's shell execs it: its pid is the
  // started process's).
  std::string program() const;
  std::vector<std::string> arguments(const std::string &program, const std::vector<std::string> &args) const;

  // Waits until a received line holds text; true when one does.
  bool wait_for(const std::string &text, std::chrono::milliseconds timeout);
  // Every line received so far, one a line.
  std::string text();

private:
  void drain(int wait_ms);
  TempDir dir_;
  int fd_ = -1;
  bool available_ = false;
  std::string why_;
  std::string received_;
};

} // namespace kivtest
