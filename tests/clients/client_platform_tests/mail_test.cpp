// Mail over SMTP to a real local sink (aiosmtpd with a Maildir).
#include <gtest/gtest.h>

#include "clients/platform/mail.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/mail_sink.h"

using namespace plat;
using clienttest::MailSink;

namespace {

// Sends mail to a local SMTP sink and checks the stored text and the error codes. SinkSettings
// points the platform settings at the sink's port, so each test must first see the sink ready.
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
  // The line break is dropped, not replaced, so the rest joins the subject as "Array alertBcc:
  // ..." and no line starts with Bcc.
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
  // Blank entries count as no recipients.
  EXPECT_EQ(SendMail(s, MailMessage{"s", "n", {"", ""}}), MAPI_E_INVALID_RECIPS);
  sink.Stop();
  EXPECT_EQ(SendMail(s, MailMessage{"s", "n", {"a@example.com"}}), MAPI_E_FAILURE);
  EXPECT_TRUE(sink.Messages().empty());
}
