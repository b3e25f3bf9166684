// Pictures of the Settings sheet's four tabs and the six entry dialogs,
// with representative data, under <build>/screens/host/.
#include <QTreeWidget>

#include "clients/host/shell/alarm_entry_dialogs.h"
#include "clients/host/shell/alarm_setup_page.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/clients/support/user_path.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"

using namespace host;
using namespace hostsettings;

TEST_F(SettingsTest, ScreensOfTheSheetAndItsDialogs) {
  AlertSettings alerts;
  alerts.pager_on = 3;
  alerts.email_on = 1;
  alerts.sound_warning = 31;
  alerts.pagers = {{"ATDT", "5551234", "", ",,,,", "AT&F&C1&D2L1", "+++ ATH0", "", "#", "", 0, 1},
                   {"ATDT", "5559876", "", ",,,,", "AT&F&C1&D2L1", "+++ ATH0", "", "#", "", 1, 0}};
  alerts.emails = {{"admin@example.com", "Kiv Alert!", 1}};
  alerts.faxes = {{"5550000", "Array alert", 1, 1}};
  alerts.launch_apps = {{"/usr/local/bin/notify-admin --event", 1, 1}};
  app_.SetAlerts(alerts);
  common::CommLineSettings line; // COM1 at 19200, no parity, 8 data bits, 1 stop bit
  line.port = 1;
  line.baud = 19200;
  line.data_bits = 8;
  OpenChannel(line);
  const char *names[] = {"CSettingsSheet-AlertPreferences", "CSettingsSheet-AlarmSetup",
                         "CSettingsSheet-Communication", "CSettingsSheet-EventEditor"};
  // Each tab turned to with a click, the sheet at the size it opened.
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              for (int tab = 0; tab < 4; ++tab) {
                Turn(sheet, tab);
                EXPECT_EQ(sheet.Tabs()->currentIndex(), tab);
                EXPECT_TRUE(clienttest::SaveOpened(sheet, "host", names[tab]));
              }
              return false;
            }),
            QDialog::Rejected);
  // The six entry dialogs as the Alarm Setup page opens them: an entry's
  // Properties..., the pager's Advanced... and Test, each pictured at the
  // size it opened and closed by Cancel.
  auto picture = [](const char *name) {
    return [name](QDialog &d) {
      EXPECT_TRUE(clienttest::SaveOpened(d, "host", name));
      return Close(d, false);
    };
  };
  RunEntryDialog(CAlarmSetup::kPager, 0, "CPagerRecipientDlg", [&](QDialog &pager) {
    EXPECT_TRUE(clienttest::SaveOpened(pager, "host", "CPagerRecipientDlg"));
    boxes_.ExpectDialog("CPagerAdvancedDlg", picture("CPagerAdvancedDlg"));
    EXPECT_TRUE(clienttest::Press(pager, "Advanced..."));
    boxes_.ExpectDialog("CAlarmTestDlg", picture("CAlarmTestDlg"));
    EXPECT_TRUE(clienttest::Press(pager, "Test"));
    return Close(pager, false);
  });
  RunEntryDialog(CAlarmSetup::kFax, 0, "CFaxRecipientDlg", picture("CFaxRecipientDlg"));
  RunEntryDialog(CAlarmSetup::kEmail, 0, "CEmailRecipientDlg", picture("CEmailRecipientDlg"));
  RunEntryDialog(CAlarmSetup::kLaunch, 0, "CLaunchAppDlg", picture("CLaunchAppDlg"));
}

TEST_F(SettingsTest, EachAlarmCategoryShowsItsColumnHeadersWhole) {
  ASSERT_EQ(RunSheet([](CSettingsSheet &sheet) {
              Turn(sheet, 1);
              CAlarmSetup &page = *sheet.AlarmPage();
              const char *const categories[] = {"Pager", "Fax", "Email", "Launch Application"};
              for (int category = 0; category < 4; ++category) {
                QTreeWidget &tree = *page.Tree();
                ClickItem(tree, tree.topLevelItem(category));
                EXPECT_EQ(page.ShownCategory(), category);
                clienttest::ExpectWhole(sheet, categories[category]);
              }
              return false;
            }),
            QDialog::Rejected);
}
