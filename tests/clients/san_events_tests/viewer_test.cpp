// The Log Information Viewer: its rows, their limit and sort, the event
// log file, the "More Information" dialog and the help key.
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "clients/san/events/event_table.h"
#include "clients/san/shell/list_output_frame.h"
#include "tests/clients/san_events_tests/san_events_support.h"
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
    c.help = [this](const plat::HelpRequest &r) { return helps_.push_back(r), 0; };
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

  std::vector<plat::HelpRequest> helps_;
};

} // namespace

TEST_F(Viewer, RowsAndLogLines) {
  auto f = Make({true, false, log_});
  f->AddEvent(Event(12, 1));
  f->AddEvent(Event(392, 4, 'a'));
  f->AddEvent(Event(13, 4, 'n'));
  f->AddEvent(Event(14, 4, 0));
  QApplication::processEvents();
  const auto &rows = f->ListControl()->Model().Rows();
  ASSERT_EQ(rows.size(), 1u); // 'a', 'n' and 0 are logged, not listed
  EXPECT_EQ(rows[0], (EventRow{{"  S-12", "1", "alpha", "2001/09/09  01:46:30", "ctl: 1 chn: 0 tgt: 2 ",
                                "A physical disk has failed.", "1", "2001/09/09  01:46:40"},
                               0}));
  EXPECT_EQ(f->ListControl()->topLevelItemCount(), 1);
  EXPECT_EQ(f->ListControl()->topLevelItem(0)->text(5), "A physical disk has failed.");
  const auto lines = santest::Lines(log_);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ID      Severity  Source              Ctrlr Type     Ctrlr Index    Source Time                   "
                      "Data                          Seq     Local Time                    Description");
  EXPECT_EQ(lines[1], "--      --------  ------              ----------     -----------    -----------                   "
                      "----                          ---     ----------                    -----------");
  EXPECT_EQ(lines[2], "  S-12  1         alpha               QRC900SS       1              2001/09/09  01:46:30          "
                      "ctl: 1 chn: 0 tgt: 2          1       2001/09/09  01:46:40          A physical disk has failed.");
  EXPECT_EQ(lines[3].substr(38, 15), "UNKNOWN        ");

  // Row images follow the priority.
  for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(EventRowImage(p), p < 2 ? 0 : p < 4 ? 1 : 2);
  // Closing: nothing more is listed or logged.
  closing_ = true;
  f->AddEvent(Event(12, 1));
  QApplication::processEvents();
  EXPECT_EQ(f->ListControl()->Model().Rows().size(), 1u);
  EXPECT_EQ(santest::Lines(log_).size(), 6u);
  clienttest::SaveScreen(*f, "san", "CListOutputFrame", 1100, 160);
}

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

TEST_F(Viewer, SortsByEachColumnsKeyAndToggles) {
  auto f = Make({false, false, log_});
  f->AddEvent(Event(392, 4, 'd', 9));
  f->AddEvent(Event(12, 1, 'd', 10));
  f->AddEvent(Event(128, 4, 'd', 100));
  QApplication::processEvents();
  QHeaderView *header = f->ListControl()->header();
  Q_EMIT header->sectionClicked(0);
  EXPECT_EQ(Column(*f, 0), (std::vector<std::string>{"  S-12", "  I-128", "  I-392"}));
  Q_EMIT header->sectionClicked(0);
  EXPECT_EQ(Column(*f, 0), (std::vector<std::string>{"  I-392", "  I-128", "  S-12"}));
  Q_EMIT header->sectionClicked(6);
  EXPECT_EQ(Column(*f, 6), (std::vector<std::string>{"9", "10", "100"}));
  EXPECT_EQ(f->ListControl()->topLevelItem(0)->text(6), "9");
  Q_EMIT header->sectionClicked(1);
  EXPECT_EQ(Column(*f, 1), (std::vector<std::string>{"1", "4", "4"}));

  EventRowModel m;
  for (const char *t : {"2001/09/09  01:46:30", "2000/12/31  23:59:59", "2001/09/09  01:46:29"})
    m.Add(EventRow{{"  I-1", "4", "", t, "", "", "1", ""}, 2});
  m.HeaderClicked(3); // source times sort whole, not by year alone
  EXPECT_EQ(m.Rows()[0].cells[3], "2000/12/31  23:59:59");
  EXPECT_EQ(m.Rows()[1].cells[3], "2001/09/09  01:46:29");
  EXPECT_FALSE(m.SortRows(8, true, 0, -1));
  EXPECT_FALSE(m.SortRows(0, true, 2, 2));
}

TEST_F(Viewer, DoubleClickShowsTheCatalogueTexts) {
  auto f = Make({false, false, log_});
  f->AddEvent(Event(28, 2));
  f->AddEvent(Event(4711, 0)); // an id no entry has
  QApplication::processEvents();
  ExpectInformation<CEventInfoDlg>("san", "CEventInfoDlg");
  DoubleClickRow(*f, 0);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].code, 28);
  EXPECT_EQ(shown_[0].id_text, "  E-28");
  EXPECT_EQ(shown_[0].source, "alpha");
  DoubleClickRow(*f, 1);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(boxes_.Dialogs().size(), 1u) << "an id no entry has opens nothing";
  EXPECT_EQ(f->ListControl()->LastDoubleClickedRow(), 1);

  CEventInfoDlg dialog(EventInfo{28, "  E-28", "2", "alpha", "ctl: 0 ", "Request Sense Data available. 2/04/01"});
  EXPECT_EQ(dialog.windowTitle(), "Event ID:  E-28  Severity:2");
  EXPECT_EQ(dialog.findChild<QLabel *>("idc684")->text(), "alpha");
  EXPECT_EQ(dialog.findChild<QLabel *>("idc690")->text(), "Request Sense Data available. 2/04/01");
  EXPECT_EQ(dialog.findChild<QPlainTextEdit *>("idc606")->toPlainText(),
            "Read the request sense data to understand\nthe root cause.");
}

TEST_F(Viewer, CloseHidesAndF1AsksForItsTopic) {
  auto f = Make({false, false, log_});
  f->show();
  EXPECT_FALSE(f->close());
  EXPECT_FALSE(f->isVisible());
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(f.get(), &f1);
  ASSERT_EQ(helps_.size(), 1u);
  EXPECT_EQ(plat::HelpTopicFor(helps_[0]), 131717u);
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
