// The alerts' mail path to a real local SMTP sink, and ExecProgram.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/common/events/alert_mail.h"
#include "clients/platform/mail.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/mail_sink.h"

using clienttest::MailHeader;
using clienttest::MailSink;

namespace {

// Sends alert mails and faxes through the client's mail code to a local SMTP sink and checks what
// arrives, along with recipient splitting and program launching. For each fixture test, SetUp
// writes the sink's URL into platform.ini in a temporary folder, hands that folder to SetMailSetup
// and then loads the mail library, which TearDown frees. The tests check both the returned code
// and the messages the sink holds.
class AlertMail : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, but TearDown still runs, so FreeMapiLibrary
    // can be called with no library loaded.
    ASSERT_TRUE(sink.ready());
    ASSERT_TRUE(kivtest::write_file(folder.file("platform.ini"), "[MAIL]\nSERVER=" + sink.url() + "\n"));
    common::SetMailSetup({folder.path(), "rukcl", "Ruk Alert! "});
    ASSERT_EQ(common::LoadMapiLibrary(), 0);
  }
  void TearDown() override { common::FreeMapiLibrary(); }

  // The one message the sink holds after a send.
  std::string OnlyMessage() {
    // ASSERT macros cannot be used in a function that returns a value, so a timeout is only
    // recorded and the caller gets an empty string when nothing came.
    EXPECT_TRUE(clienttest::WaitUntil([&] { return sink.Messages().size() == 1; }));
    const auto all = sink.Messages();
    return all.empty() ? "" : all[0];
  }

  MailSink sink;
  kivtest::TempDir folder{"alert-mail-"};
};

TEST(AlertRecipients, SplitAtSemicolons) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "n" + std::to_string(i) + ";";
  const std::string long_name(300, 'a');
  // A closing semicolon adds no name, but an empty name between two others is kept. A name of 300
  // characters is cut to 255.
  struct Case {
    std::string list;
    bool fax;
    std::vector<std::string> names;
  } cases[] = {
      {"a;b;", false, {"a", "b"}},
      {"a;;b", false, {"a", "", "b"}},
      {"", false, {}},
      {"a", false, {"a"}},
      {"a;;b", true, {"[fax:a]", "[fax:]", "[fax:b]"}},
      {long_name, false, {std::string(255, 'a')}},
  };
  for (const Case &c : cases) EXPECT_EQ(common::AlertRecipients(c.list, c.fax), c.names) << c.list;
  // Only the first 16 of the twenty names are kept, and counting starts at n0, so the last is n15.
  const auto first16 = common::AlertRecipients(twenty, false);
  ASSERT_EQ(first16.size(), 16u);
  EXPECT_EQ(first16.back(), "n15");
}

TEST_F(AlertMail, SubjectComesFromTheNoteWhenNoneIsGiven) {
  ASSERT_EQ(common::SendAlertMail("ops@example.com", nullptr, "Serious: drive 0:1 failed", false), 0);
  const std::string m = OnlyMessage();
  // Two blanks follow the exclamation mark: one ends the configured prefix, the other starts the
  // level text.
  EXPECT_EQ(MailHeader(m, "Subject"), "Ruk Alert!  Level 1 (Serious)") << m;
  EXPECT_NE(m.find("Serious: drive 0:1 failed"), std::string::npos);
}

TEST_F(AlertMail, ANoteStartingWithADigitGivesThePrefixAlone) {
  ASSERT_EQ(common::SendAlertMail("ops@example.com", nullptr, "9 events lost", false), 0);
  // The sink's parser drops the prefix's trailing blank.
  const std::string subject = MailHeader(OnlyMessage(), "Subject");
  EXPECT_TRUE(subject == "Ruk Alert! " || subject == "Ruk Alert!") << subject;
}

TEST_F(AlertMail, GivenSubjectAndNoteAreCut) {
  const std::string subject(300, 's'), note = "N" + std::string(400, 'n');
  ASSERT_EQ(common::SendAlertMail("ops@example.com", subject.c_str(), note, false), 0);
  const std::string m = OnlyMessage();
  // The sink may fold a long subject: compare without folding.
  std::string unfolded = m.substr(0, m.find("\n\n"));
  // The longer fold goes first, since removing "\n " from "\r\n " would leave a stray carriage
  // return in the subject.
  for (const char *fold : {"\r\n ", "\n "}) {
    for (size_t at; (at = unfolded.find(fold)) != std::string::npos;) unfolded.erase(at, std::strlen(fold));
  }
  EXPECT_EQ(MailHeader(unfolded, "Subject"), std::string(259, 's'));
  // The leading N occurs once in the note and anchors both searches: 255 characters from it
  // arrive, 256 do not.
  EXPECT_NE(m.find(note.substr(0, 255)), std::string::npos);
  EXPECT_EQ(m.find(note.substr(0, 256)), std::string::npos);
}

TEST_F(AlertMail, EmptyNamesAreNotAddressedAndFaxNamesAreRefused) {
  ASSERT_EQ(common::SendAlertMail("ops@example.com;;desk@example.com", "s", "n", false), 0);
  EXPECT_EQ(MailHeader(OnlyMessage(), "To"), "ops@example.com, desk@example.com");
  EXPECT_EQ(common::SendAlertMail("5551234", "s", "n", true), plat::MAPI_E_UNKNOWN_RECIPIENT);
  EXPECT_EQ(common::SendAlertMail(";", "s", "n", false), plat::MAPI_E_INVALID_RECIPS);
  // Still only the first mail: neither refused send reached the sink.
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST_F(AlertMail, FaxRunsTheUserScriptElseGoesAsMail) {
  const std::string mark = folder.file("faxed");
  EXPECT_EQ(common::SendAlertFax("5551234", "server", "Critical", 1, "", "touch " + mark, ""), common::kExecStarted);
  // kExecStarted reports the start, not the end, so the file may appear later.
  EXPECT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(mark); }));
  // Without a script the fax goes through the mail path, whatever the fax
  // software, and the mail stand-in has no fax service.
  for (int software : {0, 1})
    EXPECT_EQ(common::SendAlertFax("5551234", "server", "Critical", software, "", "", ""),
              plat::MAPI_E_UNKNOWN_RECIPIENT);
  EXPECT_TRUE(sink.Messages().empty());
}

TEST(ExecProgram, StartsWithoutAShellOrSaysItIsMissing) {
  kivtest::TempDir dir("exec-");
  // The blank and the semicolon must survive as part of one argument, or the file would not appear
  // under this exact name.
  const std::string mark = dir.file("a b;c");
  EXPECT_EQ(common::ExecProgram("touch \"" + mark + "\"", 1), common::kExecStarted);
  EXPECT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(mark); }));
  EXPECT_EQ(common::ExecProgram("no-such-program-kiv", 1), common::kExecNotFound);
  EXPECT_EQ(common::ExecProgram("", 1), common::kExecNotFound);
}

} // namespace
