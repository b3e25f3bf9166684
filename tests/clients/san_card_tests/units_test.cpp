// The controller window on a controller of unusual units: a target with
// several LUNs and its Target ID view, a tape, a CD-ROM, a disk too small
// for a device record, logical drives numbered with gaps, an SES enclosure;
// and an older controller whose configuration the firmware cannot read.
#include <gtest/gtest.h>

#include "clients/san/card/card_window.h"
#include "clients/san/files/enclosure_report.h"
#include "clients/san/card/lun_view.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/support/user_path.h"

namespace cardtest {
namespace {

constexpr uint8_t kUnits = 0; // the new-interface controller
constexpr uint8_t kSpoo = 1;  // the older one (sub-kind 6) whose configuration head reads "SPOO"

TEST_F(UnitsTest, ReloadDrawsEveryUnitAndListsOnlyTheLargeOnes) {
  san::CardModel *model = Load(kUnits);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->LoadLogicalDrives(), 0);
  EXPECT_EQ(description.FirmwareNumber, 1832);
  EXPECT_EQ(description.FsiMode, 1);

  const san::CDiskItem &luns = san::DeviceCell(0, 0);
  EXPECT_TRUE(luns.present);
  EXPECT_EQ(luns.target_view, 5u) << "the target's highest LUN opens its Target ID view";
  // A tape, a CD-ROM and a disk of 4096 blocks are drawn; only devices
  // above 4096 blocks get a device record. The small disk belongs to no
  // group: the controller reports it configured in state 0, a disk in no
  // configuration, drawn unconfigured.
  struct Unit {
    int channel, target;
    uint32_t display_kind;
    bool record;
  } units[] = {{0, 1, 11, false}, {0, 2, 10, false}, {0, 3, 1, false}, {1, 0, 0, true}};
  for (const Unit &u : units) {
    SCOPED_TRACE("device " + std::to_string(u.channel) + ":" + std::to_string(u.target));
    const san::CDiskItem &cell = san::DeviceCell(u.channel, u.target);
    EXPECT_TRUE(cell.present) << "drawn";
    EXPECT_EQ(cell.display_kind, u.display_kind);
    EXPECT_EQ(description.DeviceInfoTable[size_t(description.SlotOf(u.channel, u.target))].present != 0, u.record);
  }

  // Logical drives 0, 2 and 5 fill the list's first three items.
  ASSERT_EQ(model->ldCount, 3);
  EXPECT_EQ(model->ldItems[0].number, 0u);
  EXPECT_EQ(model->ldItems[1].number, 2u);
  EXPECT_EQ(model->ldItems[2].number, 5u);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(UnitsTest, TargetIdViewTakesTheLunsTheControllerAnswers) {
  san::CardModel *model = Load(kUnits);
  ASSERT_NE(model, nullptr);
  // LUN 2 is answered by LUN 5; LUN 6 by the next target, which ends the load.
  san::LunUnits units(kUnits, 0, 0, 15);
  EXPECT_EQ(units.LoadUnits(Link(), *model), 0);
  for (int lun = 0; lun < 16; ++lun)
    EXPECT_EQ(units.cells[size_t(lun)].present != 0, lun == 0 || lun == 1 || lun == 5) << "LUN " << lun;
  EXPECT_EQ(units.cells[5].target, 5) << "labelled by the LUN the reply names";

  // The highest LUN bounds the load.
  san::LunUnits first_two(kUnits, 0, 0, 1);
  EXPECT_EQ(first_two.LoadUnits(Link(), *model), 0);
  EXPECT_TRUE(first_two.cells[1].present);
  EXPECT_FALSE(first_two.cells[5].present);
}

TEST_F(UnitsTest, AnSesEnclosureGivesTheButtonAndDiscovery) {
  ASSERT_NE(Load(kUnits), nullptr);
  san::CCardSplitter &window = *ControllerWindow();
  ASSERT_NE(window.lunsPane->Button(), nullptr);
  // A healthy SES enclosure on firmware number 1832: running fans, two
  // supplies, a cool sensor read in 8-byte entries with its thresholds.
  san::EnclosureReport report(Link());
  report.Refresh();
  ASSERT_TRUE(report.HasEnclosures());
  const san::EnclosureRecord &enclosure = report.records[1];
  ASSERT_TRUE(enclosure.present);
  EXPECT_EQ(enclosure.ses, 1);
  EXPECT_EQ(enclosure.fans.count, 2);
  EXPECT_EQ(enclosure.fans.speed[0], 2) << "high";
  ASSERT_EQ(enclosure.sensors.count, 1);
  EXPECT_EQ(enclosure.sensors.over_warning_threshold[0], 20 + 55);
  EXPECT_EQ(enclosure.sensors.under_failure_threshold[0], 20 + 50);
  EXPECT_EQ(enclosure.status, san::kEnclosureOk);
  EXPECT_EQ(report.GetOverallStatus(), 0);
  EXPECT_EQ(window.lunsPane->Button()->state, 0) << "the light shows the overall state";
  EXPECT_EQ(app->m_bEnclosureKind1, 1);
  // The discovery itself, from the frame's menu: enclosure_discovery_test.
  EXPECT_EQ(app->m_bEnclosureDiscovery, 1) << "SES from firmware number 1832";
  // The button opens the enclosure sheet.
  boxes.ExpectDialog("EnclosureSheet", [](QDialog &d) { return d.result(); });
  ASSERT_TRUE(clienttest::Press(*window.lunsPane->Button()));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
}

TEST_F(UnitsTest, AnUnknownConfigurationMarkShowsTheCodBoxWhenTheWindowOpens) {
  const std::string cod =
      "The controller has detected an Illegal configuration format (COD).\n\nPossible causes are:\n    "
      "Inappropriate firmware version loaded.\n    Spare controller with inappropriate firmware version placed in "
      "service.\n\nPossible cures are:\n    Load an appropriate firmware version.\n    Install a spare controller "
      "with appropriate firmware.\n    Perform a NEW configuration thus losing ALL data! (Not Recommended)";
  boxes.ExpectBox(cod, plat::IDOK);
  ASSERT_NE(Load(kSpoo), nullptr) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  san::CCardSplitter &window = *ControllerWindow();
  EXPECT_EQ(description.FirmwareNumber, 5 * 256);
  EXPECT_EQ(description.FsiMode, 0);
  // One physical channel beside five virtual ones: sub-kind 6 makes the
  // configuration kind 3; the cage of one channel is two boxes wide.
  EXPECT_EQ(description.ChannelCount, 1);
  EXPECT_EQ(description.ConfigurationKind, 3);
  EXPECT_EQ(window.cardView->Model().cageWidth, 2 * 71 + 12);
  EXPECT_EQ(app->m_bIllegalConfig, 1);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].icon, plat::BoxIcon::Error);
  EXPECT_TRUE(san::DeviceCell(0, 1).present) << "the window still shows the controller";

  // The new-interface controller reads no head.
  ASSERT_NE(Load(kUnits), nullptr);
  EXPECT_EQ(app->m_bIllegalConfig, 0);
}

} // namespace
} // namespace cardtest
