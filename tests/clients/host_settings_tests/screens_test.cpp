// Pictures of the Settings sheet's four tabs and the six entry dialogs,
// with representative data, under <build>/screens/host/.
#include <QTreeWidget>

#include "clients/host/shell/alarm_entry_dialogs.h"
#include "clients/host/shell/alarm_setup_page.h"
#include "tests/clients/support/text_fit_check.h"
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
  app_.SetAlerts(alerts);
  CSettingsSheet sheet(app_);
  sheet.CommunicationPage()->SetText("1,6,0,8,0");
  const char *names[] = {"CSettingsSheet-AlertPreferences", "CSettingsSheet-AlarmSetup",
                         "CSettingsSheet-Communication", "CSettingsSheet-EventEditor"};
  for (int tab = 0; tab < 4; ++tab) {
    sheet.Tabs()->setCurrentIndex(tab);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), tab);
    EXPECT_TRUE(clienttest::SaveScreen(sheet, "host", names[tab], 760, 520));
  }
  CPagerRecipientDlg pager(app_, alerts.pagers[0]);
  CPagerAdvancedDlg advanced(app_, alerts.pagers[0]);
  CFaxRecipientDlg fax(app_, {"5550000", "Array alert", 1, 1});
  CEmailRecipientDlg mail(app_, alerts.emails[0]);
  CLaunchAppDlg launch(app_, {"/usr/local/bin/notify-admin --event", 1, 1});
  CAlarmTestDlg test(app_, kAlertPager);
  const std::pair<QWidget *, const char *> dialogs[] = {{&pager, "CPagerRecipientDlg"}, {&advanced, "CPagerAdvancedDlg"},
                                                        {&fax, "CFaxRecipientDlg"},     {&mail, "CEmailRecipientDlg"},
                                                        {&launch, "CLaunchAppDlg"},     {&test, "CAlarmTestDlg"}};
  for (const auto &[dialog, name] : dialogs) EXPECT_TRUE(clienttest::SaveScreen(*dialog, "host", name));
}

TEST_F(SettingsTest, EachAlarmCategoryShowsItsColumnHeadersWhole) {
  CSettingsSheet sheet(app_);
  sheet.resize(760, 520);
  sheet.show();
  sheet.Tabs()->setCurrentIndex(1);
  CAlarmSetup &page = *sheet.AlarmPage();
  const char *const categories[] = {"Pager", "Fax", "Email", "Launch Application"};
  for (int category = 0; category < 4; ++category) {
    page.Tree()->setCurrentItem(page.Tree()->topLevelItem(category));
    ASSERT_EQ(page.ShownCategory(), category);
    std::string cut;
    for (const std::string &line : clienttest::CutTexts(*page.List())) cut += line + "; ";
    EXPECT_EQ(cut, "") << categories[category];
  }
}
