// Sign-on and the Controller View command: against the real kivserv (with
// kivdrvd on the simulated host) and, for replies kivserv never sends, the
// scripted fake: the rights decision, the three tries, a server gone after
// its probe, remembered pairs, the remember choice, the driver version,
// the controller number of a reordered list, and the view's questions.
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/support/real_server.h"
#include "tests/clients/support/user_path.h"

using namespace hostshell;

namespace {

constexpr const char *kInvalid = "Invalid user name or password, try again...";
constexpr const char *kConnectError = "Error in connecting selected server.";

// The shell started against a server on port, with scripted sign-on dialogs.
class SignOnBase : public ShellTest {
protected:
  void StartAgainst(uint16_t port) {
    Seed("DATA_PORT=" + std::to_string(port) + "\n");
    AddLoopbackServer("local");
    StartUp();
    app->m_ControllerViewFactory = [] { return new host::ControllerViewPlaceholder; };
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
  }
  // The next Sign On dialog answered as the user does.
  void Answer(const std::string &user, const std::string &password, int remember = 1) {
    ExpectSignOn(user, password, remember);
  }
  // The Sign On dialogs run since the last Count().
  int Count() {
    const int now = SignOnDialogs(), since = now - counted;
    counted = now;
    return since;
  }
  // The command from the frame's menu, as the user picks it.
  bool Choose(uint32_t command) { return clienttest::ChooseMenuItem(Frame(), command); }
  // The server's record from a probe of the real server.
  void GiveController() {
    ASSERT_EQ(records.Probe(0), 1);
    ASSERT_FALSE(records.GetControllers(0).empty());
  }

  host::CServerConnection &link = app->Link();
  int counted = 0;
};

class RealSignOnTest : public SignOnBase, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(Scenario());
    StartAgainst(data_port());
  }
  void TearDown() override {
    SignOnBase::TearDown();
    StopRealServer();
  }
};

} // namespace

TEST_F(RealSignOnTest, TheServersDecisionGivesTheRights) {
  Answer(kAdmin, password);
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_Administrator, 1);
  EXPECT_EQ(app->m_Settings.user_name, kAdmin);
  EXPECT_EQ(app->m_UserNames, (std::vector<std::string>{kAdmin, kAdmin}));
  EXPECT_EQ(records.GetServerLoginIndex(0), 1);

  Answer(kUser, password);
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_Administrator, 0);
  EXPECT_EQ(app->m_UserNames.size(), 3u);
  EXPECT_EQ(app->m_UserNames[0], kUser);

  // A remembered pair is found again: no pair is added.
  Answer(kAdmin, password);
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_UserNames.size(), 3u);
  EXPECT_EQ(records.GetServerLoginIndex(0), 1);
}

TEST_F(RealSignOnTest, ThreeWrongPasswordsGiveThreeBoxesAndNoFourthDialog) {
  Answer(kAdmin, password);
  ASSERT_EQ(app->SignOn(), 1);
  for (int i = 0; i < 3; ++i) Answer(kAdmin, "wrong");
  for (int i = 0; i < 3; ++i) boxes.ExpectBox(kInvalid, plat::IDOK);
  Count();
  EXPECT_EQ(app->SignOn(), 0);
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(records.GetServerLoginIndex(0), 0);
  EXPECT_EQ(app->m_Administrator, 0);
}

TEST_F(RealSignOnTest, TheRememberChoiceAsksOnceOrEveryTime) {
  GiveController();
  Answer(kAdmin, password, 1);
  app->m_RememberPassword = 0;
  ASSERT_EQ(app->ConnectCurrentServer(), 1);
  ASSERT_EQ(app->ConnectCurrentServer(), 1);
  EXPECT_EQ(Count(), 1);
  EXPECT_NE(link.m_DriverVersion, 0);

  Answer(kAdmin, password, 0);
  Answer(kAdmin, password, 0);
  app->m_Settings.user_name.clear();
  app->m_UserNames = {""};
  app->m_Passwords = {""};
  records.SetServerLoginIndex(0, 0);
  Count();
  ASSERT_EQ(app->ConnectCurrentServer(), 1); // the empty pair is refused: the dialog
  app->m_RememberPassword = 0;
  ASSERT_EQ(app->ConnectCurrentServer(), 1);
  EXPECT_EQ(Count(), 2);
}

TEST_F(RealSignOnTest, SignOnThenControllerViewAsksOnce) {
  GiveController();
  Answer(kAdmin, password, 0); // remember unticked
  ASSERT_TRUE(Choose(host::cmd::kSignOn));
  Pump([&] { return app->m_ControllerViewWnd != nullptr; });
  EXPECT_EQ(Count(), 1);
  ASSERT_TRUE(app->m_ControllerViewWnd);
  EXPECT_EQ(app->m_RememberPassword, 0);
  // The command on a visible view closes it.
  ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd->isVisible(); }));
  ASSERT_TRUE(Choose(host::cmd::kControllerView));
  EXPECT_TRUE(Pump([&] { return !app->m_ControllerViewWnd || !app->m_ControllerViewWnd->isVisible(); }));
}

TEST_F(RealSignOnTest, AServerGoneAfterItsProbeGivesOneConnectBox) {
  app->m_DataPort = kivtest::free_loopback_port(); // nobody listens there
  Answer(kAdmin, password);
  boxes.ExpectBox(kConnectError, plat::IDOK);
  EXPECT_EQ(app->SignOn(), 0);
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

namespace {

class FakeSignOnTest : public SignOnBase {
protected:
  void SetUp() override { StartAgainst(fake.port()); }
  // Answers the sign-on with rights byte rights, the driver version with
  // version (none: refused), the controller list with controllers.
  void Serve(uint8_t rights, std::optional<uint16_t> version, uint8_t controllers = 0) {
    fake.Respond([=](const clienttest::Bytes &request) {
      clienttest::Bytes reply = clienttest::FakeServer::ReplyTo(request, 16);
      switch (request[proto::kKhCmd]) {
      case proto::KIVS_LOGIN_PASSWD: reply[10] = rights; break;
      case proto::KIVS_GET_DRIVER_VERSION:
        if (!version) {
          reply[12] = 0x01; // status 0xF201: refused
          reply[13] = 0xF2;
          break;
        }
        reply = clienttest::FakeServer::ReplyTo(request, 28);
        reply[16] = uint8_t(*version >> 8);
        reply[17] = uint8_t(*version);
        break;
      case proto::KIVS_GET_CONTROLLER_INFO_NEW: reply = clienttest::FakeServer::ReplyTo(request, 256); break;
      case proto::KIVS_GET_CONTROLLER_LIST:
        reply = clienttest::FakeServer::ReplyTo(request, 16 + 4 * controllers);
        reply[proto::kKhCtl] = controllers;
        for (uint8_t i = 0; i < controllers; ++i) reply[16 + 4 * i] = 1;
        break;
      default: return clienttest::FakeServer::Echo(request);
      }
      return clienttest::FakeServer::One(reply);
    });
  }
  clienttest::FakeServer fake;
};

} // namespace

TEST_F(FakeSignOnTest, ARightsByteWithBitOneClearGivesNoRights) {
  Serve(0x01, 0x0102);
  Answer("anyone", "pw");
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_Administrator, 0);
  Serve(0x07, 0x0102); // bits above 1 do not count
  Answer("anyone", "pw");
  ASSERT_EQ(app->SignOn(), 1);
  EXPECT_EQ(app->m_Administrator, 1);
}

TEST_F(FakeSignOnTest, TheDriverVersionIsReadOnlyFromAnAcceptedReply) {
  Serve(0x03, 0x0102);
  Answer("anyone", "pw");
  ASSERT_EQ(app->ConnectCurrentServer(), 1);
  EXPECT_EQ(link.m_DriverVersion, 0x0102);
  Serve(0x03, std::nullopt);
  ASSERT_EQ(app->ConnectCurrentServer(), 1);
  EXPECT_EQ(link.m_DriverVersion, 0);
}

TEST_F(FakeSignOnTest, AServerWithoutControllersAsksToRescan) {
  Serve(0x03, 0x0102, 0); // it takes the remembered (empty) pair: no dialog
  boxes.ExpectBox("Cannot find any controller on this server. Do you want to Rescan the server?", plat::IDNO);
  ASSERT_TRUE(Choose(host::cmd::kControllerView));
  EXPECT_EQ(link.Socket(), -1);
  EXPECT_FALSE(app->m_ControllerViewWnd);

  // Yes rescans; still none: disconnected.
  boxes.ExpectBox("Cannot find any controller on this server. Do you want to Rescan the server?", plat::IDYES);
  ASSERT_TRUE(Choose(host::cmd::kControllerView));
  EXPECT_EQ(link.Socket(), -1);
  EXPECT_FALSE(app->m_ControllerViewWnd);

  // Yes, and the rescan finds two: the view opens.
  Serve(0x03, 0x0102, 2);
  boxes.ExpectBox("Cannot find any controller on this server. Do you want to Rescan the server?", plat::IDYES);
  ASSERT_TRUE(Choose(host::cmd::kControllerView));
  EXPECT_TRUE(app->m_ControllerViewWnd);
  EXPECT_EQ(records.GetControllers(0).size(), 2u);
  EXPECT_EQ(Frame().GetControllerCombo()->entryCount, 2u);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(FakeSignOnTest, OfflineAndConnectingServersAreToldAndRetryProbesOnce) {
  records.SetServerState(0, host::CGlobalStatus::kServerUnreachable);
  boxes.ExpectBox("Server: local\n\nThis server is offline.\nDo you want to retry for connection?", plat::IDRETRY);
  app->m_CurrentServer = 0;
  ASSERT_TRUE(Choose(host::cmd::kControllerView));
  EXPECT_EQ(fake.Connections(), 1); // the probe's, which the echoing fake answers
  EXPECT_EQ(records.GetServerState(0), host::CGlobalStatus::kServerOnline);
  EXPECT_EQ(Count(), 0);

  records.SetServerState(0, host::CGlobalStatus::kServerConnecting);
  boxes.ExpectBox("Server: local\n\nStill trying to connect the server.\nPlease wait until yellow light changes.",
                  plat::IDOK);
  ASSERT_TRUE(Choose(host::cmd::kControllerView));
  EXPECT_EQ(fake.Connections(), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(FakeSignOnTest, RequestsCarryTheEntrysControllerNumber) {
  Serve(0x03, 0x0102);
  // A list in which the controllers are not in number order.
  std::vector<host::ControllerListEntry> list(2);
  list[0].kind = list[1].kind = 1;
  list[0].controller = 3;
  list[1].controller = 1;
  Frame().GetControllerCombo()->SetEntries(list);
  Frame().SelectController(0);
  EXPECT_EQ(app->m_CurrentController, 3);
  EXPECT_EQ(app->m_CurrentControllerPosition, 0);
  Answer("anyone", "pw");
  ASSERT_EQ(app->ConnectCurrentServer(), 1);
  link.m_NewInterface = 1;
  link.GetControllerInfo();
  const std::vector<clienttest::Bytes> requests = fake.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()[proto::kKhCtl], 3);
}

// The Sign On command's dialog puts the keyboard in the user name box
// while it is empty, and in the password box once a name is there.
TEST_F(RealSignOnTest, TheFocusStartsInTheFirstEmptyBox) {
  ASSERT_EQ(app->m_Settings.user_name, "") << "no user signed on before";
  std::vector<std::string> focused;
  for (int run = 0; run < 2; ++run) {
    boxes.ExpectDialog("CSignOnDlg", [&focused, secret = password](QDialog &d) {
      focused.push_back(d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "");
      QLineEdit &user = *d.findChild<QLineEdit *>("idc196");
      if (user.text().isEmpty()) {
        EXPECT_TRUE(clienttest::TypeInto(user, kAdmin));
      }
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc197"), QString::fromStdString(secret)));
      EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc1")));
      return d.result();
    });
    // The server's record lists no controller yet: no view opens, and
    // Sign On stays offered.
    boxes.ExpectBox("Cannot find any controller on this server. Do you want to Rescan the server?", plat::IDNO);
    ASSERT_TRUE(Choose(host::cmd::kSignOn));
  }
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(focused, (std::vector<std::string>{"idc196", "idc197"}));
}
