// kiv2cl's alert senders without a launcher: the script lines and their
// quoting, the message files, and mail through a local SMTP sink.
#include <filesystem>
#include <set>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/common/events/alert_mail.h"
#include "clients/host/events/alert_senders.h"
#include "clients/platform/process.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/mail_sink.h"

using namespace host;

namespace {

// Message files in a private folder of their own; the working directory
// another, where a neighbour may plant what he likes.
class HostSenderFiles : public ::testing::Test {
protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directories(folder_);
    SetMessageFileFolder(folder_);
  }
  void TearDown() override {
    SetMessageFileFolder("");
    std::filesystem::current_path(old_);
  }
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder_)) names.push_back(e.path().filename());
    return names;
  }
  kivtest::TempDir dir_;
  std::string folder_ = dir_.file("data");
  std::filesystem::path old_;
};

} // namespace

TEST(HostScriptLines, SequencesAndOtherPercentRules) {
  struct Case {
    std::string line;
    std::string want;
  } cases[] = {
      {MailScriptLine("mail %R -s %S < %M 100%% %x%", "messagefile.3", "ops@example.com", "Kiv Alert!"),
       "mail 'ops@example.com' -s 'Kiv' 'Alert!' < 'messagefile.3' 100% %x%"},
      {MailScriptLine("m %r %s %m", "f", "a", "b"), "m 'a' 'b' 'f'"},
      {FaxScriptLine("fax %N %x %% %H %M%", "5551234", "Head", "messagefile.0"),
       "fax '5551234' x % 'Head' 'messagefile.0'"},
      {FaxScriptLine("fax %n %h %m", "1", "h", "f"), "fax '1' 'h' 'f'"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.line, c.want);
  // Without the launcher: the words first, then each value within its word.
  EXPECT_EQ(FaxScriptArguments("fax \"-t %H\" %N%%x %q; %M", "555 1;x", "Head Office", "messagefile.0"),
            (std::vector<std::string>{"fax", "-t Head Office", "555 1;x%x", "q;", "messagefile.0"}));
}

TEST(HostScriptLines, ShellCharactersInValuesArriveVerbatim) {
  kivtest::TempDir dir;
  const std::string marker = dir.file("ran");
  for (const std::string &hostile : std::vector<std::string>{
           "a;touch " + marker, "$(touch " + marker + ")", "`touch " + marker + "`", "it's", "x\" y\\", "$HOME"}) {
    // Outside quotes: each word its own argument; inside double quotes: one.
    std::vector<std::string> words;
    std::string word;
    for (char c : hostile + " ") {
      if (c == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    EXPECT_EQ(clienttest::ShellWords(FaxScriptLine("%N", hostile, "", "f"), dir), words) << hostile;
    EXPECT_EQ(clienttest::ShellWords(MailScriptLine("\"%R\"", "f", hostile, ""), dir), std::vector<std::string>{hostile}) << hostile;
    EXPECT_EQ(clienttest::ShellWords(MailScriptLine("'%S'", "f", "", hostile), dir), std::vector<std::string>{hostile}) << hostile;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Each message file is made anew in the private folder, whatever stands in
// the working directory under the names the files once had there; a
// script run here has its file removed when it ends.
TEST_F(HostSenderFiles, MessageFilesAreNewAndPrivateAndGoWithTheirScript) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(::mkfifo(("messagefile." + std::to_string(i)).c_str(), 0600), 0);
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    ASSERT_EQ(WriteMessageFile("text " + std::to_string(i), &name), 0);
    EXPECT_EQ(name.rfind(folder_ + "/messagefile.", 0), 0u) << name;
    EXPECT_EQ(kivtest::read_file(name), "text " + std::to_string(i));
    struct stat st{};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    names.insert(name);
    RemoveMessageFile(name);
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(FolderFiles().empty());

  // A fax script run here reads its file, which is gone once it ended.
  const std::string copy = dir_.file("copy"), script = dir_.file("fax.sh");
  ASSERT_TRUE(kivtest::write_file(script, "#!/bin/sh\ncat \"$1\" > " + copy + ".part && mv " + copy + ".part " + copy +
                                              "\n"));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_EQ(SendAlertFax("1", "h", "", "the message", 0, "", script + " %M"), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(copy) && FolderFiles().empty(); }));
  EXPECT_EQ(kivtest::read_file(copy), "the message");

  // Without a folder nothing is written.
  SetMessageFileFolder("");
  std::string name;
  EXPECT_EQ(WriteMessageFile("x", &name), kMessageFileFailed);
}

TEST_F(HostSenderFiles, ScriptsNeedTheLauncher) {
  // No bridge: the file is written, the line is not run.
  EXPECT_EQ(SendAlertMail("a;b", nullptr, "Critical", 0, "mail %R < %M"), kScriptRunFailed);
  EXPECT_EQ(RunFaxScript("1", "h", "", "m", "fax %N"), kScriptRunFailed);
  EXPECT_TRUE(FolderFiles().empty()) << "a file no script reads is removed";
}

TEST(HostAlertMail, ThroughTheSinkAndFaxesRefusedUnsent) {
  clienttest::MailSink sink;
  ASSERT_TRUE(sink.ready());
  kivtest::TempDir folder;
  ASSERT_TRUE(kivtest::write_file(folder.file("platform.ini"), "[MAIL]\nSERVER=" + sink.url() + "\n"));
  common::SetMailSetup({folder.path(), "kiv2cl", "Kiv Alert! "});
  ASSERT_EQ(common::LoadMapiLibrary(), 0);
  EXPECT_EQ(SendAlertMail("ops@example.com", "Disk", "C  12 text", 0, ""), 0);
  EXPECT_EQ(SendAlertFax("5551234", "Header", "level", "C  12 text", 1, "/opt/fax", ""),
            plat::MAPI_E_UNKNOWN_RECIPIENT);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return sink.Messages().size() == 1; }));
  const std::string m = sink.Messages()[0];
  EXPECT_EQ(clienttest::MailHeader(m, "Subject"), "Disk");
  EXPECT_EQ(clienttest::MailHeader(m, "To"), "ops@example.com");
  common::FreeMapiLibrary();

  // An empty mail server: no mail library.
  ASSERT_TRUE(kivtest::write_file(folder.file("platform.ini"), "[MAIL]\nSERVER=\n"));
  EXPECT_EQ(common::LoadMapiLibrary(), common::kMailLibraryMissing);
  EXPECT_FALSE(common::MapiLibraryLoaded());
}
