// What both clients' Log Information Viewer tests share: local times in
// UTC, a log file name in a private folder, a frame made as
// the application makes it (the closing flag, a fake clock, the client's
// own callbacks, the interaction that runs its dialogs), a row
// double-clicked as the user does, the information dialog that opens on it,
// an event filled with the fields both clients' events
// name alike, a column of the rows, and the row limit.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "clients/common/events/event_log_file.h"
#include "clients/platform/clock.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/user_path.h"

namespace clienttest {

template <typename Frame, typename Context> class ViewerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    UseUtc();
    log_ = dir_.file("events.log");
  }

  std::unique_ptr<Frame> MakeFrame(const common::EventLogSettings &s, size_t rows, Context c) {
    c.closing = &closing_;
    c.clock = &clock_;
    c.interaction = &boxes_;
    auto frame = std::make_unique<Frame>(s, rows, std::move(c));
    frame->Create("Log Information Viewer");
    return frame;
  }

  // Double-clicks the first cell of row in the frame's list, shown as the
  // application shows it.
  static void DoubleClickRow(Frame &f, int row) {
    f.show();
    QApplication::processEvents(); // the list laid out in the shown frame
    QTreeWidget *list = f.ListControl();
    QTreeWidgetItem *item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    const QRect text = list->visualItemRect(item); // the row across every column, most of them out of sight
    DoubleClick(*list->viewport(), QPoint(text.left() + list->columnWidth(0) / 2, text.center().y()));
  }

  // The next information dialog (object name "dialog698"): its event kept in
  // shown_, what it shows checked by check, the first one's picture saved as
  // picture at the size it opened, closed by a click on its OK.
  template <typename Dialog>
  void ExpectInformation(const char *client, const char *picture, std::function<void(Dialog &)> check = {}) {
    boxes_.ExpectDialog("dialog698", [this, client, picture, check](QDialog &d) {
      auto &dialog = static_cast<Dialog &>(d);
      shown_.push_back(dialog.Info());
      if (check) check(dialog);
      if (shown_.size() == 1) {
        EXPECT_TRUE(SaveOpened(d, client, picture));
      }
      EXPECT_TRUE(PressId(d, 1));
      return d.result();
    });
  }

  // Event id of priority from server "alpha": disk 1:0:2 has failed.
  template <typename Event> static Event CommonEvent(uint32_t id, uint32_t priority, uint32_t seq) {
    Event e;
    e.priority = priority;
    e.severity_letter = "CSEWI"[priority];
    e.user_event_id = id;
    e.device_address = "ctl: 1 chn: 0 tgt: 2 ";
    e.description = "A physical disk has failed.";
    e.code = int32_t(id);
    e.sequence = seq;
    return e;
  }

  static std::vector<std::string> Column(Frame &f, int c) {
    std::vector<std::string> out;
    for (const common::EventRow &r : f.ListControl()->Model().Rows()) out.push_back(r.cells[size_t(c)]);
    return out;
  }

  // A frame of 100 rows keeps the last 100 of 101 events; event(i) makes
  // the event of sequence number i.
  template <typename MakeEvent> void ExpectKeepsTheLastRows(const std::unique_ptr<Frame> &f, MakeEvent event) {
    for (uint32_t i = 0; i < 101; ++i) f->AddEvent(event(i));
    QApplication::processEvents();
    const auto seqs = Column(*f, 6);
    ASSERT_EQ(seqs.size(), 100u);
    EXPECT_EQ(seqs.front(), "1"); // row 0 went
    EXPECT_EQ(seqs.back(), "100");
  }

  kivtest::TempDir dir_;
  std::string log_;
  std::atomic<bool> closing_{false};
  plat::FakeClock clock_{1000000000};
  ScriptedBoxes boxes_;
  std::vector<common::EventInfo> shown_;
};

} // namespace clienttest
