// rukcl's intake of one event: the application's handler, the log and the
// launched-program alerts, launching with process tracking, and the save
// of the settings on close.
#include <QApplication>
#include <arpa/inet.h>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "clients/common/events/comm_channel.h"
#include "clients/platform/process.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/events/event_table.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/link/server_connection.h"
#include "protocol/record_io.h"
#include "tests/clients/san_events_tests/san_events_support.h"

using namespace san;

namespace {

// The sense data sits in spec one byte per part: 0x00020401 is shown as 2/04/01. The time is
// fixed, so the expected stamps can be written out.
proto::KivsEventInfo Packet(uint32_t code, uint32_t seq, uint32_t spec = 0, uint8_t type = 'd') {
  proto::KivsEventInfo e;
  e.hdr.ctl = 1;
  e.hdr.chn = 0;
  e.hdr.tgt = 2;
  e.seq_no = seq;
  e.event_code = code;
  e.time = 1000000000;
  e.detail = {0, type, 0, 0};
  e.spec = spec;
  return e;
}

// The children of this process: zombies and the rest.
struct ChildCount {
  int zombies = 0, running = 0;
};
// Counts direct children by reading the state and parent ID from each stat file under /proc.
// Entries that are no process have no such file and are skipped.
ChildCount Children() {
  ChildCount n;
  DIR *proc = opendir("/proc");
  while (dirent *e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    // The program name stands in parentheses and may itself contain blanks or parentheses, so the
    // fields are taken after the last ") ": "42 (a) b) S 7" gives state S and parent 7.
    if (!std::getline(stat, line) || line.rfind(") ") == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    std::sscanf(line.c_str() + line.rfind(") ") + 2, "%c %d", &state, &ppid);
    if (ppid == getpid()) ++(state == 'Z' ? n.zombies : n.running);
  }
  closedir(proc);
  return n;
}

// Feeds events to a real CClientApp, either as records or as encoded packets, and reads the
// outcome from the viewer's rows, the log file and the recorder's output. Members are destroyed in
// reverse order, so view_ goes before app_, and app_ before the context, clock and boxes it was
// set up with.
class Intake : public ::testing::Test {
protected:
  void SetUp() override {
    santest::UseUtc();
    InitEventTable();
    recorder_ = santest::WriteRecorder(dir_);
    out_ = dir_.file("out");
    context_.interaction = &boxes_;
    context_.clock = &clock_;
    app_.settings.event_log_file = dir_.file("events.log");
    app_.CreateLogViewer();
    // Events from servers are taken while the Global Status view exists.
    view_ = std::make_unique<CGlobalStatus>();
    app_.m_pGlobalStatus = view_.get();
  }
  // The viewer is deleted by hand while app_ still exists, since TearDown runs before the members
  // are destroyed.
  void TearDown() override { delete app_.LogViewer(); }

  // Pending Qt events run first, so that rows still waiting in the event loop are in the model
  // when it is copied.
  std::vector<EventRow> Rows() {
    QApplication::processEvents();
    return app_.LogViewer()->ListControl()->Model().Rows();
  }
  // The handler may rewrite the event code inside the packet. The code is therefore read back from
  // its place at byte 20, little-endian, after the call.
  void Handle(proto::KivsEventInfo e, const sockaddr_in *sender) {
    auto bytes = proto::encode_fields(e);
    app_.OnControllerEvent(sender, bytes.data(), bytes.size());
    last_code_ = proto::get_u32le(bytes.data() + 20);
  }
  std::string Launch(const std::string &args) { return recorder_ + " " + out_ + " " + args; }

  kivtest::TempDir dir_;
  std::string recorder_, out_;
  clienttest::ScriptedBoxes boxes_;
  // Ten seconds after the packets' time, so a row stamped with the current time instead of the
  // event's would show 01:46:50.
  plat::FakeClock clock_{1000000010};
  ClientContext context_;
  CClientApp app_{context_};
  std::unique_ptr<CGlobalStatus> view_;
  uint32_t last_code_ = 0;
};

} // namespace

TEST_F(Intake, TextsOfAnEvent) {
  app_.ProcessEventRecord("ctl: 1 chn: 0 tgt: 2 ", "alpha", Packet(28, 5, 0x00020401));
  app_.ProcessEventRecord("ctl: 1 ", "alpha", Packet(4711, 6)); // not in the table
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cells[0], "  E-28");
  EXPECT_EQ(rows[0].cells[5], "Request Sense Data available. 2/04/01");
  EXPECT_EQ(rows[0].cells[3], "2001/09/09  01:46:40");
  EXPECT_EQ(rows[1].cells[0], "  C-4711"); // the end entry with the event's own code
  EXPECT_EQ(rows[1].cells[1], "0");
  EXPECT_EQ(rows[1].cells[5], "Unknown");
  const auto lines = santest::Lines(app_.settings.event_log_file);
  // Two lines come before the first event and each event adds one, so index 2 is the line of event
  // 28.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[2].find("QRC900SS       1              2001/09/09  01:46:40"), std::string::npos) << lines[2];
}

// An entry runs if its first field is 1 and its mask has the bit of the event's priority. Priority
// 3 is 1 << 3 = 0x08: the first entry matches, 0x07 covers only 0 to 2, the third is switched off,
// and 0x18 holds 0x08 and 0x10.
TEST_F(Intake, LaunchEntriesRunInOrderForTheirSeverities) {
  std::array<LaunchAlert, 4> launch = {LaunchAlert{1, 0x08, Launch("one %q")}, LaunchAlert{1, 0x07, Launch("two")},
                                       LaunchAlert{0, 0x08, Launch("three")}, LaunchAlert{1, 0x18, Launch("four %S %d")}};
  app_.SetAlertSettings(app_.LogSettings(), launch);
  app_.ProcessEventRecord("ctl: 1 chn: 0 tgt: 2 ", "alpha", Packet(21, 17)); // priority 3
  // The output is read without waiting, so this also requires the launched programs to have
  // finished, one after the other, when the call returns.
  EXPECT_EQ(santest::Lines(out_), (std::vector<std::string>{"one", "17", "--", "four", "alpha", "ctl:", "1", "chn:",
                                                            "0", "tgt:", "2", "--"}));
  EXPECT_EQ(boxes_.WaitCursorDepth(), 0);
  // With the old output gone, the file can exist again only if an entry ran.
  std::remove(out_.c_str());
  app_.DispatchAlerts(0, 1, 5, "", 1, 0, 'X', "alpha", "d"); // priority past 4: nothing
  EXPECT_FALSE(std::filesystem::exists(out_));
  // A server name a command line cannot take stands as the sender's address.
  EXPECT_EQ(app_.BuildAlertCommandLine(1, 0, 0, "evil;touch x", "", "", 1, "%S", "10.1.2.3"), "'10.1.2.3' ");
}

// Eight packets are handled before the rows are checked. The one without a view, the keep-alive
// and the resend leave no row, which makes five.
TEST_F(Intake, TheHandlerNamesRewritesAndDropsEvents) {
  sockaddr_in sender{};
  sender.sin_family = AF_INET;
  sender.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  view_.reset();
  Handle(Packet(12, 9), &sender); // no Global Status view: not taken
  EXPECT_TRUE(Rows().empty());
  view_ = std::make_unique<CGlobalStatus>();
  app_.m_pGlobalStatus = view_.get();

  Handle(Packet(28, 1, 0x00098188), &sender); // not FSI: a sense event
  app_.Connection().m_NewInterface = 1;
  // 0x00098188 has bit 19 set, and its low part 0x188 is 392. Read as sense data the same value is
  // 9/81/88, as in the first row.
  Handle(Packet(28, 2, 0x00098188), &sender); // FSI: the controller's own event 392
  EXPECT_EQ(last_code_, 392u);
  Handle(Packet(28, 3, 0x00018188), &sender); // bit 19 clear: stays 28
  EXPECT_EQ(last_code_, 28u);
  Handle(Packet(516, 0), &sender);            // keep-alive
  Handle(Packet(12, 4), &sender);
  Handle(Packet(12, 4), &sender);             // a resend
  Handle(Packet(12, 5), nullptr);             // no sender
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].cells[5], "Request Sense Data available. 9/81/88");
  EXPECT_EQ(rows[1].cells[0], "  I-392");
  EXPECT_EQ(rows[1].cells[5], "Battery present.");
  EXPECT_EQ(rows[1].cells[4], "ctl: 1 ");  // the address format of 392
  EXPECT_EQ(rows[2].cells[0], "  E-28");
  EXPECT_EQ(rows[3].cells[0], "  S-12");
  // The name found for the loopback address depends on the machine, so only its presence is
  // checked.
  EXPECT_FALSE(rows[3].cells[2].empty());
  EXPECT_EQ(rows[4].cells[4], kUnknownSenderAddress);
  EXPECT_EQ(rows[4].cells[2], "");

  app_.m_bClosing = true;
  Handle(Packet(12, 6), &sender);
  EXPECT_EQ(Rows().size(), 5u);
  // Two leading lines and five events: what was dropped from the rows is not logged either.
  EXPECT_EQ(santest::Lines(app_.settings.event_log_file).size(), 7u);
}

TEST_F(Intake, LaunchingTracksItsProgram) {
  const std::string go = dir_.file("go");
  // Each copy writes one line and then waits for the go file, so the test decides how long the
  // programs run and can count the starts.
  const std::string line = "/bin/sh -c \"echo started >> " + out_ + "; while [ ! -e " + go + " ]; do sleep 0.05; done\"";
  app_.LaunchApplication({line, 1, 1});
  // The first program must be seen running before the next call, which is expected to find it so.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return santest::Lines(out_).size() == 1; }));
  app_.LaunchApplication({line, 1, 1}); // still running: not again
  app_.LaunchApplication({line, 0, 1}); // not launch-once: a second one
  ASSERT_TRUE(clienttest::WaitUntil([&] { return santest::Lines(out_).size() == 2; }));
  kivtest::write_file(go, "");
  // The replaced first child is reaped; the launch record keeps the second
  // until it is asked about or let go.
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    ChildCount n = Children();
    return n.running == 0 && n.zombies == 1;
  }));
  // One zombie remains afterwards as well, but now it is /bin/true: the earlier child has been
  // reaped in its place.
  app_.LaunchApplication({"/bin/true", 1, 1}); // asks: ended, so it starts and lets the old one go
  ASSERT_TRUE(clienttest::WaitUntil([&] { return Children().zombies == 1 && Children().running == 0; }));
  // Checked once all the scripts have ended, when a wrongly started third copy would have left its
  // line too.
  EXPECT_EQ(santest::Lines(out_).size(), 2u);

  boxes_.ExpectBox("/no/such/program -x cann't be started.", plat::IDOK);
  app_.LaunchApplication({"/no/such/program -x", 0, 1});
  EXPECT_TRUE(boxes_.AllExpectedShown());
}

TEST_F(Intake, TheSerialChannelLoadsTheAlertSettings) {
  // platform.ini is read from the data folder the program starts with.
  AppStart start;
  start.data_folder = dir_.path();
  // This local app_ hides the fixture's, because the data folder has to be given at construction.
  CClientApp app_{context_, start};
  app_.settings_context.path = dir_.file("rukcl.ini");
  app_.settings_context.install_dir = dir_.path();
  // The stray letter in 9600l is ignored: the rate is read as 9600.
  kivtest::write_file(app_.settings_context.path, "[COMM_SECTION]\nCOMM_SETTING=2,9600l,0,8,0,5\n"
                                                  "ENABLELAUNCHAPP1=1\nSEVERITYCHECK1=8\nAPPLICATION1=notify %S\n");
  kivtest::write_file(dir_.file("platform.ini"), "[SERIAL]\nCOM2=" + dir_.file("no-such-tty") + "\n");
  ASSERT_EQ(app_.InitCommChannel(nullptr), 1);
  EXPECT_EQ(common::TheCommChannel().line, (common::CommLineSettings{2, 9600, 0, 8, 0, 5}));
  // The device list counts from 0, so COM2 is at index 1.
  EXPECT_EQ(common::TheCommChannel().environment.platform.com_devices[1], dir_.file("no-such-tty"));
  EXPECT_EQ(app_.LaunchEntries()[0], (LaunchAlert{1, 8, "notify %S"}));
  app_.m_bClosing = true;
  EXPECT_EQ(common::OpenCommPort(), 0); // not while the application closes
  EXPECT_EQ(common::CloseCommChannel(), 1);
}

// Saving on close also sets m_bClosing. A missing file is created, but a missing folder is not:
// the user gets a box with the system's error instead.
TEST_F(Intake, SaveOnCloseReportsAFailedWrite) {
  app_.settings_context.path = dir_.file("rukcl.ini");
  app_.SaveSettingsOnClose();
  EXPECT_TRUE(app_.m_bClosing.load());
  EXPECT_NE(kivtest::read_file(app_.settings_context.path).find("[COMM_SECTION]"), std::string::npos);

  app_.settings_context.path = dir_.file("missing/rukcl.ini");
  boxes_.ExpectBox("Current setting can't be saved to Profile for error #2 (No such file or directory)\n" +
                       app_.settings_context.path + ": its folder does not exist.",
                   plat::IDOK);
  app_.SaveSettingsOnClose();
  EXPECT_TRUE(boxes_.AllExpectedShown());
  EXPECT_FALSE(std::filesystem::exists(app_.settings_context.path));
}
