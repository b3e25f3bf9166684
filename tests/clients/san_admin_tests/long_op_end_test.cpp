// The end of a long operation frees the controller for the commands that
// wait on it: rukcl as its main() builds it on a scenario's controller
// (kivserv through socat, kivdrvd on the simulated host), an array
// expanded from the wizard by dragging a hot spare onto it, and Long Op
// Status, which the commit opens: showing the expansion's end, or closed
// while it runs, when the next load of the controller window reads the
// end. Confyra is offered again without any event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <nlohmann/json.hpp>

#include "clients/san/engine/config_engine.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/expansion_method_dlg.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_views_tests/scenario_frame.h"
#include "tests/support/unix_line.h"
#include "tests/clients/support/user_path.h"

namespace {

using namespace std::chrono_literals;
using san::WizardPage;
using viewtest::Control;

class LongOpEndOn : public viewtest::ScenarioFrame {
protected:
  // The simulated host's clock moves ms on.
  void Step(uint32_t ms) {
    kivtest::unix_request_line(server.dir.file("sim.sock"), nlohmann::json({{"cmd", "step"}, {"ms", ms}}).dump());
  }
  // Manual Configuration, Expand Array: the hot spare at (channel, target)
  // dragged onto the first disk array, Apply, the question and the typed
  // YES; in_status runs in the Long Op Status dialog the commit opens.
  void ExpandFirstArray(int channel, int target, const std::function<void(QDialog &)> &in_status) {
    ASSERT_TRUE(Offered(san::cmd::kConfigurationWizard));
    Choose(san::cmd::kConfigurationWizard);
    ASSERT_TRUE(Pump([&] { return san::OpenWizard() && san::OpenWizard()->isVisible(); }));
    san::CRaidSheet *sheet = san::OpenWizard();
    boxes.ExpectDialog("CConfigMethodDlg", [](QDialog &d) {
      clienttest::PressId(d, 571);
      return d.result();
    });
    boxes.ExpectDialog("CExpansionMethodDlg", [](QDialog &d) {
      clienttest::Press(*static_cast<san::CExpansionMethodDlg &>(d).expand_button);
      return d.result();
    });
    clienttest::PressId(*sheet->Page(WizardPage::kWelcome), 397);
    ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup) << testing::PrintToString(BoxTexts());
    auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
    san::DiskArraysLogic &l = arrays.Logic();
    int index = -1;
    for (size_t i = 0; i < l.unused.items.size(); ++i)
      if (l.unused.items[i].channel == channel && l.unused.items[i].target == target) index = int(i);
    ASSERT_GE(index, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(l.unused.ItemOrigin(index, x, y));
    clienttest::Drag(arrays, arrays.unusedWnd->mapTo(&arrays, QPoint(x + 5, y + 5)),
                     arrays.arrayWnd->mapTo(&arrays, QPoint(arrays.arrayWnd->width() - 30, 15)));
    ASSERT_EQ(app->Engine().Wizard().expand.new_drive_count, 1);

    boxes.ExpectBox("Expand Array is not a reversible operation.\n\nDo you want to proceed?", plat::IDYES);
    boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
      Control<QLineEdit>(d, 1841)->setText("YES");
      clienttest::PressId(d, 1);
      return d.result();
    });
    boxes.ExpectDialog("CLongOpStatusDlg", [&](QDialog &d) {
      in_status(d);
      return d.result();
    });
    clienttest::PressId(arrays, 483);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(Pump([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return app->m_pWizard == nullptr;
    })) << "the wizard goes";
  }
};

class LongOpEnd : public LongOpEndOn {
protected:
  // The levels scenario with a hot spare on the 1862 controller, the
  // drive an expansion may take.
  std::string ScenarioName() const override { return "levels.json"; }
  void Edit(nlohmann::json &scenario) override {
    for (nlohmann::json &c : scenario["controllers"])
      if (c["id"] == "fsi1862") c["configuration"]["hot_spares"] = {{0, 3}};
  }
};

TEST_F(LongOpEnd, AnExpansionsEndShownByLongOpStatusOffersConfyraAgain) {
  PickFirmware(1862);
  bool busy_while_running = false, free_at_end = false;
  ASSERT_NO_FATAL_FAILURE(ExpandFirstArray(0, 3, [&](QDialog &d) {
    busy_while_running = app->CurrentActivity().IsBusy();
    // The expansion runs to its end; the list's next refresh shows it.
    Step(3600 * 1000);
    free_at_end = PumpFor([&] { return !app->CurrentActivity().IsBusy(); }, 15s);
    clienttest::PressId(d, 8);
  }));
  EXPECT_TRUE(busy_while_running) << "the expansion marks the controller busy";
  EXPECT_TRUE(free_at_end) << "the end Long Op Status read frees it";
  EXPECT_TRUE(Offered(san::cmd::kConfigurationWizard));
  EXPECT_TRUE(Offered(san::cmd::kInitializeLogicalDrives));
}

class LongOpEndOnManual : public LongOpEndOn {
protected:
  std::string ScenarioName() const override { return "manual.json"; }
};

// Long Op Status closed while the expansion runs: it stays offered while
// the controller is marked busy, and once the expansion has ended the next
// load of the controller window (Scan Devices) reads the end.
TEST_F(LongOpEndOnManual, AnExpansionEndedWithLongOpStatusClosedFreesTheControllerAtTheNextLoad) {
  PickFirmware(2068);
  ASSERT_NO_FATAL_FAILURE(ExpandFirstArray(0, 4, [](QDialog &d) { clienttest::PressId(d, 8); }));
  ASSERT_TRUE(app->CurrentActivity().IsBusy()) << "the expansion marks the controller busy";
  EXPECT_TRUE(Offered(san::cmd::kLongOpStatus)) << "the one window that follows it, while it runs";
  EXPECT_FALSE(Offered(san::cmd::kConfigurationWizard));

  Step(3600 * 1000);
  std::string status;
  ASSERT_EQ(server.SimCtl({"status"}, &status), 0);
  const size_t unit = status.find("unit m2068\n");
  ASSERT_NE(unit, std::string::npos) << status;
  const std::string m2068 = status.substr(unit, status.find("\nunit ", unit + 1) - unit);
  ASSERT_EQ(m2068.find(", expand "), std::string::npos) << "the expansion has ended\n" << m2068;
  EXPECT_TRUE(Offered(san::cmd::kLongOpStatus)) << "offered while the controller is marked";

  boxes.ExpectBox("Scan devices completed.", plat::IDOK);
  Choose(san::cmd::kScanDevices);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_FALSE(app->CurrentActivity().IsBusy()) << "the load read the end";
  EXPECT_TRUE(Offered(san::cmd::kConfigurationWizard));
  EXPECT_TRUE(Offered(san::cmd::kInitializeLogicalDrives));
  EXPECT_FALSE(Offered(san::cmd::kLongOpStatus)) << "nothing runs, nothing is marked";
}

} // namespace
