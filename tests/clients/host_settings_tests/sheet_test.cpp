// kiv2cl's Settings sheet as the Settings command runs it: OK without
// visiting the pages, the settings no page shows, the working table taken
// while the listener looks events up, and the entries' Test buttons at a
// local SMTP sink, without a fax route and with a recorder.
#include <atomic>
#include <filesystem>
#include <thread>

#include "clients/common/events/alert_mail.h"
#include "clients/host/shell/alarm_entry_dialogs.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/mail_sink.h"

using namespace host;
using namespace hostsettings;
using common::CEventDefinition;

TEST_F(SettingsTest, OkWithoutVisitingThePagesResolvesAndSavesTheTable) {
  AlertSettings alerts;
  alerts.pager_on = 31;
  alerts.modem_init = ""; // becomes the default
  alerts.pager_text = "old pager";
  alerts.page_limit = 3;
  app_.SetAlerts(alerts);
  app_.m_Settings.user_program = "prog";
  auto table = EventDefinitionTableCopy();
  table[0].alarmEnables = CEventDefinition::kUseGlobalPager;
  table[0].effectiveAlarms = 1u << 3;
  CopyIntoEventDefinitionTable(table, -1);
  common::CommLineSettings line;
  line.baud = 38400;
  OpenChannel(line);

  ASSERT_EQ(RunSheet([](CSettingsSheet &) { return true; }), QDialog::Accepted);
  EXPECT_EQ(EventDefinitionTableCopy()[0].effectiveAlarms, 1u << 0 | 1u << 3);
  EXPECT_TRUE(std::filesystem::exists(GetClientFileNames().event_definitions));
  EXPECT_EQ(common::TheCommChannel().line, line);
  const AlertSettings after = app_.Alerts();
  EXPECT_EQ(after.modem_init, "AT&F&C1&D2L1");
  EXPECT_EQ(after.pager_text, "old pager");
  EXPECT_EQ(after.page_limit, 3);
  EXPECT_EQ(after.pager_on, 31);
  EXPECT_EQ(app_.m_Settings.user_program, "prog");

  // Cancel applies nothing.
  ASSERT_EQ(RunSheet([](CSettingsSheet &sheet) {
              Turn(sheet, 2);
              EXPECT_TRUE(clienttest::Press(*Control<QRadioButton>(*sheet.CommunicationPage(), 310))); // 5 data bits
              return false;
            }),
            QDialog::Rejected);
  EXPECT_EQ(common::TheCommChannel().line, line);
}

TEST_F(SettingsTest, TheWorkingTableIsReplacedWhileTheListenerLooksUp) {
  std::atomic<bool> stop{false};
  std::atomic<int> looked{0};
  std::thread listener([&] {
    while (!stop) {
      const CEventDefinition d = FindEventDefinition(12);
      EXPECT_EQ(d.code, 12);
      ++looked;
    }
  });
  for (int run = 0; run < 3; ++run)
    ASSERT_EQ(RunSheet([](CSettingsSheet &sheet) {
                Turn(sheet, 3);
                Retype(*sheet.EventPage(), 1693, "edited");
                return true;
              }),
              QDialog::Accepted);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return looked > 0; }));
  stop = true;
  listener.join();
  EXPECT_EQ(EventDefinitionTableCopy()[0].description, "edited");
}

TEST_F(SettingsTest, EmailTestGoesToTheSinkAndFailuresAreTold) {
  clienttest::MailSink sink;
  ASSERT_TRUE(sink.ready());
  ASSERT_TRUE(kivtest::write_file(dir_.file("platform.ini"), "[MAIL]\nSERVER=" + sink.url() + "\n"));
  common::SetMailSetup({dir_.path(), "kiv2cl", GetBrandValues().alert_prefix});
  ASSERT_EQ(common::LoadMapiLibrary(), 0);
  AlertSettings alerts;
  alerts.emails = {{"admin@example.com", "Kiv test", 1}};
  alerts.faxes = {{"5551234", "Head", 1, 0}};
  app_.SetAlerts(alerts);
  const auto ok = [](QDialog &d) { return Close(d, true); };
  RunEntryDialog(CAlarmSetup::kEmail, 0, "CEmailRecipientDlg", [&](QDialog &mail) {
    boxes_.ExpectDialog("CAlarmTestDlg", ok);
    EXPECT_TRUE(clienttest::Press(mail, "Test"));
    EXPECT_TRUE(clienttest::WaitUntil([&] { return sink.Messages().size() == 1; }));
    const std::string m = sink.Messages().empty() ? "" : sink.Messages()[0];
    EXPECT_EQ(clienttest::MailHeader(m, "Subject"), "Kiv test");
    EXPECT_NE(m.find("Email test text from array management utility."), std::string::npos) << m;
    // A mail server that does not answer: nothing goes.
    sink.Stop();
    boxes_.ExpectDialog("CAlarmTestDlg", ok);
    boxes_.ExpectBox("EMail transmission didn't succeed.", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(mail, "Test"));
    return Close(mail, false);
  });

  // No fax route without a fax user script.
  RunEntryDialog(CAlarmSetup::kFax, 0, "CFaxRecipientDlg", [&](QDialog &fax) {
    boxes_.ExpectDialog("CAlarmTestDlg", [](QDialog &d) {
      EXPECT_EQ(static_cast<CAlarmTestDlg &>(d).Text(), "Fax test text from array management utility.");
      return Close(d, true);
    });
    boxes_.ExpectBox("Fax transmission didn't succeed.", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(fax, "Test"));
    return Close(fax, false);
  });
  EXPECT_EQ(sink.Messages().size(), 1u);
  common::FreeMapiLibrary();
}

// The test button starts the program itself, its words in slot zero.
TEST_F(SettingsTest, LaunchTestStartsTheProgramWithItsWordsInSlotZero) {
  const std::string recorder = clienttest::WriteRecorder(dir_), out = dir_.file("argv");
  AlertSettings alerts;
  alerts.launch_apps = {{recorder + " " + out + " \"a b\" 'c;d'", 0, 1}};
  app_.SetAlerts(alerts);
  RunEntryDialog(CAlarmSetup::kLaunch, 0, "CLaunchAppDlg", [](QDialog &launch) {
    EXPECT_TRUE(clienttest::Press(launch, "Test"));
    return Close(launch, false);
  });
  ASSERT_TRUE(clienttest::WaitUntil([&] { return clienttest::Lines(out).size() == 3; }));
  EXPECT_EQ(clienttest::Lines(out), (std::vector<std::string>{"a b", "'c;d'", "--"}));
}

// Launch once: not again while the program started last in slot zero
// still runs. The slot starts empty here: a program started before it
// would hold the slot until it ends, however soon it said its words.
TEST_F(SettingsTest, LaunchOnceTestStartsNoSecondCopyWhileTheFirstRuns) {
  // It runs until the file "done" appears (a minute at most), then says so.
  const std::string runs = dir_.file("runs"), done = dir_.file("done");
  ASSERT_TRUE(kivtest::write_file(dir_.file("slow.sh"), "#!/bin/sh\necho x >> \"$1\"\nn=0\n"
                                                        "while [ ! -e \"$2\" ] && [ $n -lt 1200 ]; do "
                                                        "sleep 0.05; n=$((n+1)); done\necho end >> \"$1\"\n"));
  std::filesystem::permissions(dir_.file("slow.sh"), std::filesystem::perms::owner_all);
  AlertSettings alerts;
  alerts.launch_apps = {{dir_.file("slow.sh") + " " + runs + " " + done, 1, 1}};
  app_.SetAlerts(alerts);
  RunEntryDialog(CAlarmSetup::kLaunch, 0, "CLaunchAppDlg", [&](QDialog &once) {
    EXPECT_TRUE(clienttest::Press(once, "Test"));
    EXPECT_TRUE(clienttest::WaitUntil([&] { return clienttest::Lines(runs).size() == 1; }));
    EXPECT_TRUE(clienttest::Press(once, "Test"));
    EXPECT_EQ(clienttest::Lines(runs).size(), 1u);
    return Close(once, false);
  });
  ASSERT_TRUE(kivtest::write_file(done, ""));
  EXPECT_TRUE(clienttest::WaitUntil([&] { return clienttest::Lines(runs).size() == 2; }));
}
