// The Log Information Viewer. In rukcl as its main() builds it (signed on
// to a server of the simulated host, events sent to its listener from the
// server's address as the server's event daemon sends them): its rows and
// log lines, its picture, the sort by a click on a heading, the "More
// Information" dialog on a double click, the close and the help key. On a
// viewer made as the application makes it: the row limit, the log file's
// reopen rules and events that arrive while the file is reopened.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "clients/san/events/event_table.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/list_output_frame.h"
#include "tests/clients/san_events_tests/san_events_support.h"
#include "tests/clients/san_views_tests/event_sender.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/clients/support/user_path.h"
#include "tests/clients/support/viewer_fixture.h"

using namespace san;

namespace {

class Viewer : public clienttest::ViewerFixture<CListOutputFrame, LogViewerContext> {
protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    InitEventTable();
  }

  std::unique_ptr<CListOutputFrame> Make(EventLogSettings s, size_t rows = 100) {
    LogViewerContext c;
    c.code_of_id = [](uint32_t id) { return EventCodeFromUserId(id); };
    return MakeFrame(s, rows, std::move(c));
  }

  static ViewerEvent Event(uint32_t id, uint32_t priority, uint8_t type = 'd', uint32_t seq = 1) {
    ViewerEvent e = CommonEvent<ViewerEvent>(id, priority, seq);
    e.server = "alpha";
    e.source_time = "2001/09/09  01:46:30";
    e.type_letter = type;
    e.controller = 1;
    return e;
  }
};

} // namespace

TEST_F(Viewer, KeepsTheLastRowsOfItsSize) {
  ExpectKeepsTheLastRows(Make({false, false, log_}, 100), [](uint32_t i) { return Event(12, 1, 'd', i); });
  EXPECT_FALSE(std::filesystem::exists(log_)); // logging off: no file
}

TEST_F(Viewer, TitlesOnlyOnAnEmptyFileAndTheReopenRules) {
  kivtest::write_file(log_, "old line\n");
  { auto f = Make({true, false, log_}); }
  EXPECT_EQ(kivtest::read_file(log_), "old line\n"); // not empty: no titles
  std::remove(log_.c_str());
  auto f = Make({true, false, log_});
  EXPECT_EQ(santest::Lines(log_).size(), 2u);

  // The first reopen opens even the same name; with "replace" it empties.
  f->ReopenLogFile({true, true, log_});
  EXPECT_EQ(kivtest::read_file(log_), "");
  f->AddEvent(Event(12, 1));
  f->ReopenLogFile({true, true, log_}); // same name again: nothing
  EXPECT_EQ(santest::Lines(log_).size(), 1u);
  f->ReopenLogFile({true, false, dir_.file("no/such/folder.log")}); // fails: the old file stays
  f->AddEvent(Event(13, 4));
  EXPECT_EQ(santest::Lines(log_).size(), 2u);
  const std::string other = dir_.file("other.log");
  f->ReopenLogFile({false, false, other}); // logging off: nothing, and no lines
  f->AddEvent(Event(14, 4));
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(santest::Lines(log_).size(), 2u);
  f->ReopenLogFile({true, false, other});
  f->AddEvent(Event(15, 4));
  EXPECT_EQ(santest::Lines(other).size(), 1u); // no titles on a reopen

  // An unopenable file at creation: rows, no file, nothing reported.
  auto g = Make({true, false, dir_.file("missing/x.log")});
  g->AddEvent(Event(12, 1));
  QApplication::processEvents();
  EXPECT_FALSE(g->LogFile().IsOpen());
  EXPECT_EQ(g->ListControl()->Model().Rows().size(), 1u);
}

TEST_F(Viewer, EventsWhileTheFileIsReopened) {
  auto f = Make({true, false, log_});
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    for (uint32_t i = 0; !stop; ++i) f->AddEvent(Event(12, 1, 'a', i));
  });
  for (int i = 0; i < 50; ++i) f->ReopenLogFile({true, false, dir_.file("log" + std::to_string(i % 3))});
  stop = true;
  listener.join();
  QApplication::processEvents();
  for (const std::string &name : {log_, dir_.file("log0"), dir_.file("log1"), dir_.file("log2")})
    for (const std::string &line : santest::Lines(name))
      EXPECT_TRUE(line.rfind("  S-12", 0) == 0 || line.rfind("ID", 0) == 0 || line.rfind("--", 0) == 0) << line;
}

TEST(EventRows, SourceTimesSortWholeAndSortsOutsideTheRowsAreRefused) {
  EventRowModel m;
  for (const char *t : {"2001/09/09  01:46:30", "2000/12/31  23:59:59", "2001/09/09  01:46:29"})
    m.Add(EventRow{{"  I-1", "4", "", t, "", "", "1", ""}, 2});
  m.HeaderClicked(3); // source times sort whole, not by year alone
  EXPECT_EQ(m.Rows()[0].cells[3], "2000/12/31  23:59:59");
  EXPECT_EQ(m.Rows()[1].cells[3], "2001/09/09  01:46:29");
  EXPECT_FALSE(m.SortRows(8, true, 0, -1));
  EXPECT_FALSE(m.SortRows(0, true, 2, 2));
}

namespace {

using namespace std::chrono_literals;

// The controller's time stamp of every event sent: 2001/09/09 01:46:40 UTC.
constexpr uint32_t kSourceTime = 1000000000;
// Events of the catalogue (a failed disk, a rebuild start) and a code no
// definition has.
constexpr uint32_t kDiskFailed = 12, kRebuildStarted = 5, kUnknownCode = 4711;

// rukcl signed on to the units scenario's server, its event log in the
// test's folder, local times in UTC, the help pages handed to a recorder.
class LogViewerFrame : public viewtest::ProgramTest {
protected:
  void SetUp() override {
    santest::UseUtc();
    log_ = dir.file("events.log");
    settings_extra = "EVENTLOGENABLED=1\nEVENTLOG_FILE_NAME=" + log_ + "\n";
    browser_ = std::make_unique<clienttest::HelpBrowser>(data, dir.path());
    StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(app->LogViewer(), nullptr) << "the frame's start opens the viewer";
    ASSERT_TRUE(PumpFor([&] { return app->Listener() && app->Listener()->ListeningPort() != 0; }, 10s));
  }
  CListOutputFrame &LogViewer() { return *app->LogViewer(); }
  QMdiSubWindow &ViewerWindow() { return *qobject_cast<QMdiSubWindow *>(LogViewer().parentWidget()); }
  // The server's event daemon sends code (controller type letter type) as
  // event sequence of controller 1.
  void Send(uint32_t code, uint32_t sequence, uint8_t type = 'd') {
    viewtest::EventPacketFields fields;
    fields.time = kSourceTime;
    fields.controller_type = type;
    ASSERT_TRUE(viewtest::SendEvent("127.0.0.1", app->Listener()->ListeningPort(), code, 1, sequence, fields));
  }
  // The viewer lists rows rows.
  void ExpectRows(size_t rows) {
    EXPECT_TRUE(PumpFor([&] { return LogViewer().ListControl()->Model().Rows().size() == rows; }, 10s))
        << LogViewer().ListControl()->Model().Rows().size();
  }
  std::vector<std::string> Column(int c) {
    std::vector<std::string> out;
    for (const EventRow &r : LogViewer().ListControl()->Model().Rows()) out.push_back(r.cells[size_t(c)]);
    return out;
  }
  // The viewer brought in front as the user does: its View menu item
  // hides the shown viewer and shows it again on top.
  void BringViewerToFront() {
    if (clienttest::MenuItemChecked(Frame(), san::cmd::kLogViewer)) Choose(san::cmd::kLogViewer);
    Choose(san::cmd::kLogViewer);
    ASSERT_TRUE(LogViewer().isVisible());
    QApplication::processEvents();
  }
  // A double click on the first cell of row.
  void DoubleClickRow(int row) {
    QTreeWidget &list = *LogViewer().ListControl();
    QTreeWidgetItem *item = list.topLevelItem(row);
    ASSERT_NE(item, nullptr);
    const QRect cells = list.visualItemRect(item);
    clienttest::DoubleClick(*list.viewport(), QPoint(cells.left() + list.columnWidth(0) / 2, cells.center().y()));
  }
  static std::string IdText(uint32_t code) {
    const common::CEventDefinition &d = san::FindEventDefinition(int32_t(code));
    return common::EventIdText(d.severityName.empty() ? 'C' : d.severityName[0], d.userEventId);
  }

  std::string log_;
  std::unique_ptr<clienttest::HelpBrowser> browser_;
};

} // namespace

TEST_F(LogViewerFrame, EventsAreListedAndLoggedAsTheyArrive) {
  BringViewerToFront();
  ASSERT_FALSE(HasFatalFailure());
  Send(kDiskFailed, 1);
  Send(kRebuildStarted, 2, 'a'); // 'a', 'n' and 0 are logged, not listed
  Send(kRebuildStarted, 3, 'n');
  Send(kRebuildStarted, 4, 0);
  EXPECT_TRUE(clienttest::WaitUntil([&] { return santest::Lines(log_).size() == 6; })) << kivtest::read_file(log_);
  ExpectRows(1);
  const EventRow &row = LogViewer().ListControl()->Model().Rows().at(0);
  EXPECT_EQ(row.cells[0], IdText(kDiskFailed));
  EXPECT_EQ(row.cells[3], "2001/09/09  01:46:40");
  EXPECT_EQ(row.cells[5], san::FindEventDefinition(kDiskFailed).description);
  EXPECT_EQ(row.cells[6], "1");
  EXPECT_EQ(row.image, EventRowImage(san::FindEventDefinition(kDiskFailed).priority));
  EXPECT_EQ(LogViewer().ListControl()->topLevelItemCount(), 1);
  EXPECT_EQ(LogViewer().ListControl()->topLevelItem(0)->text(5).toStdString(), row.cells[5]);
  const auto lines = santest::Lines(log_);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ID      Severity  Source              Ctrlr Type     Ctrlr Index    Source Time                   "
                      "Data                          Seq     Local Time                    Description");
  EXPECT_EQ(lines[1], "--      --------  ------              ----------     -----------    -----------                   "
                      "----                          ---     ----------                    -----------");
  EXPECT_EQ(lines[2].substr(0, 8), IdText(kDiskFailed) + std::string(8 - IdText(kDiskFailed).size(), ' '));
  EXPECT_EQ(lines[3].substr(38, 15), "UNKNOWN        ");
  EXPECT_TRUE(clienttest::SaveOpened(LogViewer(), "san", "CListOutputFrame"));
  EXPECT_EQ(clienttest::CutColumnTexts(LogViewer()), std::vector<std::string>{}) << "the times whole";
}

TEST_F(LogViewerFrame, AClickOnAHeadingSortsByItsKeyAndASecondTurnsItRound) {
  BringViewerToFront();
  ASSERT_FALSE(HasFatalFailure());
  Send(kRebuildStarted, 9);
  Send(kDiskFailed, 10);
  Send(kUnknownCode, 100);
  ExpectRows(3);
  QTreeWidget &list = *LogViewer().ListControl();
  QHeaderView &header = *list.header();
  auto ids = [&] {
    std::vector<uint32_t> out;
    for (const std::string &text : Column(0)) {
      uint32_t id = 0;
      EXPECT_TRUE(UserIdFromIdText(text, &id)) << text;
      out.push_back(id);
    }
    return out;
  };
  ASSERT_TRUE(clienttest::ClickHeader(list, header, 0));
  std::vector<uint32_t> sorted = ids();
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << testing::PrintToString(sorted);
  ASSERT_TRUE(clienttest::ClickHeader(list, header, 0));
  sorted = ids();
  EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend())) << testing::PrintToString(sorted);
  ASSERT_TRUE(clienttest::ClickHeader(list, header, 6));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"9", "10", "100"})) << "sequence numbers as numbers";
  EXPECT_EQ(list.topLevelItem(0)->text(6), "9");
  ASSERT_TRUE(clienttest::ClickHeader(list, header, 1));
  const std::vector<std::string> severities = Column(1);
  EXPECT_TRUE(std::is_sorted(severities.begin(), severities.end())) << testing::PrintToString(severities);
}

TEST_F(LogViewerFrame, ADoubleClickShowsTheCatalogueTextsOfTheEvent) {
  BringViewerToFront();
  ASSERT_FALSE(HasFatalFailure());
  Send(kDiskFailed, 1);
  Send(kUnknownCode, 2);
  ExpectRows(2);
  const common::CEventDefinition &failed = san::FindEventDefinition(kDiskFailed);
  bool shown = false;
  boxes.ExpectDialog("dialog698", [&](QDialog &d) {
    shown = true;
    EXPECT_EQ(d.windowTitle().toStdString(),
              "Event ID:" + IdText(kDiskFailed) + "  Severity:" + std::to_string(failed.priority));
    EXPECT_EQ(d.findChild<QLabel *>("idc690")->text().toStdString(), failed.description);
    EXPECT_FALSE(d.findChild<QPlainTextEdit *>("idc606")->toPlainText().isEmpty()) << "the catalogue's advice";
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CEventInfoDlg"));
    // F1 on the cause opens its section of the dialog's page.
    auto *cause = d.findChild<QPlainTextEdit *>("idc605");
    cause->setFocus();
    clienttest::PressKey(*cause, Qt::Key_F1);
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  DoubleClickRow(0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Pump([&] { return browser_->Pages().size() == 1; })) << testing::PrintToString(browser_->Pages());
  EXPECT_EQ(browser_->Pages(), std::vector<std::string>{browser_->PageOf(0x22021)});
  DoubleClickRow(1);
  EXPECT_EQ(boxes.Dialogs().size(), 1u) << "an id no definition has opens nothing";
  EXPECT_EQ(LogViewer().ListControl()->LastDoubleClickedRow(), 1);
}

TEST_F(LogViewerFrame, ItsCloseButtonHidesItAndF1AsksForItsPage) {
  BringViewerToFront();
  ASSERT_FALSE(HasFatalFailure());
  clienttest::PressKey(Frame(), Qt::Key_F1);
  EXPECT_TRUE(Pump([&] { return browser_->Pages().size() == 1; })) << testing::PrintToString(browser_->Pages());
  EXPECT_EQ(browser_->Pages(), std::vector<std::string>{browser_->PageOf(131717)});

  ASSERT_TRUE(clienttest::CloseByTitleBar(ViewerWindow()));
  EXPECT_TRUE(Pump([&] { return !LogViewer().isVisible(); }));
  ASSERT_NE(app->LogViewer(), nullptr) << "closing only hides it";
  EXPECT_FALSE(clienttest::MenuItemChecked(Frame(), san::cmd::kLogViewer));
  Choose(san::cmd::kLogViewer);
  EXPECT_TRUE(LogViewer().isVisible());
}
