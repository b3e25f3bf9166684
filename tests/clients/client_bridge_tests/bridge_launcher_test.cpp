// rukcl's bridge under the real rukstart: the launcher tests' world (a
// private HOME, the install folder with its help pages, a recorder as
// BROWSER) with the bridge probe as the client, which runs rukcl's bridge
// and mail code.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/mail_sink.h"
#include "tests/launcher/harness.h"

using namespace launcher_test;

namespace {

class BridgeUnderLauncher : public ::testing::Test {
protected:
  // Starts rukstart with the probe and its requests as the client; the
  // probe's last request waits for the go file, so the test says when the
  // client ends.
  pid_t StartProbe(const std::string &requests, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> env = {"RUKSTART_CLIENT='" + kivtest::bin_path("rukcl-bridge-probe") + "' " + requests +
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
    ASSERT_TRUE(status) << "rukstart did not end";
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

  World world{kBuilds[0]};
  std::string go_file = world.root + "/go";
  std::string data_folder = world.root + "/data";
};

TEST_F(BridgeUnderLauncher, HelpRequestsOpenTheirPages) {
  // Help contents by id 0, the finder, and a control's topic from its pair list.
  const pid_t pid = StartProbe("help 1 0 0 help 11 0 0 help 12 501 '502:0x20301,501:0x20283'");
  ASSERT_TRUE(Printed(pid, "probe: bridge open")) << Output(pid);
  const std::string contents = world.install + "/html/rukcl.htm";
  const std::vector<std::string> expected = {world.install + "/html/hidd_global_view.htm", contents, contents};
  EXPECT_TRUE(eventually([&] { return BrowserPages() == expected; })) << read_file(world.browser_log);
  Finish(pid);
}

TEST_F(BridgeUnderLauncher, HostCommandRunsAndItsStateIsKnownFromTwoThreads) {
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

TEST_F(BridgeUnderLauncher, AlertMailLoadsTheMailLibraryLateAndReachesTheSink) {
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
  EXPECT_EQ(clienttest::MailHeader(message, "Subject"), "Ruk Alert!  Level 1 (Serious)") << message;
  EXPECT_EQ(clienttest::MailHeader(message, "To"), "ops@example.com, desk@example.com") << message;
  EXPECT_NE(message.find("Serious: drive failed"), std::string::npos);
  Finish(pid);
}

} // namespace
