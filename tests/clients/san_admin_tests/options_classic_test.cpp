// The classic Controller Options dialog and its sub-dialogs, opened by
// command 32869 on the simulated host's old-interface controller: what
// they show of the record, and that each writes only its own fields into
// a record read afresh, so a sub-dialog's write survives the main OK and
// the bits nobody edits go back as read.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include "tests/clients/san_admin_tests/options_frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace optionstest {
namespace {

constexpr char kResetOffer[] =
    "Controller reset is recommended, it will take more than 30 seconds.\nContinue to reset controller?";
constexpr char kProceed[] = "You are about to change the controller settings. This may change controller behavior."
                            "\n\nDo you want to proceed?";

using Classic = OptionsFrame;

bool Checked(QWidget &w, const char *name) { return w.findChild<QAbstractButton *>(name)->isChecked(); }

TEST_F(Classic, SubDialogWritesSurviveTheMainOkAndUntouchedBitsStay) {
  Pick(kOld101);
  const std::array<uint8_t, 64> before = OldRecordNow(kOld101);
  boxes.ExpectDialog("CControllerOptionsDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CControllerOptionsDlg"));
    // Channel 0 holds 0x14: 40 MHz on 8 bits; channel 1 0x03: 10 MHz on 16.
    EXPECT_TRUE(Checked(d, "idc708"));
    EXPECT_TRUE(Checked(d, "idc38"));
    EXPECT_EQ(Find<QLabel>(d, 804)->text(), "40");
    EXPECT_FALSE(Find<QPushButton>(d, 1)->isEnabled()) << "OK waits for a change";
    Click(d, 830); // Fibre, then Advanced with Expert, before any change here
    Click(d, 808);
    // Channel 1 holds 0x03: 10 MHz on 16 bits; 20 MHz there is stored as 8
    // when channel 0 is shown again.
    auto *channel = Find<QComboBox>(d, 36);
    EXPECT_TRUE(clienttest::ChooseComboItem(*channel, 1));
    EXPECT_TRUE(Checked(d, "speed10"));
    EXPECT_TRUE(Checked(d, "idc37"));
    EXPECT_EQ(Find<QLabel>(d, 804)->text(), "20");
    clienttest::Press(*d.findChild<QAbstractButton *>("speed20"));
    EXPECT_EQ(Find<QLabel>(d, 804)->text(), "40");
    EXPECT_TRUE(clienttest::ChooseComboItem(*channel, 0));
    EXPECT_TRUE(Checked(d, "idc708")) << "channel 0 as stored";
    // Typing into the rebuild rate; the sub-dialog buttons stay disabled.
    Find<QLineEdit>(d, 1654)->setText("30");
    EXPECT_FALSE(Find<QPushButton>(d, 808)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(d, 830)->isEnabled());
    Click(d, 1);
    return d.result();
  });
  boxes.ExpectDialog("CFibreControllerOptionsDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CFibreControllerOptionsDlg"));
    EXPECT_EQ(Find<QLineEdit>(d, 796)->text(), "5");
    EXPECT_TRUE(Find<QCheckBox>(d, 794)->isChecked());
    Click(d, 2);
    return d.result();
  });
  boxes.ExpectDialog("CAdvancedControllerOptionsDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CAdvancedControllerOptionsDlg"));
    // Queue limit 0 and IOPs 250 open as 32 and 244.
    EXPECT_EQ(Find<QLineEdit>(d, 718)->text(), "32");
    EXPECT_EQ(Find<QLineEdit>(d, 725)->text(), "244");
    EXPECT_FALSE(Find<QPushButton>(d, 1)->isEnabled());
    Click(d, 716);
    Click(d, 722); // conservative cache: no reset offer
    EXPECT_FALSE(Find<QPushButton>(d, 716)->isEnabled());
    Click(d, 1);
    return d.result();
  });
  boxes.ExpectDialog("CExpertControllerOptionsDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CExpertControllerOptionsDlg"));
    EXPECT_FALSE(Find<QCheckBox>(d, 611)->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(d, 2154)->isEnabled()) << "the controller has logical drives";
    EXPECT_EQ(Find<QComboBox>(d, 2158)->currentIndex(), -1) << "speed code 9 is not listed";
    Click(d, 754);
    Click(d, 1);
    return d.result();
  });
  boxes.ExpectBox(kResetOffer, plat::IDNO); // the Expert change
  boxes.ExpectBox(kResetOffer, plat::IDNO); // Advanced: IOPs 250 goes back as 244
  boxes.ExpectBox(kProceed, plat::IDYES);
  const size_t mark = Mark();
  RunOptions();
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 60"), 3) << "Expert, Advanced, the main dialog";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 87"), 0) << "the reset was declined";
  EXPECT_EQ(Diff(before, OldRecordNow(kOld101)),
            (std::vector<std::string>{"8.1", "8.3", "13.0", "13.1", "13.3", "18.5", "29.3", "38.1", "38.2", "38.3", "55.1"}))
      << "rate 20 to 30, channel 1 at 20 MHz, queue 0 to 32, TUR status, IOPs 250 to 244, conservative cache";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(Classic, AnUnreadableRecordClosesTheDialogWithoutWriting) {
  Pick(kOld101);
  ASSERT_EQ(server.SimCtl({"inject", "old101", "opcode", "61", "0x8105"}), 0);
  boxes.ExpectBox("Error in connecting selected server.", plat::IDOK);
  const size_t mark = Mark();
  RunOptions();
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 60"), 0);
  EXPECT_TRUE(boxes.Dialogs().empty() || boxes.Dialogs().back() != "CControllerOptionsDlg");
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

} // namespace
} // namespace optionstest
