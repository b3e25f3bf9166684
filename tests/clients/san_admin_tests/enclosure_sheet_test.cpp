// The Enclosure Information sheet through the real kivserv and kivdrvd on
// the simulated host: opened from the frame's menu and from the controller
// window's enclosure button, its pages by controller, the rows of the
// list pages, Locate, the Settings page's Apply and Mute, the vital
// product data of the edition that reads it, and the pictures of the
// sheet and its pages.
#include <QLabel>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

#include "clients/san/admin/enclosure_pages.h"
#include "clients/san/admin/enclosure_sheet.h"
#include "clients/san/card/card_window.h"
#include "tests/clients/san_admin_tests/enclosure_frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace enclosuretest {
namespace {

// The cast to a reference throws if another dialog has opened, so a test cannot go on with the
// wrong one.
san::EnclosureSheet &Sheet(QDialog &d) { return dynamic_cast<san::EnclosureSheet &>(d); }
// Reads object names, not captions, in tab order, so the comparisons in the tests also fix the
// order of the pages.
std::vector<std::string> TabNames(QDialog &d) {
  std::vector<std::string> out;
  QTabWidget &tabs = *Sheet(d).Tabs();
  for (int i = 0; i < tabs.count(); ++i) out.push_back(tabs.widget(i)->objectName().toStdString());
  return out;
}
// Brings the named page to the front and lets pending events run before handing it out, so that
// pictures and reads see it as shown. The page stays current afterwards, which matters to a caller
// that goes back to an earlier one.
QWidget &Page(QDialog &d, const char *class_name) {
  QTabWidget &tabs = *Sheet(d).Tabs();
  for (int i = 0; i < tabs.count(); ++i)
    if (tabs.widget(i)->objectName() == class_name) {
      tabs.setCurrentIndex(i);
      QCoreApplication::processEvents();
      return *tabs.widget(i);
    }
  // ADD_FAILURE marks the test as failed without leaving the function. A reference must still be
  // returned, so the first page stands in and the handler can go on to close the dialog.
  ADD_FAILURE() << "no page " << class_name;
  return *tabs.widget(0);
}
// The list has the same id on several pages, so the search starts at the page and not at the
// sheet. The page must contain such a list, because the result is dereferenced unchecked.
QTreeWidget &List(QWidget &page) { return *page.findChild<QTreeWidget *>(QString("idc%1").arg(san::kEnclosureListId)); }
std::vector<std::string> Column(QTreeWidget &list, int column) {
  std::vector<std::string> out;
  for (int i = 0; i < list.topLevelItemCount(); ++i) out.push_back(list.topLevelItem(i)->text(column).toStdString());
  return out;
}
// Selecting a row adds to what is already selected, so the old selection is cleared first. The
// Locate test relies on the difference when it selects a second row directly.
void Select(QTreeWidget &list, int row) {
  list.clearSelection();
  list.topLevelItem(row)->setSelected(true);
}

using EnclosureSheets = EnclosureFrame;

TEST_F(EnclosureSheets, ListPagesShowEveryEnclosureAndLocateBlinksTheOneSelected) {
  Pick(kEnc106);
  ASSERT_TRUE(app->m_bEnclosureKind1) << "the controller window found SES enclosures";
  // The handler runs while the sheet is open inside Run. What is checked afterwards is copied into
  // these locals, so nothing reads the sheet's widgets once it has closed.
  std::vector<std::string> pages, status, details_status, fans, power, info_vendor;
  size_t locate_mark = 0;
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    QCoreApplication::processEvents();
    pages = TabNames(d);
    EXPECT_EQ(d.windowTitle(), "Enclosure Information");
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "EnclosureSheet"));
    QWidget &info = Page(d, "EnclosureInfoTab");
    EXPECT_TRUE(clienttest::SaveOpened(info, "san", "EnclosureInfoTab"));
    status = Column(List(info), 0);
    info_vendor = Column(List(info), 3);
    if (List(info).topLevelItemCount() > 0) {
      EXPECT_EQ(List(info).topLevelItem(0)->text(1), "SES");
      // Every byte is written with a space in front, hence the leading one.
      EXPECT_EQ(List(info).topLevelItem(0)->text(2), " 50 00 4b 49 00 00 00 01");
      EXPECT_EQ(List(info).topLevelItem(0)->text(6), "12");
    }
    QWidget &details = Page(d, "EnclosureDetailsTab");
    EXPECT_TRUE(clienttest::SaveOpened(details, "san", "EnclosureDetailsTab"));
    details_status = Column(List(details), 0);
    fans = Column(List(details), 2);
    power = Column(List(details), 3);

    // Locate: disabled until one enclosure is selected.
    QPushButton &locate = *Sheet(d).LocateButton();
    EXPECT_TRUE(locate.isVisible());
    EXPECT_FALSE(locate.isEnabled());
    QTreeWidget &list = List(info);
    // Reading the details page left that one in front, so the list page is brought back before
    // rows are selected in it.
    Page(d, "EnclosureInfoTab");
    Select(list, 1);
    EXPECT_TRUE(locate.isEnabled());
    // The armed value is the enclosure's index, not the row: row 1 is enclosure 2.
    EXPECT_EQ(Sheet(d).ArmedEnclosure(), 2u);
    // Adds row 0 to the selection without clearing it, which gives two selected rows and disarms
    // Locate.
    list.topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(Sheet(d).LocateArmed()) << "two selected";
    Select(list, 2);
    locate_mark = Mark();
    // The box must be expected before the press, because the press does not return until the box
    // has been answered.
    boxes.ExpectBox("When finished, click 'OK'.", plat::IDOK);
    clienttest::Press(locate);
    EXPECT_FALSE(Sheet(d).LocateTimer()->isActive()) << "the timer ends with the box";
    EXPECT_EQ(Sheet(d).LocateTimer()->interval(), 5000);
    // A tick repeats the request; a refused one stops the timer.
    Sheet(d).LocateTimer()->start();
    // The tick is called directly, so the test does not wait out the 5000 ms interval.
    Sheet(d).OnLocateTick();
    EXPECT_TRUE(Sheet(d).LocateTimer()->isActive());
    // The refusal is set up right before the tick that is to meet it, and set up again for the
    // press further down. The successful tick above has to come first.
    Inject("enc106", "sub-opcode", 148, 0x8109);
    boxes.ExpectBox("Error returned by firmware. Error code : 0x8109.", plat::IDOK);
    Sheet(d).OnLocateTick();
    EXPECT_FALSE(Sheet(d).LocateTimer()->isActive());
    // A refused Locate tells so and opens no box.
    Inject("enc106", "sub-opcode", 148, 0x8109);
    boxes.ExpectBox("Error returned by firmware. Error code : 0x8109.", plat::IDOK);
    // Two boxes follow one press, in this order: the firmware's code from the request, then the
    // sheet's own message in place of the usual "When finished" box.
    boxes.ExpectBox("Locate command failed. Cannot locate.", plat::IDOK);
    clienttest::Press(locate);
    Click(d, 1);
    return d.result();
  });
  Run(san::cmd::kEnclosureInformation);
  EXPECT_EQ(pages, (std::vector<std::string>{"EnclosureInfoTab", "EnclosureDetailsTab"}))
      << "no vital product data in this edition, no Settings for type 'j'";
  EXPECT_EQ(status, (std::vector<std::string>{"1 Critical", "2 OK", "3 OK"})) << "one supply, not sufficient alone";
  EXPECT_EQ(info_vendor, (std::vector<std::string>{"KIVSYS", "KIVSYS", "KIVSYS"}));
  // Enclosure 1: three fans, one supply: three rows, power on the first
  // only; the others two rows each.
  ASSERT_EQ(details_status.size(), 7u);
  EXPECT_EQ(details_status[0], "1 Critical");
  EXPECT_EQ(details_status[1], "");
  EXPECT_EQ(fans[2], "3 OK High");
  EXPECT_EQ(power[0], "1 OK ");
  EXPECT_EQ(power[1], "");
  EXPECT_EQ(power[2], "");
  // Locate: enclosure 3, then the tick, then the refused tick and Locate.
  const std::vector<std::string> sent = Commands(locate_mark);
  // Refused requests count too: the first press, the good tick, the refused tick and the refused
  // press make 4.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 148"), 4);
  const auto mailboxes = Entries(locate_mark, "mailbox");
  ASSERT_FALSE(mailboxes.empty());
  // Entry 0 is the first press, since the mark was taken just before it. Row 2 was selected then,
  // so byte 18 carries enclosure 3.
  EXPECT_EQ(mailboxes[0][21], 148u);
  EXPECT_EQ(mailboxes[0][18], 3u) << "the enclosure index";
  EXPECT_EQ(mailboxes[0][17], 0u);
  EXPECT_EQ(mailboxes[0][16], 17u) << "an enclosure";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(EnclosureSheets, TheControllerWindowsEnclosureButtonOpensTheSheet) {
  Pick(kEnc106);
  int opened = 0;
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    // The handler closes the sheet at once, because this test is about the way in and not the
    // contents.
    ++opened;
    EXPECT_EQ(d.windowTitle(), "Enclosure Information");
    return int(QDialog::Rejected);
  });
  auto *window = qobject_cast<QWidget *>(app->m_pControllerWnd.data());
  ASSERT_NE(window, nullptr);
  auto *button = window->findChild<san::CEnclosureButton *>();
  ASSERT_NE(button, nullptr);
  // The sheet runs inside the press, so the counter is already final when the press returns.
  clienttest::Press(*button);
  EXPECT_EQ(opened, 1);
}

TEST_F(EnclosureSheets, SettingsApplySendsBothBlocksAndShowsWhatTheControllerKept) {
  Pick(kEnc109);
  std::vector<std::string> pages;
  std::array<uint8_t, 4> thresholds_after{};
  int alarm_disabled_after = -1;
  size_t apply_mark = 0, mute_mark = 0;
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    pages = TabNames(d);
    QWidget &settings = Page(d, "EnclosureSettingsTab");
    EXPECT_TRUE(clienttest::SaveOpened(settings, "san", "EnclosureSettingsTab"));
    auto &tab = dynamic_cast<san::EnclosureSettingsTab &>(settings);
    // Loaded from enclosure 1: the simulated defaults (55, 60, 45, 50).
    EXPECT_EQ(tab.ValueText(0)->text(), "55");
    EXPECT_EQ(tab.ValueText(3)->text(), "50");
    // With no enclosure selected there is nothing to apply to, so the bars and Apply start
    // disabled even though values are loaded.
    EXPECT_FALSE(tab.Bar(0)->isEnabled());
    EXPECT_FALSE(tab.ApplyButton()->isEnabled());
    Click(settings, 1042); // Select All
    EXPECT_TRUE(tab.Bar(0)->isEnabled());
    // A page step goes through the slider's own action handling, as a click beside the handle
    // does, and moves the value by 10.
    tab.Bar(0)->triggerAction(QAbstractSlider::SliderPageStepSub); // 55 -> 45
    EXPECT_EQ(tab.ValueText(0)->text(), "45");
    EXPECT_TRUE(tab.ApplyButton()->isEnabled());
    Click(settings, 1040); // Enable Alarm(s): on, then off
    Click(settings, 1040);
    // Taken after the edits and just before Apply, so the first mailbox found from here is the
    // settings command.
    apply_mark = Mark();
    Click(settings, 1044);
    EXPECT_FALSE(tab.ApplyButton()->isEnabled());
    // Record 2 is read although the page was loaded from enclosure 1. This shows that Select All
    // reached the other enclosure and that the sheet holds the values the controller returned.
    const san::EnclosureRecord &r = Sheet(d).Report().records[2];
    thresholds_after = {r.sensors.over_warning_threshold[0], r.sensors.over_failure_threshold[0],
                        r.sensors.under_warning_threshold[0], r.sensors.under_failure_threshold[0]};
    alarm_disabled_after = r.alarms.disabled[0];
    // A second mark keeps the Mute request apart from the requests Apply made.
    mute_mark = Mark();
    Click(settings, 1041); // Mute
    Click(d, 1);
    return d.result();
  });
  Run(san::cmd::kEnclosureInformation);
  EXPECT_EQ(pages, (std::vector<std::string>{"EnclosureInfoTab", "EnclosureDetailsTab", "EnclosureSettingsTab"}));
  // 8 + (4 + 2 x 8) + (4 + 2 x 4) = 40 bytes, then 20 s, then the report.
  const auto applied = Entries(apply_mark, "mailbox");
  ASSERT_GE(applied.size(), 2u);
  EXPECT_EQ(applied[0][21], 217u);
  EXPECT_EQ(applied[0][4], 40u) << "the transfer length";
  // The wait passes on the simulated clock, so the test can check its length without spending the
  // time.
  EXPECT_GE(sim_clock->slept_ms, 20000u);
  // The record holds raw values, 20 above those on the page: 45, 60, 45 and 50 come back as 65,
  // 80, 65 and 70.
  EXPECT_EQ(thresholds_after, (std::array<uint8_t, 4>{65, 80, 65, 70}))
      << "over warning 45 + 20; the rest as loaded";
  EXPECT_EQ(alarm_disabled_after, 1);
  const auto muted = Entries(mute_mark, "mailbox");
  ASSERT_FALSE(muted.empty());
  EXPECT_EQ(muted[0][21], 217u);
  // Mute sends no thresholds, so the transfer is the 8-byte header, a 4-byte block head and two
  // alarm entries of 4 bytes, 20 in total.
  EXPECT_EQ(muted[0][4], 8u + 4u + 8u) << "one alarm block of two entries";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

class EnclosureEdition2 : public EnclosureFrame {
protected:
  void SetUp() override {
    // The edition is set before the base SetUp runs, so that the application it prepares already
    // has it. The test below asserts this first.
    AsEdition2();
    EnclosureFrame::SetUp();
  }
};

TEST_F(EnclosureEdition2, VitalProductDataOfEveryEnclosure) {
  ASSERT_EQ(app->Brand().edition, 2);
  Pick(kEnc106);
  std::vector<std::string> pages, elements, serials, parts, ids;
  size_t mark = Mark();
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    pages = TabNames(d);
    QWidget &vpd = Page(d, "EnclosureVpdInfoTab");
    EXPECT_TRUE(clienttest::SaveOpened(vpd, "san", "EnclosureVpdInfoTab"));
    elements = Column(List(vpd), 1);
    ids = Column(List(vpd), 2);
    serials = Column(List(vpd), 3);
    parts = Column(List(vpd), 4);
    Click(d, 1);
    return d.result();
  });
  Run(san::cmd::kEnclosureInformation);
  EXPECT_EQ(pages, (std::vector<std::string>{"EnclosureInfoTab", "EnclosureDetailsTab", "EnclosureVpdInfoTab"}));
  // Ten elements for each of three enclosures. Rows 0 to 9 belong to enclosure 1, and row 20 is
  // the backplane of enclosure 3.
  ASSERT_EQ(elements.size(), 30u);
  EXPECT_EQ(elements[0], "Backplane");
  EXPECT_EQ(parts[0], "BP-PN-1");
  EXPECT_EQ(serials[0], "BP-SN-1");
  // The number is shown in decimal, so 0x1001 reads 4097.
  EXPECT_EQ(ids[1], std::to_string(0x1001));
  EXPECT_EQ(ids[2], "LID00001");
  EXPECT_EQ(elements[9], "Switch Card");
  EXPECT_EQ(parts[9], "SWC-PN-1");
  EXPECT_EQ(parts[20], "BACKPLANE-PN-01") << "cut to 15 characters";
  // Pages 1-3 of enclosures 1-3; the fourth index is missing and tried 3 times.
  const std::vector<std::string> sent = Commands(mark);
  // Nine page reads plus three tries at index 4 make 12. It is a lower bound, so further reads do
  // not fail the test.
  EXPECT_GE(std::count(sent.begin(), sent.end(), "sub 216"), 9 + 3);
}

TEST_F(EnclosureEdition2, AMissingEnclosureStatusEndsTheScan) {
  Pick(kEnc106);
  // Enclosure 2's first page answers "no such enclosure": nothing after it.
  Inject("enc106", "sub-opcode", 216, 0x8102, 1, 3);
  std::vector<std::string> elements;
  size_t mark = Mark();
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    elements = Column(List(Page(d, "EnclosureVpdInfoTab")), 1);
    Click(d, 1);
    return d.result();
  });
  Run(san::cmd::kEnclosureInformation);
  EXPECT_EQ(elements.size(), 10u) << "enclosure 1 only";
  const std::vector<std::string> sent = Commands(mark);
  // Three pages of enclosure 1 and the one refused read make 4. This status is not retried, and
  // enclosure 3 is not asked although it exists.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 216"), 4);
}

} // namespace
} // namespace enclosuretest
