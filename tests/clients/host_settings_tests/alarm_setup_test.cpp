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

// Presses the page's button text (Add..., Properties..., Remove).
void PressOn(CAlarmSetup &page, const char *text) { EXPECT_TRUE(clienttest::Press(page, text)); }

} // namespace

TEST_F(SettingsTest, AnEmptyPageShowsFourRootsAndThePagerColumns) {
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              CAlarmSetup &page = AlarmPage(sheet);
              EXPECT_TRUE(page.Shown());
              EXPECT_EQ(page.Tree()->topLevelItemCount(), 4);
              std::vector<std::string> roots;
              for (int i = 0; i < page.Tree()->topLevelItemCount(); ++i)
                roots.push_back(page.Tree()->topLevelItem(i)->text(0).toStdString());
              EXPECT_EQ(roots, (std::vector<std::string>{"Pager", "Fax", "Email", "Launch Application"}));
              EXPECT_EQ(page.Tree()->currentItem(), page.Tree()->topLevelItem(0));
              EXPECT_EQ(page.List()->headerItem()->text(4).toStdString(), "Modem setup string");
              EXPECT_EQ(page.List()->columnCount(), 9);
              EXPECT_TRUE(clienttest::IsGrey(page, "Remove"));
              EXPECT_TRUE(clienttest::IsGrey(page, "Properties..."));

              // A pager entry with an empty number is taken.
              boxes_.ExpectDialog("CPagerRecipientDlg", [](QDialog &d) { return Close(d, true); });
              PressOn(page, "Add...");
              EXPECT_EQ(page.Tree()->topLevelItem(0)->childCount(), 1);
              EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"*"}));
              return false;
            }),
            QDialog::Rejected);
}

TEST_F(SettingsTest, EntriesAreEditedAsTheirKindsRuleAndKeepTreeOrder) {
  AlertSettings alerts;
  alerts.pagers = {Pager("3"), Pager("1", 0), Pager("2")};
  alerts.faxes = {{"555", "Head", 1, 1}, {"556", "", 1, 7}};
  alerts.emails = {{"a@example.com", "s", 1}};
  app_.SetAlerts(alerts);
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              CAlarmSetup &page = AlarmPage(sheet);
              QTreeWidget &tree = *page.Tree();
              // Disabled entries have no check mark; rows follow the tree.
              EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"3*", "1", "2*"}));

              // A click on a row selects its entry in the tree. The rows stay
              // as they are: Qt still works on the selected one after the signal.
              page.List()->topLevelItem(1)->setData(0, Qt::UserRole + 7, 1);
              ClickItem(*page.List(), page.List()->topLevelItem(1));
              EXPECT_EQ(tree.currentItem()->text(0).toStdString(), "1");
              EXPECT_TRUE(page.List()->topLevelItem(1)->data(0, Qt::UserRole + 7).isValid()) << "the list was refilled";
              EXPECT_TRUE(page.List()->topLevelItem(1)->isSelected());
              EXPECT_FALSE(clienttest::IsGrey(page, "Remove"));
              EXPECT_FALSE(clienttest::IsGrey(page, "Properties..."));

              // Fax: Properties with the number cleared keeps the entry; the
              // software column names the software, and none for an index
              // outside 0-2.
              ClickItem(tree, tree.topLevelItem(CAlarmSetup::kFax)->child(0));
              EXPECT_EQ(page.List()->topLevelItem(0)->text(1).toStdString(), "WinFax");
              EXPECT_EQ(page.List()->topLevelItem(1)->text(1).toStdString(), "");
              boxes_.ExpectDialog("CFaxRecipientDlg", Fill(79, ""));
              PressOn(page, "Properties...");
              EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"555*", "556*"}));
              // An e-mail or program added without its key field is dropped.
              ClickItem(tree, tree.topLevelItem(CAlarmSetup::kEmail));
              boxes_.ExpectDialog("CEmailRecipientDlg", Fill(1995, ""));
              PressOn(page, "Add...");
              boxes_.ExpectDialog("CEmailRecipientDlg", Fill(1995, "b@example.com"));
              PressOn(page, "Add...");
              EXPECT_EQ(Rows(page.List()), (std::vector<std::string>{"a@example.com*", "b@example.com*"}));
              ClickItem(tree, tree.topLevelItem(CAlarmSetup::kLaunch));
              boxes_.ExpectDialog("CLaunchAppDlg", Fill(356, ""));
              PressOn(page, "Add...");
              boxes_.ExpectDialog("CLaunchAppDlg", Fill(356, "/bin/true x"));
              PressOn(page, "Add...");
              EXPECT_EQ(page.List()->topLevelItem(0)->text(1).toStdString(), "Yes");

              // Properties renames the item; Cancel changes nothing.
              ClickItem(tree, tree.topLevelItem(CAlarmSetup::kPager)->child(0));
              boxes_.ExpectDialog("CPagerRecipientDlg", Fill(126, "33"));
              PressOn(page, "Properties...");
              boxes_.ExpectDialog("CPagerRecipientDlg", Fill(126, "99", false));
              PressOn(page, "Properties...");
              EXPECT_EQ(tree.topLevelItem(CAlarmSetup::kPager)->child(0)->text(0).toStdString(), "33");
              return true;
            }),
            QDialog::Accepted);

  // What OK stored, in tree order.
  const AlertSettings stored = app_.Alerts();
  ASSERT_EQ(stored.pagers.size(), 3u);
  EXPECT_EQ(stored.pagers[0].number, "33");
  EXPECT_EQ(stored.pagers[1].number, "1");
  EXPECT_EQ(stored.pagers[2].number, "2");
  EXPECT_EQ(stored.faxes, alerts.faxes);
  ASSERT_EQ(stored.emails.size(), 2u);
  EXPECT_EQ(stored.emails[1].subject, GetBrandValues().alert_prefix);
  EXPECT_EQ(stored.launch_apps, (std::vector<CLaunchAppEntry>{{"/bin/true x", 1, 1}}));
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
              CAlarmSetup &page = AlarmPage(sheet);
              QTreeWidgetItem *pagers = page.Tree()->topLevelItem(CAlarmSetup::kPager);
              ClickItem(*page.Tree(), pagers->child(0));
              PressOn(page, "Remove");
              ClickItem(*page.Tree(), pagers->child(0));
              PressOn(page, "Remove");
              EXPECT_EQ(pagers->childCount(), 0);
              return true;
            }),
            QDialog::Accepted);
  EXPECT_TRUE(app_.Alerts().pagers.empty());
  EXPECT_EQ(app_.Alerts().emails, alerts.emails); // tree order, as stored

  // Cancel discards the page's changes.
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              CAlarmSetup &page = AlarmPage(sheet);
              ClickItem(*page.Tree(), page.Tree()->topLevelItem(CAlarmSetup::kEmail)->child(0));
              boxes_.ExpectBox("c@example.com will be deleted.\n\nDo you want to proceed?", plat::IDYES);
              PressOn(page, "Remove");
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
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              CAlarmSetup &page = AlarmPage(sheet);
              QTreeWidgetItem *pagers = page.Tree()->topLevelItem(CAlarmSetup::kPager);
              ClickItem(*page.Tree(), pagers->child(1));
              EXPECT_TRUE(page.List()->selectedItems().isEmpty());
              app_.m_BridgeOpen = false;
              ClickItem(*page.Tree(), pagers->child(0));
              const QList<QTreeWidgetItem *> selected = page.List()->selectedItems();
              EXPECT_EQ(selected.size(), 1);
              if (selected.size() == 1) {
                EXPECT_EQ(selected[0]->text(0).toStdString(), "1");
              }
              return false;
            }),
            QDialog::Rejected);
}

TEST_F(SettingsTest, EntryDialogsStartAndTestAsTheirKindsRule) {
  AlertSettings alerts;
  alerts.pagers = {Pager("5551234", 0)};
  app_.SetAlerts(alerts);

  // A new e-mail entry: enabled, the brand's subject, Test grey until a
  // recipient is typed; the Test dialog offers the kind's text, and Cancel
  // sends nothing.
  RunEntryDialog(CAlarmSetup::kEmail, -1, "CEmailRecipientDlg", [&](QDialog &mail) {
    EXPECT_TRUE(Control<QCheckBox>(mail, 1983)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(mail, 1995)->text(), "");
    EXPECT_EQ(Control<QLineEdit>(mail, 1999)->text().toStdString(), GetBrandValues().alert_prefix);
    EXPECT_TRUE(clienttest::IsGrey(mail, "Test"));
    Retype(mail, 1995, "x@example.com");
    boxes_.ExpectDialog("CAlarmTestDlg", [](QDialog &d) {
      EXPECT_EQ(static_cast<CAlarmTestDlg &>(d).Text(), "Email test text from array management utility.");
      return Close(d, false);
    });
    EXPECT_TRUE(clienttest::Press(mail, "Test"));
    return Close(mail, false);
  });

  // A disabled pager entry is refused before anything is asked.
  RunEntryDialog(CAlarmSetup::kPager, 0, "CPagerRecipientDlg", [&](QDialog &pager) {
    boxes_.ExpectBox("Disabled or Invalid. Modify data and Retry.", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(pager, "Test"));
    // The number's edit re-checks the button too; the area code is hidden.
    Retype(pager, 126, "");
    EXPECT_TRUE(clienttest::IsGrey(pager, "Test"));
    EXPECT_FALSE(Control<QLineEdit>(pager, 586)->isVisibleTo(&pager));
    // "Advanced..." then Cancel keeps the message framing; OK takes it.
    const auto &entry = static_cast<CPagerRecipientDlg &>(pager);
    boxes_.ExpectDialog("CPagerAdvancedDlg", Fill(1807, "pre", false));
    EXPECT_TRUE(clienttest::Press(pager, "Advanced..."));
    EXPECT_EQ(entry.Entry().message_prefix, "");
    boxes_.ExpectDialog("CPagerAdvancedDlg", Fill(1807, "pre", true));
    EXPECT_TRUE(clienttest::Press(pager, "Advanced..."));
    EXPECT_EQ(entry.Entry().message_prefix, "pre");
    EXPECT_EQ(entry.Entry().message_suffix, "#");
    return Close(pager, false);
  });

  // "Browse..." puts the chosen program into the name; Cancel keeps it.
  RunEntryDialog(CAlarmSetup::kLaunch, -1, "CLaunchAppDlg", [&](QDialog &launch) {
    boxes_.ExpectFile("/usr/local/bin/notify");
    EXPECT_TRUE(clienttest::Press(launch, "Browse..."));
    boxes_.ExpectFile(std::nullopt);
    EXPECT_TRUE(clienttest::Press(launch, "Browse..."));
    const CLaunchAppEntry entry = static_cast<CLaunchAppDlg &>(launch).Entry();
    EXPECT_EQ(entry.command_line, "/usr/local/bin/notify");
    EXPECT_EQ(entry.launch_once, 1);
    return Close(launch, false);
  });

  // A new fax entry: its software list is grey and keeps the first of four.
  RunEntryDialog(CAlarmSetup::kFax, -1, "CFaxRecipientDlg", [&](QDialog &fax) {
    EXPECT_FALSE(Control<QComboBox>(fax, 321)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(fax, 321)->count(), 4);
    Retype(fax, 79, "5551234");
    EXPECT_EQ(static_cast<CFaxRecipientDlg &>(fax).Entry().software, 0);
    return Close(fax, false);
  });
}
