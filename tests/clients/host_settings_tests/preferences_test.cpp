// kiv2cl's Settings sheet: the Alert Preferences and Communication pages
// and what the apply makes of them.
#include <filesystem>
#include <memory>

#include "clients/host/shell/line_settings_page.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/user_pref_page.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"

using namespace host;
using namespace hostsettings;

namespace {

common::CommLineSettings Line(uint8_t port, uint32_t baud, uint8_t parity, uint8_t data_bits, uint8_t stop_bits) {
  common::CommLineSettings line;
  line.port = port;
  line.baud = baud;
  line.parity = parity;
  line.data_bits = data_bits;
  line.stop_bits = stop_bits;
  return line;
}

std::string CheckedRadios(QWidget &page) {
  std::string out;
  for (QRadioButton *r : page.findChildren<QRadioButton *>())
    if (r->isChecked()) out += r->text().toStdString() + " ";
  return out;
}

} // namespace

TEST_F(SettingsTest, CommunicationPageShowsAndWritesTheLine) {
  struct Case {
    common::CommLineSettings line;
    std::string radios; // checked, in the groups' order: port, parity, data bits, stop bits
    int rate;           // the selected list position
    std::string left;   // the text after leaving unchanged
  };
  const Case cases[] = {
      {Line(2, 19200, 2, 8, 0), "COM2 Even 8 1 ", 6, "2,6,2,8,0"},
      {Line(1, 9600, 0, 7, 5), "COM1 NONE 7 ", 5, "1,5,0,7,2"},            // no stop-bits radio: 2
      {Line(0, 14400, 1, 5, 1), "NONE Odd 5 1.5 ", -1, "0,-1,1,5,1"},       // a rate of none of the ten
      {Line(5, 300, 0, 8, 0), "TELNET NONE 8 1 ", 1, "5,1,0,8,0"},
      {Line(9, 115200, 4, 4, 2), "Space 4 2 ", 9, "9,9,4,4,2"},            // port 9: no radio, kept
  };
  for (const Case &c : cases) {
    OpenChannel(c.line);
    std::string left;
    ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
                Turn(sheet, 2);
                Clineset &page = *sheet.CommunicationPage();
                EXPECT_EQ(CheckedRadios(page), c.radios) << page.Text();
                EXPECT_EQ(Control<QComboBox>(page, 298)->currentIndex(), c.rate) << page.Text();
                Turn(sheet, 0); // the page left unchanged
                EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
                left = page.Text();
                return false;
              }),
              QDialog::Rejected);
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(SettingsTest, AnUnchosenRateKeepsTheStoredOne) {
  OpenChannel(Line(0, 14400, 0, 8, 0));
  ASSERT_EQ(RunSheet([](CSettingsSheet &sheet) {
              Turn(sheet, 2);
              EXPECT_TRUE(clienttest::Press(*Control<QRadioButton>(*sheet.CommunicationPage(), 311))); // 6 data bits
              return true;
            }),
            QDialog::Accepted);
  EXPECT_EQ(common::TheCommChannel().line, Line(0, 14400, 0, 6, 0));

  // Typed text that is no list item counts as no choice; a chosen item counts.
  for (bool typed : {true, false}) {
    ASSERT_EQ(RunSheet([typed](CSettingsSheet &sheet) {
                Turn(sheet, 2);
                auto *rate = Control<QComboBox>(*sheet.CommunicationPage(), 298);
                Choose(rate, 8);
                if (typed) {
                  EXPECT_TRUE(clienttest::TypeInto(*rate->lineEdit(), "2500"));
                }
                return true;
              }),
              QDialog::Accepted);
    EXPECT_EQ(common::TheCommChannel().line.baud, typed ? 14400u : 57600u);
  }
}

TEST_F(SettingsTest, PreferencesPageMasksAndLogging) {
  app_.m_Settings.event_log_enabled = 1;
  AlertSettings alerts;
  alerts.pager_on = 2;
  app_.SetAlerts(alerts);
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              CUserPref &page = *sheet.PreferencesPage();
              auto *logging = Control<QCheckBox>(page, 62);
              EXPECT_TRUE(logging->isChecked());
              EXPECT_TRUE(Control<QLineEdit>(page, 1733)->isEnabled());
              EXPECT_TRUE(Control<QCheckBox>(page, 1870)->isChecked()); // pager level 1
              EXPECT_TRUE(clienttest::Press(*logging));
              EXPECT_FALSE(Control<QPushButton>(page, 1799)->isEnabled());
              EXPECT_EQ(page.Preferences().logging_mask, 0u);
              EXPECT_TRUE(clienttest::Press(*logging));
              EXPECT_EQ(page.Preferences().logging_mask, 31u);

              // Checking "0" and "4" under "Pager" and nothing else: 17.
              for (int id : {1870, 1868, 1876, 18}) EXPECT_TRUE(clienttest::PressId(page, id));
              Turn(sheet, 1); // the page left
              EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
              EXPECT_EQ(page.Preferences().pager_mask, 17u);
              EXPECT_EQ(page.Preferences().log_mode, 1);
              return false;
            }),
            QDialog::Rejected);
}

TEST_F(SettingsTest, LogFileInAMissingFolderKeepsThePage) {
  const std::string missing = dir_.file("nowhere/kiv.log");
  const std::string fresh = dir_.file("fresh.log");
  std::unique_ptr<CListOutputFrame> viewer(app_.CreateLogViewer());
  boxes_.ExpectBox("EventLogFile : " + missing + "\nPath does not exist.\nPlease verify the correct path was given.",
                   plat::IDOK);
  ASSERT_EQ(RunSheet([&](CSettingsSheet &sheet) {
              CUserPref &page = *sheet.PreferencesPage();
              EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(page, 1733), QString::fromStdString(missing)));
              Turn(sheet, 3);
              EXPECT_EQ(sheet.Tabs()->currentIndex(), 0); // refused: the page stays
              // Logging off: the path is not checked.
              EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, 62)));
              Turn(sheet, 1);
              EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
              Turn(sheet, 0);
              EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, 62)));
              // A new file in a folder that exists is taken; the masks are
              // rebuilt by OK alone.
              EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(page, 1733), QString::fromStdString(fresh)));
              EXPECT_TRUE(clienttest::Press(*Control<QCheckBox>(page, 1896))); // e-mail level 0
              return true;
            }),
            QDialog::Accepted);
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(app_.m_Settings.event_log_file_name, fresh);
  EXPECT_EQ(app_.m_Settings.event_log_enabled, 31);
  EXPECT_EQ(app_.m_LogSettings.file_name, fresh);
  EXPECT_EQ(app_.Alerts().email_on, 1);
  // The viewer writes to the new file from now on.
  EXPECT_TRUE(std::filesystem::exists(fresh));
}
