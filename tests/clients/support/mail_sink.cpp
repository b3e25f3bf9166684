/*
 * Runs a Python SMTP server as a child process on a free loopback port and reads its mail back
 * from disk. The constructor blocks until the port accepts connections or the wait runs out, and
 * ready() holds which it was. Messages() reads the files afresh at each call, and MailHeader()
 * picks one value out of such a text.
 */
#include "tests/clients/support/mail_sink.h"

#include <csignal>
#include <filesystem>

#include "tests/clients/support/client_test_support.h"

namespace clienttest {

namespace fs = std::filesystem;

namespace {
kivtest::SpawnOptions ErrorsTo(const std::string &path) {
  kivtest::SpawnOptions options;
  options.stderr_path = path;
  return options;
}
} // namespace

// The members are built in their declared order: the folder and the port must exist before sink_,
// whose arguments use both.
MailSink::MailSink()
    : port_(kivtest::free_loopback_port()),
      sink_("/usr/bin/python3",
            {"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_), "-c", "aiosmtpd.handlers.Mailbox",
             dir_.file("Maildir")},
            ErrorsTo(dir_.file("sink.err"))) {
  // Python's start with aiosmtpd's imports takes far longer than the sink's
  // own work: on a busy machine it has taken 18 s.
  ready_ = WaitUntil([&] { return kivtest::port_accepts(port_); }, std::chrono::seconds(60));
}

void MailSink::Stop() { sink_.stop(SIGTERM, std::chrono::seconds(5)); }

std::vector<std::string> MailSink::Messages() const {
  std::vector<std::string> out;
  const fs::path fresh = fs::path(dir_.file("Maildir")) / "new";
  std::error_code ec;
  // Without the folder the result is empty, not an error.
  if (fs::exists(fresh, ec))
    for (const auto &e : fs::directory_iterator(fresh, ec)) out.push_back(kivtest::read_file(e.path()));
  return out;
}

std::string MailHeader(const std::string &message, const std::string &name) {
  const std::string key = name + ": ";
  for (size_t at = 0; at < message.size();) {
    const size_t end = message.find('\n', at);
    std::string line = message.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break; // the headers end at the first empty line
    // Matches only at the line's start and in the same letter case.
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

} // namespace clienttest
