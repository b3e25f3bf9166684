// F1 in the boxes rukcl shows on the way through its windows, as the
// program opens them (the frame main() builds over the units controller,
// the real message box): each opens the page of the window the box stands
// over and leaves the box to its answer.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>

#include "clients/common/shell/context_help.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/sign_on.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"
#include "tests/clients/support/box_help.h"
#include "tests/clients/support/user_path.h"

namespace admintest {
namespace {

constexpr const char *kClearQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
constexpr const char *kStopIo = "Stop all I/O before downloading new firmware.\nClick OK to download.";
constexpr const char *kRestoreQuestion = "Restore consistency if errors are found during the consistency check?";
constexpr uint32_t kLogicalDriveInfoTopic = 0x203FA;

using BoxHelp = DriveDialogs;

// Each box in turn: the step that shows it (the program's real boxes from
// there on), F1 in it, the page read back; Escape then answers it (No,
// Cancel, or the OK of a notice).
TEST_F(BoxHelp, F1InEachBoxOpensThePageOfTheWindowItStandsOver) {
  clienttest::HelpBrowser browser(data, dir.path());
  plat::QtInteraction real;
  auto frames_page = [&] {
    const QMdiSubWindow *active = Frame().MdiArea()->activeSubWindow();
    const std::optional<uint32_t> topic = active ? common::HelpContextOf(active->widget()) : std::nullopt;
    EXPECT_TRUE(topic) << "no active view with a page";
    return topic ? browser.PageOf(*topic) : std::string();
  };
  auto through_menu = [&](uint32_t command) {
    return [&, command] {
      QApplication::setActiveWindow(&Frame());
      context.interaction = &real;
      Choose(command);
    };
  };
  struct Row {
    const char *name;
    const char *text;
    std::function<void()> show;
    std::function<std::string()> page; // taken before the step
  };
  const Row before_window[] = {
      // A refused pair: the refusal stands over the frame; the dialog's
      // second showing is cancelled.
      {"Sign On's refusal", san::kInvalidSignOn,
       [&] {
         boxes.ExpectDialog("dialog170", [&](QDialog &d) {
           const int result = viewtest::SignOnScript(ServerStack::kUser, "wrong")(d);
           QApplication::setActiveWindow(&Frame());
           context.interaction = &real;
           return result;
         });
         boxes.ExpectDialog("dialog170", viewtest::Cancel());
         Choose(san::cmd::kSignOn);
       },
       frames_page},
  };
  const Row in_window[] = {
      {"Clear Configuration's question", kClearQuestion, through_menu(san::cmd::kClearConfiguration), frames_page},
      {"the Flash Utility's Stop all I/O", kStopIo, through_menu(san::cmd::kFlashUtility), frames_page},
      // Over the Logical Drive Information dialog; No starts the check
      // without restoring, which the controller window then follows.
      {"Logical Drive Information's restore question", kRestoreQuestion,
       [&] {
         boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
           d.show();
           QApplication::setActiveWindow(&d);
           context.interaction = &real;
           viewtest::Press(d, 143);
           return d.result();
         });
         DoubleClickLogicalDrive(0);
       },
       [&] { return browser.WindowPageOf(kLogicalDriveInfoTopic); }},
  };
  auto run = [&](const Row &row) {
    SCOPED_TRACE(row.name);
    const std::string page = row.page();
    clienttest::F1InBox help(browser, row.text, [&](QWidget &box) {
      context.interaction = &boxes;
      clienttest::PressKey(box, Qt::Key_Escape);
    });
    row.show();
    context.interaction = &boxes;
    EXPECT_TRUE(help.Pressed()) << "the box did not show: " << testing::PrintToString(BoxTexts());
    EXPECT_EQ(help.Page(), page);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  };
  StartClient();
  ASSERT_FALSE(HasFatalFailure());
  for (const Row &row : before_window) run(row);
  OpenControllerWindow();
  ASSERT_FALSE(HasFatalFailure());
  for (const Row &row : in_window) run(row);
  EXPECT_EQ(browser.Pages().size(), std::size(before_window) + std::size(in_window)) << "one page for each F1";
}

} // namespace
} // namespace admintest
