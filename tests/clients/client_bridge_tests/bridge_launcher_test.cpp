// Each client's bridge under its real launcher (rukcl under rukstart, kiv2cl
// under kivstart): the launcher tests' world (a private HOME, the install
// folder with its help pages, a recorder as BROWSER) with the client's
// bridge probe as the client, which runs the client's bridge, mail and
// alert script code.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/mail_sink.h"
#include "tests/launcher/harness.h"

using namespace launcher_test;

namespace {

// The probe of each build.
const char *const kProbes[2] = {"rukcl-bridge-probe", "kiv2cl-bridge-probe"};

class BridgeUnderLauncher : public ::testing::TestWithParam<int> {
protected:
  // Starts rukstart with the probe and its requests as the client; the
  // probe's last request waits for the go file, so the test says when the
  // client ends.
  pid_t StartProbe(const std::string &requests, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> env = {std::string(world.build.env) + "_CLIENT='" + kivtest::bin_path(kProbes[GetParam()]) +
                                        "' " + requests +
                                        " wait-file '" + go_file + "' 60",
                                    "KIV_CLIENT_HOME=" + data_folder};
    env.insert(env.end(), extra.begin(), extra.end());
    return world.start(world.environment(env));
  }
  // The probe's lines so far (the launcher's output holds them).
  std::string Output(pid_t launcher) const { return world.output(launcher); }
  bool Printed(pid_t launcher, const std::string &text) const {
    return eventually([&] { return Output(launcher).find(text) != std::string::npos; });
  }
  // Lets the probe end and expects the launcher to clean up after it.
  void Finish(pid_t launcher) {
    ASSERT_TRUE(kivtest::write_file(go_file, ""));
    const auto status = world.wait_exit(launcher, 20000);
    ASSERT_TRUE(status) << world.build.program << " did not end";
    EXPECT_EQ(*status, 0) << Output(launcher);
  }
  // The pages handed to the browser, sorted (browsers start in parallel).
  std::vector<std::string> BrowserPages() const {
    std::vector<std::string> pages;
    std::istringstream in(read_file(world.browser_log));
    for (std::string line; std::getline(in, line);) pages.push_back(line);
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  World world{kBuilds[GetParam()]};
  std::string go_file = world.root + "/go";
  std::string data_folder = world.root + "/data";
};

TEST_P(BridgeUnderLauncher, HelpRequestsOpenTheirPages) {
  // Help contents by id 0, the finder, a control's topic from its pair list
  // for the context menu and the field help; for the field help a control
  // the list lacks asks for its window's own topic, for the context menu
  // nothing.
  const pid_t pid = StartProbe("help 1 0 0 help 11 0 0 help 10 502 '502:0x20283' help 12 501 '502:0x20301,501:0x20283' "
                               "help 12 503 '502:0x20283' help 10 0 '0:0x20283'");
  ASSERT_TRUE(Printed(pid, "probe: help 10 for control 0 asked")) << Output(pid);
  const std::string contents = world.install + "/html/" + world.build.contents;
  const std::string global_view = world.install + "/html/hidd_global_view.htm";
  const std::vector<std::string> expected = {global_view, global_view, global_view, contents, contents};
  EXPECT_TRUE(eventually([&] { return BrowserPages() == expected; })) << read_file(world.browser_log);
  Finish(pid);
  EXPECT_EQ(BrowserPages(), expected); // and no more
}

TEST_P(BridgeUnderLauncher, HostCommandRunsAndItsStateIsKnownFromTwoThreads) {
  const pid_t pid = StartProbe("run 'sleep 30' state last race 100 wait-state last 0 30");
  ASSERT_TRUE(Printed(pid, "probe: race")) << Output(pid);
  const std::string out = Output(pid);
  const std::string ran = "run 'sleep 30' -> pid ";
  const size_t at = out.find(ran);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string number = out.substr(at + ran.size(), out.find('\n', at) - at - ran.size());
  const pid_t sleeper = pid_t(std::atol(number.c_str()));
  ASSERT_GT(sleeper, 0) << out;
  EXPECT_NE(out.find("state of " + number + " -> answered 259"), std::string::npos) << out;
  EXPECT_NE(out.find("race -> 0 wrong answers"), std::string::npos) << out;
  EXPECT_TRUE(process_alive(sleeper));
  ::kill(sleeper, SIGTERM);
  EXPECT_TRUE(Printed(pid, "state of " + number + " -> 0")) << Output(pid);
  Finish(pid);
}

TEST_P(BridgeUnderLauncher, AlertMailLoadsTheMailLibraryLateAndReachesTheSink) {
  clienttest::MailSink sink;
  ASSERT_TRUE(sink.ready());
  std::filesystem::create_directories(data_folder);
  ASSERT_TRUE(kivtest::write_file(data_folder + "/platform.ini", "[MAIL]\nSERVER=" + sink.url() + "\n"));
  // Under the launcher the mail library is not loaded at start-up: the
  // first alert mail loads it.
  const pid_t pid = StartProbe("mail 'ops@example.com;;desk@example.com;' 'Serious: drive failed'");
  ASSERT_TRUE(Printed(pid, "probe: mail to")) << Output(pid);
  EXPECT_NE(Output(pid).find("-> 0"), std::string::npos) << Output(pid);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return sink.Messages().size() == 1; }));
  const std::string message = sink.Messages()[0];
  const std::string prefix = GetParam() == 0 ? "Ruk Alert! " : "Kiv Alert! ";
  EXPECT_EQ(clienttest::MailHeader(message, "Subject"), prefix + " Level 1 (Serious)") << message;
  EXPECT_EQ(clienttest::MailHeader(message, "To"), "ops@example.com, desk@example.com") << message;
  EXPECT_NE(message.find("Serious: drive failed"), std::string::npos);
  Finish(pid);
}

TEST_P(BridgeUnderLauncher, AKilledLauncherFailsRequestsWithoutHangingTheClient) {
  const std::string go = world.root + "/killed";
  const pid_t pid = StartProbe("wait-file '" + go + "' 60 run true state 1");
  ASSERT_TRUE(Printed(pid, "probe: bridge open")) << Output(pid);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(world.wait_exit(pid));
  ASSERT_TRUE(kivtest::write_file(go, ""));
  // The probe goes on writing to the launcher's log: both requests fail at
  // once, and no SIGPIPE ends it before its last line.
  EXPECT_TRUE(Printed(pid, "probe: state of 1 -> failed")) << Output(pid);
  EXPECT_NE(Output(pid).find("probe: run 'true' -> failed (-1)"), std::string::npos) << Output(pid);
  ASSERT_TRUE(kivtest::write_file(go_file, "")); // the probe's own last wait
  // A killed launcher cleans nothing up.
  for (const char *end : {"w2l", "l2w"}) std::remove(world.fifo(end).c_str());
  std::remove(world.lock_path().c_str());
}

INSTANTIATE_TEST_SUITE_P(BothClients, BridgeUnderLauncher, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) { return std::string(kProbes[info.param]).substr(0, 5); });

// kiv2cl's alert scripts, run by the launcher: once per recipient for mail,
// once for a fax, each with its own message file; shell characters in the
// settings' values stay text.
class AlertScriptsUnderKivstart : public BridgeUnderLauncher {};

TEST_P(AlertScriptsUnderKivstart, MailOncePerRecipientFaxOnceWithTheirFiles) {
  kivtest::TempDir dir;
  const std::string recorder = clienttest::WriteRecorder(dir), mail = dir.file("mail"), fax = dir.file("fax"),
                    marker = dir.file("ran");
  const std::string requests =
      "mail-script 'a@example.com;;b@example.com' 'Disk failed' 'Critical: disk' '" + recorder + " " + mail +
      " %R %S %M %x %%' fax '555 $(touch " + marker + ");x' 'Head' 'the fax text' '" + recorder + " " + fax +
      " %N \"%H\" %M %x %%'";
  const pid_t pid = StartProbe(requests);
  ASSERT_TRUE(Printed(pid, "probe: fax to")) << Output(pid);
  EXPECT_NE(Output(pid).find("probe: mail script to a@example.com;;b@example.com -> 0"), std::string::npos)
      << Output(pid);
  EXPECT_NE(Output(pid).find("-> 0\nprobe: fax"), std::string::npos) << Output(pid);
  ASSERT_TRUE(eventually([&] { return clienttest::Lines(fax).size() == 8 && clienttest::Lines(mail).size() == 14; }))
      << read_file(mail) << read_file(fax);
  auto mails = clienttest::Lines(mail);
  std::sort(mails.begin(), mails.end()); // the two runs may interleave their lines
  const auto faxes = clienttest::Lines(fax);
  // Fax: the numbers as their words, the header in the template's quotes,
  // then the file, "x" for "%x" and one '%'.
  ASSERT_EQ(faxes.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(faxes.begin(), faxes.begin() + 4),
            (std::vector<std::string>{"555", "$(touch", marker + ");x", "Head"}));
  EXPECT_EQ(std::vector<std::string>(faxes.begin() + 5, faxes.end()), (std::vector<std::string>{"x", "%", "--"}));
  // Each message file is a file of its own in the program's data folder.
  const std::string fax_file = faxes[4];
  EXPECT_EQ(fax_file.rfind(data_folder + "/messagefile.", 0), 0u) << fax_file;
  EXPECT_EQ(read_file(fax_file), "the fax text");
  // Mail: per addressed recipient its name, the subject's words, the file,
  // "%x" as it stands and one '%'; one message file for both.
  EXPECT_EQ(std::count(mails.begin(), mails.end(), "a@example.com"), 1);
  EXPECT_EQ(std::count(mails.begin(), mails.end(), "b@example.com"), 1);
  EXPECT_EQ(std::count(mails.begin(), mails.end(), "Disk"), 2);
  EXPECT_EQ(std::count(mails.begin(), mails.end(), "%x"), 2);
  std::string mail_file;
  for (const std::string &l : mails)
    if (l.rfind(data_folder + "/messagefile.", 0) == 0) mail_file = l;
  EXPECT_EQ(std::count(mails.begin(), mails.end(), mail_file), 2);
  EXPECT_EQ(read_file(mail_file), "Critical: disk");
  EXPECT_NE(mail_file, fax_file);
  EXPECT_FALSE(std::filesystem::exists(marker));
  Finish(pid);
}

INSTANTIATE_TEST_SUITE_P(Kiv2cl, AlertScriptsUnderKivstart, ::testing::Values(1));

} // namespace
