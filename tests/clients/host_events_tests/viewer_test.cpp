// kiv2cl's Log Information Viewer: rows of the managed controllers, the
// event log file's lines, the row limit and sort, the reopen rules and the
// "More Information" dialog.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/host/files/event_definitions.h"
#include "clients/host/events/event_log_line.h"
#include "clients/host/shell/list_output_frame.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/viewer_fixture.h"

using namespace host;
using common::EventLogSettings;
using common::EventRow;
using clienttest::Lines;

namespace {

// Feeds made-up events to the log viewer and reads what comes out: rows of the list model, lines
// of the log file, and the information dialog. Each test makes its own frame with the log settings
// it needs, while the fixture supplies the file name, the scripted boxes and the closing flag. The
// events carry fixed times and texts, so whole rows and lines can be compared. Log lines are read
// straight after AddEvent, but rows only after the posted Qt events have been processed.
class HostViewer : public clienttest::ViewerFixture<CListOutputFrame, LogViewerContext> {
protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    ResetEventDefinitions();
  }

  std::unique_ptr<CListOutputFrame> Make(EventLogSettings s, size_t rows = 100) {
    return MakeFrame(s, rows, LogViewerContext{});
  }

  // The source time is stored as text, so 999999990 becomes "Sun Sep  9 01:46:30 2001" and a sort
  // by time has to work from that. Type 0, the default, counts as a managed controller and gets a
  // row.
  static LogViewEvent Event(uint32_t id, uint32_t priority, uint8_t type = 0, uint32_t seq = 1) {
    LogViewEvent e = CommonEvent<LogViewEvent>(id, priority, seq);
    e.source = "alpha";
    e.source_time = FormatAsciiTime(999999990);
    e.controller_type = type;
    return e;
  }
};

} // namespace

TEST_F(HostViewer, RowsOfManagedControllersAndGoldenLogLines) {
  // The three settings are logging on, emptying the file at the start, and the file's name.
  auto f = Make({true, false, log_});
  f->AddEvent(Event(12, 1, 0, 5));
  f->AddEvent(Event(13, 4, 'c')); // an external controller: logged, no row
  f->AddEvent(Event(14, 3, 'n', 7));
  QApplication::processEvents();
  const auto &rows = f->ListControl()->Model().Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (EventRow{{"  S-12", "1", "alpha", "Sun Sep  9 01:46:30 2001", "ctl: 1 chn: 0 tgt: 2 ",
                                "A physical disk has failed.", "5", "Sun Sep  9 01:46:40 2001"},
                               0}));
  EXPECT_EQ(rows[1].cells[0], "  W-14");
  EXPECT_EQ(rows[1].image, 1);
  EXPECT_EQ(f->ListControl()->topLevelItemCount(), 2);
  EXPECT_EQ(f->ListControl()->objectName(), "idc100");

  const auto lines = Lines(log_);
  // Two title lines and three events: the external controller's event is in the file although the
  // list has only two rows.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ID      Severity  Source              Source Time                   Data                          "
                      "SEQ     Local Time                    Description");
  EXPECT_EQ(lines[1], "--      --------  ------              -----------                   ----                          "
                      "---     ----------                    -----------");
  EXPECT_EQ(lines[2], "  S-12  1         alpha               Sun Sep  9 01:46:30 2001      ctl: 1 chn: 0 tgt: 2          "
                      "5       Sun Sep  9 01:46:40 2001      A physical disk has failed.");
  // Eighteen characters cover the id column of 8 and the severity column of 10.
  EXPECT_EQ(lines[3].substr(0, 18), "  I-13  4         ");

  closing_ = true; // nothing more is listed or logged
  f->AddEvent(Event(12, 1));
  QApplication::processEvents();
  // rows refers to the model's own list, so a row added after closing would show here.
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(Lines(log_).size(), 5u);
  clienttest::SaveScreen(*f, "host", "CListOutputFrame", 1100, 160);
}

TEST_F(HostViewer, TitlesOnlyInAnEmptyFileAndClearStartsAfresh) {
  kivtest::write_file(log_, "old line\n");
  { auto f = Make({true, false, log_}); }
  // The file already held text, so opening it added no titles and left the old line alone.
  EXPECT_EQ(kivtest::read_file(log_), "old line\n");
  { auto f = Make({true, true, log_}); } // CLEARLOGFILE 1
  // Emptying comes before the check for an empty file, so the old line is gone and the titles are
  // written.
  EXPECT_EQ(kivtest::read_file(log_), HostEventLogHeader());
  // Removed first, so that a file found afterwards could only come from the frame that has logging
  // off.
  std::remove(log_.c_str());
  { auto f = Make({false, false, log_}); } // logging off: no file
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(HostViewer, ReopenKeepsTheSameNameAndAFailedOpen) {
  auto f = Make({true, false, log_});
  f->AddEvent(Event(12, 1));
  f->ReopenLogFile({true, true, log_}); // the same name: the same file stays open, not emptied
  f->AddEvent(Event(13, 1));
  // Two titles and events 12 and 13; had the second settings' clear flag taken effect, event 12
  // would be missing.
  EXPECT_EQ(Lines(log_).size(), 4u);
  // The parent folder does not exist, so the open fails whatever the file name is.
  f->ReopenLogFile({true, false, dir_.file("no/such/folder.log")}); // fails: the old file stays
  f->AddEvent(Event(14, 1));
  EXPECT_EQ(Lines(log_).size(), 5u);
  const std::string other = dir_.file("other.log");
  f->ReopenLogFile({true, false, other});
  f->AddEvent(Event(15, 1));
  EXPECT_EQ(Lines(other).size(), 1u); // no titles on a reopen
  EXPECT_EQ(f->LogFile().RememberedName(), other);
}

TEST_F(HostViewer, KeepsTheLastRowsOfItsSize) {
  // The counter goes into the sequence number, which tells otherwise equal rows apart.
  ExpectKeepsTheLastRows(Make({false, false, log_}, 100), [](uint32_t i) { return Event(12, 1, 0, i); });
}

TEST_F(HostViewer, SortsNumbersTimesAndTexts) {
  auto f = Make({false, false, log_});
  const int64_t times[] = {999999990, 946684799, 999999989}; // 2001, 1999, 2001
  const char *sources[] = {"beta", "alpha", "gamma"};
  const uint32_t seqs[] = {9, 10, 100};
  for (int i = 0; i < 3; ++i) {
    LogViewEvent e = Event(12, uint32_t(i), 0, seqs[i]);
    e.source_time = FormatAsciiTime(times[i]);
    e.source = sources[i];
    f->AddEvent(e);
  }
  QApplication::processEvents();
  QHeaderView *header = f->ListControl()->header();
  Q_EMIT header->sectionClicked(6);
  // Compared as numbers: as text, "10" and "100" would come before "9".
  EXPECT_EQ(Column(*f, 6), (std::vector<std::string>{"9", "10", "100"}));
  // A second click on the same column turns the order round.
  Q_EMIT header->sectionClicked(6);
  EXPECT_EQ(Column(*f, 6), (std::vector<std::string>{"100", "10", "9"}));
  EXPECT_EQ(f->ListControl()->topLevelItem(0)->text(6), "100");
  Q_EMIT header->sectionClicked(3); // by time, not by weekday name
  // Sequence 10 belongs to the 1999 event, and 100 is one second earlier than 9. The order is
  // ascending again although column 6 was last sorted descending, so a change of column starts
  // afresh.
  EXPECT_EQ(Column(*f, 6), (std::vector<std::string>{"10", "100", "9"}));
  Q_EMIT header->sectionClicked(2);
  EXPECT_EQ(Column(*f, 2), (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST_F(HostViewer, DoubleClickShowsCauseAndAction) {
  auto f = Make({false, false, log_});
  f->AddEvent(Event(28, 2));
  f->AddEvent(Event(4711, 0)); // an id no entry has
  f->AddEvent(Event(12, 1));
  QApplication::processEvents();
  // The rows stand in order of arrival, so row 1 is the event with id 4711.
  DoubleClickRow(*f, 1);
  EXPECT_TRUE(boxes_.Dialogs().empty()) << "an id no entry has opens nothing";
  // Event 28 (request sense) as its row's double click opens it.
  ExpectInformation<CMoreInformationDlg>("host", "CMoreInformationDlg", [](CMoreInformationDlg &sense) {
    EXPECT_EQ(sense.windowTitle(), "EventID:  E-28  Severity:2");
    EXPECT_EQ(sense.findChild<QLabel *>("idc687")->text(), "ctl: 1 chn: 0 tgt: 2 ");
    EXPECT_EQ(sense.findChild<QPlainTextEdit *>("idc605")->toPlainText(),
              "This is request sense from the device.\nSee error table for more details.");
    EXPECT_EQ(sense.findChild<QPlainTextEdit *>("idc606")->toPlainText(),
              "Study request sense data and take action accordingly.");
  });
  DoubleClickRow(*f, 0);
  // One entry only: the double click on the unknown id left nothing here either.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].code, 28);
  EXPECT_EQ(shown_[0].severity, "2");
  EXPECT_EQ(shown_[0].device_address, "ctl: 1 chn: 0 tgt: 2 ");
  const CauseAndAction unknown = EventCauseAndAction(4711);
  EXPECT_EQ(unknown.cause, "Unknown");
  EXPECT_EQ(unknown.action, "Unknown");
  // A known id must give something else, or a lookup that answers "Unknown" for everything would
  // pass.
  EXPECT_NE(EventCauseAndAction(12).cause, "Unknown");
}
