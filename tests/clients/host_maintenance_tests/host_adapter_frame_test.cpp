// The host adapters' Controller Options as the user reaches them in the
// real frame: the host client's simulated host with the adapters of
// etc/scenarios/levels.json beside its two array controllers, each
// adapter chosen in the toolbar's controller list. kivdrvd answers every
// host-adapter request with its refusal, so an adapter of a family with a
// dialog shows that refusal of the adapter's own read (never an array
// controller's options); a family without one gets a box naming its type.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

constexpr const char *kAdapterRefusal = "Error returned by Kiv server. Error code : 0xf22b.";

class AdapterFrame : public SimFrame {
protected:
  std::string FrameScenario() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    const nlohmann::json levels =
        nlohmann::json::parse(std::ifstream(kivtest::source_dir() + "/etc/scenarios/levels.json"));
    for (const auto &c : levels["controllers"])
      if (c["id"].get<std::string>().rfind("hba", 0) == 0) host["controllers"].push_back(c);
    const std::string path = ShellTest::dir.file("adapters.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }
  // The adapter of type chosen in the toolbar's list with the keyboard, as
  // the user does; false when the list has no such controller.
  bool Choose(uint8_t type) {
    CControllerComboBox *combo = Frame().GetControllerCombo();
    int position = -1;
    for (size_t i = 0; i < combo->entryCount; ++i)
      if (combo->entries[i].type_code == type) position = int(i);
    if (position < 0) return false;
    combo->setFocus();
    while (combo->currentIndex() != position) {
      const int was = combo->currentIndex();
      QTest::keyClick(combo, was < position ? Qt::Key_Down : Qt::Key_Up);
      if (combo->currentIndex() == was) return false;
    }
    return Pump([&] { return app->m_CurrentControllerPosition == position; });
  }
  // The boxes shown since mark, their texts.
  std::vector<std::string> BoxesSince(size_t mark) const {
    std::vector<std::string> texts;
    const auto all = boxes.Boxes();
    for (size_t i = mark; i < all.size(); ++i) texts.push_back(all[i].text);
    return texts;
  }
};

TEST_F(AdapterFrame, EachFamilyTakesItsOwnRouteFromTheMenu) {
  struct Case {
    uint8_t type;
    const char *box;
  } cases[] = {
      {0xC3, kAdapterRefusal},
      {0xB2, kAdapterRefusal},
      {0x90, "Host adapters of type 0x90 have no controller options."},
  };
  boxes.on_unexpected = [](const std::string &) {};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.type));
    ASSERT_TRUE(Choose(c.type));
    const size_t mark = boxes.Boxes().size();
    ASSERT_TRUE(Pick("&Administration", cmd::kControllerOptions));
    EXPECT_EQ(BoxesSince(mark), std::vector<std::string>{c.box});
  }
  EXPECT_TRUE(Dialogs().empty()) << "no options dialog of an array controller";
}

// Controller Information of an adapter with options offers them; its
// button closes the dialog and the posted command takes the adapter's
// route.
TEST_F(AdapterFrame, TheInformationDialogsOptionsButton) {
  ASSERT_TRUE(Choose(0xC3));
  bool offered = false;
  boxes.ExpectDialog("CHostAdapterInfoDlg", [&](QDialog &d) {
    auto *options = d.findChild<QPushButton *>("idc372");
    offered = options && !options->isHidden();
    if (!offered) {
      EXPECT_TRUE(clienttest::Press(d, "Close"));
      return d.result();
    }
    boxes.ExpectBox(kAdapterRefusal, plat::IDOK);
    EXPECT_TRUE(clienttest::Press(*options));
    return d.result();
  });
  ASSERT_TRUE(Pick("&Administration", cmd::kControllerInformation));
  EXPECT_TRUE(offered);
  EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); }));
  EXPECT_EQ(Dialogs(), std::vector<std::string>{"CHostAdapterInfoDlg"});
}

} // namespace
} // namespace hostmaintenance
