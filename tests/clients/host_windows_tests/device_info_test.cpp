// The Device Information dialog of a disk: the button rules as a table,
// and the dialog over the controller view of the simulated controller:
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

class DeviceInfo : public hostview::ViewTest {
protected:
  // pci0 of the host client's scenario without its hot spare, so that a
  // failed member stays dead; the 6.99 controller as it is.
  bool keep_hot_spare = false;
  // Further changes of the controllers before the host starts.
  std::function<void(nlohmann::json &)> edit_scenario;
  void SetUp() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    scenario = host["controllers"];
    if (!keep_hot_spare) scenario[0]["configuration"].erase("hot_spares");
    if (edit_scenario) edit_scenario(scenario);
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Sim({{"cmd", "scale"}, {"value", 0}}).is_object()) << "simulated time frozen";
    app.m_Interaction = &stepping;
    InstallWindowMakers(app);
    OpenView();
  }
  void TearDown() override {
    delete view;
    ViewTest::TearDown();
  }
  void OpenView() {
    delete view;
    view = CCardView::Create(app);
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(BoxTexts());
    app.m_ControllerViewWnd = view;
  }
  std::unique_ptr<CDeviceInfoDlg> Dialog(int channel, int target) {
    auto dialog = std::make_unique<CDeviceInfoDlg>(uint8_t(channel), uint8_t(target), 0, view, app);
    EXPECT_EQ(dialog->Load(), 0) << ::testing::PrintToString(BoxTexts());
    return dialog;
  }
  void Fail(int channel, int target) {
    std::string said;
    ASSERT_EQ(SimCtl({"fail", "pci0", std::to_string(channel), std::to_string(target)}, &said), 0) << said;
    ASSERT_EQ(connection.ScanSysDevs(), 0) << "the driver's table follows";
    view->RefreshAll();
  }
  void Step(int ms) { ASSERT_TRUE(Sim({{"cmd", "step"}, {"ms", ms}}).is_object()); }
  static QString Text(QWidget &w, int id) { return w.findChild<QLabel *>(QString("idc%1").arg(id))->text(); }
  static QPushButton *ButtonOf(QWidget &w, int id) { return w.findChild<QPushButton *>(QString("idc%1").arg(id)); }
  // The WARNING dialog answered with word and OK.
  void TypeInWarning(const char *word) {
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &warning) {
      warning.findChild<QLineEdit *>("idc1841")->setText(word);
      warning.findChild<QPushButton *>("idc1")->click();
      return warning.result();
    });
  }
  // The indexes in the journal of the commands of sub-opcode sub.
  std::vector<size_t> JournalAt(uint8_t sub) {
    std::vector<size_t> at;
    const std::vector<Ran> ran = Journal();
    for (size_t i = 0; i < ran.size(); ++i)
      if (ran[i].block.size() == 32 && ran[i].block[21] == sub) at.push_back(i);
    return at;
  }

  BoxesWithStep stepping{boxes};
  CCardView *view = nullptr;
};

TEST_F(DeviceInfo, AnOnlineMemberShowsItsRecordAndOffersMakeOffline) {
  auto d = Dialog(0, 1);
  EXPECT_EQ(d->windowTitle(), "Disk Device Information (Channel:0 Target:1 Lun:0)");
  EXPECT_EQ(Text(*d, kVendor), "KIVSYS  ") << "the inquiry's fixed-width field";
  EXPECT_EQ(Text(*d, kProduct).trimmed(), "SIMDISK 36G");
  EXPECT_EQ(Text(*d, kState), "On Line");
  EXPECT_EQ(Text(*d, kPhysicalCapacity), QString("%1 MB").arg(71132960u / 2048));
  EXPECT_EQ(Text(*d, kSectorSize), "512 Bytes");
  EXPECT_FALSE(Text(*d, kSerial).isEmpty());
  EXPECT_EQ(Text(*d, kSoftErrors), "0");
  EXPECT_TRUE(ButtonOf(*d, kMakeOffline)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kRebuild)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kMakeOnline)->isEnabled());
  EXPECT_TRUE(ButtonOf(*d, kResetErrors)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kLocate)->isHidden()) << "new interface";
  EXPECT_TRUE(ButtonOf(*d, kPfaInfo)->isHidden()) << "no predicted failure";
  EXPECT_TRUE(ButtonOf(*d, kMakeHotSpare)->isHidden()) << "7.00 makes drives ready";
  EXPECT_FALSE(ButtonOf(*d, kMakeReady)->isHidden());
  EXPECT_FALSE(ButtonOf(*d, kMakeReady)->isEnabled()) << "a configured drive";
  EXPECT_TRUE(clienttest::SaveScreen(*d, "host", "CDeviceInfoDlg"));
}

TEST_F(DeviceInfo, AFailedRaid5MemberIsRebuiltToItsEnd) {
  Fail(0, 1);
  auto d = Dialog(0, 1);
  EXPECT_EQ(Text(*d, kState), "Dead");
  ASSERT_TRUE(ButtonOf(*d, kRebuild)->isEnabled()) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(ButtonOf(*d, kMakeOnline)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kMakeOffline)->isEnabled());
  ButtonOf(*d, kRebuild)->click();
  EXPECT_EQ(d->result(), 0);
  const std::vector<size_t> offline = JournalAt(130), rebuild = JournalAt(136);
  ASSERT_FALSE(offline.empty());
  ASSERT_EQ(rebuild.size(), 1u);
  EXPECT_LT(offline.back(), rebuild[0]) << "made offline first";
  EXPECT_EQ(Activity().longOperation, common::kLongOpRebuild);
  QCoreApplication::sendPostedEvents(view);
  auto *status = dynamic_cast<COperationStatusDlg *>(app.m_LongOpStatusDlg.data());
  ASSERT_NE(status, nullptr) << "0x41E opened the status window";
  EXPECT_EQ(status->windowTitle(), "Rebuild Status (Controller-0)");
  for (int i = 0; i < 40 && DeviceState(0, 1) != "online"; ++i) Step(30000);
  EXPECT_EQ(DeviceState(0, 1), "online") << "the rebuild ran to its end";
  CloseOperationStatus(status);
}

TEST_F(DeviceInfo, ARefusedRebuildTellsItFailedToStart) {
  Fail(0, 1);
  auto d = Dialog(0, 1);
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "136", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox(kFailedToStart, plat::IDOK);
  ButtonOf(*d, kRebuild)->click();
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes.Boxes().back().caption, "Start Rebuild");
  EXPECT_EQ(Activity().longOperation, 0);
}

TEST_F(DeviceInfo, OfflineAndOnlineNeedTheTypedWord) {
  {
    auto d = Dialog(0, 3);
    TypeInWarning("YE");
    ButtonOf(*d, kMakeOffline)->click();
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(DeviceState(0, 3), "online") << "YE does not confirm";
    TypeInWarning("yes");
    boxes.ExpectBox("Device has been set offline.", plat::IDOK);
    ButtonOf(*d, kMakeOffline)->click();
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Text(*d, kState), "Dead") << "reloaded in place";
    EXPECT_TRUE(ButtonOf(*d, kMakeOnline)->isEnabled());
    TypeInWarning("Yes");
    boxes.ExpectBox("Device has been set online.", plat::IDOK);
    ButtonOf(*d, kMakeOnline)->click();
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Text(*d, kState), "On Line");
  }
  EXPECT_EQ(DeviceState(0, 3), "online");
}

TEST_F(DeviceInfo, ResetErrorsClearsTheCountersAndLocateRepeatsUnderItsBox) {
  const nlohmann::json set = Sim({{"cmd", "device_errors"}, {"controller", "pci0"}, {"channel", 0}, {"target", 2},
                                  {"errors", {1, 2, 3, 4}}});
  ASSERT_EQ(set.value("ok", false), true) << set.dump();
  auto d = Dialog(0, 2);
  const std::pair<int, const char *> counted[] = {{kParityErrors, "1"}, {kSoftErrors, "2"}, {kHardErrors, "3"}, {kMiscErrors, "4"}};
  for (const auto &[id, text] : counted) EXPECT_EQ(Text(*d, id), text) << id;
  ButtonOf(*d, kResetErrors)->click();
  for (int id : {kParityErrors, kSoftErrors, kHardErrors, kMiscErrors}) EXPECT_EQ(Text(*d, id), "0") << id;
  auto again = Dialog(0, 2);
  EXPECT_EQ(Text(*again, kHardErrors), "0") << "the controller's counters went, not only the texts";
  EXPECT_EQ(Text(*Dialog(0, 3), kSoftErrors), "0");
  const size_t before = RanWith(148).size();
  // The timer repeats the command while the box is open.
  stepping.inside_box = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RanWith(148).size() < before + 3 && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  boxes.ExpectBox(kLocateDeviceBox, plat::IDOK);
  ButtonOf(*d, kLocate)->click();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_FALSE(d->LocateRunning()) << "the box closed the timer";
  EXPECT_GE(RanWith(148).size(), before + 3);
}

TEST_F(DeviceInfo, APredictedFailureReadsCritical) {
  std::string said;
  // Sense key 1, ASC 0x5D (failure prediction threshold exceeded, SCSI SPC).
  ASSERT_EQ(SimCtl({"event", "pci0", "4", "0", "2", "0", "--sense", "700001000000000a000000005d03"}, &said), 0) << said;
  auto d = Dialog(0, 2);
  EXPECT_EQ(Text(*d, kState), "Critical");
  EXPECT_EQ(Text(*d, kPfaCount), "1");
  EXPECT_FALSE(ButtonOf(*d, kPfaInfo)->isHidden());
  EXPECT_EQ(Text(*Dialog(0, 1), kState), "On Line") << "a drive without a notice";
}

class DeviceInfoOfATape : public DeviceInfo {
protected:
  void SetUp() override {
    edit_scenario = [](nlohmann::json &c) {
      c[0]["devices"].push_back({{"channel", 1}, {"target", 3}, {"kind", "tape"}, {"vendor", "KIVSYS"}, {"product", "SIMTAPE"}});
    };
    DeviceInfo::SetUp();
  }
};

TEST_F(DeviceInfoOfATape, TheCaptionNamesTheDevicesType) {
  auto d = Dialog(1, 3);
  EXPECT_EQ(d->windowTitle(), "Tape Device Information (Channel:1 Target:3 Lun:0)");
  EXPECT_EQ(Text(*d, kProduct).trimmed(), "SIMTAPE");
}

// A free disk of a new-interface controller (reported as configured in
// state 0): "Unconfigured", never "Dead", and 7.00 has nothing to make
// ready; 6.00 makes it a hot spare.
class DeviceInfoOfAFreeDisk : public DeviceInfo {
protected:
  void SetUp() override {
    edit_scenario = [](nlohmann::json &c) {
      c[0]["devices"].push_back({{"channel", 1}, {"target", 1}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"}, {"blocks", 71132960}});
    };
    DeviceInfo::SetUp();
  }
};

TEST_F(DeviceInfoOfAFreeDisk, ReadsUnconfiguredAndOffersNothingToMakeReady) {
  auto d = Dialog(1, 1);
  EXPECT_EQ(Text(*d, kState), "Unconfigured");
  EXPECT_FALSE(ButtonOf(*d, kMakeReady)->isHidden());
  EXPECT_FALSE(ButtonOf(*d, kMakeReady)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kMakeOnline)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kMakeOffline)->isEnabled());
  EXPECT_FALSE(ButtonOf(*d, kRebuild)->isEnabled());
}

// Firmware 6.00 offers Make Hot Spare for a free disk; one smaller than the
// arrays' members asks first (3022), and No sends nothing.
class DeviceInfoAt600 : public DeviceInfo {
protected:
  void SetUp() override {
    edit_scenario = [](nlohmann::json &c) {
      c[0]["firmware"] = {6, 0, 0, 0};
      c[0]["devices"].push_back({{"channel", 1}, {"target", 1}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 0.5G"}, {"blocks", 1000000}});
    };
    DeviceInfo::SetUp();
  }
};

TEST_F(DeviceInfoAt600, MakeHotSpareOfASmallDiskWarnsFirst) {
  auto d = Dialog(1, 1);
  ASSERT_FALSE(ButtonOf(*d, kMakeHotSpare)->isHidden());
  ASSERT_TRUE(ButtonOf(*d, kMakeHotSpare)->isEnabled()) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(ButtonOf(*d, kMakeReady)->isHidden());
  boxes.ExpectBox(LoadHostString(kHotSpareTooSmall) + "\n\nDo you want to proceed?", plat::IDNO);
  const size_t sent = Journal().size();
  ButtonOf(*d, kMakeHotSpare)->click();
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes.Boxes().back().caption, "Make Hot Spare");
  EXPECT_EQ(boxes.Boxes().back().buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(Journal().size(), sent) << "No sends nothing";
}

class DeviceInfoWithSpare : public DeviceInfo {
protected:
  void SetUp() override {
    keep_hot_spare = true;
    DeviceInfo::SetUp();
  }
};

// 7.00 offers Make Ready for a failed drive outside every array; its
// configuration entry goes under the lock, and another client's lock
// refuses it cleanly: nothing is deleted.
TEST_F(DeviceInfoWithSpare, AnotherClientsLockRefusesMakeReady) {
  Fail(1, 0);
  auto d = Dialog(1, 0);
  EXPECT_EQ(Text(*d, kState), "Dead");
  ASSERT_TRUE(ButtonOf(*d, kMakeReady)->isEnabled()) << "a dead drive in no array";
  EXPECT_TRUE(ButtonOf(*d, kMakeHotSpare)->isHidden());
  EXPECT_FALSE(ButtonOf(*d, kMakeOnline)->isEnabled());
  EXPECT_GE(d->Model().TopologyDevice(), 0) << "the view's topology lists it";

  CServerConnection other{app};
  SignOnAsAdministrator(other);
  DescribeController(other, 0, 0x700);
  ASSERT_EQ(other.LockController(1), 1);
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  boxes.ExpectBox("Failed to make the device ready", plat::IDOK);
  ButtonOf(*d, kMakeReady)->click();
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(RanWith(193).empty()) << "no configuration entry deleted";
  EXPECT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
}

} // namespace
} // namespace hostwindows
