// Loading the shown group: which servers appear and in what order, the
// first probe pass with its limit of 64 threads, and the listener's calls
// racing reloads.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "tests/clients/host_status_tests/status_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace hoststatus;

namespace {

class GroupLoadTest : public StatusTest {
protected:
  GroupLoadTest() { app.m_DataPort = clienttest::PortFreeOnAllAddresses(); } // nobody listens
  size_t CountInState(int state) const {
    size_t n = 0;
    for (size_t i = 0; i < list.GetServerCount(); ++i) n += list.GetServerState(i) == state ? 1 : 0;
    return n;
  }
};

} // namespace

TEST_F(GroupLoadTest, AllServersListsEachAddressOnceInFirstSeenOrder) {
  Groups({{"A", "127.0.0.3", "host.invalid", "127.0.0.2"}, {"B", " 127.0.0.2 ", "127.0.0.4", std::string(256, 'x')}},
         "All Servers");
  list.LoadServerGroup();
  ASSERT_EQ(list.GetServerCount(), 4u);
  const uint32_t expected[] = {Address("127.0.0.3"), host::CServerStatus::kUnresolved, Address("127.0.0.2"),
                               Address("127.0.0.4")};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list.GetServerAddress(i), expected[i]) << i;
  EXPECT_EQ(list.GetServerName(0), "127.0.0.3");
  EXPECT_EQ(list.GetServerName(1), "host.invalid") << "a text that does not resolve is shown as it is";
  EXPECT_EQ(CountInState(host::CGlobalStatus::kServerUnreachable), 4u);
  EXPECT_EQ(GroupDialogs(), 0);
}

TEST_F(GroupLoadTest, AGroupWithoutHostsOrWithoutGroupsLeavesTheViewEmpty) {
  Groups({{"Empty"}, {"Lab", "127.0.0.2"}}, "Empty");
  list.LoadServerGroup();
  EXPECT_EQ(list.GetServerCount(), 0u);
  Groups({{"Lab", "127.0.0.2"}}, "Gone"); // no group of that name
  list.LoadServerGroup();
  EXPECT_EQ(list.GetServerCount(), 0u);
  EXPECT_EQ(GroupDialogs(), 0);

  // Without groups the groups dialog is offered; Cancel leaves the view empty.
  Groups({}, "");
  list.LoadServerGroup();
  EXPECT_EQ(GroupDialogs(), 1);
  EXPECT_EQ(list.GetServerCount(), 0u);
  // A dialog that defines a group loads it at once: the group and its
  // server added and OK pressed, as the user does.
  auto add_item = [this](const char *text) {
    boxes.ExpectDialog("CAddItemDlg", [text](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1652"), text));
      EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc1")));
      return d.result();
    });
  };
  boxes.ExpectDialog("CServerGroupsDlg", [&](QDialog &d) {
    add_item("New");
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc20")));
    add_item("127.0.0.5");
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc23")));
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc1")));
    return d.result();
  });
  list.LoadServerGroup();
  EXPECT_EQ(GroupDialogs(), 2);
  EXPECT_EQ(list.GetServerCount(), 1u);
  EXPECT_EQ(app.ServerGroups().current_group, (std::vector<std::string>{"New"}));
}

TEST_F(GroupLoadTest, SeventyServersStart64AtLoadAndTheTimerProbesTheRest) {
  common::ServerGroup group{"Many"};
  for (int i = 10; i < 80; ++i) group.push_back("127.0.0." + std::to_string(i));
  Groups({group}, "Many");
  list.LoadServerGroup();
  ASSERT_EQ(list.GetServerCount(), 70u);
  // Every refused connect ends within the wait: 64 red, 6 not yet probed.
  EXPECT_EQ(CountInState(host::CGlobalStatus::kServerUnreachable), 64u);
  EXPECT_EQ(CountInState(host::CGlobalStatus::kServerConnecting), 6u);
  EXPECT_TRUE(list.ProbesPending());
  // The timer starts the rest though nothing was left to merge.
  ASSERT_TRUE(Pump([&] {
    list.OnProbeTick();
    return CountInState(host::CGlobalStatus::kServerUnreachable) == 70;
  }));
  EXPECT_FALSE(list.ProbesPending());
}

TEST_F(GroupLoadTest, ListenerCallsRacingReloadsTouchOnlyLiveRecords) {
  Groups({{"Lab", "127.0.0.2", "127.0.0.3", "127.0.0.4"}}, "Lab");
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    sockaddr_in sender{};
    sender.sin_addr.s_addr = Address("127.0.0.3");
    while (!stop) {
      const int i = list.FindServerByAddress(sender.sin_addr.s_addr);
      list.NoteServerEvent(i < 0 ? 1 : i, sender);
      list.UpdateControllerActivity(i, sender.sin_addr.s_addr, 1, [](auto &e) { e.longOperation = 1; });
      (void)list.GetControllerActivity(1, 1);
      (void)list.GetServerName(1);
    }
  });
  for (int round = 0; round < 30; ++round) {
    list.DeleteServers();
    list.LoadServerGroup();
  }
  stop = true;
  listener.join();
  ASSERT_EQ(list.GetServerCount(), 3u);
  EXPECT_EQ(Record(1).address, Address("127.0.0.3"));
  EXPECT_EQ(Record(0).last_event_time, 0); // never another server's
}
