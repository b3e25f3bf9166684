// kiv2cl's Settings sheet: the Alarm Setup page, its entry dialogs and the
// entry lists the apply hands back.
#include "clients/host/shell/alarm_entry_dialogs.h"
#include "clients/host/shell/alarm_setup_page.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"

using namespace host;
using namespace hostsettings;

namespace {

constexpr int kAdd = 351, kRemove = 1964, kProperties = 1958;

CPagerRecipient Pager(const std::string &number, int enabled = 1) {
  CPagerRecipient p = NewPagerRecipient();
  p.number = number;
  p.enabled = enabled;
  return p;
}

// The list's first column, row by row, with a '*' for a check mark.
std::vector<std::string> Rows(QTreeWidget *list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = list->topLevelItem(i);
    rows.push_back(row->text(0).toStdString() + (row->data(0, Qt::CheckStateRole).isValid() ? "*" : ""));
  }
  return rows;
}

// A dialog script that sets the key edit id to text and presses OK (or Cancel).
plat::ScriptedInteraction::DialogScript Fill(int id, const std::string &text, bool ok = true) {
  return [=](QDialog &d) {
    Control<QLineEdit>(d, id)->setText(QString::fromStdString(text));
    return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
  };
}

} // namespace

TEST_F(SettingsTest, AnEmptyPageShowsFourRootsAndThePagerColumns) {
  CSettingsSheet sheet(app_);
  sheet.Tabs()->setCurrentIndex(1);
  CAlarmSetup &page = *sheet.AlarmPage();
  ASSERT_TRUE(page.Shown());
  ASSERT_EQ(page.Tree()->topLevelItemCount(), 4);
  std::vector<std::string> roots;
  for (int i = 0; i < 4; ++i) roots.push_back(page.Tree()->topLevelItem(i)->text(0).toStdString());
  EXPECT_EQ(roots, (std::vector<std::string>{"Pager", "Fax", "Email", "Launch Application"}));
  EXPECT_EQ(page.Tree()->currentItem(), page.Tree()->topLevelItem(0));
  EXPECT_EQ(page.List()->headerItem()->text(4).toStdString(), "Modem setup string");
  EXPECT_EQ(page.List()->columnCount(), 9);
  EXPECT_FALSE(Control<QPushButton>(page, kRemove)->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(page, kProperties)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(page, kAdd)->isEnabled());

  // A pager entry with an empty number is taken.
  boxes_.ExpectDialog("CPagerRecipientDlg", [](QDialog &) { return int(QDialog::Accepted); });
  Control<QPushButton>(page, kAdd)->click();
  EXPECT_EQ(page.Tree()->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"*"}));
}

TEST_F(SettingsTest, EntriesAreEditedAsTheirKindsRuleAndKeepTreeOrder) {
  AlertSettings alerts;
  alerts.pagers = {Pager("3"), Pager("1", 0), Pager("2")};
  alerts.faxes = {{"555", "Head", 1, 1}, {"556", "", 1, 7}};
  alerts.emails = {{"a@example.com", "s", 1}};
  app_.SetAlerts(alerts);
  CSettingsSheet sheet(app_);
  sheet.Tabs()->setCurrentIndex(1);
  CAlarmSetup &page = *sheet.AlarmPage();
  // Disabled entries have no check mark; rows follow the tree.
  EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"3*", "1", "2*"}));

  // Selecting a row selects its entry in the tree. The rows stay as they
  // are: Qt still works on the selected one after the signal.
  page.List()->topLevelItem(1)->setData(0, Qt::UserRole + 7, 1);
  page.List()->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(page.Tree()->currentItem()->text(0).toStdString(), "1");
  EXPECT_TRUE(page.List()->topLevelItem(1)->data(0, Qt::UserRole + 7).isValid()) << "the list was refilled";
  EXPECT_TRUE(page.List()->topLevelItem(1)->isSelected());
  EXPECT_TRUE(Control<QPushButton>(page, kRemove)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(page, kProperties)->isEnabled());

  // Fax: Properties with the number cleared keeps the entry; the software
  // column names the software, and none for an index outside 0-2.
  page.Tree()->setCurrentItem(page.Tree()->topLevelItem(1)->child(0));
  EXPECT_EQ(page.List()->topLevelItem(0)->text(1).toStdString(), "WinFax");
  EXPECT_EQ(page.List()->topLevelItem(1)->text(1).toStdString(), "");
  boxes_.ExpectDialog("CFaxRecipientDlg", Fill(79, ""));
  Control<QPushButton>(page, kProperties)->click();
  EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"555*", "556*"}));
  // An e-mail or program added without its key field is dropped.
  page.Tree()->setCurrentItem(page.Tree()->topLevelItem(2));
  boxes_.ExpectDialog("CEmailRecipientDlg", Fill(1995, ""));
  Control<QPushButton>(page, kAdd)->click();
  boxes_.ExpectDialog("CEmailRecipientDlg", Fill(1995, "b@example.com"));
  Control<QPushButton>(page, kAdd)->click();
  EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"a@example.com*", "b@example.com*"}));
  page.Tree()->setCurrentItem(page.Tree()->topLevelItem(3));
  boxes_.ExpectDialog("CLaunchAppDlg", Fill(356, "", true));
  Control<QPushButton>(page, kAdd)->click();
  boxes_.ExpectDialog("CLaunchAppDlg", Fill(356, "/bin/true x", true));
  Control<QPushButton>(page, kAdd)->click();
  EXPECT_EQ(page.List()->topLevelItem(0)->text(1).toStdString(), "Yes");

  // Properties renames the item; Cancel changes nothing.
  page.Tree()->setCurrentItem(page.Tree()->topLevelItem(0)->child(0));
  boxes_.ExpectDialog("CPagerRecipientDlg", Fill(126, "33"));
  Control<QPushButton>(page, kProperties)->click();
  boxes_.ExpectDialog("CPagerRecipientDlg", Fill(126, "99", false));
  Control<QPushButton>(page, kProperties)->click();
  EXPECT_EQ(page.Tree()->topLevelItem(0)->child(0)->text(0).toStdString(), "33");

  const AlarmEntryLists lists = page.Entries();
  ASSERT_EQ(lists.pagers.size(), 3u);
  EXPECT_EQ(lists.pagers[0].number, "33");
  EXPECT_EQ(lists.pagers[1].number, "1");
  EXPECT_EQ(lists.pagers[2].number, "2");
  EXPECT_EQ(lists.faxes, alerts.faxes);
  ASSERT_EQ(lists.emails.size(), 2u);
  EXPECT_EQ(lists.emails[1].subject, GetBrandValues().alert_prefix);
  EXPECT_EQ(lists.launch_apps, (std::vector<CLaunchAppEntry>{{"/bin/true x", 1, 1}}));
}

TEST_F(SettingsTest, RemovingEveryPagerEmptiesTheListOnlyAfterOk) {
  AlertSettings alerts;
  alerts.pagers = {Pager("1"), Pager("2")};
  alerts.emails = {{"c@example.com", "s", 1}, {"a@example.com", "s", 1}, {"b@example.com", "s", 0}};
  app_.SetAlerts(alerts);
  // OK without visiting the page keeps every list.
  ASSERT_EQ(RunSheet([](CSettingsSheet &) { return true; }), QDialog::Accepted);
  EXPECT_EQ(app_.Alerts().pagers, alerts.pagers);

  for (const char *number : {"1", "2"})
    boxes_.ExpectBox(std::string(number) + " will be deleted.\n\nDo you want to proceed?", plat::IDYES);
  ASSERT_EQ(RunSheet([](CSettingsSheet &sheet) {
              sheet.Tabs()->setCurrentIndex(1);
              CAlarmSetup &page = *sheet.AlarmPage();
              QTreeWidgetItem *pagers = page.Tree()->topLevelItem(0);
              page.Tree()->setCurrentItem(pagers->child(0));
              page.Remove();
              page.Tree()->setCurrentItem(pagers->child(0));
              page.Remove();
              EXPECT_EQ(pagers->childCount(), 0);
              return true;
            }),
            QDialog::Accepted);
  EXPECT_TRUE(app_.Alerts().pagers.empty());
  EXPECT_EQ(app_.Alerts().emails, alerts.emails); // tree order, as stored

  // Cancel discards the page's changes.
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              sheet.Tabs()->setCurrentIndex(1);
              CAlarmSetup &page = *sheet.AlarmPage();
              page.Tree()->setCurrentItem(page.Tree()->topLevelItem(2)->child(0));
              boxes_.ExpectBox("c@example.com will be deleted.\n\nDo you want to proceed?", plat::IDYES);
              page.Remove();
              return false;
            }),
            QDialog::Rejected);
  EXPECT_EQ(app_.Alerts().emails, alerts.emails);
}

TEST_F(SettingsTest, UnderTheLauncherTheListHighlightsNoRowByItself) {
  app_.m_BridgeOpen = true;
  AlertSettings alerts;
  alerts.pagers = {Pager("1"), Pager("2")};
  app_.SetAlerts(alerts);
  CSettingsSheet sheet(app_);
  sheet.Tabs()->setCurrentIndex(1);
  CAlarmSetup &page = *sheet.AlarmPage();
  page.Tree()->setCurrentItem(page.Tree()->topLevelItem(0)->child(1));
  EXPECT_TRUE(page.List()->selectedItems().isEmpty());
  app_.m_BridgeOpen = false;
  page.Tree()->setCurrentItem(page.Tree()->topLevelItem(0)->child(0));
  ASSERT_EQ(page.List()->selectedItems().size(), 1);
  EXPECT_EQ(page.List()->selectedItems()[0]->text(0).toStdString(), "1");
}

TEST_F(SettingsTest, EntryDialogsStartAndTestAsTheirKindsRule) {
  CEmailRecipientDlg mail(app_, NewEmailRecipient());
  EXPECT_TRUE(Control<QCheckBox>(mail, 1983)->isChecked());
  EXPECT_EQ(Control<QLineEdit>(mail, 1995)->text(), "");
  EXPECT_EQ(Control<QLineEdit>(mail, 1999)->text().toStdString(), GetBrandValues().alert_prefix);
  auto *test = Control<QPushButton>(mail, 1985);
  EXPECT_FALSE(test->isEnabled());
  Control<QLineEdit>(mail, 1995)->setText("x@example.com");
  EXPECT_TRUE(test->isEnabled());
  // The Test dialog offers the kind's text; Cancel sends nothing.
  boxes_.ExpectDialog("CAlarmTestDlg", [](QDialog &d) {
    EXPECT_EQ(static_cast<CAlarmTestDlg &>(d).Text(), "Email test text from array management utility.");
    return int(QDialog::Rejected);
  });
  test->click();

  // A disabled pager entry is refused before anything is asked.
  CPagerRecipientDlg pager(app_, Pager("5551234", 0));
  boxes_.ExpectBox("Disabled or Invalid. Modify data and Retry.", plat::IDOK);
  Control<QPushButton>(pager, 1985)->click();
  // The prefix edits re-check the button too; the area code is hidden.
  Control<QLineEdit>(pager, 126)->setText("");
  EXPECT_FALSE(Control<QPushButton>(pager, 1985)->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(pager, 586)->isVisibleTo(&pager));
  // "Advanced..." then Cancel keeps the message framing; OK takes it.
  boxes_.ExpectDialog("CPagerAdvancedDlg", Fill(1807, "pre", false));
  Control<QPushButton>(pager, 1987)->click();
  EXPECT_EQ(pager.Entry().message_prefix, "");
  boxes_.ExpectDialog("CPagerAdvancedDlg", Fill(1807, "pre", true));
  Control<QPushButton>(pager, 1987)->click();
  EXPECT_EQ(pager.Entry().message_prefix, "pre");
  EXPECT_EQ(pager.Entry().message_suffix, "#");

  // "Browse..." puts the chosen program into the name; Cancel keeps it.
  CLaunchAppDlg launch(app_, NewLaunchAppEntry());
  boxes_.ExpectFile("/usr/local/bin/notify");
  Control<QPushButton>(launch, 354)->click();
  boxes_.ExpectFile(std::nullopt);
  Control<QPushButton>(launch, 354)->click();
  EXPECT_EQ(launch.Entry().command_line, "/usr/local/bin/notify");
  EXPECT_EQ(launch.Entry().launch_once, 1);

  CFaxRecipientDlg fax(app_, NewFaxRecipient());
  EXPECT_FALSE(Control<QComboBox>(fax, 321)->isEnabled());
  EXPECT_EQ(Control<QComboBox>(fax, 321)->count(), 4);
  Control<QLineEdit>(fax, 79)->setText("5551234");
  EXPECT_EQ(fax.Entry().software, 0);
}
