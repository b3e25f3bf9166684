// The Communication page's port as the user meets it: the Settings command
// in the frame main() builds, an administrator signed on (the controller
// view opened) over the real kivserv and kivdrvd, the line read from and written back to the
// settings file at the program's start and close. The TELNET line is
// offered, kept and chosen; a port number no radio stands for is kept.
#include <QDialog>
#include <QRadioButton>
#include <QTabWidget>

#include "clients/common/events/comm_channel.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/settings_sheet.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/support/user_path.h"

namespace {

// The Communication page's port radios: NONE, COM1 and TELNET.
constexpr int kNoneRadio = 303, kCom1Radio = 74, kTelnetRadio = 317;
// The modem test of a TELNET line where platform.ini names no device.
constexpr const char *kTelnetUnanswered = "Unable to initialize port - TELNET";

class LineCommand : public hostshell::HostProgram {
protected:
  // kiv2cl started with setting as its stored line, the administrator
  // signed on as the controller view opens.
  void StartWithLine(const std::string &setting) {
    StartProgram(hostlink::HostScenario(), "[COMM_SECTION]\nCOMM_SETTING=" + setting + "\n");
    if (HasFatalFailure()) return;
    OpenControllerView();
  }
  // Settings from the menu, turned to the Communication page: the port
  // radios checked there (by id), then the radio click (none for 0)
  // clicked and OK pressed.
  std::vector<int> OkOnThePage(int click = 0) {
    std::vector<int> checked;
    boxes.ExpectDialog("CSettingsSheet", [&](QDialog &d) {
      auto &sheet = dynamic_cast<host::CSettingsSheet &>(d);
      EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), 2));
      for (int id : {kNoneRadio, kCom1Radio, 300, 301, 302, kTelnetRadio})
        if (Radio(d, id) && Radio(d, id)->isChecked()) checked.push_back(id);
      if (QRadioButton *radio = click ? Radio(d, click) : nullptr) {
        EXPECT_TRUE(clienttest::Press(*radio));
      }
      EXPECT_TRUE(clienttest::PressId(d, 1));
      return d.result();
    });
    Choose(host::cmd::kSettings);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    return checked;
  }
  static QRadioButton *Radio(QDialog &d, int id) {
    auto *radio = d.findChild<QRadioButton *>(QString("idc%1").arg(id));
    EXPECT_NE(radio, nullptr) << id;
    return radio;
  }
  // The frame closed as the user closes it; the stored line.
  std::string CloseAndReadLine() {
    Frame().close();
    EXPECT_TRUE(Pump([&] { return !app->m_MainFrame; }));
    return Setting("COMM_SECTION", "COMM_SETTING");
  }
};

TEST_F(LineCommand, TheTelnetLineIsShownKeptAndChosen) {
  StartWithLine("5,9600l,2,7,0,2");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(common::TheCommChannel().line.port, 5);
  boxes.ExpectBox(kTelnetUnanswered, plat::IDOK);
  EXPECT_EQ(OkOnThePage(), std::vector<int>{kTelnetRadio});
  EXPECT_EQ(common::TheCommChannel().line.port, 5);

  EXPECT_EQ(OkOnThePage(kNoneRadio), std::vector<int>{kTelnetRadio});
  EXPECT_EQ(common::TheCommChannel().line.port, 0) << "no line: no modem test";
  boxes.ExpectBox(kTelnetUnanswered, plat::IDOK);
  EXPECT_EQ(OkOnThePage(kTelnetRadio), std::vector<int>{kNoneRadio});
  EXPECT_EQ(CloseAndReadLine(), "5,9600l,2,7,0,2");
}

// Another tool's port 7 (the TELNET device too): no radio is checked and
// OK keeps the number.
TEST_F(LineCommand, APortNoRadioStandsForIsKept) {
  StartWithLine("7,19200l,0,8,0,2");
  ASSERT_FALSE(HasFatalFailure());
  boxes.ExpectBox(kTelnetUnanswered, plat::IDOK);
  EXPECT_EQ(OkOnThePage(), std::vector<int>{});
  EXPECT_EQ(CloseAndReadLine(), "7,19200l,0,8,0,2");
}

} // namespace
