// The Settings page in the real sheet over the simulated host: the lists a
// user picks from, New and Add To, leaving the page to sample (the period
// range of the live trace, a period change while sampling), the settings
// file through the page, and Capture Data and Display Data with the files
// they leave behind.
#include <QComboBox>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/host/statistics/data_dialogs.h"
#include "clients/host/statistics/history_sources.h"
#include "tests/clients/host_statistics_tests/sheet_fixture.h"
#include "tests/clients/support/chosen_fifo.h"

namespace {

using namespace stattest;
namespace cmd = host::cmd;
using namespace host::timeline_flags;

TEST_F(SettingsPage, PicksItemsAndSamplesWithinTheTracesRange) {
  host::CSSettings &page = Open();
  EXPECT_EQ(sheet->windowTitle(), "Statistics (" + QString::fromStdString(records.GetServerName(0)) + ")");
  EXPECT_EQ(Texts(Idc<QListWidget>(page, 632)), QStringList({"All", "0:KIV 3000 PCI", "1:KIV 2000 PCI"}));
  EXPECT_EQ(Texts(Idc<QListWidget>(page, 609)), QStringList({"All", "0", "1"}));
  EXPECT_FALSE(Idc<QListWidget>(page, 224)->isEnabled()) << "logical mode";
  auto *newButton = Idc<QPushButton>(page, 641);
  auto *addTo = Idc<QPushButton>(page, 656);
  EXPECT_TRUE(newButton->isEnabled()) << "every logical drive of every controller";

  PickDisk(page, 4); // rows: All, 0, 1, 2, 3, 4
  EXPECT_TRUE(Idc<QListWidget>(page, 628)->isEnabled());
  EXPECT_TRUE(clienttest::Press(*newButton));
  auto *items = Idc<QTreeWidget>(page, 637);
  ASSERT_EQ(items->topLevelItemCount(), 1);
  EXPECT_EQ(items->topLevelItem(0)->text(1), "Ctl0.Chn0.Tgt3");
  EXPECT_EQ(items->topLevelItem(0)->text(2), "Reads");
  EXPECT_EQ(Idc<QLineEdit>(page, 616)->text(), "Ctl0.Chn0.Tgt3");
  EXPECT_FALSE(newButton->isEnabled()) << "the same item again";
  EXPECT_FALSE(addTo->isEnabled()) << "it covers the disk already";
  SelectRows(Idc<QListWidget>(page, 628), {5});
  EXPECT_TRUE(addTo->isEnabled());
  EXPECT_TRUE(clienttest::Press(*addTo));
  EXPECT_EQ(items->topLevelItem(0)->text(1), "Ctl0.Chn0.Tgt3+Ctl0.Chn0.Tgt4");
  EXPECT_EQ(Idc<QLineEdit>(page, 616)->text(), "Ctl0.Chn0.Tgt3+Ctl0.Chn0.Tgt4");
  ASSERT_EQ(sheet->Model().timeline.items.size(), 1u);
  EXPECT_EQ(sheet->Model().timeline.items[0]->selectors.size(), 2u);

  // The live trace takes 1-255 s: 300 s stays on the page, nothing started.
  SetPeriod(page, "300");
  boxes.ExpectBox("Please enter an integer between 1 and 255.", plat::IDOK);
  EXPECT_FALSE(Leave());
  EXPECT_FALSE(sheet->Sampling());
  EXPECT_FALSE(sheet->Model().timeline.flags & kHistoryOpen);

  SetPeriod(page, "1");
  ASSERT_TRUE(Leave());
  EXPECT_TRUE(sheet->Sampling());
  EXPECT_EQ(sheet->Model().timeline.samplePeriod, 100);
  EXPECT_TRUE(sheet->Model().timeline.flags & kTracing);
  const QTimer *timer = &sheet->Timer20();
  EXPECT_EQ(timer->interval(), 1000);

  // A period change while sampling: the daemon's interval and timer 20.
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));
  SetPeriod(page, "2");
  ASSERT_TRUE(Leave());
  EXPECT_EQ(timer->interval(), 2000);
  EXPECT_TRUE(timer->isActive());
  // The daemon's newest page holds the new interval (2 s in hundredths).
  host::CServerConnection other{*app};
  ASSERT_EQ(other.Login(kAdmin, password), 0);
  EXPECT_TRUE(PumpTrace([&] {
    if (other.FirstPerfTraceData() != 0 || other.GetPerfTraceData(other.TraceLastPageNo()) != 0) return false;
    bool found = false;
    host::WalkTraceRecords(other.TracePage().first(std::min<size_t>(other.TraceDataLength(), 4096)), {},
                           host::TracePages::One, [&](const host::TraceRecord &r) {
                             found = found || (r.type == proto::perf::kInterval && r.bytes[2] == 200 && r.bytes[3] == 0);
                             return true;
                           });
    return found;
  }));
  other.Disconnect();
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(SettingsPage, SettingsFilesThroughThePage) {
  host::CSSettings &page = Open();
  PickDisk(page, 4);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  SetPeriod(page, "45");
  const std::string file = ShellTest::dir.file("disks");
  boxes.ExpectFile(file);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 644)));
  ASSERT_TRUE(std::filesystem::exists(file + ".ksf")) << "the default extension";

  // A foreign file: the box, the list as it was.
  ASSERT_TRUE(kivtest::write_file(ShellTest::dir.file("other.ksf"), std::string("\x19\x00", 2) + "Something else entirely.."));
  boxes.ExpectFile(ShellTest::dir.file("other.ksf"));
  boxes.ExpectBox(host::kNotSettingsText, plat::IDOK);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 647)));
  EXPECT_EQ(Idc<QTreeWidget>(page, 637)->topLevelItemCount(), 1);
  boxes.ExpectFile(ShellTest::dir.file("missing.ksf"));
  boxes.ExpectBox(host::kSettingsNeverSavedText, plat::IDOK);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 647)));

  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 650)));
  SetPeriod(page, "1");
  EXPECT_EQ(Idc<QTreeWidget>(page, 637)->topLevelItemCount(), 0);
  boxes.ExpectFile(file + ".ksf");
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 647)));
  ASSERT_EQ(Idc<QTreeWidget>(page, 637)->topLevelItemCount(), 1);
  EXPECT_EQ(Idc<QTreeWidget>(page, 637)->topLevelItem(0)->text(1), "Ctl0.Chn0.Tgt3");
  EXPECT_EQ(Idc<QLineEdit>(page, 686)->text(), "45");

  // A folder that takes no file: the old file stays.
  if (::geteuid() != 0) {
    const std::string old = kivtest::read_file(file + ".ksf");
    ::chmod(ShellTest::dir.path().c_str(), 0500);
    boxes.ExpectFile(file + ".ksf");
    boxes.ExpectBox(host::kSettingsOpenFailedText, plat::IDOK);
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 644)));
    ::chmod(ShellTest::dir.path().c_str(), 0700);
    EXPECT_EQ(kivtest::read_file(file + ".ksf"), old);
  }
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// A FIFO chosen in Open Settings is refused at once, as a file without
// settings: the page does not wait for someone to write to it, and its
// list stays as it was. Display Data refuses it the same way.
TEST_F(SettingsPage, AFifoChosenInOpenSettingsOrDisplayDataIsRefusedAtOnce) {
  host::CSSettings &page = Open();
  PickDisk(page, 4);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  clienttest::ChosenFifo fifo(ShellTest::dir.file("pipe.ksf"));
  ASSERT_TRUE(fifo.made());
  boxes.ExpectFile(fifo.path());
  boxes.ExpectBox(host::kNotSettingsText, plat::IDOK);
  EXPECT_TRUE(fifo.Answers([&] { EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 647))); }))
      << "the page waited for a writer";
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Idc<QTreeWidget>(page, 637)->topLevelItemCount(), 1);

  // Display Data of a FIFO: the box that it holds no data, at once.
  bool answered = false;
  boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
    boxes.ExpectFile(fifo.path());
    EXPECT_TRUE(clienttest::PressId(d, 599));
    boxes.ExpectBox(host::kNoPerformanceDataText, plat::IDOK);
    answered = fifo.Answers([&] { EXPECT_TRUE(clienttest::PressId(d, 1)); });
    EXPECT_TRUE(clienttest::PressId(d, 2));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
  EXPECT_TRUE(answered) << "the dialog waited for a writer";
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sheet->Tabs()->count(), 4) << "still the server's data";
}

TEST_F(SettingsPage, StartAndStopCapture) {
  host::CSSettings &page = Open();
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  // No trace yet: only "Start Capture".
  boxes.ExpectDialog("CCaptureDataDlg", [&](QDialog &d) {
    EXPECT_FALSE(Idc<QRadioButton>(d, 699)->isEnabled());
    EXPECT_TRUE(Idc<QRadioButton>(d, 701)->isChecked());
    EXPECT_FALSE(Idc<QPushButton>(d, 1)->isEnabled()) << "no name yet";
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 695), QString::fromStdString(ShellTest::dir.file("run"))));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  auto *capture = Idc<QPushButton>(page, 653);
  EXPECT_TRUE(clienttest::Press(*capture));
  EXPECT_EQ(capture->text(), "Stop Capture");
  const std::string run = ShellTest::dir.file("run.sdf");
  ASSERT_TRUE(Leave());
  EXPECT_EQ(sheet->Model().historyName, run);
  // Stopped while sampling: the capture keeps what was received.
  ASSERT_TRUE(PumpTrace([&] { return (sheet->Model().timeline.flags & kSynchronised) && sheet->Model().bufferKept > 0; }));
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));
  EXPECT_TRUE(clienttest::Press(*capture));
  EXPECT_EQ(capture->text(), "Capture Data...");
  EXPECT_FALSE(sheet->Sampling());
  EXPECT_TRUE(host::HoldsHistoryHeader(run)) << "the capture stays";
  EXPECT_EQ(sheet->Model().historyName, sheet->Model().tempHistoryPath);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// A typed name of a saved history: the capture asks before it replaces
// the file; No keeps the dialog and the file, Yes captures into it.
TEST_F(SettingsPage, StartCaptureAsksBeforeReplacingASavedHistory) {
  host::CSSettings &page = Open();
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  const std::string saved = ShellTest::dir.file("saved.sdf");
  ASSERT_TRUE(kivtest::write_file(saved, "a saved history"));
  const std::string question = saved + " already exists.\nDo you want to replace it?";
  auto *capture = Idc<QPushButton>(page, 653);
  bool stayed = false;
  boxes.ExpectDialog("CCaptureDataDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 695), QString::fromStdString(ShellTest::dir.file("saved"))));
    EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(d, 701)));
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(d, 1)));
    stayed = d.result() == 0;
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(d, 2)));
    return d.result();
  });
  boxes.ExpectBox(question, plat::IDNO);
  EXPECT_TRUE(clienttest::Press(*capture));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(stayed) << "No keeps the dialog open";
  EXPECT_NE(capture->text(), "Stop Capture");
  ASSERT_TRUE(Leave());
  EXPECT_EQ(kivtest::read_file(saved), "a saved history");
  EXPECT_NE(sheet->Model().historyName, saved);

  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));
  boxes.ExpectDialog("CCaptureDataDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 695), QString::fromStdString(ShellTest::dir.file("saved"))));
    EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(d, 701)));
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(d, 1)));
    return d.result();
  });
  boxes.ExpectBox(question, plat::IDYES);
  EXPECT_TRUE(clienttest::Press(*capture));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(capture->text(), "Stop Capture");
  ASSERT_TRUE(Leave());
  EXPECT_EQ(sheet->Model().historyName, saved);
}

TEST_F(SettingsPage, CaptureAndDisplayKeepEverySavedFile) {
  host::CSSettings &page = Open();
  PickDisk(page, 4);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  ASSERT_TRUE(Leave());
  auto &model = sheet->Model();
  ASSERT_TRUE(PumpTrace([&] { return model.history.Size() >= 4096 || (model.timeline.flags & kSynchronised); }));
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));

  // Save Buffer onto a file that holds something: every page received so far.
  const std::string target = ShellTest::dir.file("buffer.sdf");
  ASSERT_TRUE(kivtest::write_file(target, "older"));
  boxes.ExpectDialog("CCaptureDataDlg", [&](QDialog &d) {
    EXPECT_TRUE(Idc<QRadioButton>(d, 699)->isEnabled());
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 695), QString::fromStdString(ShellTest::dir.file("buffer"))));
    EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(d, 699)));
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CCaptureDataDlg"));
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(d, 1)));
    return d.result();
  });
  boxes.ExpectBox(target + " already exists.\nDo you want to replace it?", plat::IDYES);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 653)));
  EXPECT_FALSE(sheet->Sampling());
  EXPECT_TRUE(host::HoldsHistoryHeader(target));
  EXPECT_FALSE(std::filesystem::exists(model.tempHistoryPath));
  EXPECT_EQ(page.DataSources(), (std::vector<std::string>{records.GetServerName(0), target}));

  // Display Data of that file: no Bar Graph page, the lists from the file.
  boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
    auto *combo = Idc<QComboBox>(d, 706);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_TRUE(clienttest::ChooseComboItem(*combo, 1));
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CDisplayDataDlg"));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
  EXPECT_EQ(sheet->Tabs()->count(), 3);
  EXPECT_EQ(sheet->windowTitle(), QString::fromStdString("Statistics (" + target + ")"));
  EXPECT_FALSE(Idc<QPushButton>(page, 653)->isEnabled());
  EXPECT_EQ(Texts(Idc<QListWidget>(page, 632)), QStringList({"All", "0:KIV 3000 PCI", "1:KIV 2000 PCI"}));
  const std::string saved = kivtest::read_file(target);
  // Leaving with a file source starts nothing and keeps the file.
  ASSERT_TRUE(Leave());
  EXPECT_FALSE(sheet->Sampling());
  EXPECT_EQ(kivtest::read_file(target), saved);
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));

  // A file that cannot be opened once chosen: the box; leaving then keeps it whole.
  if (::geteuid() != 0) {
    boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
      EXPECT_TRUE(clienttest::PressId(d, 1)); // the file checked
      ::chmod(target.c_str(), 0);
      return d.result();
    });
    boxes.ExpectBox(host::kNoPerformanceDataText, plat::IDOK);
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
    boxes.ExpectBox(host::kNoPerformanceDataText, plat::IDOK);
    EXPECT_FALSE(Leave());
    ::chmod(target.c_str(), 0600);
    EXPECT_EQ(kivtest::read_file(target), saved);
  }

  // Back to the server: the Bar Graph page returns.
  boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::ChooseComboItem(*Idc<QComboBox>(d, 706), 0));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
  EXPECT_EQ(sheet->Tabs()->count(), 4);
  EXPECT_TRUE(Idc<QPushButton>(page, 653)->isEnabled());
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CSSettings"));
}

} // namespace
