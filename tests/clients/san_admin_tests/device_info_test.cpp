// The device information dialogs: the state and button rules and the
// transfer texts on their own, then both dialogs opened from the program's
// controller window over the real kivserv and kivdrvd on the simulated
// host, their operations checked in the simulated controller's journal.
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include "clients/san/admin/device_info_dlg.h"
#include "clients/san/admin/operation_status_dlg.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/card/lun_view.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"
#include "tests/clients/support/user_path.h"

namespace admintest {
namespace {

using san::ArrayFacts;
using san::DecodeDeviceState;

// Each row decodes one raw byte against the same array facts, so a difference between rows comes
// from the byte and the interface flag alone. The same byte can mean different things: 3 is Online
// on the older interface and Rebuilding on the new one.
TEST(DeviceStates, TheStateAndButtonTable) {
  // One dead member in a redundant array is the case where a dead drive may be rebuilt; the next
  // test changes the second or the third value and Rebuild goes away.
  const ArrayFacts redundant{true, true, 1};
  struct Case {
    uint8_t raw;
    bool new_interface;
    const char *text;
    bool spare, rebuild, online, offline, reset;
  };
  // For the new interface's rows, 0x0C without its 0x04 bit is 0x08, so both read Dead. A byte
  // with no meaning of its own, such as 77, still leaves Offline and Reset Errors on offer.
  const Case cases[] = {
      {0, false, "Dead", false, true, true, false, false},
      {2, false, "Rebuilding", false, true, false, false, true},
      {3, false, "Online", false, false, false, true, true},
      {16, false, "Hot Spare", false, false, false, true, true},
      {130, false, "RB Cancelled", false, true, false, true, true},
      {77, false, "Unknown", false, false, false, true, true},
      // The new interface's codes, bit 2 ignored.
      {0x08, true, "Dead", false, true, true, false, false},
      {0x0C, true, "Dead", false, true, true, false, false},
      {0x25, true, "Hot Spare", false, false, false, true, true},
      {0x01, true, "Online", false, false, false, true, true},
      {0x03, true, "Rebuilding", false, true, false, false, true},
      // A new-interface 0 is a drive in no configuration; an older 0 is dead.
      {0x00, true, "Unconfigured", true, false, false, false, true},
  };
  for (const Case &c : cases) {
    const san::DecodedState s = DecodeDeviceState(c.raw, true, c.new_interface, 0, redundant);
    EXPECT_EQ(s.text, c.text) << int(c.raw);
    EXPECT_EQ(s.buttons.hot_spare, c.spare) << int(c.raw);
    EXPECT_EQ(s.buttons.rebuild, c.rebuild) << int(c.raw);
    EXPECT_EQ(s.buttons.online, c.online) << int(c.raw);
    EXPECT_EQ(s.buttons.offline, c.offline) << int(c.raw);
    EXPECT_EQ(s.buttons.reset_errors, c.reset) << int(c.raw);
    // The two flags must agree with the text. The std::string is needed because c.text is a char
    // pointer, and comparing it with a literal directly would compare addresses.
    EXPECT_EQ(s.rebuilding, std::string(c.text) == "Rebuilding");
    EXPECT_EQ(s.unconfigured, std::string(c.text) == "Unconfigured");
  }
}

TEST(DeviceStates, DeadDrivesAndUnconfiguredOnes) {
  // A second dead member of the array keeps Rebuild off; a dead drive in
  // no array may become a spare but neither rebuilt nor made online.
  EXPECT_FALSE(DecodeDeviceState(0, true, false, 0, ArrayFacts{true, true, 2}).buttons.rebuild);
  EXPECT_FALSE(DecodeDeviceState(0, true, false, 0, ArrayFacts{true, false, 1}).buttons.rebuild) << "RAID 0";
  // Default array facts stand for a drive outside an array. The byte is the same 0 as above, so
  // the changed buttons come from the facts and not from the state.
  const san::DecodedState alone = DecodeDeviceState(0, true, false, 0, ArrayFacts{});
  EXPECT_TRUE(alone.buttons.hot_spare);
  EXPECT_FALSE(alone.buttons.online);
  EXPECT_FALSE(alone.buttons.rebuild);

  // On the new interface the byte 3 reads Rebuilding in the table above. With the second argument
  // false the drive is Unconfigured instead, so that argument outranks the byte.
  san::DecodedState u = DecodeDeviceState(3, false, true, 0, ArrayFacts{});
  EXPECT_EQ(u.text, "Unconfigured");
  EXPECT_TRUE(u.unconfigured);
  EXPECT_TRUE(u.buttons.hot_spare);
  EXPECT_FALSE(u.buttons.offline || u.buttons.online || u.buttons.rebuild);
  // The fourth argument is 0 in the other calls; the 2 here is what takes Hot Spare away from an
  // otherwise eligible drive.
  EXPECT_FALSE(DecodeDeviceState(3, false, true, 2, ArrayFacts{}).buttons.hot_spare) << "an operation runs";
}

// A size is compared with the smallest member of each array, and being below one such minimum is
// enough. 1100 is above 900 and 0 but below 1200, so the question is asked.
TEST(DeviceStates, SmallerDriveRule) {
  const std::vector<std::vector<uint32_t>> arrays = {{1000, 900, 950}, {800, 0, 100}, {2000, 1200}};
  // Minima: 900, 0 (the scan stops after the empty member), 1200.
  EXPECT_TRUE(san::SmallerThanConfiguredDrives(1100, arrays));
  // The comparison is strict, and it is with the minimum: 1200 equals the third array's smallest
  // member and is not smaller, although that array also holds a 2000.
  EXPECT_FALSE(san::SmallerThanConfiguredDrives(1200, arrays));
  EXPECT_TRUE(san::SmallerThanConfiguredDrives(0, {})) << "size 0 always asks";
  // With no arrays there is nothing to be smaller than, so a known size passes; size 0 in the line
  // above is answered before the arrays matter.
  EXPECT_FALSE(san::SmallerThanConfiguredDrives(1, {}));
}

// The rates are whole numbers, the remainder dropped: 16 x 1 / 10 is 1.6 and shows as 1 MB/Sec. A
// zero in the second argument means no synchronous rate and gives ASYNC whatever the first one is.
TEST(DeviceTexts, TransferFieldsAndLinkSpeeds) {
  EXPECT_EQ(san::NewInterfaceTransfer(1, 16).nego_speed, "1 MB/Sec") << "16 x 1 / 10";
  EXPECT_EQ(san::NewInterfaceTransfer(16, 16).nego_speed, "32 MB/Sec") << "16 x 16 / 8";
  EXPECT_EQ(san::NewInterfaceTransfer(16, 0).nego_speed, "ASYNC");
  EXPECT_EQ(san::NewInterfaceTransfer(16, 160).bus_width, "16 Bits(Wide)");
  // The older interface's 80 MB/Sec is the 40 MHz clock times the two bytes of a 16-bit bus.
  const san::TransferTexts old = san::OldInterfaceTransfer(0x20, 0x15); // 40 MHz, width code 1
  EXPECT_EQ(old.bus_width, "16 Bits(Wide)");
  EXPECT_EQ(old.nego_speed, "80 MB/Sec");
  EXPECT_EQ(old.nego_width, "16 Bits(Wide)");
  EXPECT_EQ(san::OldInterfaceTransfer(0, 0x01).nego_speed, "ASYNC");
  // The index is the speed code. Codes 0 and 5 lie on either side of the known range 1 to 4, and
  // both must fall back to Unknown.
  const char *speeds[] = {"Unknown", "1 Gb/sec", "2 Gb/sec", "4 Gb/sec", "10 Gb/sec", "Unknown"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(san::HostLinkSpeedText(uint8_t(i)), speeds[i]);
  // A first argument of 0 gives 4 even though the other two are set, so that check comes first.
  // With a nonzero first argument, the other two choose between 2, 1 and 0.
  EXPECT_EQ(san::EnclosureElementState(0, 1, 1), 4);
  EXPECT_EQ(san::EnclosureElementState(2, 1, 1), 2);
  EXPECT_EQ(san::EnclosureElementState(2, 0, 1), 1);
  EXPECT_EQ(san::EnclosureElementState(2, 0, 0), 0);
}

// The dialogs over the units controller, whose disks carry serials and
// error counters here.
class DeviceDialogs : public DriveDialogs {
protected:
  // Leaving SetUp through GTEST_SKIP also keeps the test body from running. WithSerials is
  // evaluated as an argument, so the scenario file is rewritten before StartServer is handed its
  // path.
  void SetUp() override {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    StartServer(WithSerials(), false);
  }
  // Edits the scenario file in place and returns its path. The serial is built from the address,
  // so each label can be traced to its unit: 1:1:0 becomes SN110 and 0:0:1 becomes SN001.
  std::string WithSerials() {
    const std::string path = ScenarioPath();
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(path));
    for (auto &d : scenario["controllers"][0]["devices"]) {
      // A device without a kind counts as a disk; the other kinds keep their entries unchanged.
      if (d.value("kind", "disk") != "disk") continue;
      d["serial"] = "SN" + std::to_string(d.value("channel", 0)) + std::to_string(d.value("target", 0)) +
                    std::to_string(d.value("lun", 0));
      // Four different counts, so that two counters shown in each other's labels would be noticed.
      d["errors"] = {1, 2, 3, 4};
    }

    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the path is returned. The input stream above was closed in the same way before
    // this one truncates the file.
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
  // Runs the drive dialog of channel:target:lun through the openers the
  // program installed; script drives it.
  void RunInfo(int channel, int target, int lun, const std::function<void(san::CDeviceInfoDlg &)> &script) {
    // The checks live in a script that runs while the dialog is open. Without this flag, a dialog
    // that did not open would skip all of them and the caller would see no failure from the
    // script.
    bool ran = false;
    boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
      ran = true;
      // The script needs the concrete type for calls such as Model() and LocateRunning(). On a
      // wrong type the expectation fails and the script is skipped rather than handed a null
      // reference.
      auto *dialog = dynamic_cast<san::CDeviceInfoDlg *>(&d);
      EXPECT_NE(dialog, nullptr);
      if (dialog) script(*dialog);
      return d.result();
    });
    // A target of several units opens its unit list first; its units are
    // opened from there, as the unit list's own tests do.
    if (lun == 0 && !san::DeviceCell(channel, target).target_view) DoubleClickDrive(channel, target);
    else san::Openers().DeviceInfo(channel, target, lun);
    EXPECT_TRUE(ran);
  }
  // The scans (command 12) kivserv logged so far.
  size_t Scans() const {
    const std::string log = server.ServerLog();
    size_t n = 0;
    // The blank after 0xc keeps longer codes that begin the same way, such as 0xc1, out of the
    // count. Searching on from at + 1 moves past the match just counted.
    for (size_t at = log.find("cmd 0xc "); at != std::string::npos; at = log.find("cmd 0xc ", at + 1)) ++n;
    return n;
  }
  // The mailboxes of new-interface sub-opcode sub in journal; each as its bytes.
  static std::vector<std::vector<int>> Sub(const std::vector<std::string> &journal, int sub) {
    // Journal entries that are not mailboxes are passed over. The 8 is the length of the "mailbox
    // " prefix; what follows is read as hexadecimal bytes, so a caller's decimal 136 matches a
    // byte written 88.
    std::vector<std::vector<int>> out;
    for (const std::string &e : journal) {
      if (e.rfind("mailbox ", 0) != 0) continue;
      std::vector<int> bytes;
      std::istringstream in(e.substr(8));
      std::string b;
      while (in >> b) bytes.push_back(std::stoi(b, nullptr, 16));
      // Byte 2 must hold 0x20, the new interface's command, and byte 21 the sub-opcode. The length
      // is tested first, so a shorter mailbox is left out instead of being read past its end.
      if (bytes.size() > 21 && bytes[2] == 0x20 && bytes[21] == sub) out.push_back(bytes);
    }
    return out;
  }
};

TEST_F(DeviceDialogs, AMemberShowsItsInquiryErrorsAndState) {
  OpenWindow();
  RunInfo(1, 1, 0, [&](san::CDeviceInfoDlg &d) {
    // isVisible() is false for a child of a dialog that is not shown, so without this the check on
    // idc2529 below would pass whatever the indicator's own state.
    d.show();
    EXPECT_EQ(d.windowTitle().toStdString(), "Disk Device Information (Channel:1 Target:1 Lun:0)");
    // Each inquiry field as long as the device's blank-padded one.
    EXPECT_EQ(LabelText(d, 361), "KIVSIM  ");
    EXPECT_EQ(LabelText(d, 364), "SIMDISK 2G      ");
    EXPECT_EQ(LabelText(d, 367), "0100");
    EXPECT_EQ(LabelText(d, 2528), "SN110               ");
    EXPECT_EQ(LabelText(d, 2532), "N/A") << "not a fibre controller";
    // The counts 1, 2, 3, 4 from WithSerials belong in labels 156, 158, 159 and 157, in that
    // order; the ids do not ascend with the counters.
    EXPECT_EQ(LabelText(d, 156), "1");
    EXPECT_EQ(LabelText(d, 158), "2");
    EXPECT_EQ(LabelText(d, 159), "3");
    EXPECT_EQ(LabelText(d, 157), "4");
    EXPECT_EQ(LabelText(d, 1913), "SCSI-3");
    EXPECT_EQ(LabelText(d, 2533), "2048 MB");
    EXPECT_EQ(LabelText(d, 373), "512 Bytes");
    EXPECT_EQ(LabelText(d, 1912), "16 Bits(Wide)");
    EXPECT_EQ(LabelText(d, 1937), "320 MB/Sec") << "160 x 16 / 8";
    EXPECT_EQ(LabelText(d, 137), "Online");
    EXPECT_TRUE(Enabled(d, 151));
    EXPECT_FALSE(Enabled(d, 145));
    EXPECT_FALSE(Enabled(d, 123));
    EXPECT_FALSE(Enabled(d, 371)) << "Reset Errors is the older interface's";
    EXPECT_FALSE(d.findChild<QWidget *>("idc2529")->isVisible()) << "no failure indicator";
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CDeviceInfoDlg"));
    viewtest::Press(d, 2);
  });
}

// Follows one drive from Dead through a rebuild to Online. The simulated time moves by Step and
// the status dialog polls when OnTimer is called, so the progress seen at each point does not hang
// on real time.
TEST_F(DeviceDialogs, AFailedMemberIsRebuiltFromItsDialogToTheEnd) {
  OpenWindow();
  SimCtl({"fail", "units", "1", "1"});
  // The failure was injected into the simulated host behind the daemon's back; the dialog would
  // otherwise be filled from the state of the last scan.
  ASSERT_EQ(app->Connection().ScanDevices(), 0) << "the daemon learns the drive's state";
  // Taken after the scan, so that the journal read below begins with what the dialog causes.
  const size_t mark = JournalMark();
  RunInfo(1, 1, 0, [&](san::CDeviceInfoDlg &d) {
    EXPECT_EQ(LabelText(d, 137), "Dead");
    // isHidden() looks at the widget's own flag and, unlike isVisible(), does not depend on the
    // dialog being on screen.
    EXPECT_FALSE(d.findChild<QWidget *>("idc2529")->isHidden()) << "the failure indicator shows";
    EXPECT_EQ(LabelText(d, 2530).substr(0, 3), "00-") << "an internal controller takes no old commands";
    EXPECT_TRUE(Enabled(d, 145));
    EXPECT_TRUE(Enabled(d, 124));
    EXPECT_FALSE(Enabled(d, 123)) << "in an array";
    viewtest::Press(d, 145);
  });
  EXPECT_FALSE(Sub(JournalSince(mark), 136).empty()) << "the rebuild reached the controller";
  // The value goes from 1, the rebuild started by the button, to 4 once the status dialog has
  // appeared; it has to be read here, before Pump lets the event loop run.
  EXPECT_EQ(Activity().longOperation, 1) << "a rebuild runs";
  // Firmware 7.40 (number 1832) follows it in the modeless dialog.
  ASSERT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; }));
  EXPECT_EQ(Activity().longOperation, 4) << "the follower took it over";
  auto *status = dynamic_cast<san::COperationStatusDlg *>(app->m_pLongOpStatusDlg.data());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->windowTitle().toStdString(), "Rebuild Status (Controller-0)");
  // This first poll is at the start of the rebuild, the next after 500 more simulated units of
  // time. The percentage must then lie strictly between 0 and 100, which shows progress rather
  // than a jump to the end.
  status->OnTimer();
  Step(500);
  status->OnTimer();
  const int midway = status->Model().Shown().percent;
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 100);
  // Far enough for the rebuild to finish. The poll that follows ends the dialog, so status must
  // not be used after it; the wait goes through the application's pointer, which becomes null.
  Step(60000);
  status->OnTimer();
  EXPECT_TRUE(PumpGone([&] { return app->m_pLongOpStatusDlg == nullptr; })) << "over: the poll fails";
  // The daemon is again told by a scan, this time that the drive is back Online.
  ASSERT_EQ(app->Connection().ScanDevices(), 0);
  RunInfo(1, 1, 0, [&](san::CDeviceInfoDlg &d) {
    EXPECT_EQ(LabelText(d, 137), "Online");
    viewtest::Press(d, 2);
  });
}

TEST_F(DeviceDialogs, OfflineAfterYesAndLocateKeepsTheLun) {
  OpenWindow();
  app->m_bEnclosureKind1 = 1;
  size_t mark = JournalMark();
  RunInfo(0, 0, 1, [&](san::CDeviceInfoDlg &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Disk Device Information (Channel:0 Target:0 Lun:1)");
    EXPECT_EQ(LabelText(d, 137), "Unconfigured");
    EXPECT_TRUE(Enabled(d, 2526));
    // Expected before the press, because the box is answered while the press is still being
    // handled.
    boxes.ExpectBox("When finished, click 'OK'.", plat::IDOK);
    viewtest::Press(d, 2526);
    EXPECT_FALSE(d.LocateRunning()) << "the box's OK ends the repeats";
    // The dialog goes on describing LUN 1 although the request it sent names LUN 0, as bytes 16
    // and 17 show below.
    EXPECT_EQ(d.Model().Lun(), 1);
    viewtest::Press(d, 2);
  });
  const auto journal = JournalSince(mark);
  const auto locates = Sub(journal, 148);
  // Exactly one request: the box was answered at once, so no repeat was sent before Locate
  // stopped.
  ASSERT_EQ(locates.size(), 1u);
  EXPECT_EQ(locates[0][16], 0) << "the request addresses LUN 0";
  EXPECT_EQ(locates[0][17], 0);

  mark = JournalMark();
  RunInfo(1, 2, 0, [&](san::CDeviceInfoDlg &d) {
    // Setting a member offline is guarded by a typed confirmation: the word goes into the edit and
    // button 1 accepts it. The second box then reports the result.
    boxes.ExpectDialog("CWarningDlg", [](QDialog &w) {
      w.findChild<QLineEdit *>("idc1841")->setText("YES");
      clienttest::PressId(w, 1);
      return w.result();
    });
    boxes.ExpectBox("Device has been set offline.", plat::IDOK);
    viewtest::Press(d, 151);
    EXPECT_EQ(LabelText(d, 137), "Dead") << "filled again";
    viewtest::Press(d, 2);
  });
  // Asks the simulated host itself, so the Dead shown in the dialog is confirmed by a source the
  // program does not fill.
  nlohmann::json status = Control({{"cmd", "status"}});
  // Stays empty if the host lists no drive at 1:2, and the comparison with "dead" then fails
  // instead of passing unnoticed.
  std::string state;
  for (const auto &dev : status["units"][0]["devices"])
    if (dev["address"][0] == 1 && dev["address"][1] == 2) state = dev["state"];
  EXPECT_EQ(state, "dead");
}

// Two unconfigured drives take the two paths of the smaller-drive rule: 0:3 raises the question
// and is declined, 0:0 goes straight to the confirmation. Both boxes must have appeared by the
// end.
TEST_F(DeviceDialogs, AnUnconfiguredDriveBecomesAHotSpare) {
  OpenWindow();
  RunInfo(0, 3, 0, [&](san::CDeviceInfoDlg &d) {
    EXPECT_TRUE(Enabled(d, 123));
    boxes.ExpectBox("This disk drive is smaller than other drives used in configuration.\nRebuild operation on "
                    "this drive may fail.\n\nDo you want to proceed?",
                    plat::IDNO);
    viewtest::Press(d, 123);
    viewtest::Press(d, 2);
  });
  // Target 0:0 holds several units, and a double click would open its unit list, so RunInfo
  // reaches this dialog through the opener.
  RunInfo(0, 0, 0, [&](san::CDeviceInfoDlg &d) {
    EXPECT_EQ(LabelText(d, 137), "Unconfigured");
    boxes.ExpectBox("Device has been set as a hot spare.", plat::IDOK);
    viewtest::Press(d, 123);
    EXPECT_EQ(LabelText(d, 137), "Hot Spare") << "filled again";
    viewtest::Press(d, 2);
  });
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// Prepare to Remove: after the typed YES the drive is prepared (155) and
// the dialog closes; confirmed or not, the devices are scanned again as
// Scan Devices does, the controller list read after the scan.
TEST_F(DeviceDialogs, PrepareToRemoveRescansAsScanDevices) {
  OpenWindow();
  const size_t mark = JournalMark();
  RunInfo(0, 0, 0, [&](san::CDeviceInfoDlg &d) {
    // ASSERT returns from the enclosing function, which here is the script; this works because
    // RunInfo takes a script that returns void.
    ASSERT_TRUE(Enabled(d, 2543)) << "an unconfigured drive of a single controller";
    boxes.ExpectDialog("CWarningDlg", [](QDialog &w) {
      w.findChild<QLineEdit *>("idc1841")->setText("YES");
      clienttest::PressId(w, 1);
      return w.result();
    });
    // No Close is pressed after this one, since the confirmed operation closes the dialog itself.
    // In the declined run below the dialog stays open and has to be closed with button 2.
    viewtest::Press(d, 2543);
  });
  EXPECT_EQ(Sub(JournalSince(mark), 155).size(), 1u);
  std::vector<std::string> after = server.CommandsAfterScan();
  ASSERT_FALSE(after.empty());
  // The first command after the scan must be 0x1, the read of the controller list; another command
  // in front would mean the list was read too late.
  EXPECT_EQ(after.front(), "0x1") << testing::PrintToString(after);

  const size_t declined = JournalMark();
  RunInfo(0, 0, 0, [&](san::CDeviceInfoDlg &d) {
    boxes.ExpectDialog("CWarningDlg", [](QDialog &w) {
      clienttest::PressId(w, 2);
      return w.result();
    });
    // Counted with the dialog already open, so scans made on the way there do not disturb the
    // exact difference of one.
    const size_t scans = Scans();
    viewtest::Press(d, 2543);
    EXPECT_TRUE(Sub(JournalSince(declined), 155).empty()) << "nothing prepared";
    EXPECT_EQ(Scans(), scans + 1) << "scanned again";
    after = server.CommandsAfterScan();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "0x1") << testing::PrintToString(after);
    viewtest::Press(d, 2);
  });
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
}

// Counts the paint events a widget gets while it lives.
class PaintCounter : public QObject {
public:
  // The filter needs no removal: Qt drops an event filter when the filter object is destroyed. The
  // counter referred to must outlive this object.
  PaintCounter(QWidget &w, int &count) : count_(count) { w.installEventFilter(this); }
  // Returning false passes the event on, so the widget still paints as it would without the
  // counter.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

private:
  int &count_;
};

// The 15 seconds after Prepare to Remove keep the windows painting: a
// timer set as the WARNING closes fires once the drive was prepared and
// before the wait is over, and the dialog repaints.
TEST_F(DeviceDialogs, PrepareToRemoveWaitsWithTheWindowsPainting) {
  OpenWindow();
  const size_t mark = JournalMark();
  // Declared outside the handlers because the timer writes to it after the WARNING's handler has
  // returned, and the checks read it after the dialog has closed.
  struct Seen {
    bool fired = false, prepared = false, waited = false;
  } seen;
  int paints = 0;
  RunInfo(0, 0, 0, [&](san::CDeviceInfoDlg &d) {
    PaintCounter counter(d, paints);
    boxes.ExpectDialog("CWarningDlg", [&](QDialog &w) {
      w.findChild<QLineEdit *>("idc1841")->setText("YES");
      clienttest::PressId(w, 1);
      // update() merely asks for a repaint; the paint event arrives when the event loop next runs,
      // which is what the counter has to see.
      d.update();
      // A zero timer fires on the next turn of the event loop. If the wait did not process events,
      // the timer would come too late, with the 15000 already among the clock's sleeps, and waited
      // would be true.
      QTimer::singleShot(0, &d, [&] {
        seen.fired = true;
        seen.prepared = Sub(JournalSince(mark), 155).size() == 1;
        const std::vector<uint32_t> sleeps = clock.Sleeps();
        seen.waited = std::find(sleeps.begin(), sleeps.end(), 15000u) != sleeps.end();
      });
      return w.result();
    });
    viewtest::Press(d, 2543);
  });
  EXPECT_TRUE(seen.fired) << "the event loop ran during the wait";
  EXPECT_TRUE(seen.prepared);
  EXPECT_FALSE(seen.waited) << "within the wait";
  EXPECT_GE(paints, 1) << "the dialog painted";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
}

// Opens the same device twice with a different last argument: kind 12 shows the enclosure group,
// kind 10 does not.
TEST_F(DeviceDialogs, TheEnclosureElementDialogShowsItsBoxes) {
  OpenWindow();
  bool ran = false;
  boxes.ExpectDialog("CDeviceSummaryDlg", [&](QDialog &d) {
    ran = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "Tape Device Information (Channel:0 Target:1 Lun:0)");
    EXPECT_TRUE(d.findChild<QWidget *>("idc1850")->isVisible()) << "kind 12: the enclosure group";
    // The 4 is what EnclosureElementState returns when its first argument is 0, as the text tests
    // above check.
    for (int box : {1863, 1854, 1859}) EXPECT_EQ(LabelText(d, box), "4") << "no elements counted: " << box;
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CDeviceSummaryDlg"));
    viewtest::Press(d, 2);
    return d.result();
  });
  san::Openers().DeviceSummary(0, 1, 0, 12);
  EXPECT_TRUE(ran);
  // Another kind: no enclosure group.
  boxes.ExpectDialog("CDeviceSummaryDlg", [&](QDialog &d) {
    // The first half found the group visible in the same kind of handler, without a call to
    // show(), so a false here speaks of the group and not of a hidden dialog.
    EXPECT_FALSE(d.findChild<QWidget *>("idc1850")->isVisible());
    return int(QDialog::Rejected);
  });
  san::Openers().DeviceSummary(0, 1, 0, 10);
}

// Takes the way through the controller window without RunInfo, and the title shows that the click
// was resolved to drive 1:2.
TEST_F(DeviceDialogs, ADoubleClickInTheControllerWindowOpensTheDrivesDialog) {
  OpenWindow();
  bool ran = false;
  boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
    ran = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "Disk Device Information (Channel:1 Target:2 Lun:0)");
    viewtest::Press(d, 2);
    return d.result();
  });
  DoubleClickDrive(1, 2);
  EXPECT_TRUE(ran);
}

// A user's double click on a widget: press, release, double click, release.
void UserDoubleClick(QWidget &target, QPoint at) {
  // In Qt's own sequence the second press arrives as the double-click event, so there is one press
  // but two releases.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    // The event names the button that changed and, separately, the buttons still held; after a
    // release none is held.
    QMouseEvent event(type, QPointF(at), target.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so a modal dialog opened by the double click runs inside this
    // call and the caller can check its outcome right afterwards.
    QCoreApplication::sendEvent(&target, &event);
  }
}

// Target 0:0 holds units at LUNs 0, 1 and 5: its cell opens the Target ID
// view, whose LUN 1 bar opens that unit's dialog. The device requests of
// the dialog's buttons name channel and target only, so each would act on
// LUN 0: none is offered, and the dialog says which device they address.
TEST_F(DeviceDialogs, AUnitAtLun1OffersNoOperationThatWouldActOnLun0) {
  OpenWindow();
  san::CCardSplitter *window = Window();
  const san::CardModel &m = window->cardView->Model();
  // The bar's rectangle is relative to the cage. The click below adds the cage's corner, subtracts
  // the scroll positions to reach viewport coordinates, and adds 5 to land inside the bar rather
  // than on its edge.
  const san::CardRect bar = m.MemberBarRect(0, 0);
  auto *card = window->cardView;
  UserDoubleClick(*card->viewport(), QPoint(m.cageRect.left + bar.left + 5 - card->horizontalScrollBar()->value(),
                                            m.cageRect.top + bar.top + 5 - card->verticalScrollBar()->value()));
  ASSERT_TRUE(PumpFor([&] { return app->m_pTargetView != nullptr; }, 10s)) << testing::PrintToString(boxes.Dialogs());
  auto *units = dynamic_cast<san::CLunView *>(app->m_pTargetView.data());
  ASSERT_NE(units, nullptr);
  ASSERT_TRUE(units->Units().cells[1].present);
  const size_t mark = JournalMark();
  bool ran = false;
  boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
    ran = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "Disk Device Information (Channel:0 Target:0 Lun:1)");
    EXPECT_EQ(LabelText(d, 137), "Unconfigured");
    EXPECT_EQ(LabelText(d, 2528), "SN001               ") << "the unit's own serial";
    // Each button is also clicked, since Qt ignores click() on a disabled button; the journal and
    // box checks after the dialog then show that nothing was sent or asked.
    for (int id : {123, 124, 145, 151, 371, 2543}) {
      EXPECT_FALSE(Enabled(d, id)) << id;
      d.findChild<QPushButton *>(QString("idc%1").arg(id))->click(); // grey: nothing happens
    }
    auto *note = d.findChild<QLabel *>("operationsNote");
    EXPECT_TRUE(note && note->isVisible());
    // The fallback text keeps a missing label from being dereferenced and makes the comparison
    // fail instead.
    EXPECT_EQ(note ? note->text().toStdString() : "",
              "Device operations address Channel:0 Target:0 Lun:0 only; they are not offered for Lun 1.");
    EXPECT_TRUE(Enabled(d, 2)) << "Close";
    viewtest::Press(d, 2);
    return d.result();
  });
  // The LUN 1 bar: panel cell (16, 19) and 16 pixels a row, from the
  // panel's corner at (margin, top) in the viewport.
  UserDoubleClick(*units->viewport(), QPoint(units->margin + 20 - units->horizontalScrollBar()->value() * units->hStep,
                                             units->top + 19 + 16 + 5 - units->verticalScrollBar()->value() * units->vStep));
  EXPECT_TRUE(ran);
  // The streamed message is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
  // Entries go to Sub one at a time, so that a failure prints the very mailbox that was sent.
  for (const std::string &sent : JournalSince(mark))
    for (int sub : {130 /* device state */, 155 /* prepare for removal */})
      EXPECT_EQ(Sub({sent}, sub).size(), 0u) << sent;
  // Checks the outcome at the host as well: whatever the journal shows, no unit at 0:0, LUN 0
  // included, may have become a hot spare.
  nlohmann::json status = Control({{"cmd", "status"}});
  for (const auto &dev : status["units"][0]["devices"]) {
    if (dev["address"][0] == 0 && dev["address"][1] == 0) {
      EXPECT_NE(dev["state"], "hot spare") << dev.dump();
    }
  }
}

} // namespace
} // namespace admintest
