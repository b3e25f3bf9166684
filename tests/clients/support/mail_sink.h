// A real local SMTP sink for the mail tests: Debian's Python with aiosmtpd
// on a free loopback port, writing each message into a Maildir that it
// makes itself in a private folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace clienttest {

class MailSink {
public:
  MailSink(); // waits (10 s at most) until the sink takes connections
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  void Stop();
  // The whole text of every message received so far.
  std::vector<std::string> Messages() const;

private:
  kivtest::TempDir dir_;
  uint16_t port_;
  kivtest::ChildProcess sink_;
  bool ready_ = false;
};

// The value of a message's header (the first one called name), without its
// line end; "" when it has none.
std::string MailHeader(const std::string &message, const std::string &name);

} // namespace clienttest
