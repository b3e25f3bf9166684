// kiv2cl's enclosure report and its sheet: hand-made environment reports
// (the judgement's edge cases, a type-3 block with no element, blocks cut
// short), the two tabs' rows, and the sheet opened by the controller view's
// Enclosure button over the simulated SAF-TE enclosure with Locate
// repeating under its box, and over hand-made bytes the simulated
// controller keeps in its state file.
#include <QCoreApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "clients/host/app/window_makers.h"
#include "clients/host/admin/enclosure_sheet.h"
#include "clients/host/card/enclosure_button.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using namespace host;
using Entry = std::vector<uint8_t>;

// A raw report: blocks from byte 8, the total length at bytes 5-6.
class RawReport {
public:
  // The length field counts the count byte as well as the entries, so it starts from 1: two 4-byte
  // fans give length 9 and count 2. The reference returned lets calls chain on a temporary, which
  // lives until Done has copied the bytes out.
  RawReport &Block(uint8_t type, const std::vector<Entry> &entries) {
    size_t length = 1;
    for (const Entry &e : entries) length += e.size();
    return Head(type, length, entries.size()).Add(entries);
  }
  // Writes the 4-byte block head as told, high byte of the length first, without checking it
  // against what follows. Tests use it directly to make heads whose length or count disagrees with
  // the data.
  RawReport &Head(uint8_t type, size_t length, size_t count) {
    bytes_.insert(bytes_.end(), {type, uint8_t(length >> 8), uint8_t(length), uint8_t(count)});
    return *this;
  }
  RawReport &Add(const std::vector<Entry> &entries) {
    for (const Entry &e : entries) bytes_.insert(bytes_.end(), e.begin(), e.end());
    return *this;
  }
  // A total of 0 stands for the real size; another value is written as given, even if it is false.
  // 4000, for example, goes in as 0x0F and 0xA0. The fields are set in a copy, so the builder
  // itself keeps zeros there.
  std::vector<uint8_t> Done(size_t total = 0) const {
    std::vector<uint8_t> out = bytes_;
    if (!total) total = out.size();
    out[5] = uint8_t(total >> 8);
    out[6] = uint8_t(total);
    return out;
  }

private:
  // The eight header bytes exist from the start, so the first block lands at byte 8 and Done can
  // write bytes 5 and 6 even with no block added.
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(8);
};

// The low bits of byte0 hold the state, 1 for OK and 2 for failed in the cases below, and higher
// bits are flags: 0x05 is OK with flag 0x04, and 0x11 is OK with flag 0x10. Byte 2 names the
// enclosure that the element is filed under.
Entry Element(uint8_t byte0, uint8_t value, uint8_t enclosure) { return {byte0, value, enclosure, 0}; }
Entry Descriptor(uint8_t enclosure, bool ses) {
  Entry d(40);
  d[0] = uint8_t(0x01 | (ses ? 0x10 : 0));
  d[1] = 6;
  d[2] = enclosure;
  for (size_t i = 0; i < 8; ++i) d[4 + i] = uint8_t(0xA0 + i);
  // The vendor text fills its eight bytes, 12 to 19, exactly. The 0x01 after KIVSYS checks that
  // the reader stops at an unprintable byte, so the X behind it must not show. Product and version
  // are shorter than their fields and end at the zeros left in d.
  const std::string vendor = "KIVSYS\x01X", product = "BAY", version = "1.0";
  std::copy(vendor.begin(), vendor.end(), d.begin() + 12);
  std::copy(product.begin(), product.end(), d.begin() + 20);
  std::copy(version.begin(), version.end(), d.begin() + 36);
  return d;
}

// Each case changes one thing about enclosure 1 and checks the status that results, from 1 for
// nothing wrong up to 3 for the worst. The temperature cases show that the offset depends on the
// kind: an SES reading loses 20 (70 is 50C), a SAF-TE one 10 (59 is 49C). Reading 0xF0 must count
// as negative; taken as 240 it would be far too hot.
TEST(EnclosureReportBytes, TheJudgementsEdgeCases) {
  struct Case {
    const char *name;
    std::vector<uint8_t> raw;
    uint8_t status; // of enclosure 1
  };
  const Entry fan_ok = Element(1, 2, 1), supply_ok = Element(1, 0, 1), supply_flagged = Element(0x05, 0, 1);
  const Case cases[] = {
      {"two supplies, two running fans", RawReport().Block(6, {Descriptor(1, true)}).Block(1, {fan_ok, fan_ok}).Block(2, {supply_ok, supply_ok}).Done(), 1},
      {"supplies but no fan: no running fan", RawReport().Block(6, {Descriptor(1, true)}).Block(2, {supply_ok, supply_ok}).Done(), 3},
      {"fans but no supply: fans not judged", RawReport().Block(6, {Descriptor(1, true)}).Block(1, {Element(2, 0, 1)}).Done(), 1},
      {"one running fan", RawReport().Block(6, {Descriptor(1, true)}).Block(1, {fan_ok}).Block(2, {supply_ok, supply_ok}).Done(), 2},
      {"one supply with its flag", RawReport().Block(6, {Descriptor(1, true)}).Block(1, {fan_ok, fan_ok}).Block(2, {supply_flagged}).Done(), 1},
      {"one supply without its flag", RawReport().Block(6, {Descriptor(1, true)}).Block(1, {fan_ok, fan_ok}).Block(2, {supply_ok}).Done(), 2},
      {"SES sensor 70: 50C", RawReport().Block(6, {Descriptor(1, true)}).Block(3, {Element(1, 70, 1)}).Done(), 2},
      {"SES sensor 90: 70C", RawReport().Block(6, {Descriptor(1, true)}).Block(3, {Element(1, 90, 1)}).Done(), 3},
      {"SAF-TE sensor 59: 49C", RawReport().Block(6, {Descriptor(1, false)}).Block(3, {Element(1, 59, 1)}).Done(), 1},
      {"sensor below zero stays cold", RawReport().Block(6, {Descriptor(1, true)}).Block(3, {Element(1, 0xF0, 1)}).Done(), 1},
      {"UPS on low battery", RawReport().Block(6, {Descriptor(1, true)}).Block(5, {Element(0x11, 0, 1)}).Done(), 2},
      {"UPS failed", RawReport().Block(6, {Descriptor(1, true)}).Block(5, {Element(2, 0, 1)}).Done(), 3},
  };
  for (const Case &c : cases) {
    EnclosureReport report(c.raw);
    // Records are indexed by enclosure number. A missing descriptor is caught here first, so that
    // a wrong status below points at the judgement and not at the walk.
    ASSERT_TRUE(report.records[1].present) << c.name;
    EXPECT_EQ(report.records[1].status, c.status) << c.name;
  }
}

TEST(EnclosureReportBytes, MalformedReportsYieldWhatFitsAndNothingMore) {
  {
    SCOPED_TRACE("a length field below 8");
    // A total of 7 ends before the first block at byte 8, so the descriptor is not read although
    // its bytes are there. A report without enclosures still has an overall status, 2.
    EnclosureReport report(RawReport().Block(6, {Descriptor(1, true)}).Done(7));
    EXPECT_FALSE(report.HasEnclosures());
    EXPECT_EQ(report.GetOverallStatus(), 2);
  }
  {
    SCOPED_TRACE("a type-3 block with n = 0, then a descriptor");
    // With n = 0 the element size (N - 1) / n would divide by zero. Length 5 also claims four
    // bytes of elements that were not added: a reader that skipped them would jump over the head
    // of the descriptor block and miss enclosure 2.
    EnclosureReport report(RawReport().Head(3, 5, 0).Block(6, {Descriptor(2, true)}).Done());
    EXPECT_TRUE(report.records[2].present);
    EXPECT_EQ(report.records[2].sensors.count, 0);
  }
  {
    SCOPED_TRACE("a type-3 block with N = 0");
    // A length of 0 does not even cover the count byte, so N - 1 falls below zero. The three
    // sensors claimed by the count must not be read from beyond the report.
    EnclosureReport report(RawReport().Block(6, {Descriptor(2, true)}).Head(3, 0, 3).Done());
    EXPECT_EQ(report.records[2].sensors.count, 0);
  }
  {
    SCOPED_TRACE("8-byte sensor elements by (N - 1) / n");
    // The element size comes from the head: (17 - 1) / 2 = 8. A fixed step of 4 would take the
    // first element's 9s for the second sensor and never reach the reading 45.
    EnclosureReport report(RawReport().Block(6, {Descriptor(1, true)}).Head(3, 17, 2)
                               .Add({{1, 40, 1, 0, 9, 9, 9, 9}, {1, 45, 1, 0, 9, 9, 9, 9}}).Done());
    ASSERT_EQ(report.records[1].sensors.count, 2);
    EXPECT_EQ(report.records[1].sensors.reading[1], 45);
  }
  {
    SCOPED_TRACE("a descriptor cut short ends the walk");
    // The fan comes before the descriptor, which shows two things: what was read before the cut is
    // kept, and elements are counted for an enclosure whose descriptor has not been seen.
    std::vector<uint8_t> raw = RawReport().Block(1, {Element(1, 1, 1)}).Block(6, {Descriptor(1, true)}).Done();
    raw.erase(raw.end() - 10, raw.end()); // the last descriptor loses ten bytes
    // The length is set to the new size, 60 - 10 = 50, so the cut shows as a block that runs past
    // the total. A total larger than the bytes is a separate case below.
    raw[5] = uint8_t(raw.size() >> 8), raw[6] = uint8_t(raw.size());
    EnclosureReport report(raw);
    EXPECT_EQ(report.records[1].fans.count, 1);
    EXPECT_FALSE(report.records[1].present);
  }
  {
    SCOPED_TRACE("20 fans in one block keep 16; enclosure 33 skipped");
    std::vector<Entry> fans(20, Element(1, 1, 1));
    // The 21 fans share one block, so its count field says 21 while the record's array takes 16.
    // Row count follows the fans kept, not the count field.
    fans.push_back(Element(1, 1, 33));
    EnclosureReport report(RawReport().Block(6, {Descriptor(1, false)}).Block(1, fans).Done());
    EXPECT_EQ(report.records[1].fans.count, 16);
    EXPECT_EQ(report.records[1].row_count, 16);
  }
  {
    SCOPED_TRACE("a length field beyond the bytes that came");
    // The report has 8 + 4 + 40 = 52 bytes but claims 4000. The walk must be bounded by the bytes
    // received, and the whole descriptor within them still counts.
    std::vector<uint8_t> raw = RawReport().Block(6, {Descriptor(1, true)}).Done(4000);
    EnclosureReport report(raw);
    EXPECT_TRUE(report.records[1].present);
  }
}

// One report with a block of each type from 1 to 7, so that every column of the details tab gets
// text. The type-7 entry carries no enclosure number; its row appears under enclosure 0, where
// 0x11 0x22 0x33 0x44 0x55 shows as "11 22:33 44:55".
TEST(EnclosureReportBytes, BothTabsRows) {
  const std::vector<uint8_t> raw = RawReport()
                                       .Block(6, {Descriptor(0, false), Descriptor(1, true)})
                                       .Block(1, {Element(1, 2, 1), Element(2, 0, 1)})
                                       .Block(2, {Element(1, 0, 1)})
                                       .Block(3, {Element(1, 70, 1)})
                                       .Block(4, {Element(0x05, 0, 1)})
                                       .Block(5, {Element(0x1D, 0, 1)})
                                       .Block(7, {Entry{1, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0}})
                                       .Done();
  EnclosureReport report(raw);
  const std::vector<EnclosureRow> info = InformationRows(report);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0].cells[0], "? Critical") << "enclosure 0 holds the addressing error";
  EXPECT_EQ(info[1].cells, (std::vector<std::string>{"1 Critical", "SES", " a0 a1 a2 a3 a4 a5 a6 a7", "KIVSYS",
                                                     "BAY", "1.0", "6"}))
      << "an unprintable vendor byte ends the text";
  const std::vector<EnclosureRow> details = DetailsRows(report);
  ASSERT_EQ(details.size(), 3u) << "enclosure 0: one error row; enclosure 1: two fan rows";
  EXPECT_EQ(details[0].cells[7], "0 Addressing 11 22:33 44:55");
  // The first row of an enclosure carries its status and description. Fan value 2 shows as High,
  // sensor 70 as 70 - 20 = 50C, and UPS byte 0x1D is 0x01 (OK) plus the flags 0x04, 0x08 and 0x10,
  // which give the three texts after OK.
  const std::vector<std::string> first{"1 Critical", "OK", "0 OK High", "0 OK", "0 OK 50C ", "0 OK ON",
                                       "0 OK AC Fail DC Fail Low Bat", "",
                                       "Type=SES Slots=6 WWN= a0 a1 a2 a3 a4 a5 a6 a7 Vendor=KIVSYS Product=BAY Ver=1.0",
                                       ""};
  EXPECT_EQ(details[1].cells, first);
  EXPECT_EQ(details[1].picture, 1);
  // Further rows of the same enclosure leave the first cell empty, and the picture follows the
  // row's own fan: 1 for the running one, 3 for the failed one.
  EXPECT_EQ(details[2].cells[0], "");
  EXPECT_EQ(details[2].cells[2], "1 Failed");
  EXPECT_EQ(details[2].picture, 3);
}

// The sheet as the user opens it: the controller view's Enclosure button in
// the frame main() builds; steps run while it is open, then Close.
class EnclosureSheetTest : public WindowsProgram {
protected:
  // A fatal failure in the base's SetUp returns only from that function, and app may then be null,
  // so it is checked before app is used.
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Interaction = &stepping;
  }
  // The app gets its plain boxes back before the base shuts down, because stepping belongs to this
  // class and is destroyed before the base's members.
  void TearDown() override {
    if (app) app->m_Interaction = &boxes;
    WindowsProgram::TearDown();
  }
  // The dialog is announced before the button is pressed, since the steps run while the sheet is
  // open. A failing ASSERT inside steps returns only from steps, so Close is still pressed and the
  // sheet does not stay open. The last check catches a press that opened no sheet.
  void WithEnclosureSheet(const std::function<void(EnclosureSheet &)> &steps) {
    boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
      steps(dynamic_cast<EnclosureSheet &>(d));
      EXPECT_TRUE(clienttest::Press(d, "Close"));
      return d.result();
    });
    ASSERT_NE(Card().EnclosureButton(), nullptr);
    // The button lies below the frame's room: the user scrolls to it.
    ScrollCardToTheEnd();
    EXPECT_TRUE(clienttest::Press(*Card().EnclosureButton()));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
  // The sheet's tab of index, clicked.
  static void ClickTab(EnclosureSheet &sheet, int index) {
    // Clicks the middle of the tab as a user would, instead of setting the current index, so the
    // tab bar's own mouse handling is tested too.
    QTabBar *bar = sheet.Tabs()->tabBar();
    clienttest::Click(*bar, bar->tabRect(index).center());
  }

  // Passes boxes on with a hook, inside_box, that a test can set to run code while a message box
  // is open.
  BoxesWithStep stepping{boxes};
};

TEST_F(EnclosureSheetTest, TheSimulatedSafteEnclosureAndLocate) {
  WithEnclosureSheet([&](EnclosureSheet &sheet) {
    EXPECT_TRUE(clienttest::SaveOpened(sheet, "host", "EnclosureInfoTab"));
    ASSERT_TRUE(sheet.Report().HasEnclosures());
    QTreeWidget *info = sheet.InfoTab()->List();
    ASSERT_EQ(info->topLevelItemCount(), 1);
    EXPECT_EQ(info->topLevelItem(0)->text(1), "SAF-TE");
    EXPECT_EQ(info->topLevelItem(0)->text(6), "6");
    EXPECT_EQ(sheet.InfoTab()->SelectedEnclosure(), 1);
    EXPECT_FALSE(sheet.DetailsTab()->Built()) << "built when it becomes active";
    ClickTab(sheet, 1);
    EXPECT_TRUE(sheet.DetailsTab()->Built());
    EXPECT_EQ(sheet.DetailsTab()->List()->topLevelItemCount(), 2) << "two fans";
    EXPECT_TRUE(clienttest::SaveOpened(sheet, "host", "EnclosureDetailsTab"));

    // Blocks sent before Locate is pressed are counted first, so that only the new ones are
    // judged.
    const size_t before = BlocksWith(148).size();
    // Keeps the event loop turning while the box is open, so the repeat timer can fire, until
    // three more blocks have come. The 20-second limit turns a Locate that does not repeat into a
    // failed check below instead of a hang.
    stepping.inside_box = [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (BlocksWith(148).size() < before + 3 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    boxes.ExpectBox("This will affect system performance.\nWhen finished locating, click 'OK'.", plat::IDOK);
    EXPECT_TRUE(clienttest::PressId(sheet, 100));
    // The hook refers to local variables of these steps, so it is cleared before they go out of
    // scope.
    stepping.inside_box = nullptr;
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_FALSE(sheet.LocateRunning());
    const std::vector<std::vector<uint8_t>> located = BlocksWith(148);
    ASSERT_GE(located.size(), before + 3) << "repeated while the box was open";
    for (size_t i = before; i < located.size(); ++i) EXPECT_EQ(located[i][22], 0x11);
  });
}

TEST_F(EnclosureSheetTest, AFailedLocateStopsTheTimer) {
  WithEnclosureSheet([&](EnclosureSheet &sheet) {
    std::string said;
    // With a skip of 1 and a count of 1, the first locate command goes through and the next is
    // refused, so the failure falls in a repeat and not in the button press.
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "148", "0x8104", "--count", "1", "--skip", "1"}, &said), 0)
        << said;
    // The refusal's own box opens inside a tick: only the locate box waits.
    bool waiting = false;
    // Processing events here can open the refusal's box, which calls this hook again. Without the
    // flag, the inner call would wait for the timer to stop while the tick that has to stop it is
    // held up beneath it, until the 20 seconds ran out.
    stepping.inside_box = [&] {
      if (waiting) return;
      waiting = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (sheet.LocateRunning() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      waiting = false;
    };
    boxes.on_unexpected = [](const std::string &) {}; // the connection's own box for the refusal
    boxes.ExpectBox("This will affect system performance.\nWhen finished locating, click 'OK'.", plat::IDOK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(clienttest::PressId(sheet, 100));
    stepping.inside_box = nullptr;
    // The limit lies below the hook's 20 seconds, so a wait that ended only by its deadline fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15))
        << "the failure stopped the timer while the box was open";
    EXPECT_FALSE(sheet.LocateRunning());
  });
}

// pci0's environment status from its state file's "env_status" store:
// hand-made bytes (an SES enclosure with a failed fan and a hot sensor)
// written there before the program starts on that host.
class EnclosureFromState : public EnclosureSheetTest {
protected:
  static std::vector<uint8_t> HandMadeReport() {
    return RawReport()
        .Block(6, {Descriptor(1, true)})
        .Block(1, {Element(1, 2, 1), Element(2, 0, 1)})
        .Block(2, {Element(1, 0, 1)})
        .Block(3, {Element(1, 75, 1)})
        .Done();
  }
  std::string Scenario() override { return scenario_; }
  // The order matters: scenario_ is set before anything asks Scenario() for it, a first run makes
  // the host write a state file, the host is stopped before that file is edited, and the base's
  // SetUp comes last so that the program meets the edited state.
  void SetUp() override {
    const std::string state = ShellTest::dir.file("host-state.json");
    scenario_ = ShellTest::dir.file("state-scenario.json");
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    host["state"] = state;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server reads it.
    std::ofstream(scenario_) << host.dump(2);
    // A first run of the host writes its state once something changes.
    StartRealServer(scenario_);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Control({{"cmd", "step"}, {"ms", 1}}).is_object());
    StopRealServer();
    // Parsing without exceptions yields a discarded value for a missing or broken file, which the
    // is_object check below turns into a plain test failure.
    nlohmann::json kept = nlohmann::json::parse(std::ifstream(state), nullptr, false);
    ASSERT_TRUE(kept.is_object() && kept["units"].contains("pci0")) << "the host kept its state";
    std::string hex;
    for (uint8_t b : HandMadeReport()) {
      // Room for two hex digits and the closing zero; %02x keeps the leading zero, so 5 becomes
      // "05" and each byte takes two characters.
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    kept["units"]["pci0"]["stores"]["env_status"] = hex;
    std::ofstream(state) << kept.dump();
    EnclosureSheetTest::SetUp();
  }
  // Reads one text per column, then cuts or pads the row to the number of cells expected, so the
  // two vectors can be compared whole.
  static std::vector<std::string> Texts(QTreeWidget *list, int row, size_t cells) {
    std::vector<std::string> texts;
    for (int c = 0; c < list->columnCount(); ++c) texts.push_back(list->topLevelItem(row)->text(c).toStdString());
    texts.resize(cells);
    return texts;
  }
  std::string scenario_;
};

TEST_F(EnclosureFromState, HandMadeBytesReachBothTabs) {
  // The same bytes are parsed here directly, and the sheet must show what this gives after they
  // have passed through the host. The literal checks before the sheet opens pin the direct result,
  // so an error common to both sides would not go unnoticed in those cells.
  const EnclosureReport expected(HandMadeReport());
  const std::vector<EnclosureRow> info = InformationRows(expected), details = DetailsRows(expected);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].cells, (std::vector<std::string>{"1 Critical", "SES", " a0 a1 a2 a3 a4 a5 a6 a7", "KIVSYS",
                                                     "BAY", "1.0", "6"}));
  ASSERT_EQ(details.size(), 2u) << "a row a fan";
  EXPECT_EQ(details[1].cells[2], "1 Failed");
  WithEnclosureSheet([&](EnclosureSheet &sheet) {
    QTreeWidget *list = sheet.InfoTab()->List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(Texts(list, 0, info[0].cells.size()), info[0].cells);
    ClickTab(sheet, 1);
    list = sheet.DetailsTab()->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(Texts(list, r, details[size_t(r)].cells.size()), details[size_t(r)].cells) << r;
  });
}

} // namespace
} // namespace hostwindows
