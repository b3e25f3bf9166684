// The Settings sheet as the user meets it: Settings chosen from the menu of
// rukcl as its main() builds it (the administrator signed on to a server
// of the simulated host), over the values of its settings file; its two
// pages, the rules of their controls clicked as the user clicks them, the
// pages' help (F1 in a box, a right click on a control: the topic's page
// goes to the browser), and the Test button (OK and Cancel:
// san_views_tests/settings_command_test.cpp).
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/settings_sheet.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/support/user_path.h"

namespace {

using viewtest::Control;

// The values the settings file of SettingsSheetFrame holds (log_file is
// the event log's name).
san::SettingsSheetValues SeededSheetValues(const std::string &log_file) {
  san::SettingsSheetValues v;
  v.log = {false, true, log_file};
  v.launch[0] = {1, 0x03, "first %i"};
  v.launch[1] = {0, 0x10, "second"};
  v.launch[2] = {1, 0x08, "third"};
  return v;
}

// The settings file's lines for launch entries 1 to 3.
std::string LaunchLines(const std::array<san::LaunchAlert, 4> &launch) {
  std::string lines = "[COMM_SECTION]\n";
  for (size_t n = 0; n < 3; ++n) {
    const std::string i = std::to_string(n + 1);
    lines += "ENABLELAUNCHAPP" + i + "=" + std::to_string(launch[n].enabled) + "\nSEVERITYCHECK" + i + "=" +
             std::to_string(launch[n].severity_mask) + "\nAPPLICATION" + i + "=" + launch[n].command_line + "\n";
  }
  return lines;
}

// rukcl signed on as the administrator to the units scenario's server (its
// controller window open), its help pages in the data folder and the browser a recorder of the pages
// it is given.
class SettingsSheetFrame : public viewtest::ProgramTest {
protected:
  // The program on the settings file's log and launch values.
  void StartWith(const san::SettingsSheetValues &v) {
    settings_extra = "EVENTLOGENABLED=" + std::to_string(int(v.log.enabled)) +
                     "\nCLEARLOGFILE=" + std::to_string(int(v.log.clear)) + "\nEVENTLOG_FILE_NAME=" + v.log.file_name +
                     "\n" + LaunchLines(v.launch);
    browser = std::make_unique<clienttest::HelpBrowser>(data, dir.path());
    StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
    if (HasFatalFailure()) return;
    OpenControllerWindow(); // the administrator's rights come with the server's window
  }
  // Settings from the frame's menu; use works on the shown sheet, which
  // its Cancel then closes.
  void OnTheSheet(const std::function<void(san::CSettingsSheet &)> &use) {
    boxes.ExpectDialog("CSettingsSheet", [&](QDialog &d) {
      auto &sheet = dynamic_cast<san::CSettingsSheet &>(d);
      use(sheet);
      EXPECT_TRUE(clienttest::Press(sheet, "Cancel"));
      return d.result();
    });
    ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kSettings)) << "the administrator is signed on";
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  // The browser was given pages pages so far.
  void ExpectBrowsed(size_t pages) {
    EXPECT_TRUE(Pump([&] { return browser->Pages().size() == pages; })) << testing::PrintToString(browser->Pages());
  }

  std::unique_ptr<clienttest::HelpBrowser> browser;
};

void ClickControl(QWidget &page, int id) { EXPECT_TRUE(clienttest::PressId(page, id)) << id; }

} // namespace

TEST_F(SettingsSheetFrame, PagesShowTheSettingsAndTheirRulesAndHelp) {
  const san::SettingsSheetValues seeded = SeededSheetValues(dir.file("x.log"));
  StartWith(seeded);
  ASSERT_FALSE(HasFatalFailure());
  OnTheSheet([&](san::CSettingsSheet &sheet) {
    EXPECT_EQ(sheet.windowTitle(), "Settings");
    auto *tabs = sheet.findChild<QTabWidget *>();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Event Logging");
    EXPECT_EQ(tabs->tabText(1), "Launch Application");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(sheet.Values(), seeded);
    EXPECT_TRUE(clienttest::SaveOpened(sheet, "san", "CSettingsSheet"));

    // Logging off: the choice, the name and Browse are grey.
    san::CEventLogPage &log = *sheet.EventLogPage();
    EXPECT_TRUE(clienttest::SaveOpened(log, "san", "CEventLogPage"));
    for (int id : {2714, 10, 2716, 599}) EXPECT_FALSE(Control<QWidget>(log, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QRadioButton>(log, 10)->isChecked());
    ClickControl(log, 607);
    for (int id : {2714, 10, 2716, 599}) EXPECT_TRUE(Control<QWidget>(log, id)->isEnabled()) << id;
    // F1 in the file's box: its topic's page.
    auto *name = Control<QLineEdit>(log, 2716);
    clienttest::Click(*name, name->rect().center());
    clienttest::PressKey(*name, Qt::Key_F1);
    ExpectBrowsed(1);

    // A disabled entry's row is grey; the others follow their boxes.
    ASSERT_TRUE(clienttest::ClickTab(*tabs, 1));
    san::CLaunchAppPage &launch = *sheet.LaunchAppPage();
    EXPECT_TRUE(clienttest::SaveOpened(launch, "san", "CLaunchAppPage"));
    for (int id : {358, 356, 1914, 1918}) EXPECT_FALSE(Control<QWidget>(launch, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QWidget>(launch, 357)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(launch, 1910)->isChecked());
    // Clearing the last severity of an entry switches the entry off.
    ClickControl(launch, 1909);
    EXPECT_TRUE(Control<QCheckBox>(launch, 1015)->isChecked());
    ClickControl(launch, 1910);
    EXPECT_FALSE(Control<QCheckBox>(launch, 1015)->isChecked());
    for (int id : {357, 355, 1909, 1913}) EXPECT_FALSE(Control<QWidget>(launch, id)->isEnabled()) << id;
    EXPECT_EQ(sheet.Values().launch[0], (san::LaunchAlert{0, 0, "first %i"}));

    // F1 in a command's box, and a right click on a severity.
    auto *command = Control<QLineEdit>(launch, 359);
    clienttest::Click(*command, command->rect().center());
    clienttest::PressKey(*command, Qt::Key_F1);
    ExpectBrowsed(2);
    QWidget *severity = Control<QWidget>(launch, 1922); // the third entry's severity 3
    clienttest::ContextClick(*severity, severity->rect().center());
    ExpectBrowsed(3);
  });
  EXPECT_EQ(browser->Pages(),
            (std::vector<std::string>{browser->PageOf(132297), browser->PageOf(132771), browser->PageOf(132317)}));
  EXPECT_EQ(app->LaunchEntries()[0], seeded.launch[0]) << "Cancel changed nothing";
}

TEST_F(SettingsSheetFrame, TestRunsEveryCheckedEntry) {
  san::SettingsSheetValues v;
  v.log = {true, false, dir.file("events.log")};
  v.launch[0] = {1, 0x01, "echo %i %S >> " + dir.file("out")};
  v.launch[1] = {1, 0x00, "echo second >> " + dir.file("out")}; // no severity: still tested
  v.launch[2] = {0, 0x01, "echo third >> " + dir.file("out")};
  StartWith(v);
  ASSERT_FALSE(HasFatalFailure());
  OnTheSheet([&](san::CSettingsSheet &sheet) {
    ASSERT_TRUE(clienttest::ClickTab(*sheet.findChild<QTabWidget *>(), 1));
    ClickControl(*sheet.LaunchAppPage(), 1985);
    // One after another, beside the event loop.
    EXPECT_TRUE(Pump([&] { return kivtest::read_file(dir.file("out")) == "event Id Server\nsecond\n"; }))
        << kivtest::read_file(dir.file("out"));
  });
}

// Test runs its commands beside the window, one after another: with the
// first sleeping past the time limit, the sheet answers at once (Cancel
// closes it), and the second runs once the limit has passed.
TEST_F(SettingsSheetFrame, TestRunsBesideTheWindowWithinTheTimeLimit) {
  ASSERT_TRUE(kivtest::write_file(data + "/platform.ini", "[SCRIPTS]\nTIME_LIMIT=1\n"));
  san::SettingsSheetValues v;
  v.log = {true, false, dir.file("events.log")};
  v.launch[0] = {1, 0x01, "sleep 5"};
  v.launch[1] = {1, 0x01, "echo second >> " + dir.file("out")};
  StartWith(v);
  ASSERT_FALSE(HasFatalFailure());
  OnTheSheet([&](san::CSettingsSheet &sheet) {
    ASSERT_TRUE(clienttest::ClickTab(*sheet.findChild<QTabWidget *>(), 1));
    ClickControl(*sheet.LaunchAppPage(), 1985);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << "the second ran before the first's limit";
  });
  EXPECT_TRUE(Pump([&] { return kivtest::read_file(dir.file("out")) == "second\n"; }))
      << kivtest::read_file(dir.file("out"));
}
