// The Controller Information dialogs and the non-disk Device Information
// dialog, opened from the frame main() builds over the simulated
// controllers: pci0's texts and caption, the
// BIOS box, a user's disabled options, host adapters with and without an
// options dialog, the SAF-TE processor's summary; and the
// decoding of the records they read.
#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "clients/host/app/window_makers.h"
#include "clients/host/card/card_view.h"
#include "clients/host/admin/controller_info_dlg.h"
#include "clients/host/link/flash_descriptor.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_frame.h"
#include "protocol/bytes.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using namespace host;

// The dialogs as the user opens them in the frame main() builds: the
// Administration menu's Controller Information, a double click on the
// processor's cell.
class ControllerInfo : public WindowsProgram {
protected:
  static QString Text(QWidget &w, int id) { return w.findChild<QLabel *>(QString("idc%1").arg(id))->text(); }
  // The information dialog of the current controller from its menu item;
  // steps run while it is open, then the user presses Close.
  void WithControllerInformation(const char *dialog, const std::function<void(QDialog &)> &steps) {
    boxes.ExpectDialog(dialog, [&](QDialog &d) {
      steps(d);
      EXPECT_TRUE(clienttest::Press(d, "Close"));
      return d.result();
    });
    Choose(cmd::kControllerInformation);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
  // "Controller Information (<server>, Controller-<n>, ...": the caption's start.
  std::string CaptionStart(int controller) {
    return "Controller Information (" + records.GetServerName(0) + ", Controller-" + std::to_string(controller) + ", ";
  }
};

TEST_F(ControllerInfo, Pci0ShowsItsControllerAndItsBiosVersion) {
  std::string caption;
  WithControllerInformation("CPciControllerInfoDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CPciControllerInfoDlg"));
    caption = d.windowTitle().toStdString();
    EXPECT_EQ(Text(d, 1715), "KIV 3000 PCI");
    EXPECT_TRUE(Text(d, 121).startsWith("7.00-")) << Text(d, 121).toStdString();
    EXPECT_EQ(Text(d, 376), "2");
    EXPECT_EQ(Text(d, 202), "32") << "two channels of 16 targets";
    EXPECT_EQ(Text(d, 1541), "2");
    EXPECT_EQ(Text(d, 1736), "Yes");
    EXPECT_EQ(Text(d, 119), "128 MB") << "no memory type reported: no empty brackets";
    EXPECT_EQ(Text(d, 1791), "7.00-00") << "the flash descriptor's BIOS entry";
    EXPECT_TRUE(d.findChild<QPushButton *>("idc372")->isEnabled());
  });
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
  EXPECT_EQ(caption.rfind(CaptionStart(0) + ", ", 0), 0u) << caption;
}

// The controller refuses the descriptor read: the dialog's own box alone
// tells it, and the template's text stays.
TEST_F(ControllerInfo, ARefusedDescriptorReadIsToldOnce) {
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "45", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox(kNoBiosVersion, plat::IDOK);
  WithControllerInformation("CPciControllerInfoDlg", [&](QDialog &d) { EXPECT_EQ(Text(d, 1791), "N/A"); });
  ASSERT_EQ(boxes.Boxes().size(), 1u) << boxes.Boxes().front().text;
  EXPECT_EQ(boxes.Boxes()[0].icon, plat::BoxIcon::Warning);
  // The quiet read leaves the next refusal its box.
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "45", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  host::FlashDescriptor descriptor;
  EXPECT_EQ(host::ReadFlashDescriptor(link, descriptor), 0x8104);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// An ordinary account signed on: the information, and with it the
// controller's options, is for administrators.
class ControllerInfoForAUser : public ControllerInfo {
protected:
  const char *Account() override { return kUser; }
};

TEST_F(ControllerInfoForAUser, FindsTheMenuItemGrey) {
  ASSERT_EQ(app->m_Administrator, 0);
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kControllerInformation));
  EXPECT_TRUE(boxes.Dialogs().empty());
}

TEST_F(ControllerInfo, AFailedReadReportsTheServerAndShowsNoDialog) {
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "1", "--transport", "--count", "1"}, &said), 0) << said;
  boxes.on_unexpected = [](const std::string &) {};
  Choose(cmd::kControllerInformation);
  EXPECT_TRUE(boxes.Dialogs().empty());
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_NE(boxes.Boxes().back().text.find("Error while connecting the server."), std::string::npos)
      << boxes.Boxes().back().text;
}

TEST_F(ControllerInfo, TheSafTeProcessorAndItsSummary) {
  boxes.ExpectDialog("CDeviceSummaryDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CDeviceSummaryDlg"));
    EXPECT_EQ(d.windowTitle(), "Processor Device Information (Channel:0 Target:6 Lun:0)");
    EXPECT_EQ(Text(d, 361), "KIVSYS  ") << "fixed-width INQUIRY text";
    EXPECT_EQ(Text(d, 364).trimmed(), "SAF-TE BAY");
    EXPECT_TRUE(Text(d, 1913).startsWith("SCSI-"));
    EXPECT_FALSE(d.findChild<QWidget *>("idc1863")->isVisibleTo(&d)) << "no state boxes on the new interface";
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  DoubleClickDevice(0, 6);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
}

// Host adapters: 0xC3 has an options dialog, 0x90 none.
class HostAdapterInfo : public ControllerInfo {
protected:
  std::string Scenario() override {
    nlohmann::json controllers = nlohmann::json::array();
    for (int type : {0xC3, 0x90}) {
      nlohmann::json c = hostview::InternalController(type == 0xC3 ? "hba0" : "hba1", {7, 0, 0, 0}, 1, 16);
      c["type"] = type;
      c["devices"] = nlohmann::json::array({{{"channel", 0}, {"target", 0}}});
      controllers.push_back(c);
    }
    return WriteControllers(controllers);
  }
};

TEST_F(HostAdapterInfo, TheOptionsButtonShowsOnlyForAdaptersWithOptions) {
  for (int controller : {0, 1}) {
    SCOPED_TRACE(controller);
    // The controller chosen in the frame's controller box.
    ASSERT_TRUE(clienttest::ChooseComboItem(*Frame().GetControllerCombo(), controller));
    ASSERT_TRUE(Pump([&] { return app->m_CurrentController == controller; }));
    bool shown = false;
    std::string caption;
    WithControllerInformation("CHostAdapterInfoDlg", [&](QDialog &d) {
      if (controller == 0) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CHostAdapterInfoDlg"));
      }
      caption = d.windowTitle().toStdString();
      shown = !d.findChild<QPushButton *>("idc372")->isHidden();
      EXPECT_FALSE(d.findChild<QPushButton *>("idc275")->isHidden()); // the statistics view's way in
      EXPECT_EQ(Text(d, 376), "1");
    });
    EXPECT_EQ(shown, controller == 0);
    EXPECT_EQ(caption.rfind(CaptionStart(controller), 0), 0u) << caption;
  }
}

TEST(ControllerRecords, MaximumTargetsCountOnlyTheChannelsInsideTheRecord) {
  std::vector<uint8_t> record(1024);
  record[176] = 3;
  record[180] = 16, record[181] = 16, record[182] = 8;
  EXPECT_EQ(MaxTargetsOfChannels(record), 40u);
  record[176] = 255;
  EXPECT_EQ(MaxTargetsOfChannels(std::span<const uint8_t>(record).first(182)), 32u) << "only bytes that arrived";
  EXPECT_EQ(MaxTargetsOfChannels(std::span<const uint8_t>(record).first(100)), 0u);
}

TEST(ControllerRecords, TheBiosEntryIsTheFirstPresentImageOfType3) {
  std::vector<uint8_t> d(352);
  auto entry = [&](size_t i, uint32_t present, uint8_t type, uint16_t build, uint8_t major, uint8_t minor) {
    uint8_t *e = &d[32 + 64 * i];
    proto::put_u32le(e + 4, present);
    e[8] = type;
    proto::put_u16le(e + 10, build);
    e[12] = major;
    e[13] = minor;
  };
  d[10] = 3;
  entry(0, 1, 1, 9, 9, 9);
  entry(1, 1, 3, 5, 1, 2);
  auto found = FindBiosEntry(d);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(BiosVersionText(*found), "1.02-05");
  EXPECT_EQ(BiosVersionText(BiosEntry{}), "N/A");
  d[10] = 1;
  EXPECT_FALSE(FindBiosEntry(d)) << "only as many entries as the count";
  d[10] = 9;
  entry(1, 0, 3, 5, 1, 2);
  EXPECT_FALSE(FindBiosEntry(d)) << "an absent image ends the list";
  EXPECT_FALSE(FindBiosEntry(std::span<const uint8_t>(d).first(300)));
}

TEST(ControllerRecords, EnclosureStatesAndDeviceTexts) {
  EXPECT_EQ(EnclosureItemState(0, 1, 1), 4);
  EXPECT_EQ(EnclosureItemState(1, 1, 1), 2);
  EXPECT_EQ(EnclosureItemState(1, 0, 1), 1);
  EXPECT_EQ(EnclosureItemState(1, 0, 0), 0);
  std::vector<uint8_t> reply(112);
  std::memcpy(&reply[68], "VENDOR\0X", 8);
  auto r = DecodePhysDevice(reply);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->vendor, "VENDOR") << "the bytes stop at a NUL";
  EXPECT_FALSE(DecodePhysDevice(std::span<const uint8_t>(reply).first(111)));
}

} // namespace
} // namespace hostwindows
