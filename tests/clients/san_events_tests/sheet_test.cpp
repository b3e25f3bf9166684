// The Settings sheet: its two pages, the Test button and the pages' help
// (OK and Cancel through the frame's Settings command: san_views_tests).
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/san/shell/client_app.h"
#include "clients/san/shell/settings_sheet.h"
#include "launcher/help_topics.h"
#include "tests/clients/san_events_tests/san_events_support.h"
#include "tests/support/process.h"

using namespace san;

namespace {

template <typename W> W *Control(QWidget &parent, int id) {
  W *w = parent.findChild<W *>(QString("idc%1").arg(id));
  EXPECT_TRUE(w) << id;
  return w;
}

SettingsSheetValues Sample() {
  SettingsSheetValues v;
  v.log = {false, true, "/tmp/x.log"};
  v.launch[0] = {1, 0x03, "first %i"};
  v.launch[1] = {0, 0x10, "second"};
  v.launch[2] = {1, 0x08, "third"};
  return v;
}

} // namespace

TEST(SettingsSheet, PagesShowTheSettings) {
  std::vector<plat::HelpRequest> helps;
  SettingsSheetContext context;
  context.help = [&](const plat::HelpRequest &r) { return helps.push_back(r), 0; };
  CSettingsSheet sheet(Sample(), context);
  EXPECT_EQ(sheet.windowTitle(), "Settings");
  auto *tabs = sheet.findChild<QTabWidget *>();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Event Logging");
  EXPECT_EQ(tabs->tabText(1), "Launch Application");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(sheet.Values(), Sample());

  // Logging off: the choice, the name and Browse are disabled.
  CEventLogPage &log = *sheet.EventLogPage();
  for (int id : {2714, 10, 2716, 599}) EXPECT_FALSE(Control<QWidget>(log, id)->isEnabled()) << id;
  EXPECT_TRUE(Control<QRadioButton>(log, 10)->isChecked());
  Control<QCheckBox>(log, 607)->click();
  for (int id : {2714, 10, 2716, 599}) EXPECT_TRUE(Control<QWidget>(log, id)->isEnabled()) << id;

  // A disabled entry's row is disabled; the others follow their boxes.
  CLaunchAppPage &launch = *sheet.LaunchAppPage();
  for (int id : {358, 356, 1914, 1918}) EXPECT_FALSE(Control<QWidget>(launch, id)->isEnabled()) << id;
  EXPECT_TRUE(Control<QWidget>(launch, 357)->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(launch, 1910)->isChecked());

  // Clearing the last severity of an entry switches the entry off.
  Control<QCheckBox>(launch, 1909)->click();
  EXPECT_TRUE(Control<QCheckBox>(launch, 1015)->isChecked());
  Control<QCheckBox>(launch, 1910)->click();
  EXPECT_FALSE(Control<QCheckBox>(launch, 1015)->isChecked());
  for (int id : {357, 355, 1909, 1913}) EXPECT_FALSE(Control<QWidget>(launch, id)->isEnabled()) << id;
  EXPECT_EQ(sheet.Values().launch[0], (LaunchAlert{0, 0, "first %i"}));

  // Help: the key on the focused control, the context menu on another.
  Control<QLineEdit>(launch, 359)->setFocus();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&launch, &f1);
  launch.resize(800, 400);
  launch.layout()->activate();
  QWidget *severity = Control<QWidget>(launch, 1927);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, severity->geometry().center(), QPoint(), Qt::NoModifier);
  QApplication::sendEvent(&launch, &menu);
  Control<QWidget>(log, 2716)->setFocus();
  QApplication::sendEvent(&log, &f1);
  ASSERT_EQ(helps.size(), 3u);
  EXPECT_EQ(helps[0].command, plat::HELP_WM_HELP);
  EXPECT_EQ(plat::HelpTopicFor(helps[0]), 132771u);
  EXPECT_EQ(helps[1].command, plat::HELP_CONTEXTMENU);
  EXPECT_EQ(plat::HelpTopicFor(helps[1]), 132317u); // severity 3
  EXPECT_EQ(plat::HelpTopicFor(helps[2]), 132297u);

  clienttest::SaveScreen(sheet, "san", "CSettingsSheet");
  clienttest::SaveScreen(log, "san", "CEventLogPage");
  clienttest::SaveScreen(launch, "san", "CLaunchAppPage");
}

TEST(SettingsSheet, EveryTopicHasAPage) {
  for (uint32_t topic : {131717u, 132294u, 132295u, 132296u, 132297u, 132298u, 132314u, 132315u, 132316u, 132317u,
                         132318u, 132771u, 132772u, 132775u, 132776u}) {
    const char *page = launcher::find_help_page(launcher::rukcl_help_topics(), topic);
    ASSERT_NE(page, nullptr) << topic;
    const std::string file = kivtest::source_dir() + "/launcher/html/ruk/" + launcher::help_page_file(page);
    EXPECT_TRUE(std::filesystem::exists(file)) << page;
  }
}

TEST(SettingsSheet, TestRunsEveryCheckedEntry) {
  kivtest::TempDir dir;
  CClientApp app;
  SettingsSheetValues v;
  v.launch[0] = {1, 0x01, "echo %i %S >> " + dir.file("out")};
  v.launch[1] = {1, 0x00, "echo second >> " + dir.file("out")}; // no severity: still tested
  v.launch[2] = {0, 0x01, "echo third >> " + dir.file("out")};
  SettingsSheetContext context;
  context.run = [&](const std::string &line) { app.RunAlertCommand(line); };
  CSettingsSheet sheet(v, context);
  Control<QPushButton>(*sheet.LaunchAppPage(), 1985)->click();
  EXPECT_EQ(kivtest::read_file(dir.file("out")), "event Id Server\nsecond\n");
}
