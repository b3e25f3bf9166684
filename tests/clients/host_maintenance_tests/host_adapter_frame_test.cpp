// The host adapters' Controller Options as the user reaches them in the
// real frame: the host client's simulated host with the adapters of
// etc/scenarios/levels.json beside its two array controllers, each
// adapter chosen in the toolbar's controller list. kivdrvd answers every
// host-adapter request with its refusal, so an adapter of a family with a
// dialog shows that refusal of the adapter's own read (never an array
// controller's options); a family without one gets a box naming its type.
// The dialog's edits reach a settings block through a relay in front of
// the real server that answers the host-adapter requests itself.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <mutex>

#include "clients/host/admin/host_adapter_options_dlg.h"
#include "clients/host/card/card_view.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_menu.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/san_card_tests/relayed_server.h"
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

// Each adapter's controller view shows what the server lists on it (no
// device: kivdrvd scans array controllers only) and a line saying so,
// never the disks of pci0 shown before it; Physical Device Options says
// the same instead of opening an empty list.
TEST_F(AdapterFrame, EachAdapterShowsWhatTheServerListsOnIt) {
  for (const uint8_t type : {0xC3, 0xB2, 0x90}) {
    SCOPED_TRACE(int(type));
    ASSERT_TRUE(Choose(type));
    auto *view = dynamic_cast<CCardView *>(app->ControllerView());
    ASSERT_NE(view, nullptr);
    const CardViewData &d = view->Data();
    ASSERT_GT(d.limits.channel_count, 0);
    std::vector<std::string> drawn;
    for (int c = 0; c < d.limits.channel_count; ++c)
      for (int t = 0; t < d.channels[size_t(c)].targets; ++t)
        if (view->Model().ViewEditor().FindPhysicalDevice(c, t).present)
          drawn.push_back(std::to_string(c) + "-" + std::to_string(t));
    EXPECT_EQ(drawn, std::vector<std::string>{}) << "cells drawn with a device";
    auto *note = view->findChild<QLabel *>("devicesNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), CardViewModel::kNoAdapterDevices);
    if (type == 0xC3) {
      auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget());
      ASSERT_NE(sub, nullptr);
      EXPECT_TRUE(clienttest::SaveOpened(*sub, "host", "CCardView-adapter"));
    }
    boxes.ExpectBox("The server lists no physical devices on this controller.", plat::IDOK);
    ASSERT_TRUE(Pick("&Administration", cmd::kPhysicalDeviceOptions));
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  EXPECT_TRUE(Dialogs().empty()) << testing::PrintToString(Dialogs());
}

// The same frame signed on through a relay that keeps a family 0xC0
// adapter's settings block (own id 7, delay 2) and takes its writes; every
// other request reaches the real server.
class AdapterBlockFrame : public AdapterFrame {
protected:
  void BeforeView() override {
    block_[24] = 7;    // own id
    block_[18] = 0x21; // delay 2, mode 2
    relay_ = std::make_unique<cardtest::RelayedServer>(
        data_port(), [](clienttest::Bytes &) {},
        [this](const clienttest::Bytes &r) -> std::optional<clienttest::Bytes> {
          if (r.size() < proto::kHbaFrameSize || r[4] != proto::KIVS_HBA_CMD) return std::nullopt;
          std::lock_guard<std::mutex> hold(lock_);
          if (r[proto::kHbaDirection] == 1) {
            clienttest::Bytes reply = clienttest::FakeServer::ReplyTo(r, proto::kHbaFrameSize + kHostAdapterBlockSize);
            std::copy(block_.begin(), block_.end(), reply.begin() + proto::kHbaData);
            return reply;
          }
          // A write becomes the adapter's block, which the next read returns.
          if (r.size() >= proto::kHbaData + kHostAdapterBlockSize) {
            written_.emplace_back(r.begin() + proto::kHbaData, r.begin() + proto::kHbaData + kHostAdapterBlockSize);
            std::copy(written_.back().begin(), written_.back().end(), block_.begin());
          }
          return clienttest::FakeServer::ReplyTo(r, proto::kHbaFrameSize);
        });
    app->m_DataPort = relay_->port();
  }
  // The relay's connection to kivserv goes with the program's own.
  void TearDown() override {
    link.Disconnect();
    relay_.reset();
    AdapterFrame::TearDown();
  }
  // Administration > Controller Options... on the 0xC3 adapter; steps run
  // while the dialog is open, Cancel closes it when they left it open.
  void WithOptions(const std::function<void(QDialog &)> &steps) {
    ASSERT_TRUE(Choose(0xC3));
    boxes.ExpectDialog("CHostAdapterOptionsDlg", [&](QDialog &d) {
      steps(d);
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Cancel"));
      }
      return d.result();
    });
    ASSERT_TRUE(Pick("&Administration", cmd::kControllerOptions));
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  template <typename W> static W *Control(QWidget &d, int id) { return d.findChild<W *>(QString("idc%1").arg(id)); }
  static void ChooseTarget(QDialog &d, int target) {
    EXPECT_TRUE(clienttest::ChooseComboItem(*Control<QComboBox>(d, 1865), target)) << target;
  }
  static void TypeDelay(QDialog &d, const char *text) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 567), text)) << text;
  }
  std::vector<clienttest::Bytes> Written() {
    std::lock_guard<std::mutex> hold(lock_);
    return written_;
  }
  // The adapter's block as it holds it now.
  std::array<uint8_t, kHostAdapterBlockSize> Block() {
    std::lock_guard<std::mutex> hold(lock_);
    return block_;
  }

  std::mutex lock_;
  std::array<uint8_t, kHostAdapterBlockSize> block_{};
  std::vector<clienttest::Bytes> written_;
  std::unique_ptr<cardtest::RelayedServer> relay_;
};

// A delay outside 1-16 (or no number) is refused with the framework's box
// where it was typed: the dialog stays on its target, nothing is written;
// the target's edits go with the delay once it is one.
TEST_F(AdapterBlockFrame, ADelayOutsideOneToSixteenIsRefusedAndTheDialogStays) {
  WithOptions([&](QDialog &d) {
    ChooseTarget(d, 3);
    EXPECT_TRUE(clienttest::PressId(d, 12)); // 5 MHz
    EXPECT_TRUE(clienttest::PressId(d, 1852));
    struct Case {
      const char *typed;
      bool by_ok; // else by moving to the next target with the arrow key
      const char *box;
    } refused[] = {{"17", true, "Please enter an integer between 1 and 16."},
                   {"0", false, "Please enter an integer between 1 and 16."},
                   {"x", true, "Please enter an integer."}};
    for (const Case &c : refused) {
      SCOPED_TRACE(c.typed);
      TypeDelay(d, c.typed);
      boxes.ExpectBox(c.box, plat::IDOK);
      if (c.by_ok) {
        EXPECT_TRUE(clienttest::Press(d, "OK"));
      } else {
        QComboBox *targets = Control<QComboBox>(d, 1865);
        targets->setFocus();
        QTest::keyClick(targets, Qt::Key_Down);
      }
      EXPECT_TRUE(boxes.AllExpectedShown());
      EXPECT_TRUE(d.isVisible()) << "the dialog stays";
      EXPECT_EQ(Control<QComboBox>(d, 1865)->currentIndex(), 3) << "on the target shown";
      EXPECT_TRUE(Control<QRadioButton>(d, 12)->isChecked()) << "its edits kept";
    }
    EXPECT_TRUE(Written().empty());
    TypeDelay(d, "16");
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    EXPECT_FALSE(d.isVisible());
  });
  const std::vector<clienttest::Bytes> written = Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0][38 + 3], 0x41) << "5 MHz with disconnect";
  EXPECT_EQ(written[0][18], 0x2F) << "16 seconds, the adapter's spin-up mode kept";
}

// OK writes back every bit the user did not change: the adapter's spin-up
// mode (2, "On Command", which the combo shows as "Power On Sequential" for
// a spinning target) stays unless a spin-up item is chosen; a change to one
// target touches its own byte alone.
TEST_F(AdapterBlockFrame, OkKeepsEveryBitTheUserDidNotChange) {
  struct Case {
    const char *what;
    std::function<void(QDialog &)> edit;
    std::vector<std::pair<size_t, uint8_t>> changed; // bytes written otherwise than read
  } cases[] = {
      {"nothing changed", [](QDialog &d) { ChooseTarget(d, 3); }, {}},
      {"a rate on target 3",
       [](QDialog &d) {
         ChooseTarget(d, 3);
         EXPECT_TRUE(clienttest::PressId(d, 66)); // 10 MHz
       },
       {{38 + 3, 0x42}}},
      {"the delay", [](QDialog &d) { TypeDelay(d, "5"); }, {{18, 0x24}}},
      {"Power On Concurrent on target 3",
       [](QDialog &d) {
         ChooseTarget(d, 3);
         EXPECT_TRUE(clienttest::ChooseComboItem(*Control<QComboBox>(d, 1689), 3));
         ChooseTarget(d, 0);
       },
       {{18, 0x32}, {34, 0x09}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    block_ = {};
    block_[24] = 7;        // own id
    block_[18] = 0x22;     // delay 3, mode 2
    block_[34] = 0x01;     // target 0 spins up
    block_[38 + 0] = 0x83; // wide, 20 MHz
    block_[38 + 3] = 0x41; // disconnect, 5 MHz
    const std::array<uint8_t, kHostAdapterBlockSize> before = block_;
    const size_t writes = Written().size();
    WithOptions([&](QDialog &d) {
      EXPECT_EQ(Control<QComboBox>(d, 1689)->currentText(), "Power On Sequential") << "target 0 spins up";
      c.edit(d);
      EXPECT_TRUE(clienttest::Press(d, "OK"));
    });
    ASSERT_EQ(Written().size(), writes + 1);
    std::array<uint8_t, kHostAdapterBlockSize> expected = before;
    for (auto [at, value] : c.changed) expected[at] = value;
    const std::array<uint8_t, kHostAdapterBlockSize> after = Block(); // the adapter's bytes read back
    for (size_t at = 0; at < after.size(); ++at) EXPECT_EQ(int(after[at]), int(expected[at])) << "byte " << at;
  }
}

// A stored rate code the buttons do not show (6) with bits 4-5 set: a
// chosen rate replaces the whole code, bits 4-5 stay.
TEST_F(AdapterBlockFrame, AChosenRateReplacesTheWholeRateCode) {
  block_[38 + 2] = 0x36;
  WithOptions([&](QDialog &d) {
    ChooseTarget(d, 2);
    for (int id : {1656, 12, 66, 44}) EXPECT_FALSE(Control<QRadioButton>(d, id)->isChecked()) << id;
    EXPECT_TRUE(clienttest::PressId(d, 12)); // 5 MHz
    EXPECT_TRUE(clienttest::Press(d, "OK"));
  });
  const std::vector<clienttest::Bytes> written = Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0][38 + 2], 0x31);
}

// A stored rate code no button stands for (5) shows no rate; OK with no
// rate chosen keeps it, and the adapter's per-target bytes read back as
// they were.
TEST_F(AdapterBlockFrame, OkKeepsARateNoButtonStandsFor) {
  block_[38 + 2] = 0xC5; // wide, disconnect, rate code 5
  block_[38 + 3] = 0x42; // 10 MHz with disconnect
  const std::array<uint8_t, kHostAdapterBlockSize> before = block_;
  WithOptions([&](QDialog &d) {
    ChooseTarget(d, 2);
    for (int id : {1656, 12, 66, 44}) EXPECT_FALSE(Control<QRadioButton>(d, id)->isChecked()) << id;
    ChooseTarget(d, 3);
    EXPECT_TRUE(clienttest::Press(d, "OK"));
  });
  ASSERT_EQ(Written().size(), 1u);
  const std::array<uint8_t, kHostAdapterBlockSize> after = Block();
  for (size_t t = 0; t < kAdapterTargets; ++t)
    EXPECT_EQ(int(after[38 + t]), int(before[38 + t])) << "target " << t;
  EXPECT_EQ(after[34], before[34]) << "spin-up mask";
  EXPECT_EQ(after[35], before[35]) << "spin-up mask";
}

} // namespace
} // namespace hostmaintenance
