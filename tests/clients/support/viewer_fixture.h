// What both clients' Log Information Viewer tests share: local times in
// UTC, a log file name in a private folder, a frame made as
// the application makes it (the closing flag, a fake clock, the client's
// own callbacks), an event filled with the fields both clients' events
// name alike, a column of the rows, and the row limit.
#pragma once

#include <QApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "clients/common/events/event_log_file.h"
#include "clients/platform/clock.h"
#include "tests/clients/support/event_test_support.h"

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
    auto frame = std::make_unique<Frame>(s, rows, std::move(c));
    frame->Create("Log Information Viewer");
    return frame;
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
};

} // namespace clienttest
