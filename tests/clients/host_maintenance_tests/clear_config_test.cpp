// Clear Configuration on firmware newer than 6.09, chosen from the File
// menu of the frame main() builds on the simulated host's pci0 through the
// real kivserv: one entry per configuration group, the chosen group
// deleted after both confirmations and the others kept, and every refusal
// deleting nothing.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>

#include "clients/host/admin/clear_config_dlg.h"
#include "clients/host/card/card_view.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

constexpr const char *kClearText =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
constexpr int kDeleteGroup = 192;
// The box when A0 is chosen: pci0 keeps its global hot spare in A0's group.
const std::string kClearA0Text =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.\n\nClearing A0 also deletes the global hot "
    "spare at channel 1, target 0, which the controller keeps with it.\n\nDo you want to proceed?";

std::vector<std::string> ClearEntries(QListWidget *list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
  return texts;
}

class ClearConfig : public SimFrame {
protected:
  // File > Clear Configuration: the dialog with the entries chosen (by
  // text, each further one with Ctrl) and OK pressed, word typed into the
  // WARNING form when one is expected; first, when given, its picture.
  void ClearChosen(std::vector<std::string> chosen, const char *word, const char *picture = nullptr) {
    boxes.ExpectDialog("CClearConfigDlg", [&, chosen, word, picture](QDialog &d) {
      QListWidget *list = d.findChild<QListWidget *>("idc2559");
      shown = ClearEntries(list);
      Qt::KeyboardModifiers modifiers = Qt::NoModifier;
      for (const std::string &c : chosen)
        for (int i = 0; i < list->count(); ++i)
          if (list->item(i)->text().toStdString() == c) {
            clienttest::Click(*list->viewport(), list->visualItemRect(list->item(i)).center(), modifiers);
            modifiers = Qt::ControlModifier;
          }
      if (picture) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "host", picture));
      }
      if (word) ExpectWarning(word);
      EXPECT_TRUE(clienttest::PressId(d, 1));
      return d.result();
    });
    ASSERT_TRUE(Pick("&File", cmd::kClearConfiguration));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  }
  size_t Deletes(size_t since) { return CountSince(since, kDeleteGroup); }
  uint32_t LogicalDrives() {
    EXPECT_EQ(link.ReadConfiguration(0), 0);
    return link.m_LogicalDriveCount;
  }
  // The logical drives the controller view shows.
  int ShownLogicalDrives() { return dynamic_cast<CCardView &>(*app->m_ControllerViewWnd.data()).Data().logical_drive_count; }
  size_t Warnings() const {
    const std::vector<std::string> d = Dialogs();
    return size_t(std::count(d.begin(), d.end(), "CWarningDlg"));
  }
  std::vector<std::string> shown;
};

TEST_F(ClearConfig, TheChosenGroupGoesAndTheOthersStay) {
  ASSERT_EQ(LogicalDrives(), 2u);
  ASSERT_EQ(ShownLogicalDrives(), 2);
  const size_t first_box = boxes.Boxes().size();
  boxes.ExpectBox(kClearText, plat::IDYES);
  ClearChosen({"A1"}, "yes", "CClearConfigDlg");
  EXPECT_EQ(shown, (std::vector<std::string>{"A0", "A1"}));
  ASSERT_GT(boxes.Boxes().size(), first_box);
  const plat::BoxRequest box = boxes.Boxes()[first_box];
  EXPECT_EQ(box.caption.rfind("Clear Configuration (127.0.0.1, Controller-0, ", 0), 0u) << box.caption;
  EXPECT_EQ(box.buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(box.default_button, 1);
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(LogicalDrives(), 1u);
  EXPECT_EQ(link.m_LogicalDrives[0].member_count, 3u) << "the RAID 5 drive of A0 stays";
  EXPECT_EQ(link.m_LockHeld, 0u);
  EXPECT_TRUE(Pump([&] { return ShownLogicalDrives() == 1; })) << "the view read again";
}

// A0 chosen: the box says that the global hot spare the controller keeps
// in A0's group goes with it, before the user answers; it goes, A1 stays.
TEST_F(ClearConfig, ClearingA0SaysTheGlobalHotSpareGoesWithIt) {
  ASSERT_EQ(ControllerSpares(), "  hot spares 1:0:0\n");
  boxes.ExpectBox(kClearA0Text, plat::IDYES);
  ClearChosen({"A0"}, "yes");
  EXPECT_EQ(ControllerSpares(), "");
  EXPECT_EQ(LogicalDrives(), 1u);
  EXPECT_EQ(link.m_LogicalDrives[1].member_count, 2u) << "the RAID 1 drive of A1 stays";
}

// Both arrays chosen: both go, and with A0's group the global hot spare
// the controller keeps in it. (The controller numbers its groups by place:
// a release moves the later groups down.)
TEST_F(ClearConfig, BothChosenArraysGo) {
  ASSERT_EQ(ControllerSpares(), "  hot spares 1:0:0\n");
  boxes.ExpectBox(kClearA0Text, plat::IDYES);
  ClearChosen({"A0", "A1"}, "yes");
  EXPECT_EQ(shown, (std::vector<std::string>{"A0", "A1"}));
  EXPECT_EQ(ControllerDrives(), "");
  EXPECT_EQ(ControllerSpares(), "");
  EXPECT_EQ(link.m_LockHeld, 0u);
  EXPECT_TRUE(Pump([&] { return ShownLogicalDrives() == 0; })) << "the view read again";
}

// Each refusal deletes nothing: the box answered No, a typed word that is
// not "yes", no entry chosen, and another client's lock.
TEST_F(ClearConfig, RefusalsDeleteNothing) {
  const size_t first = JournalMark();
  boxes.ExpectBox(kClearA0Text, plat::IDNO);
  ClearChosen({"A0"}, nullptr);
  EXPECT_EQ(Warnings(), 0u) << "No asks nothing more";

  boxes.ExpectBox(kClearA0Text, plat::IDYES);
  ClearChosen({"A0"}, "YE");
  EXPECT_EQ(Warnings(), 1u);

  boxes.ExpectBox(kClearText, plat::IDYES);
  ClearChosen({}, "YES");
  EXPECT_EQ(Warnings(), 2u) << "the confirmations still come";

  CServerConnection other{*app};
  SignOnOther(other);
  ASSERT_EQ(other.LockController(1), 1);
  boxes.ExpectBox(kClearA0Text, plat::IDYES);
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  ClearChosen({"A0", "A1"}, "YES");
  ASSERT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
  EXPECT_EQ(Deletes(first), 0u);
  EXPECT_EQ(LogicalDrives(), 2u);
}

} // namespace
} // namespace hostmaintenance
