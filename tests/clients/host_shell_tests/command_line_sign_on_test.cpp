// kiv2cl started with "-u <user> <password>": the pair main() takes from
// its arguments signs on when the Controller View opens, without the Sign
// On dialog, and carries the server's rights decision as the dialog's
// sign-on does; against the real kivserv with kivdrvd on the simulated host.
#include <array>

#include "clients/common/files/command_line.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/real_server.h"

namespace {

using namespace hostshell;

class CommandLineSignOn : public ShellTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(Scenario());
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n");
    AddLoopbackServer("local");
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
    StopRealServer();
  }
  // Starts as main() does with "kiv2cl -u <user> <password>", the server probed.
  void StartAs(const std::string &user) {
    std::string program = "kiv2cl", option = "-u", name = user, secret = password;
    std::array<char *, 4> argv{program.data(), option.data(), name.data(), secret.data()};
    app->m_Start.user_pair = common::UserPairOfArguments(int(argv.size()), argv.data(), common::MissingWords::kEmptyText);
    app->m_Start.command_line = common::ArgumentsWithoutUserPairs(int(argv.size()), argv.data());
    StartUp();
    ASSERT_EQ(records.Probe(0), 1);
  }
  host::CServerConnection &link = app->Link();
};

TEST_F(CommandLineSignOn, TheAdministratorsPairGivesTheAdministrationItems) {
  StartAs(kAdmin);
  ASSERT_TRUE(Pick("&View", host::cmd::kControllerView));
  ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr; }))
      << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(SignOnDialogs(), 0) << "the command line's pair signed on";
  EXPECT_EQ(app->m_Administrator, 1);
  EXPECT_TRUE(Enabled("&Administration", host::cmd::kScanDevices));
  EXPECT_TRUE(Enabled("&Administration", host::cmd::kControllerInformation));
}

TEST_F(CommandLineSignOn, AnOrdinaryUsersPairLeavesThemGrey) {
  StartAs(kUser);
  ASSERT_TRUE(Pick("&View", host::cmd::kControllerView));
  ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr; }));
  EXPECT_EQ(SignOnDialogs(), 0);
  EXPECT_EQ(app->m_Administrator, 0);
  EXPECT_FALSE(Enabled("&Administration", host::cmd::kScanDevices));
}

} // namespace
