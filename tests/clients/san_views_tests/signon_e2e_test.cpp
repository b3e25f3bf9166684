// Signing on to the real kivserv of the current server: the administrator
// decision, three refusals, the pairs remembered for the run, the silent
// sign-on, and the Sign On command.
#include <QComboBox>
#include <gtest/gtest.h>

#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/sign_on.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace viewtest;

namespace {

class SignOn : public ViewsTest {
protected:
  void SetUp() override {
    ServerStack::Stack stack;
    stack.scenario = ""; // kivserv needs no controller to sign on
    server_.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    SeedGroups(server_.data_port(), {"Lab=127.0.0.1;"}, "Lab");
    StartUp();
    ASSERT_TRUE(WaitProbed());
    ASSERT_EQ(app->Context().current_server_address, Address("127.0.0.1"));
  }
  void TearDown() override {
    Stop();
    server_.Stop();
  }
  std::string Password() const { return server_.password; }
  void ExpectSignOn(const std::string &user, const std::string &password, bool remember = true) {
    boxes.ExpectDialog("dialog170", SignOnScript(user, password, remember));
  }

  ServerStack server_;
};

} // namespace

TEST_F(SignOn, TheServerDecidesTheAdministratorMode) {
  ExpectSignOn(ServerStack::kAdmin, Password());
  EXPECT_EQ(app->SignOn(), 1);
  EXPECT_EQ(san::g_bAdminMode, 1u);
  EXPECT_EQ(app->m_bAdministrator, 1u);
  EXPECT_EQ(app->settings.user_name, ServerStack::kAdmin);
  ExpectSignOn(ServerStack::kUser, Password());
  EXPECT_EQ(app->SignOn(), 1);
  EXPECT_EQ(san::g_bAdminMode, 0u);
  EXPECT_EQ(app->settings.user_name, ServerStack::kUser);
}

TEST_F(SignOn, ThreeRefusalsShowThreeBoxesAndLeaveThePairIndexZero) {
  ExpectSignOn(ServerStack::kAdmin, Password());
  ASSERT_EQ(app->SignOn(), 1);
  ASSERT_EQ(View().GetServerLoginIndex(0), 1);
  for (int i = 0; i < 3; ++i) {
    ExpectSignOn(ServerStack::kUser, "wrong");
    boxes.ExpectBox(san::kInvalidSignOn, plat::IDOK);
  }
  EXPECT_EQ(app->SignOn(), 0);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(View().GetServerLoginIndex(0), 0);
  EXPECT_EQ(san::g_bAdminMode, 1u); // the earlier decision stays
  EXPECT_EQ(app->m_rememberedUsers.size(), 2u);
  // Cancel: no box, index 0.
  boxes.ExpectDialog("dialog170", Cancel());
  EXPECT_EQ(app->SignOn(), 0);
  // Nothing of it reached a file.
  EXPECT_EQ(kivtest::read_file(Profile()).find(Password()), std::string::npos);
}

TEST_F(SignOn, APairIsRememberedOnceAndMirroredAsTheNewest) {
  ExpectSignOn(ServerStack::kUser, Password());
  ASSERT_EQ(app->SignOn(), 1);
  ExpectSignOn(ServerStack::kAdmin, Password());
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_rememberedUsers, (std::vector<std::string>{ServerStack::kAdmin, ServerStack::kUser, ServerStack::kAdmin}));
  EXPECT_EQ(View().GetServerLoginIndex(0), 2);
  // The first user again: its own pair, not the mirror at 0.
  ExpectSignOn(ServerStack::kUser, Password());
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_rememberedUsers.size(), 3u);
  EXPECT_EQ(View().GetServerLoginIndex(0), 1);
  EXPECT_EQ(app->GetCurrentUserName(), ServerStack::kUser);
}

TEST_F(SignOn, TheSilentSignOnTakesItsOwnDecision) {
  ExpectSignOn(ServerStack::kUser, Password());
  ASSERT_EQ(app->SignOn(), 1);
  ExpectSignOn(ServerStack::kAdmin, Password());
  ASSERT_EQ(app->SignOn(), 1);
  ASSERT_EQ(san::g_bAdminMode, 1u);
  View().SetServerLoginIndex(0, 1); // the ordinary user's pair for this server
  EXPECT_TRUE(app->EnsureSignedOn()); // no dialog
  EXPECT_EQ(san::g_bAdminMode, 0u);
  EXPECT_EQ(boxes.Dialogs().size(), 2u);

  // Without remembered passwords every open asks.
  app->m_bRememberPassword = 0;
  ExpectSignOn(ServerStack::kUser, Password(), false);
  EXPECT_TRUE(app->EnsureSignedOn());
  ExpectSignOn(ServerStack::kUser, Password(), false);
  EXPECT_TRUE(app->EnsureSignedOn());
  EXPECT_EQ(boxes.Dialogs().size(), 4u);
}

TEST_F(SignOn, TheCommandOpensTheControllerViewWithThePairJustEntered) {
  app->m_bRememberPassword = 0;
  ExpectSignOn(ServerStack::kAdmin, Password(), false);
  // The controller view opens on the pair just entered, without asking
  // again; this server has no controller of the family, and No leaves it.
  boxes.ExpectBox("Cannot find any controller on this server. Do you want to Rescan the server?", plat::IDNO);
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kSignOn));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(boxes.Dialogs(), std::vector<std::string>{"dialog170"}) << "the open signs on silently";
  EXPECT_EQ(app->m_bRememberPassword, 0u); // and the choice comes back
}

// Sign On waits while a controller window is open: the server's window
// opened by a double click and closed by View > Controller View.
TEST_F(ProgramTest, SignOnWaitsWhileAControllerWindowIsOpen) {
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kSignOn));
  OpenControllerWindow();
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kSignOn));
  CloseControllerWindow();
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kSignOn));
}

TEST_F(SignOn, AnUnreachableServerIsMarkedOffline) {
  server_.Stop();
  ExpectSignOn(ServerStack::kAdmin, Password());
  boxes.ExpectBox("Error in connecting selected server.", plat::IDOK);
  boxes.ExpectBox(san::kInvalidSignOn, plat::IDOK);
  boxes.ExpectDialog("dialog170", Cancel());
  EXPECT_EQ(app->SignOn(), 0);
  EXPECT_EQ(Record(0).probeState, san::kProbeOffline);
}

// The Sign On command's dialog puts the keyboard in the user name box
// while it is empty, and in the password box once a name is there.
TEST_F(SignOn, TheFocusStartsInTheFirstEmptyBox) {
  ASSERT_EQ(app->settings.user_name, "") << "no user signed on before";
  std::vector<std::string> focused;
  auto note_focus = [&](const std::string &user) {
    boxes.ExpectDialog("dialog170", [&focused, script = SignOnScript(user, Password())](QDialog &d) {
      focused.push_back(d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "");
      return script(d);
    });
    // The scenario-less server has no controller: no rescan.
    boxes.ExpectBox("Cannot find any controller on this server. Do you want to Rescan the server?", plat::IDNO);
  };
  note_focus(ServerStack::kAdmin);
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kSignOn));
  note_focus(ServerStack::kAdmin);
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kSignOn));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Boxes());
  EXPECT_EQ(focused, (std::vector<std::string>{"idc196", "idc197"}));
}

// A group load leaves no server current until one answers or the user
// picks one. The edition with its own settings file starts on "Lab", whose
// second server answers and becomes current; a switch to "Silent", whose
// one server never answers, leaves Sign On and Controller View grey, and
// nothing reaches any server: the index chosen in "Lab" points past the
// new group, at no address, and a connection there reaches whatever
// listens on this machine (this test's kivserv among them).
TEST_F(ProgramTest, AGroupWithNoServerOnlineOffersNoSignOn) {
  group = "Lab=127.0.0.9;127.0.0.1;";
  more_groups = {"Silent=127.0.0.10;"};
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json", ServerStack::kAdmin, "ruktescl");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(app->m_nServer, 1) << "the server that answered is current";
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kSignOn));
  QComboBox &groups = *Frame().GetGroupCombo();
  const int silent = groups.findText("Silent");
  ASSERT_GE(silent, 0);
  const size_t connections = server.Connections();
  ASSERT_TRUE(clienttest::ChooseComboItem(groups, silent));
  ASSERT_TRUE(WaitProbed());
  ASSERT_EQ(View().ServerCount(), 1);
  EXPECT_EQ(Record(0).probeState, san::kProbeOffline);
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kSignOn));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kControllerView));
  // Were Sign On offered, the user's password would go out with it.
  if (clienttest::MenuItemEnabled(Frame(), san::cmd::kSignOn)) {
    boxes.ExpectDialog("dialog170", SignOnScript(ServerStack::kAdmin, server.password));
    clienttest::ChooseMenuItem(Frame(), san::cmd::kSignOn);
  }
  EXPECT_EQ(server.Connections(), connections) << "no connection made";
}
