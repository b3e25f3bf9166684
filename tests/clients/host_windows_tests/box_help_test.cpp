// F1 in the boxes kiv2cl shows on the way through its windows, as the
// program opens them (the frame main() builds over a group of the
// simulated host's server and an offline one, the real message box): each
// opens the page of the window the box stands over and leaves the box to
// its answer.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "clients/common/shell/context_help.h"
#include "clients/host/shell/main_menu.h"
#include "clients/common/shell/offline_server.h"
#include "launcher/help_topics.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/box_help.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

constexpr const char *kInvalidPassword = "Invalid user name or password, try again...";
constexpr const char *kRestoreQuestion = "Restore consistency if errors are found during the consistency check?";
constexpr uint32_t kLogicalDriveInfoTopic = 0x00020087;

// The host's server on 127.0.0.2, nothing on 127.0.0.3.
class BoxHelp : public WindowsProgram {
protected:
  void SetUp() override { StartProgramOn({Scenario(), ""}, SettingsLines(), Account()); }
};

// Each box in turn: the step that shows it (the program's real boxes from
// there on), F1 in it, the page read back; the box is then answered (by
// default Escape: Cancel, or the OK of a notice).
TEST_F(BoxHelp, F1InEachBoxOpensThePageOfTheWindowItStandsOver) {
  clienttest::HelpBrowser browser(data, ShellTest::dir.path(), "kiv", launcher::kiv2cl_help_topics());
  const HelpFromThisApp wired(*app);
  plat::QtInteraction real;
  auto frames_page = [&] {
    const QMdiSubWindow *active = Frame().MdiArea()->activeSubWindow();
    const std::optional<uint32_t> topic = active ? common::HelpContextOf(active->widget()) : std::nullopt;
    EXPECT_TRUE(topic) << "no active view with a page";
    return topic ? browser.PageOf(*topic) : std::string();
  };
  struct Row {
    const char *name;
    std::string text;
    std::function<void()> show;
    std::function<std::string()> page; // taken before the step
    std::function<void(QWidget &)> answer;
  };
  const Row before_view[] = {
      // A press on the offline server's tile; F1 with Retry in focus, then
      // Retry, which finds it still offline and says so.
      {"the offline server's question", common::ServerText(common::kOfflineQuestion, "127.0.0.3"),
       [&] {
         QApplication::setActiveWindow(&Frame());
         app->m_Interaction = &real;
         const QPoint header = View()->Grid().BoxOrigin(1) + QPoint(40, 10);
         clienttest::Click(*View()->viewport(), header);
       },
       frames_page,
       [&](QWidget &box) {
         app->m_Interaction = &boxes;
         boxes.ExpectBox(common::ServerText(common::kStillOffline, "127.0.0.3"), plat::IDOK);
         EXPECT_TRUE(clienttest::Press(box, "Retry"));
       }},
  };
  const Row in_view[] = {
      // Over the Logical Drive Information dialog; Cancel starts nothing
      // and the dialog is closed.
      {"Logical Drive Information's restore question", kRestoreQuestion,
       [&] {
         boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
           d.show();
           QApplication::setActiveWindow(&d);
           app->m_Interaction = &real;
           EXPECT_TRUE(clienttest::PressId(d, 143));
           app->m_Interaction = &boxes;
           if (d.isVisible()) {
             EXPECT_TRUE(clienttest::Press(d, "Close"));
           }
           return d.result();
         });
         DoubleClickLogicalDriveRow(1);
       },
       [&] { return browser.WindowPageOf(kLogicalDriveInfoTopic); }, {}},
  };
  // Sign On is offered once the controller view is closed.
  const Row after_view[] = {
      // A refused pair: the refusal stands over the frame; the dialog's
      // second showing is cancelled.
      {"Sign On's refusal", kInvalidPassword,
       [&] {
         boxes.ExpectDialog("CSignOnDlg", [&](QDialog &d) {
           EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc196"), kUser));
           EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc197"), "wrong"));
           EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc1")));
           QApplication::setActiveWindow(&Frame());
           app->m_Interaction = &real;
           return d.result();
         });
         boxes.ExpectDialog("CSignOnDlg", [](QDialog &d) {
           EXPECT_TRUE(clienttest::PressId(d, 2));
           return d.result();
         });
         Choose(host::cmd::kSignOn);
       },
       frames_page, {}},
  };
  auto run = [&](const Row &row) {
    SCOPED_TRACE(row.name);
    const std::string page = row.page();
    clienttest::F1InBox::Answer answer = row.answer;
    if (!answer) answer = [&](QWidget &box) {
      app->m_Interaction = &boxes;
      clienttest::PressKey(box, Qt::Key_Escape);
    };
    clienttest::F1InBox help(browser, row.text, answer);
    row.show();
    app->m_Interaction = &boxes;
    EXPECT_TRUE(help.Pressed()) << "the box did not show: " << testing::PrintToString(BoxTexts());
    EXPECT_EQ(help.Page(), page);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  };
  for (const Row &row : before_view) run(row);
  EXPECT_EQ(records.GetServerState(1), host::CGlobalStatus::kServerUnreachable);
  OpenControllerView();
  ASSERT_FALSE(HasFatalFailure());
  for (const Row &row : in_view) run(row);
  Choose(host::cmd::kControllerView);
  ASSERT_TRUE(PumpGone([&] { return app->m_ControllerViewWnd == nullptr; })) << "the controller view stays";
  for (const Row &row : after_view) run(row);
  EXPECT_EQ(browser.Pages().size(), std::size(before_view) + std::size(in_view) + std::size(after_view))
      << "one page for each F1";
}

} // namespace
} // namespace hostwindows
