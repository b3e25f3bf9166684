// The Settings sheet's pages and entry dialogs answer F1 on a control with
// their own help context, which kiv2cl's topic table lists.
#include <QPlainTextEdit>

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
  // F1 in the control the user clicked into: the topic asked, and the topic
  // table has a page for it.
  auto f1_in = [&](QWidget &window, int id, uint32_t topic) {
    topics.clear();
    QWidget *control = Control<QWidget>(window, id);
    if (!control) return;
    QWidget *target = control;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control)) target = area->viewport();
    // The window in front, as the user's click brings it.
    QApplication::setActiveWindow(control->window());
    clienttest::Click(*target, target->rect().center());
    EXPECT_TRUE(control->hasFocus()) << id;
    clienttest::PressKey(*control, Qt::Key_F1);
    EXPECT_EQ(topics, std::vector<uint32_t>{topic}) << id;
    EXPECT_TRUE(router.PagePath(topic).has_value()) << id;
  };

  // The sheet's four pages, each turned to with a click on its tab.
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              const struct {
                int tab, control;
                uint32_t topic;
              } pages[] = {{0, 1733, 0x2000D}, {1, 1962, 0x20295}, {2, 303, 0x200C4}, {3, 1693, 0x20251}};
              for (const auto &p : pages) {
                Turn(sheet, p.tab);
                f1_in(*sheet.Tabs()->currentWidget(), p.control, p.topic);
              }
              return false;
            }),
            QDialog::Rejected);

  // The entry dialogs as Add... opens them, the pager's Advanced... and an
  // e-mail entry's Test text.
  RunEntryDialog(CAlarmSetup::kPager, -1, "CPagerRecipientDlg", [&](QDialog &pager) {
    f1_in(pager, 126, 0x202A0);
    boxes_.ExpectDialog("CPagerAdvancedDlg", [&](QDialog &advanced) {
      f1_in(advanced, 1808, 0x2026B);
      return Close(advanced, false);
    });
    EXPECT_TRUE(clienttest::Press(pager, "Advanced..."));
    return Close(pager, false);
  });
  RunEntryDialog(CAlarmSetup::kFax, -1, "CFaxRecipientDlg", [&](QDialog &fax) {
    f1_in(fax, 285, 0x2029E);
    return Close(fax, false);
  });
  RunEntryDialog(CAlarmSetup::kLaunch, -1, "CLaunchAppDlg", [&](QDialog &launch) {
    f1_in(launch, 356, 0x20298);
    return Close(launch, false);
  });
  RunEntryDialog(CAlarmSetup::kEmail, -1, "CEmailRecipientDlg", [&](QDialog &mail) {
    f1_in(mail, 1999, 0x202A8);
    Retype(mail, 1995, "admin@example.com");
    boxes_.ExpectDialog("CAlarmTestDlg", [&](QDialog &test) {
      f1_in(test, 1991, 0x202A7);
      return Close(test, false);
    });
    EXPECT_TRUE(clienttest::Press(mail, "Test"));
    return Close(mail, false);
  });
}
