// The Device Information dialog of a disk: the button rules as a table,
// and the dialog opened by a double click on the device's cell of the
// controller view in the frame main() builds over the simulated controller:
// its texts, a failed RAID 5 member rebuilt to its end on stepped time,
// a refused rebuild, Make Offline and Make Online behind the typed word,
// Make Ready under the lock (and another client's lock refusing it),
// Make Hot Spare of a small disk on 6.00 behind its size warning, the
// simulated error counters that Reset Errors clears, locate under its
// box, a drive predicting its failure, a tape's caption.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <functional>

#include "clients/host/app/window_makers.h"
#include "clients/host/card/card_view.h"
#include "clients/host/admin/device_info_dlg.h"
#include "clients/host/admin/operation_status_dlg.h"
#include "clients/host/shell/ui_text.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using namespace host;
using namespace host::devinfo;

TEST(DeviceStateControls, TheStateAndTheArrayDecideTheButtons) {
  struct Case {
    const char *name;
    StateInputs in;
    StateControls out;
  };
  const Case cases[] = {
      {"online member", {1, 3, true, true, true, 0, false}, {false, false, true, true, false, false, "On Line", false}},
      {"dead RAID 5 member, one dead", {1, 0, true, true, true, 0, false}, {true, true, false, false, false, false, "Dead", false}},
      {"dead RAID 5 member, two dead", {1, 0, true, true, false, 0, false}, {true, false, false, false, false, false, "Dead", false}},
      {"dead RAID 0 member", {1, 0, true, false, true, 0, false}, {true, false, false, false, false, false, "Dead", false}},
      {"dead, in no array", {1, 0, false, false, false, 0, false}, {false, false, false, false, true, false, "Dead", false}},
      {"rebuilding", {1, 2, true, true, true, 0, false}, {false, true, false, true, false, false, "Rebuilding", true}},
      {"unavailable", {1, 12, true, true, true, 0, false}, {true, false, false, true, false, false, "Unavailable", false}},
      {"rebuild cancelled", {1, 130, true, true, true, 0, false}, {false, true, true, true, false, false, "RB Cancelled", false}},
      {"unknown state", {1, 77, true, true, true, 0, false}, {false, false, true, true, false, false, "Unknown", false}},
      {"unconfigured, idle, 6.00", {0, 3, false, false, false, 0, false}, {false, false, false, false, true, true, "Unconfigured", false}},
      {"unconfigured, rebuild running", {0, 3, false, false, false, 1, false}, {false, false, false, false, false, true, "Unconfigured", false}},
      {"unconfigured, 7.00", {0, 3, false, false, false, 0, true}, {false, false, false, false, false, true, "Unconfigured", false}},
      // The new interface reports a free disk as configured in state 0.
      {"new interface, state 0, 7.00", {1, 0, false, false, false, 0, true, true, 0},
       {false, false, false, false, false, true, "Unconfigured", false}},
      {"new interface, state 0, 6.00", {1, 0, false, false, false, 0, false, true, 0},
       {false, false, false, false, true, true, "Unconfigured", false}},
      {"new interface, dead (8), in no array", {1, 0, false, false, false, 0, true, true, 8},
       {false, false, false, false, true, false, "Dead", false}},
  };
  for (const Case &c : cases) EXPECT_EQ(UpdateStateControls(c.in), c.out) << c.name;
  const std::pair<uint8_t, uint8_t> mapped[] = {{1, 3}, {3, 2}, {8, 0}, {12, 12}, {33, 16}, {97, 97}, {130, 130}};
  for (const auto &[raw, state] : mapped) EXPECT_EQ(MapNewInterfaceDeviceState(raw), state) << int(raw);
  EXPECT_STREQ(DeviceStateName(97), "Dedicated Hot Spare");
}

TEST(DeviceStateControls, DeadMembersAndHotSpareSizes) {
  common::DiskArrayRecord array;
  array.member_count = 3;
  for (size_t i = 0; i < 3; ++i) array.members[i].size = uint32_t(1000 + i * 100);
  array.members[0].device[3] = 8;
  EXPECT_TRUE(HasAtMostOneDeadMember(array, true));
  array.members[1].device[3] = 12; // 12 & 0xFB == 8: unavailable counts as dead
  EXPECT_FALSE(HasAtMostOneDeadMember(array, true));
  array.members[0].device[3] = 0;
  array.members[1].device[3] = 3;
  EXPECT_FALSE(HasAtMostOneDeadMember(array, false)) << "old interface: state 0 is dead (members 0 and 2)";
  array.members[2].device[3] = 3;
  EXPECT_TRUE(HasAtMostOneDeadMember(array, false));

  common::DiskArrayRecord other;
  other.member_count = 2;
  other.members[0].size = 3000;
  other.members[1].size = 2000;
  const common::DiskArrayRecord arrays[] = {array, other};
  EXPECT_TRUE(IsHotSpareLargeEnough(true, 0, arrays)) << "newer firmware";
  EXPECT_FALSE(IsHotSpareLargeEnough(false, 0, arrays)) << "size 0";
  EXPECT_FALSE(IsHotSpareLargeEnough(false, 1999, arrays));
  EXPECT_TRUE(IsHotSpareLargeEnough(false, 2000, arrays)) << "the largest of the smallest members";
}

constexpr const char *kFailedToStart = "Rebuild has failed to start.";

// The dialog as the user opens it: a double click on the device's cell of
// the controller view in the frame main() builds.
class DeviceInfo : public WindowsProgram {
protected:
  // pci0 of the host client's scenario without its hot spare, so that a
  // failed member stays dead; the 6.99 controller as it is.
  virtual bool KeepHotSpare() { return false; }
  // Further changes of the controllers before the host starts.
  virtual void EditControllers(nlohmann::json &) {}
  std::string Scenario() override {
    nlohmann::json controllers = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()))["controllers"];
    if (!KeepHotSpare()) controllers[0]["configuration"].erase("hot_spares");
    EditControllers(controllers);
    return WriteControllers(controllers);
  }
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Interaction = &stepping;
  }
  void TearDown() override {
    app->m_Interaction = &boxes;
    WindowsProgram::TearDown();
  }
  // The information dialog of the device at channel:target, with steps run
  // while it is open; the user then presses Close (unless a step closed it).
  void WithDevice(int channel, int target, const std::function<void(CDeviceInfoDlg &)> &steps) {
    boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
      steps(dynamic_cast<CDeviceInfoDlg &>(d));
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Close"));
      }
      return d.result();
    });
    DoubleClickDevice(channel, target);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
  void Fail(int channel, int target) {
    std::string said;
    ASSERT_EQ(SimCtl({"fail", "pci0", std::to_string(channel), std::to_string(target)}, &said), 0) << said;
    ASSERT_EQ(link.ScanSysDevs(), 0) << "the driver's table follows";
    RefreshCard();
  }
  static QString Text(QWidget &w, int id) { return w.findChild<QLabel *>(QString("idc%1").arg(id))->text(); }
  static QPushButton *ButtonOf(QWidget &w, int id) { return w.findChild<QPushButton *>(QString("idc%1").arg(id)); }
  static void Click(QWidget &w, int id) { EXPECT_TRUE(clienttest::PressId(w, id)) << id; }
  // The WARNING dialog answered with word and OK.
  void TypeInWarning(const char *word) {
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &warning) {
      EXPECT_TRUE(clienttest::TypeInto(*warning.findChild<QLineEdit *>("idc1841"), word));
      EXPECT_TRUE(clienttest::Press(warning, "OK"));
      return warning.result();
    });
  }
  // The positions in the journal of the commands of sub-opcode sub.
  std::vector<size_t> JournalAt(uint8_t sub) {
    std::vector<size_t> at;
    const std::vector<std::vector<uint8_t>> ran = BlocksSince(0);
    for (size_t i = 0; i < ran.size(); ++i)
      if (ran[i][21] == sub) at.push_back(i);
    return at;
  }
  common::CControllerActivity Activity() const { return records.GetControllerActivity(0, 0); }

  BoxesWithStep stepping{boxes};
};

TEST_F(DeviceInfo, AnOnlineMemberShowsItsRecordAndOffersMakeOffline) {
  WithDevice(0, 1, [](CDeviceInfoDlg &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CDeviceInfoDlg"));
    EXPECT_EQ(d.windowTitle(), "Disk Device Information (Channel:0 Target:1 Lun:0)");
    EXPECT_EQ(Text(d, kVendor), "KIVSYS  ") << "the inquiry's fixed-width field";
    EXPECT_EQ(Text(d, kProduct).trimmed(), "SIMDISK 36G");
    EXPECT_EQ(Text(d, kState), "On Line");
    EXPECT_EQ(Text(d, kPhysicalCapacity), QString("%1 MB").arg(71132960u / 2048));
    EXPECT_EQ(Text(d, kSectorSize), "512 Bytes");
    EXPECT_FALSE(Text(d, kSerial).isEmpty());
    EXPECT_EQ(Text(d, kSoftErrors), "0");
    EXPECT_TRUE(ButtonOf(d, kMakeOffline)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kRebuild)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kMakeOnline)->isEnabled());
    EXPECT_TRUE(ButtonOf(d, kResetErrors)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kLocate)->isHidden()) << "new interface";
    EXPECT_TRUE(ButtonOf(d, kPfaInfo)->isHidden()) << "no predicted failure";
    EXPECT_TRUE(ButtonOf(d, kMakeHotSpare)->isHidden()) << "7.00 makes drives ready";
    EXPECT_FALSE(ButtonOf(d, kMakeReady)->isHidden());
    EXPECT_FALSE(ButtonOf(d, kMakeReady)->isEnabled()) << "a configured drive";
  });
}

TEST_F(DeviceInfo, AFailedRaid5MemberIsRebuiltToItsEnd) {
  Fail(0, 1);
  WithDevice(0, 1, [&](CDeviceInfoDlg &d) {
    EXPECT_EQ(Text(d, kState), "Dead");
    ASSERT_TRUE(ButtonOf(d, kRebuild)->isEnabled()) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(ButtonOf(d, kMakeOnline)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kMakeOffline)->isEnabled());
    Click(d, kRebuild);
    EXPECT_FALSE(d.isVisible()) << "a started rebuild closes the dialog";
  });
  const std::vector<size_t> offline = JournalAt(130), rebuild = JournalAt(136);
  ASSERT_FALSE(offline.empty());
  ASSERT_EQ(rebuild.size(), 1u);
  EXPECT_LT(offline.back(), rebuild[0]) << "made offline first";
  EXPECT_EQ(Activity().longOperation, common::kLongOpRebuild);
  ASSERT_TRUE(Pump([&] { return app->m_LongOpStatusDlg != nullptr; })) << "0x41E opened the status window";
  auto *status = dynamic_cast<COperationStatusDlg *>(app->m_LongOpStatusDlg.data());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->windowTitle(), "Rebuild Status (Controller-0)");
  for (int i = 0; i < 40 && SimDeviceState(0, 1) != "online"; ++i) StepSimulatedTime(30000);
  EXPECT_EQ(SimDeviceState(0, 1), "online") << "the rebuild ran to its end";
  CloseOperationStatus(status);
}

TEST_F(DeviceInfo, ARefusedRebuildTellsItFailedToStart) {
  Fail(0, 1);
  WithDevice(0, 1, [&](CDeviceInfoDlg &d) {
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "136", "0x8104", "--count", "1"}, &said), 0) << said;
    boxes.ExpectBox(kFailedToStart, plat::IDOK);
    Click(d, kRebuild);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  });
  EXPECT_EQ(boxes.Boxes().back().caption, "Start Rebuild");
  EXPECT_EQ(Activity().longOperation, 0);
}

TEST_F(DeviceInfo, OfflineAndOnlineNeedTheTypedWord) {
  WithDevice(0, 3, [&](CDeviceInfoDlg &d) {
    TypeInWarning("YE");
    Click(d, kMakeOffline);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(SimDeviceState(0, 3), "online") << "YE does not confirm";
    TypeInWarning("yes");
    boxes.ExpectBox("Device has been set offline.", plat::IDOK);
    Click(d, kMakeOffline);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Text(d, kState), "Dead") << "reloaded in place";
    EXPECT_TRUE(ButtonOf(d, kMakeOnline)->isEnabled());
    TypeInWarning("Yes");
    boxes.ExpectBox("Device has been set online.", plat::IDOK);
    Click(d, kMakeOnline);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Text(d, kState), "On Line");
  });
  EXPECT_EQ(SimDeviceState(0, 3), "online");
}

TEST_F(DeviceInfo, ResetErrorsClearsTheCountersAndLocateRepeatsUnderItsBox) {
  const nlohmann::json set = SimRequest({{"cmd", "device_errors"}, {"controller", "pci0"}, {"channel", 0},
                                         {"target", 2}, {"errors", {1, 2, 3, 4}}});
  ASSERT_EQ(set.value("ok", false), true) << set.dump();
  WithDevice(0, 2, [&](CDeviceInfoDlg &d) {
    const std::pair<int, const char *> counted[] = {
        {kParityErrors, "1"}, {kSoftErrors, "2"}, {kHardErrors, "3"}, {kMiscErrors, "4"}};
    for (const auto &[id, text] : counted) EXPECT_EQ(Text(d, id), text) << id;
    Click(d, kResetErrors);
    for (int id : {kParityErrors, kSoftErrors, kHardErrors, kMiscErrors}) EXPECT_EQ(Text(d, id), "0") << id;
  });
  WithDevice(0, 3, [](CDeviceInfoDlg &d) { EXPECT_EQ(Text(d, kSoftErrors), "0"); });
  WithDevice(0, 2, [&](CDeviceInfoDlg &d) {
    EXPECT_EQ(Text(d, kHardErrors), "0") << "the controller's counters went, not only the texts";
    const size_t before = BlocksWith(148).size();
    // The timer repeats the command while the box is open.
    stepping.inside_box = [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (BlocksWith(148).size() < before + 3 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    boxes.ExpectBox(kLocateDeviceBox, plat::IDOK);
    Click(d, kLocate);
    stepping.inside_box = nullptr;
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_FALSE(d.LocateRunning()) << "the box closed the timer";
    EXPECT_GE(BlocksWith(148).size(), before + 3);
  });
}

TEST_F(DeviceInfo, APredictedFailureReadsCritical) {
  std::string said;
  // Sense key 1, ASC 0x5D (failure prediction threshold exceeded, SCSI SPC).
  ASSERT_EQ(SimCtl({"event", "pci0", "4", "0", "2", "0", "--sense", "700001000000000a000000005d03"}, &said), 0) << said;
  WithDevice(0, 2, [](CDeviceInfoDlg &d) {
    EXPECT_EQ(Text(d, kState), "Critical");
    EXPECT_EQ(Text(d, kPfaCount), "1");
    EXPECT_FALSE(ButtonOf(d, kPfaInfo)->isHidden());
  });
  WithDevice(0, 1, [](CDeviceInfoDlg &d) { EXPECT_EQ(Text(d, kState), "On Line") << "a drive without a notice"; });
}

class DeviceInfoOfATape : public DeviceInfo {
protected:
  void BeforeView() override { NoAssistantOffer(); }
  void EditControllers(nlohmann::json &c) override {
    c[0]["devices"].push_back(
        {{"channel", 1}, {"target", 3}, {"kind", "tape"}, {"vendor", "KIVSYS"}, {"product", "SIMTAPE"}});
  }
};

// A double click on a tape opens its summary (a disk's dialog is for
// disks); the caption names the device's type.
TEST_F(DeviceInfoOfATape, ATapeOpensItsSummaryNamedForItsType) {
  std::string caption, product;
  boxes.ExpectDialog("CDeviceSummaryDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    product = Text(d, 364).trimmed().toStdString();
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  DoubleClickDevice(1, 3);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(caption, "Tape Device Information (Channel:1 Target:3 Lun:0)");
  EXPECT_EQ(product, "SIMTAPE");
}

// A free disk of a new-interface controller (reported as configured in
// state 0): "Unconfigured", never "Dead", and 7.00 has nothing to make
// ready; 6.00 makes it a hot spare.
class DeviceInfoOfAFreeDisk : public DeviceInfo {
protected:
  void BeforeView() override { NoAssistantOffer(); }
  void EditControllers(nlohmann::json &c) override {
    c[0]["devices"].push_back(
        {{"channel", 1}, {"target", 1}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"}, {"blocks", 71132960}});
  }
};

TEST_F(DeviceInfoOfAFreeDisk, ReadsUnconfiguredAndOffersNothingToMakeReady) {
  WithDevice(1, 1, [](CDeviceInfoDlg &d) {
    EXPECT_EQ(Text(d, kState), "Unconfigured");
    EXPECT_FALSE(ButtonOf(d, kMakeReady)->isHidden());
    EXPECT_FALSE(ButtonOf(d, kMakeReady)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kMakeOnline)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kMakeOffline)->isEnabled());
    EXPECT_FALSE(ButtonOf(d, kRebuild)->isEnabled());
  });
}

// Firmware 6.00 offers Make Hot Spare for a free disk; one smaller than the
// arrays' members asks first (3022), and No sends nothing.
class DeviceInfoAt600 : public DeviceInfo {
protected:
  void BeforeView() override { NoAssistantOffer(); }
  void EditControllers(nlohmann::json &c) override {
    c[0]["firmware"] = {6, 0, 0, 0};
    c[0]["devices"].push_back(
        {{"channel", 1}, {"target", 1}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 0.5G"}, {"blocks", 1000000}});
  }
};

TEST_F(DeviceInfoAt600, MakeHotSpareOfASmallDiskWarnsFirst) {
  WithDevice(1, 1, [&](CDeviceInfoDlg &d) {
    ASSERT_FALSE(ButtonOf(d, kMakeHotSpare)->isHidden());
    ASSERT_TRUE(ButtonOf(d, kMakeHotSpare)->isEnabled()) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(ButtonOf(d, kMakeReady)->isHidden());
    boxes.ExpectBox(LoadHostString(kHotSpareTooSmall) + "\n\nDo you want to proceed?", plat::IDNO);
    const uint64_t mark = CommandMark();
    Click(d, kMakeHotSpare);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(boxes.Boxes().back().caption, "Make Hot Spare");
    EXPECT_EQ(boxes.Boxes().back().buttons, plat::BoxButtons::YesNo);
    EXPECT_TRUE(BlocksSince(mark).empty()) << "No sends nothing";
  });
}

class DeviceInfoWithSpare : public DeviceInfo {
protected:
  bool KeepHotSpare() override { return true; }
};

// 7.00 offers Make Ready for a failed drive outside every array; its
// configuration entry goes under the lock, and another client's lock
// refuses it cleanly: nothing is deleted.
TEST_F(DeviceInfoWithSpare, AnotherClientsLockRefusesMakeReady) {
  Fail(1, 0);
  // Another administrator's client holds the controller's lock.
  CServerConnection other{*app};
  ASSERT_EQ(other.Login(kAdmin, password), 0);
  other.m_NewInterface = 1;
  other.m_ConfigKind = kConfigNew;
  other.m_FirmwareNumber = 0x700;
  other.SetLockState();
  WithDevice(1, 0, [&](CDeviceInfoDlg &d) {
    EXPECT_EQ(Text(d, kState), "Dead");
    ASSERT_TRUE(ButtonOf(d, kMakeReady)->isEnabled()) << "a dead drive in no array";
    EXPECT_TRUE(ButtonOf(d, kMakeHotSpare)->isHidden());
    EXPECT_FALSE(ButtonOf(d, kMakeOnline)->isEnabled());
    EXPECT_GE(d.Model().TopologyDevice(), 0) << "the view's topology lists it";
    ASSERT_EQ(other.LockController(1), 1);
    boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
    boxes.ExpectBox("Failed to make the device ready", plat::IDOK);
    Click(d, kMakeReady);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  });
  EXPECT_TRUE(BlocksWith(193).empty()) << "no configuration entry deleted";
  EXPECT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
}

} // namespace
} // namespace hostwindows
