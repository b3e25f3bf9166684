// Mail over SMTP to a real local sink (aiosmtpd with a Maildir).
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "clients/platform/mail.h"
#include "tests/clients/support/client_test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Debian's Python with aiosmtpd, writing each message into a Maildir that
// it makes itself.
class MailSink {
public:
  MailSink()
      : port_(kivtest::free_loopback_port()),
        sink_("/usr/bin/python3",
              {"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_), "-c", "aiosmtpd.handlers.Mailbox",
               dir_.file("Maildir")},
              kivtest::SpawnOptions{{}, "", dir_.file("sink.err"), ""}) {
    ready_ = clienttest::WaitUntil([&] { return kivtest::port_accepts(port_); });
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }
  void Stop() { sink_.stop(SIGTERM, std::chrono::seconds(5)); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    fs::path fresh = fs::path(dir_.file("Maildir")) / "new";
    if (fs::exists(fresh))
      for (const auto &e : fs::directory_iterator(fresh)) out.push_back(kivtest::read_file(e.path()));
    return out;
  }

private:
  kivtest::TempDir dir_;
  uint16_t port_;
  kivtest::ChildProcess sink_;
  bool ready_ = false;
};

PlatformSettings SinkSettings(uint16_t port) {
  PlatformSettings s;
  s.smtp_server = "smtp://127.0.0.1:" + std::to_string(port);
  s.mail_sender = "rukcl@localhost";
  s.mail_connect_timeout_s = 5;
  s.mail_timeout_s = 10;
  return s;
}

} // namespace

TEST(Mail, ReachesTheSinkAndNoTextAddsAHeader) {
  MailSink sink;
  ASSERT_TRUE(sink.ready());
  MailMessage m;
  m.subject = "Array alert\r\nBcc: intruder@example.com";
  m.note = "Critical: drive failed\nsecond line";
  m.recipients = {"ops@example.com", "desk@example\r\n.com"};
  ASSERT_EQ(SendMail(SinkSettings(sink.port()), m), SUCCESS_SUCCESS);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return sink.Messages().size() == 1; }));
  const std::string text = sink.Messages()[0];
  EXPECT_NE(text.find("Subject: Array alertBcc: intruder@example.com"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nBcc:"), std::string::npos);
  EXPECT_NE(text.find("To: ops@example.com, desk@example.com"), std::string::npos);
  EXPECT_NE(text.find("From: rukcl@localhost"), std::string::npos);
  EXPECT_NE(text.find("Critical: drive failed"), std::string::npos);
  EXPECT_NE(text.find("second line"), std::string::npos);
}

TEST(Mail, RefusedRecipientsAndAStoppedSink) {
  MailSink sink;
  ASSERT_TRUE(sink.ready());
  PlatformSettings s = SinkSettings(sink.port());
  EXPECT_EQ(SendMail(s, MailMessage{"s", "n", {}}), MAPI_E_INVALID_RECIPS);
  EXPECT_EQ(SendMail(s, MailMessage{"s", "n", {"a@example.com", "[fax:5551234]"}}), MAPI_E_UNKNOWN_RECIPIENT);
  EXPECT_EQ(SendMail(s, MailMessage{"s", "n", {""}}), MAPI_E_UNKNOWN_RECIPIENT);
  sink.Stop();
  EXPECT_EQ(SendMail(s, MailMessage{"s", "n", {"a@example.com"}}), MAPI_E_FAILURE);
  EXPECT_TRUE(sink.Messages().empty());
}
