// The Settings sheet's pages and entry dialogs answer F1 on a control with
// their own help context, which kiv2cl's topic table lists.
#include <QKeyEvent>

#include "clients/host/shell/alarm_entry_dialogs.h"
#include "launcher/help_topics.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"

using namespace host;
using namespace hostsettings;

TEST_F(SettingsTest, F1OnAControlAsksItsWindowsHelpContext) {
  plat::HelpRouter router(launcher::kiv2cl_help_topics(), dir_.path());
  std::vector<uint32_t> topics;
  router.SetBridge([&](const plat::HelpRequest &r) {
    topics.push_back(plat::HelpTopicFor(r).value_or(0));
    return 0;
  });
  app_.m_HelpRouter = &router;
  CSettingsSheet sheet(app_);
  sheet.Tabs()->setCurrentIndex(1);
  CPagerRecipientDlg pager(app_, NewPagerRecipient());
  CPagerAdvancedDlg advanced(app_, NewPagerRecipient());
  CFaxRecipientDlg fax(app_, NewFaxRecipient());
  CEmailRecipientDlg mail(app_, NewEmailRecipient());
  CLaunchAppDlg launch(app_, NewLaunchAppEntry());
  CAlarmTestDlg test(app_, kAlertEmail);
  struct Case {
    QWidget *window;
    int control;
    uint32_t topic;
  };
  const Case cases[] = {
      {sheet.PreferencesPage(), 1733, 0x2000D}, {sheet.AlarmPage(), 1962, 0x20295},
      {sheet.CommunicationPage(), 298, 0x200C4}, {sheet.EventPage(), 1693, 0x20251},
      {&pager, 126, 0x202A0}, {&advanced, 1808, 0x2026B}, {&fax, 285, 0x2029E},
      {&mail, 1999, 0x202A8}, {&launch, 356, 0x20298}, {&test, 1991, 0x202A7},
  };
  for (const Case &c : cases) {
    topics.clear();
    QWidget *control = Control<QWidget>(*c.window, c.control);
    control->setFocus();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(c.window, &f1);
    EXPECT_EQ(topics, std::vector<uint32_t>{c.topic}) << c.control;
    EXPECT_TRUE(router.PagePath(c.topic).has_value()) << c.control;
  }
}
