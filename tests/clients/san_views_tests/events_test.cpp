// Events arriving at the whole client: kivevent forwards what the
// simulated host raises (kivdrvd ticking every second) to the client's
// listener; the server the view lists on 127.0.0.1 is a scripted one, so
// that each re-probe shows as one connection. A test sender bound to
// another loopback address stands for a server no group lists.
#include <QDialog>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "clients/platform/profile.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/list_output_frame.h"
#include "tests/clients/san_views_tests/event_sender.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/user_path.h"
#include "tests/events/daemon_process.h"
#include "tests/events/sim_rig.h"
#include "clients/platform/window_messages.h"

using namespace viewtest;
using namespace std::chrono_literals;

namespace {

// The configuration wizard as far as event arrival knows it: a window
// that closes on WM_CLOSE.
class Wizard : public QDialog {
protected:
  bool event(QEvent *e) override {
    if (e->type() == plat::WindowMessageEvent::EventType() &&
        static_cast<plat::WindowMessageEvent *>(e)->message() == plat::WM_CLOSE) {
      close();
      return true;
    }
    return QDialog::event(e);
  }

private:
  plat::LiveWindow live_{this};
};

// The view lists the scripted server on 127.0.0.1; the client's listener
// takes events.
class EventsTest : public ViewsTest {
protected:
  void SetUp() override {
    fake_.Respond(Kivserv("Linux", 17, &controllers_));
    SeedGroups(fake_.port(), {"Lab=127.0.0.1;"}, "Lab");
    StartUp();
    ASSERT_TRUE(WaitProbed());
    ASSERT_EQ(Record(0).probeState, san::kProbeOnline);
    if (!app->LogViewer()) app->CreateLogViewer();
    ASSERT_NE(app->Listener(), nullptr);
    ASSERT_TRUE(PumpFor([&] { return app->Listener()->ListeningPort() != 0; }, 10s));
  }
  // The descriptions the log viewer shows, oldest first.
  std::vector<std::string> Logged() {
    std::vector<std::string> rows;
    for (const san::EventRow &row : app->LogViewer()->ListControl()->Model().Rows()) rows.push_back(row.cells[5]);
    return rows;
  }
  size_t Count(const std::string &description) {
    const auto rows = Logged();
    return size_t(std::count(rows.begin(), rows.end(), description));
  }

  std::vector<FakeController> controllers_{4}; // outlives the server that answers from it
  clienttest::FakeServer fake_;
};

// kivevent forwards the simulated host's events to the client.
class Events : public EventsTest {
protected:
  void SetUp() override {
    if (auto why = rig_.start(); !why.empty()) FAIL() << why;
    ASSERT_TRUE(evtest::built("kivevent"));
    EventsTest::SetUp();
    if (HasFatalFailure()) return;
    kivevent_ = std::make_unique<evtest::ProgramGroup>(
        "kivevent",
        std::vector<std::string>{"-g", std::to_string(rig_.port()), "-s", "1", "-k", "1", "-e",
                                 std::to_string(app->Listener()->ListeningPort()), "-i", "1", "-h", "127.0.0.1"},
        dir.path());
  }
  void TearDown() override {
    if (kivevent_) kivevent_->stop();
    Stop();
  }

  // Raises code on san0a and returns the controller number its event
  // carries.
  int Raise(uint32_t code) {
    const uint32_t n = rig_.event_count();
    if (!rig_.raise("san0a", code, {0, 1, 0}) || !rig_.wait_count(n + 1)) return -1;
    auto event = rig_.event(n);
    return event ? int(event->ei_ControllerNo) : -1;
  }
  evtest::SimRig rig_;
  std::unique_ptr<evtest::ProgramGroup> kivevent_;
};

} // namespace

TEST_F(Events, ActionsKeepAlivesAndTheWizardsDriveFailure) {
  // Keep-alives arrive every second: the server's last event time is set,
  // nothing is logged.
  ASSERT_TRUE(PumpFor([&] { return Record(0).lastEventTime != 0; }, 20s)) << kivevent_->err();
  EXPECT_EQ(Count("Server alive."), 0u);

  // An event that asks for a re-probe ends its batch: one re-probe.
  const int probes = fake_.Connections();
  const int controller = Raise(12);
  ASSERT_GE(controller, 0);
  ASSERT_TRUE(PumpFor([&] { return Count("A physical disk has failed.") == 1; }, 30s)) << kivevent_->err();
  ASSERT_TRUE(PumpFor([&] { return fake_.Connections() == probes + 1; }, 10s));

  // A rebuild starts (action 3); a consistency check's start (action 11)
  // leaves the rebuild shown; an initialization (action 16) asks for a
  // refresh of the controller's drives.
  const san::CControllerActivity &activity = Record(0).activity[size_t(controller)];
  ASSERT_EQ(Raise(5), controller);
  ASSERT_TRUE(PumpFor([&] { return activity.longOperation == san::kLongOpRebuild; }, 30s));
  ASSERT_EQ(Raise(128), controller);
  ASSERT_TRUE(PumpFor([&] { return Count("Consistency check is started.") == 1; }, 30s));
  QCoreApplication::processEvents();
  EXPECT_EQ(activity.longOperation, san::kLongOpRebuild);
  ASSERT_EQ(Raise(144), controller);
  ASSERT_TRUE(PumpFor([&] { return activity.refreshPending == 1; }, 30s));

  // A drive fails on the current controller while the wizard is open: its
  // next page closes it with a box.
  Wizard wizard;
  wizard.show();
  app->m_pWizard = &wizard;
  app->SetCurrentServer(0);
  app->m_nController = uint8_t(controller);
  EXPECT_EQ(app->AbortWizardOnDriveFailure(), 0);
  ASSERT_EQ(Raise(14), controller);
  ASSERT_TRUE(PumpFor([&] { return app->m_bDriveFailedInWizard.load() == 1; }, 30s)) << kivevent_->err();
  const std::string wizard_name = app->Brand().wizard_name;
  boxes.ExpectBox("A drive on the current controller has failed while in " + wizard_name + "\nExiting " + wizard_name,
                  1);
  EXPECT_EQ(app->AbortWizardOnDriveFailure(), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(PumpFor([&] { return !wizard.isVisible(); }, 10s));
  EXPECT_EQ(app->m_bDriveFailedInWizard.load(), 0u);
  app->m_pWizard = nullptr;
}

TEST_F(EventsTest, UnlistedSendersAreDiscoveredAndABatchReprobesOnce) {
  const uint16_t port = app->Listener()->ListeningPort();
  ASSERT_TRUE(SendEvent("127.0.0.9", port, 5, 1, 1)); // a rebuild start from a server the view does not list
  ASSERT_TRUE(PumpFor([&] { return Count("An automatic rebuild has started.") == 1; }, 10s));
  QCoreApplication::processEvents();
  const auto &groups = app->settings.servers.groups;
  ASSERT_EQ(groups.back(), (common::ServerGroup{"Discovered", "127.0.0.9"})) << "the bare address, as groups list it";
  EXPECT_EQ(Record(0).activity[1].longOperation, 0);
  ASSERT_TRUE(SendEvent("127.0.0.9", port, 5, 1, 2)); // listed once
  ASSERT_TRUE(PumpFor([&] { return Count("An automatic rebuild has started.") == 2; }, 10s));
  QCoreApplication::processEvents();
  EXPECT_EQ(groups.back().size(), 2u);

  // Three events of one batch from the listed server, each asking for a
  // re-probe, make one re-probe, after the third; a single event makes
  // one more.
  const int probes = fake_.Connections();
  for (uint32_t sequence : {1u, 2u, 3u}) ASSERT_TRUE(SendEvent("127.0.0.1", port, 12, 1, sequence, 3));
  ASSERT_TRUE(SendEvent("127.0.0.1", port, 1, 1, 4));
  ASSERT_TRUE(PumpFor([&] { return Count("A physical disk has been placed online.") == 1; }, 10s));
  ASSERT_TRUE(PumpFor([&] { return fake_.Connections() >= probes + 2; }, 10s));
  QCoreApplication::processEvents();
  EXPECT_EQ(fake_.Connections(), probes + 2);
  EXPECT_EQ(groups.back(), (common::ServerGroup{"Discovered", "127.0.0.9"})) << "\"Lab\" lists 127.0.0.1";

  // The groups dialog's OK replaces the table while senders keep adding
  // to "Discovered": both happen on this thread, one after the other.
  std::atomic<bool> sending{true};
  std::thread senders([&] {
    for (uint32_t i = 0; i < 60 && sending.load(); ++i) SendEvent("127.0.0." + std::to_string(10 + i % 40), port, 5, 1, i + 1);
  });
  for (int round = 0; round < 3; ++round) {
    boxes.ExpectDialog("dialog304", [](QDialog &d) {
      QCoreApplication::processEvents();
      Press(d, 1);
      return d.result();
    });
    clienttest::ChooseMenuItem(Frame(), san::cmd::kDefineServerGroups);
    QCoreApplication::processEvents();
  }
  sending = false;
  senders.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(groups.front(), (common::ServerGroup{"Lab", "127.0.0.1"}));
  // The groups dialog's OK saved the senders as the groups list them.
  const std::string saved = plat::GetProfileString(Profile(), "IPSERVERGROUP", "Discovered", "");
  EXPECT_EQ(saved.rfind("127.0.0.9;", 0), 0u) << saved;
  EXPECT_EQ(saved.find(' '), std::string::npos) << saved;
}
