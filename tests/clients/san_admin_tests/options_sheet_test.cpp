// The Controller Options sheet opened by command 32869 from the frame's
// menu on the simulated host's FSI controllers: the pages by type, the
// Apply of one box (only its bit reaches the controller, then the
// reset), the counting that offers Apply, the Speeds and SCSI Parameters
// pages, and the pictures of the sheet and its pages.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>

#include "tests/clients/san_admin_tests/options_frame_fixture.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/support/user_path.h"

namespace optionstest {
namespace {

// Casting by reference throws if the open dialog is of another class, so a wrong window cannot be
// used as the sheet. The tests call this from dialog handlers, which run while RunOptions is still
// waiting for the sheet to close.
san::UlmarCtrlOptSheet &Sheet(QDialog &d) { return dynamic_cast<san::UlmarCtrlOptSheet &>(d); }
bool ApplyOn(QDialog &d) { return Sheet(d).ApplyButton()->isEnabled(); }
// Shows the page named class_name and returns it.
QWidget &Page(QDialog &d, const char *class_name) {
  QTabWidget &tabs = *Sheet(d).Tabs();
  for (int i = 0; i < tabs.count(); ++i)
    if (tabs.widget(i)->objectName() == class_name) {
      tabs.setCurrentIndex(i);
      // Lets the page finish showing before it is clicked or pictured.
      QCoreApplication::processEvents();
      return *tabs.widget(i);
    }
  ADD_FAILURE() << "no page " << class_name;
  // ADD_FAILURE records the failure without leaving the function, and a reference has to be
  // returned, so the first page serves.
  return *tabs.widget(0);
}

using Sheets = OptionsFrame;

TEST_F(Sheets, ReadAheadOnTheFibreControllerChangesOnlyItsBitAndResets) {
  Pick(kOpt109);
  const std::array<uint8_t, 128> before = BlockNow();
  std::vector<std::string> tabs;
  // The handler is queued before RunOptions and runs inside it. Locals captured by reference, such
  // as tabs, are filled there and checked once the command has returned.
  boxes.ExpectDialog("UlmarCtrlOptSheet", [&](QDialog &d) {
    QTabWidget &pages = *Sheet(d).Tabs();
    for (int i = 0; i < pages.count(); ++i) tabs.push_back(pages.tabText(i).toStdString());
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "UlmarCtrlOptSheet"));
    for (const char *name : {"UlmarCtrlOptBasic", "UlmarCtrlOptAdvanced", "UlmarCtrlOptExpert", "UlmarCtrlOptFibre",
                             "UlmarCtrlOptSpeed"}) {
      QWidget &page = Page(d, name);
      EXPECT_TRUE(clienttest::SaveOpened(page, "san", name)) << name;
    }
    // Speeds: this controller (number 1) has two host ports, no partner.
    auto *list = Find<QTreeWidget>(Page(d, "UlmarCtrlOptSpeed"), 2586);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // The count check above does not stop the test, so this guard keeps missing rows from being
    // dereferenced.
    if (list->topLevelItemCount() == 2) {
      EXPECT_EQ(list->topLevelItem(0)->text(0), "Controller 1 Port 0");
      EXPECT_EQ(list->topLevelItem(0)->text(1), "1 Gb/sec");
      EXPECT_EQ(list->topLevelItem(1)->text(0), "Controller 1 Port 1");
      EXPECT_EQ(list->topLevelItem(1)->text(1), "2 Gb/sec");
    }
    QWidget &basic = Page(d, "UlmarCtrlOptBasic");
    EXPECT_FALSE(ApplyOn(d));
    Click(basic, 31);
    EXPECT_TRUE(ApplyOn(d));
    // Control 12321 sends the edits to the controller; control 2, used in other tests, cancels.
    Click(d, 12321);
    return d.result();
  });
  boxes.ExpectBox(kInitiating, plat::IDOK);
  boxes.ExpectBox(kSaved, plat::IDOK);
  // Marked after BlockNow has read the block, so that read is not taken for the sheet's own 208.
  const size_t mark = Mark();
  RunOptions();
  EXPECT_EQ(tabs, (std::vector<std::string>{"Basic", "Advanced", "Expert", "Fibre", "Speeds"}));
  const std::vector<std::string> sent = Commands(mark);
  // All five pages work on this one block. The journal is copied before the closing BlockNow,
  // which would otherwise add a read.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 208"), 1) << "one read";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 209"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 144"), 1) << "read ahead resets";
  EXPECT_EQ(Diff(before, BlockNow()), (std::vector<std::string>{"0.0"}))
      << "names, reserved bytes and the topology go back as read";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

// F1 on the sheet's own controls: its Cancel, which the sheet's table
// lists, opens that section; the tab bar the sheet's page.
TEST_F(Sheets, F1OnTheTabBarAndTheSheetsButtonsOpensTheirHelp) {
  clienttest::HelpBrowser browser(data, dir.path());
  Pick(kOpt109);
  boxes.ExpectDialog("UlmarCtrlOptSheet", [&](QDialog &d) {
    clienttest::PressF1On(Sheet(d).Tabs()->tabBar());
    // Only direct children are searched, so a control with the same id inside a page cannot be
    // taken for the sheet's Cancel.
    clienttest::PressF1On(d.findChild<QWidget *>("idc2", Qt::FindDirectChildrenOnly));
    EXPECT_TRUE(clienttest::PressId(d, 2));
    return d.result();
  });
  RunOptions();
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  std::vector<std::string> expected = {browser.WindowPageOf(0x21839), browser.PageOf(0x21839)};
  std::sort(expected.begin(), expected.end());
  // Two pages are expected, one from each key press. Both lists are sorted, so the order in which
  // they open does not matter.
  EXPECT_EQ(browser.SortedPagesOnce(2), expected);
}

TEST_F(Sheets, ApplyIsOfferedWhileSomethingDiffers) {
  Pick(kOpt109);
  boxes.ExpectDialog("UlmarCtrlOptSheet", [&](QDialog &d) {
    // A box toggled twice.
    QWidget &basic = Page(d, "UlmarCtrlOptBasic");
    Click(basic, 31);
    Click(basic, 31);
    EXPECT_FALSE(ApplyOn(d));
    // Rebuild rate: 60 is refused and the value as read comes back.
    auto *rate = Find<QLineEdit>(basic, 1654);
    // The refused value raises the box queued below before RunOptions. 50 is the top of the range,
    // so 60 never reaches the block.
    rate->setText("60");
    EXPECT_EQ(rate->text(), "40");
    EXPECT_FALSE(ApplyOn(d));
    // A page step is 10, which takes the rate from 40 to 50 and, on the way back, to the stored
    // value. Apply goes off again because the byte is compared with the reference, not because
    // edits are tallied.
    Find<QScrollBar>(basic, 11)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(rate->text(), "50");
    EXPECT_TRUE(ApplyOn(d));
    Find<QScrollBar>(basic, 11)->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(rate->text(), "40");
    EXPECT_FALSE(ApplyOn(d));
    // Expert: "Debug" three times over a stored 3, then "SLP / VT100".
    QWidget &expert = Page(d, "UlmarCtrlOptExpert");
    for (int i = 0; i < 3; ++i) Click(expert, 821);
    EXPECT_TRUE(ApplyOn(d));
    Click(expert, 818);
    EXPECT_FALSE(ApplyOn(d));
    // Advanced: the reboot byte 0x3A shows limit 10 and "15 mins";
    // clearing the box writes 0x30, checking it again 0x3A.
    QWidget &advanced = Page(d, "UlmarCtrlOptAdvanced");
    EXPECT_EQ(Find<QComboBox>(advanced, 2545)->currentText(), "10");
    EXPECT_EQ(Find<QComboBox>(advanced, 2546)->currentText(), "15 mins");
    // Clearing the box empties the low nibble and leaves interval 3 in the high one. The limit
    // combo keeps its 10, so the second click can restore 0x3A.
    Click(advanced, 607);
    EXPECT_EQ(Sheet(d).Edited().block[66], 0x30);
    EXPECT_TRUE(ApplyOn(d));
    Click(advanced, 607);
    EXPECT_EQ(Sheet(d).Edited().block[66], 0x3A);
    EXPECT_FALSE(ApplyOn(d));
    // Queue limit: the right arrow at 230 stays there.
    auto *queue = Find<QScrollBar>(advanced, 166);
    queue->setValue(230);
    // The step past 230 must leave the label unchanged. The queue limit stays edited until it is
    // set back from the reference further down.
    queue->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Find<QLabel>(advanced, 2540)->text(), "Queue Limit = 230");
    // Speeds: "2 Gb" on both rows, then each row's old code again.
    QWidget &speeds = Page(d, "UlmarCtrlOptSpeed");
    Click(speeds, 2596);
    Click(speeds, 2582);
    EXPECT_EQ(Sheet(d).Edited().block[76], 2);
    EXPECT_EQ(Sheet(d).Edited().block[77], 2);
    auto *list = Find<QTreeWidget>(speeds, 2586);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "2 Gb/sec");
    list->clearSelection();
    // Only the first row has to go back. The second held 2 Gb from the start, so setting both rows
    // changed byte 76 alone.
    list->topLevelItem(0)->setSelected(true);
    Click(speeds, 2581);
    // Undoes the last open edit. Apply can go off only when every page's changes are back to the
    // reference.
    queue->setValue(Sheet(d).Reference().block[23]);
    EXPECT_FALSE(ApplyOn(d));
    Click(d, 2);
    return d.result();
  });
  boxes.ExpectBox("Please enter an integer between 0 and 50.", plat::IDOK);
  const size_t mark = Mark();
  RunOptions();
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 209"), 0) << "Cancel writes nothing";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(Sheets, ScsiParametersSetAChannelAndApplyWritesEveryChannel) {
  Pick(kOpt101);
  std::vector<std::string> tabs;
  boxes.ExpectDialog("UlmarCtrlOptSheet", [&](QDialog &d) {
    QTabWidget &pages = *Sheet(d).Tabs();
    for (int i = 0; i < pages.count(); ++i) tabs.push_back(pages.tabText(i).toStdString());
    QWidget &scsi = Page(d, "CUlmarCtrlOptScsiParms");
    for (int ch = 0; ch < 6; ++ch) {
      auto *box = Find<QCheckBox>(scsi, 2694 + ch);
      // The first four boxes are shown, and of those only 0 and 2 can be used. Boxes 4 and 5 exist
      // but stay hidden.
      EXPECT_EQ(box->isVisibleTo(&scsi), ch < 4) << ch;
      EXPECT_EQ(box->isEnabled(), ch == 0 || ch == 2) << ch;
      EXPECT_FALSE(box->isChecked()) << ch;
    }
    Click(scsi, 2696); // channel 2: the disk behind the tape, 8 bits at 40
    EXPECT_TRUE(Find<QRadioButton>(scsi, 2704)->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(scsi, 2710)->isChecked());
    EXPECT_EQ(Find<QLabel>(scsi, 2713)->text(), "40 MB/Sec");
    // Unchecks channel 2 before channel 0 is checked, so that the speed chosen later goes to
    // channel 0 only.
    Click(scsi, 2696);
    Click(scsi, 2694); // channel 0: 16 bits at 20
    EXPECT_TRUE(Find<QRadioButton>(scsi, 2703)->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(scsi, 2709)->isChecked());
    // 20 at 16 bits gives the same 40 MB/Sec as 40 at 8 bits, so the radios have to be checked as
    // well to tell the two channels apart.
    EXPECT_EQ(Find<QLabel>(scsi, 2713)->text(), "40 MB/Sec");
    EXPECT_TRUE(clienttest::SaveOpened(scsi, "san", "CUlmarCtrlOptScsiParms"));
    Click(scsi, 2710); // 40 MHz on channel 0
    EXPECT_TRUE(ApplyOn(d));
    Click(d, 12321);
    return d.result();
  });
  boxes.ExpectBox(kSaved, plat::IDOK);
  const size_t mark = Mark();
  RunOptions();
  EXPECT_EQ(tabs, (std::vector<std::string>{"Basic", "Advanced", "Expert", "Fibre", "SCSI Parameters"}));
  const std::vector<std::string> sent = Commands(mark);
  // Cuts off the commands sent while the sheet was opening. If 209 was never sent the tail is
  // empty and the comparison fails.
  const std::vector<std::string> tail(std::find(sent.begin(), sent.end(), "sub 209"), sent.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"sub 209", "sub 201", "sub 200", "sub 201", "sub 200"}))
      << "both channels with a setting, changed or not; no reset";
  std::array<uint8_t, 16> record{};
  ASSERT_EQ(app->Connection().GetPhysDevParameter(kOpt101, 0, 0, 0), 0);
  // The call leaves its answer in the connection's buffer, where the 16 bytes of the record start
  // at offset 156. They are copied out before another command can reuse the buffer.
  std::copy_n(app->Connection().m_Buffer.begin() + 156, 16, record.begin());
  EXPECT_EQ(record[2], 40);
  EXPECT_EQ(record[4], 16);
  EXPECT_EQ(record[5], 0x21) << "the rest of the record as read";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(Sheets, AnInjectedRefusalIsToldAndNothingFollows) {
  Pick(kOpt101);
  ASSERT_EQ(server.SimCtl({"inject", "opt101", "sub-opcode", "209", "0x8106"}), 0);
  boxes.ExpectDialog("UlmarCtrlOptSheet", [&](QDialog &d) {
    QWidget &scsi = Page(d, "CUlmarCtrlOptScsiParms");
    Click(scsi, 2694);
    Click(scsi, 2710);
    // Adds an edit that would need a reset to the channel change, so the missing 200 and 144 show
    // that both later steps were dropped after the refusal.
    Click(Page(d, "UlmarCtrlOptBasic"), 31);
    Click(d, 12321);
    return d.result();
  });
  boxes.ExpectBox("Error: Controller Options changes rejected, code 0x8106", plat::IDOK);
  const size_t mark = Mark();
  RunOptions();
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 200"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 144"), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(Sheets, WhatThePagesAdjustWhenTheyOpenIsWrittenWithTheNextApply) {
  Pick(kOpt107);
  const std::array<uint8_t, 128> before = BlockNow();
  boxes.ExpectDialog("UlmarCtrlOptSheet", [&](QDialog &d) {
    // Type 107 lists the baud rates from 4.8K: the stored 2.4K shows as
    // 4.8K, uncounted.
    QWidget &expert = Page(d, "UlmarCtrlOptExpert");
    EXPECT_EQ(Find<QComboBox>(expert, 2158)->currentText(), " 4.8K");
    // The page puts the 4 into the edited block without counting it. The reference still differs,
    // and that difference is what brings the reset after Apply.
    EXPECT_EQ(Sheet(d).Edited().block[16], 4);
    // Reboot byte 0 at firmware 1832: box clear, combos disabled, "3 mins",
    // 0x10 in both blocks.
    QWidget &advanced = Page(d, "UlmarCtrlOptAdvanced");
    EXPECT_FALSE(Find<QCheckBox>(advanced, 607)->isChecked());
    EXPECT_FALSE(Find<QComboBox>(advanced, 2545)->isEnabled());
    EXPECT_EQ(Find<QComboBox>(advanced, 2546)->currentText(), "3 mins");
    EXPECT_EQ(Sheet(d).Edited().block[66], 0x10);
    // The reboot byte is adjusted in both blocks, so unlike the baud code it makes no difference
    // between them and cannot cause a reset.
    EXPECT_EQ(Sheet(d).Reference().block[66], 0x10);
    EXPECT_FALSE(ApplyOn(d));
    // One counted edit is needed, since the adjustments alone leave Apply disabled.
    Click(advanced, 722); // conservative cache needs no reset of its own
    Click(d, 12321);
    return d.result();
  });
  boxes.ExpectBox(kInitiating, plat::IDOK);
  boxes.ExpectBox(kSaved, plat::IDOK);
  const size_t mark = Mark();
  RunOptions();
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 144"), 1) << "the baud code changed";
  // Baud 3 to 4 flips bits 0 to 2 of byte 16, because 3 ^ 4 = 7. The reboot byte goes from 0x00 to
  // 0x10, which is 66.4, and the cache box is 21.1.
  EXPECT_EQ(Diff(before, BlockNow()), (std::vector<std::string>{"16.0", "16.1", "16.2", "21.1", "66.4"}))
      << "baud 3 to 4, conservative cache, the re-arm interval 1";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(Sheets, AnUnreadableBlockOpensNothingAndWritesNothing) {
  Pick(kOpt109);
  // The count matches the number of tries, so the last read fails too. With a smaller count a
  // retry would succeed and the sheet would open.
  ASSERT_EQ(server.SimCtl({"inject", "opt109", "sub-opcode", "208", "0x8105", "--count", "3"}), 0);
  for (int i = 0; i < 3; ++i) boxes.ExpectBox("Error returned by firmware. Error code : 0x8105.", plat::IDOK);
  const size_t mark = Mark();
  RunOptions();
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 208"), 3) << "three tries";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 209"), 0);
  // No handler is queued for the sheet, so its absence is checked in the list of dialogs that did
  // open.
  const std::vector<std::string> dialogs = boxes.Dialogs();
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "UlmarCtrlOptSheet"), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

} // namespace
} // namespace optionstest
