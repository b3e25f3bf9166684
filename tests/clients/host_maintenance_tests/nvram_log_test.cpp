// The NVRAM error log: entry texts, the walk over a scripted peer's bogus
// numbers, and the page and the controller log report on the simulated
// controller's log through the real kivserv.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>

#include "clients/host/events/sense_texts.h"
#include "clients/host/files/controller_log_report.h"
#include "clients/host/files/nvram_log_texts.h"
#include "clients/host/link/nvram_log.h"
#include "clients/host/admin/error_table_sheet.h"
#include "clients/host/admin/nvram_error_log.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/host_maintenance_tests/maintenance_fixture.h"
#include "tests/clients/support/user_path.h"
#include "tests/clients/support/fake_server.h"

namespace hostmaintenance {
namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

// Checks the wording of NVRAM log entries, the walk that reads them by number, and the page and
// report that show them. The text test builds its entries here and needs no controller. BogusLog
// answers the log requests from its own fields, so each case sets a claimed range and an answer,
// then counts the reads. The page test raises events on the simulated log, and its steps depend on
// their order: the row count, the button states and the report all rest on the events raised
// before.
NvramLogEntry SenseEntry(uint8_t key, uint8_t asc, uint8_t ascq) {
  NvramLogEntry e;
  e.sequence = 12;
  e.time = 3725;
  e.code = 28;
  e.channel = 1;
  e.target = 4;
  e.data[0] = 0x70;
  e.data[2] = key;
  e.data[12] = asc;
  e.data[13] = ascq;
  return e;
}

TEST(NvramLogTexts, TimesNamesAndEntries) {
  // The last case prints a calendar date, which depends on the local time zone; tzset makes the C
  // library take up the changed TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    uint32_t t;
    bool line_end;
    // 3725 is 3600 + 2 * 60 + 5. Zero hours are left out but zero minutes are printed, as in the
    // two-day case. 31536000 seconds are 365 days, so one more day gives a date, 2 January 1971,
    // instead of an uptime.
    const char *text;
  } times[] = {
      {3725, false, "1 Hr 2 Min 5 Sec since system started."},
      {59, true, "0 Min 59 Sec since system started.\n"},
      {2 * 86400 + 7, false, "Days:2 0 Min 7 Sec since system started."},
      {31536000 + 86400, false, "Sat Jan  2 00:00:00 1971"},
  };
  for (const Case &c : times) EXPECT_EQ(NvramTimeText(c.t, c.line_end), c.text) << c.t;
  EXPECT_EQ(NvramEventName(28), "VXLEV_PHYSDEV_REQSENSE");
  EXPECT_EQ(NvramEventName(0x3E7), "0x3e7");

  // Key 9 is SCSI's vendor-specific sense key. ASC 0x81 and ASCQ 0x05 give 0x0105, the pair 0x8105
  // without its top bit, in place of the entry's own code 28.
  const NvramLogEntry vendor = SenseEntry(9, 0x81, 0x05);
  EXPECT_EQ(vendor.EffectiveCode(), 0x0105u) << "vendor-specific sense names its own event";
  EXPECT_NE(NvramReportEntry(vendor, 0).find("Event= 105:"), std::string::npos);
  const NvramLogEntry sense = SenseEntry(3, 0x11, 0x00);
  const auto row = NvramRow(sense);
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[0], "12");
  EXPECT_EQ(row[3].substr(0, 9), "70 00 03 ");
  EXPECT_EQ(row[4], "1 Hr 2 Min 5 Sec since system started.");
  const std::string entry = NvramReportEntry(sense, 2);
  // The event number is upper-case hex padded to four places: 28 prints as "  1C" here and the
  // vendor event above as " 105".
  EXPECT_EQ(entry.substr(0, 72), "\n\nSeqNo=12 ctl=2 chn=1 tgt=4 lun=0 Event=  1C:VXLEV_PHYSDEV_REQSENSE\nlog");
  EXPECT_NE(entry.find("Sense Data:\nCC:70 KEY:03 ASC:11 ASCQ:00\n 70  00  03 "), std::string::npos);
  // Event 896 prints its detail byte in hex ahead of the sense data, and the sense bytes are
  // dumped even though none were set.
  NvramLogEntry hang;
  hang.code = 896;
  hang.detail = 0xAB;
  hang.time = 400000000;
  EXPECT_NE(NvramReportEntry(hang, 0).find("Event Subcode:ab\nSense Data:\n 00 "), std::string::npos);
  NvramLogEntry other;
  other.code = 1;
  EXPECT_EQ(NvramRow(other)[3], "N/A");
}

// A peer whose log answers with numbers that would walk back or wrap.
class BogusLog : public hostlink::HostLinkTest {
protected:
  void SetUp() override {
    // The port and the answers are in place before Connect, so that the peer can reply to whatever
    // it sends.
    app.m_DataPort = fake.port();
    fake.Respond([this](const Bytes &r) { return Reply(r); });
    ASSERT_EQ(link.Connect(app.GetCurrentServerAddress()), 0);
    link.m_NewInterface = 1;
  }
  void TearDown() override { link.Disconnect(); }
  // Plays the log for sub-opcode 153 and gives other requests the stock reply. Byte 114 selects
  // the function: 1 returns the capacity and the first and last numbers, 3 returns one entry.
  clienttest::Answer Reply(const Bytes &r) {
    Bytes reply = FakeServer::NcmdReply(r);
    if (r[proto::kNcmdSubOpcode] != 153) return FakeServer::One(reply);
    uint8_t *d = &reply[proto::kNcmdData];
    if (r[114] == 1) {
      proto::put_u32le(d, max_entries);
      proto::put_u32le(d + 4, 10);
      proto::put_u32le(d + 8, first);
      proto::put_u32le(d + 12, last);
    } else if (r[114] == 3) {
      ++reads;
      // The request carries the wanted number at byte 116. The reply carries the number the entry
      // claims to have, which the case's function may set to something else.
      proto::put_u32le(d, answer(proto::get_u32le(&r[116])));
      proto::put_u32le(d + 8, 1);
    }
    return FakeServer::One(reply);
  }
  FakeServer fake;
  // app belongs to the base class, so it exists before this reference is bound.
  host::CServerConnection &link = app.Link();
  uint32_t max_entries = 1024, first = 0, last = 0;
  std::function<uint32_t(uint32_t)> answer;
  int reads = 0;
};

// An answer at or behind the number asked for must still move the walk on by one: 5 to 9 takes
// five reads. With n + 3 it asks for 0, 4 and 8, and the answer 11 lies past the end. After
// 0xFFFFFFFF the next number would wrap to 0, so one read ends it. The last case stops at the
// capacity of 4, not at entry 100.
TEST_F(BogusLog, TheWalkNeverGoesBackOrWraps) {
  struct Case {
    const char *what;
    uint32_t max_entries, first, last;
    std::function<uint32_t(uint32_t)> answer;
    int reads;
  } cases[] = {
      {"each entry claims number 0", 1024, 5, 9, [](uint32_t) { return 0u; }, 5},
      {"numbers ahead skip", 1024, 0, 9, [](uint32_t n) { return n + 3; }, 3},
      {"the last number", 1024, 0xFFFFFFF0, 0xFFFFFFFF, [](uint32_t) { return 0xFFFFFFFFu; }, 1},
      {"a log claiming more than it holds", 4, 0, 100, [](uint32_t) { return 0u; }, 4},
  };
  for (const Case &c : cases) {
    max_entries = c.max_entries;
    first = c.first;
    last = c.last;
    answer = c.answer;
    reads = 0;
    // A new walker for each case, so no position reached in the case before carries over.
    NvramLogWalker walker;
    ASSERT_TRUE(walker.CheckNew(link)) << c.what;
    walker.ReadNew(link, [](const NvramLogEntry &) {});
    EXPECT_EQ(reads, c.reads) << c.what;
  }
}

// The NVRAM Error Log page of the Error Table sheet in the frame main()
// builds, over pci0's log.
TEST_F(ErrorTableFrame, TheNvramPageListsClearsAndReportsTheSimulatedLog) {
  // Bytes 2, 12 and 13 of the sense data are key, ASC and ASCQ: 09 81 05 in the first event, 03 11
  // 00 in the second.
  Raise(28, 2, "700009000000000a000000008105");
  Raise(28, 3, "700003000000000a000000001100");
  Raise(3, 4);
  // Administration > Error Table, on its NVRAM Error Log page.
  CErrorTableSheet *sheet = OpenErrorTable([](CErrorTableSheet &s) -> QWidget * { return s.NvramPage(); });
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Tabs()->count(), 2) << "new interface with capability bit 0";
  EXPECT_EQ(sheet->Tabs()->tabText(1), "NVRAM Error Log");
  CNVRAMErrorLog &page = *sheet->NvramPage();
  // The log may already hold entries, so later checks count from here.
  const int before = page.RowCount();
  ASSERT_GE(before, 3);
  // The newest entry comes first: row 0 is the event raised last, which has no sense data, and row
  // 1 is the medium error before it.
  EXPECT_EQ(page.Row(0)[3], "N/A");
  EXPECT_EQ(page.Row(1)[2], SenseText(GetSenseTextIndex(0x1100)));
  EXPECT_FALSE(Button(page, 2544)->isEnabled());
  EXPECT_TRUE(Button(page, 2545)->isEnabled()) << "Clear Log after new entries";
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CNVRAMErrorLog"));

  Raise(3, 1);
  page.OnNewEntries();
  EXPECT_TRUE(Button(page, 2544)->isEnabled()) << "0x415 enables Refresh";
  sheet->OnNewEntries(0x415);
  EXPECT_TRUE(clienttest::Press(*Button(page, 2544)));
  EXPECT_EQ(page.RowCount(), before + 1);

  // The report, with the flash descriptor unreadable here; a name without
  // an extension gets ".log".
  const std::string report_path = ShellTest::dir.file("ctl.log");
  boxes.on_unexpected = [](const std::string &) {}; // the descriptor read's own box
  boxes.ExpectFile(ShellTest::dir.file("ctl"));
  EXPECT_TRUE(clienttest::Press(*Button(page, 2546)));
  EXPECT_FALSE(std::ifstream(ShellTest::dir.file("ctl")).is_open());
  std::ifstream in(report_path);
  // A report that was not written reads as an empty string, and the checks below then fail.
  const std::string report((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(report.rfind("Log Report generated on ", 0), 0u);
  EXPECT_NE(report.find("CONTROLLER 0 INFORMATION:\n"), std::string::npos);
  EXPECT_NE(report.find("PHYSICAL DRIVE INFORMATION:\n===========================\n\nChannel Number     : 0\n"),
            std::string::npos);
  EXPECT_NE(report.find("Device Type        : Disk\n"), std::string::npos);
  // Every device to the search's end: the SAF-TE processor at 0:6 and the
  // disk after it, the last one.
  EXPECT_NE(report.find("Channel Number     : 0\nTarget ID          : 6\nDevice Type        : Processor\n"),
            std::string::npos) << report;
  EXPECT_NE(report.find("Channel Number     : 1\nTarget ID          : 0\nDevice Type        : Disk\n"),
            std::string::npos) << report;
  EXPECT_NE(report.find("LOGICAL DRIVE INFORMATION:"), std::string::npos);
  EXPECT_NE(report.find("MB\nArm Info:\n    Channel: 0  Target: 0  \n"), std::string::npos) << report;
  EXPECT_NE(report.find("Maximum Entries Supported          : 1024\n"), std::string::npos);
  EXPECT_NE(report.find("NVRAM Logged:\n-------------\n\n"), std::string::npos);
  EXPECT_NE(report.find("Event= 105:"), std::string::npos) << "vendor-specific sense under its own code";
  EXPECT_NE(report.find("Report generated by: \n    NVRAM Error Logging Utility ("), std::string::npos);

  // Clear Log: the list empties and stays so; Clear Log goes off.
  EXPECT_TRUE(clienttest::Press(*Button(page, 2545)));
  EXPECT_EQ(page.RowCount(), 0);
  EXPECT_FALSE(Button(page, 2545)->isEnabled());
  sheet->close(); // as the window system closes it
  // The sheet goes away only as events are pumped, and the application's pointer is cleared with
  // it. Neither sheet nor page may be used from here on.
  EXPECT_TRUE(PumpGone([&] { return !app->m_ErrorTableSheet; }));
}

} // namespace
} // namespace hostmaintenance
