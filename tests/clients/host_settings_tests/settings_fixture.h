// What kiv2cl's Settings sheet tests share: an application over a private
// install folder (settings file names of the brand, an empty working event
// table from the catalogue), scripted boxes and dialogs, and the serial
// alert channel on a port the test chooses.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "clients/common/events/comm_channel.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/shell/alarm_setup_page.h"
#include "clients/host/shell/event_page.h"
#include "clients/host/shell/line_settings_page.h"
#include "clients/host/shell/settings_sheet.h"
#include "clients/host/shell/user_pref_page.h"
#include "clients/host/files/brand.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/pty_pair.h"
#include "tests/clients/support/user_path.h"

namespace hostsettings {

// The child of w named "idc<id>".
template <typename W> W *Control(QWidget &w, int id) {
  W *c = w.findChild<W *>(QString("idc%1").arg(id));
  EXPECT_NE(c, nullptr) << "idc" << id;
  return c;
}

// Chooses item index of a list as the user does: a click on the item in
// its opened list.
inline void Choose(QComboBox *combo, int index) { EXPECT_TRUE(clienttest::ChooseComboItem(*combo, index)); }
// Turns the sheet to tab index with a click on its tab.
inline void Turn(host::CSettingsSheet &sheet, int index) { EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), index)); }

// A click on a tree's or list's item, scrolled into view first as the user
// scrolls to it.
// A click on the middle of the part of item the tree shows (a long entry
// reaches past the tree's side until it is scrolled to).
inline void ClickItem(QTreeWidget &tree, QTreeWidgetItem *item) {
  ASSERT_NE(item, nullptr);
  tree.scrollToItem(item);
  clienttest::Click(*tree.viewport(), (tree.visualItemRect(item) & tree.viewport()->rect()).center());
}

// The Alarm Setup page, turned to with a click on its tab.
inline host::CAlarmSetup &AlarmPage(host::CSettingsSheet &sheet) {
  Turn(sheet, 1);
  return *sheet.AlarmPage();
}

// A box's text typed over with text; an empty text deletes what was there.
inline void Retype(QWidget &dialog, int id, const std::string &text) {
  QLineEdit *box = Control<QLineEdit>(dialog, id);
  if (!box) return;
  EXPECT_TRUE(clienttest::TypeInto(*box, QString::fromStdString(text)));
  if (text.empty()) clienttest::PressKey(*box, Qt::Key_Delete);
}

// A dialog's OK (or Cancel) pressed; what the dialog's own loop returns.
inline int Close(QDialog &dialog, bool ok) {
  EXPECT_TRUE(clienttest::PressId(dialog, ok ? 1 : 2));
  return dialog.result();
}

// A dialog script that types text into box id and presses OK (or Cancel).
inline plat::ScriptedInteraction::DialogScript Fill(int id, const std::string &text, bool ok = true) {
  return [=](QDialog &d) {
    Retype(d, id, text);
    return Close(d, ok);
  };
}

// The channel's clock: its waits are instant; a test may act in them (the
// fake modem answers there).
class HookedClock : public plat::FakeClock {
public:
  std::function<void(uint32_t ms)> on_sleep;
  void SleepMs(uint32_t ms) override {
    plat::FakeClock::SleepMs(ms);
    if (on_sleep) on_sleep(ms);
  }
};

// Base: ::testing::Test, or clienttest::PtyPair for a fake modem.
template <typename Base> class SettingsFixture : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    host::ApplyBrand(host::kBrandTable[0], dir_.path());
    host::ResetEventDefinitions();
    app_.m_Interaction = &boxes_;
    app_.m_Start.data_folder = dir_.path();
    app_.m_Settings.event_log_file_name = dir_.file("kiv2cl.log");
    app_.m_LogSettings.file_name = app_.m_Settings.event_log_file_name;
    OpenChannel({});
  }
  void TearDown() override {
    common::CloseCommChannel();
    EXPECT_TRUE(boxes_.AllExpectedShown());
    Base::TearDown();
  }
  // The serial channel with line settings line and COM1 at com1.
  void OpenChannel(const common::CommLineSettings &line, const std::string &com1 = "") {
    common::CloseCommChannel();
    common::CommEnvironment env;
    env.platform.com_devices[0] = com1.empty() ? dir_.file("no-such-port") : com1;
    env.clock = &clock_;
    env.closing = &app_.m_Closing;
    common::InitCommChannel(nullptr, [line](common::CommLineSettings &l) { l = line; }, env);
  }
  // Runs the Settings command; script drives the sheet and says whether
  // OK is pressed, else Cancel (the sheet's own refusal stands: Cancel
  // then closes it).
  int RunSheet(const std::function<bool(host::CSettingsSheet &)> &script) {
    boxes_.ExpectDialog("CSettingsSheet", [script](QDialog &d) {
      auto &sheet = static_cast<host::CSettingsSheet &>(d);
      const bool ok = script(sheet);
      if (ok) {
        EXPECT_TRUE(clienttest::PressId(sheet, 1));
      }
      if (!ok || sheet.isVisible()) {
        EXPECT_TRUE(clienttest::PressId(sheet, 2));
      }
      return sheet.result();
    });
    return host::RunSettingsSheet(app_, nullptr);
  }
  // Runs the Settings command and, on its Alarm Setup page, opens the entry
  // dialog named dialog as the user does: a click on category's entry row
  // (0 the first) and Properties..., or with row -1 a click on the
  // category and Add...; script drives the dialog. The sheet is cancelled.
  void RunEntryDialog(int category, int row, const std::string &dialog,
                      const plat::ScriptedInteraction::DialogScript &script) {
    ASSERT_EQ(RunSheet([&](host::CSettingsSheet &sheet) {
                host::CAlarmSetup &page = AlarmPage(sheet);
                QTreeWidgetItem *root = page.Tree()->topLevelItem(category);
                ClickItem(*page.Tree(), row < 0 ? root : root->child(row));
                boxes_.ExpectDialog(dialog, script);
                EXPECT_TRUE(clienttest::Press(page, row < 0 ? "Add..." : "Properties..."));
                return false;
              }),
              QDialog::Rejected);
  }

  kivtest::TempDir dir_;
  clienttest::ScriptedBoxes boxes_;
  HookedClock clock_;
  host::CClientApp app_;
};

using SettingsTest = SettingsFixture<::testing::Test>;

} // namespace hostsettings
