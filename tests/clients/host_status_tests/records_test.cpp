// The server records against a scripted kivserv: what the probe reads of
// requests 49, 1 and 47, the controllers it keeps and pairs, and what a
// merge or a late probe may change.
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_status_tests/status_fixture.h"

using namespace hoststatus;
using clienttest::Bytes;
using clienttest::FakeServer;

namespace {

// Drives the probe of a server record against a scripted server, then checks how controllers are
// paired and how the server list guards its records. ProbeOnce probes a record that stands outside
// the list, so those tests see just what the probe itself fills in. The StatusTest cases work on
// list records, where a probe result comes in through a shared queue and must leave login,
// selection and activity as they were. List calls take an index, and those that change activity
// from outside also an address, because an index may be stale.
class ProbeTest : public StatusTest {
protected:
  ProbeTest() { app.m_DataPort = fake.port(); }
  // The probe of one loopback record.
  host::CServerStatus ProbeOnce() {
    host::CServerStatus record;
    // Addresses are kept in network byte order, as in sockaddr_in, hence htonl.
    record.address = htonl(INADDR_LOOPBACK);
    answered = record.Probe(app);
    return record;
  }
  size_t Requests(uint8_t command) const {
    size_t n = 0;
    for (const Bytes &r : fake.Requests()) n += r[proto::kKhCmd] == command ? 1 : 0;
    return n;
  }
  FakeServer fake;
  std::vector<FakeController> controllers;
  // Not a value the tests expect, so a check made before ProbeOnce has run fails.
  int answered = -1;
};

} // namespace

// The text of request 49 wins when there is one; a refusal makes the probe ask request 1 and look
// its code up in a table, where 17 gives Linux and 18 gives 2000. A code past the table leaves the
// name empty, yet the server still counts as online.
TEST_F(ProbeTest, TheOperatingSystemNameComesFromTheInformationOrTheOlderList) {
  const std::string long_text(96, 'L'); // unterminated: fills bytes 16-111
  struct Case {
    std::string text; // request 49's text; "" refuses it
    uint8_t os_code;  // request 1's
    std::string expected;
  } cases[] = {
      {"Linux", 0, "Linux"},
      {"", 17, "Linux"},
      {"", 18, "2000"},
      {"", 19, ""}, // past the table
      {long_text, 0, std::string(31, 'L')},
  };
  for (const Case &c : cases) {
    fake.Respond(clienttest::Kivserv(c.text, c.os_code, &controllers));
    const host::CServerStatus record = ProbeOnce();
    EXPECT_EQ(answered, 1) << c.expected;
    EXPECT_EQ(record.state, host::CServerStatus::kOnline);
    EXPECT_EQ(record.os_name, c.expected);
  }
  // Nothing answers: offline, without a name.
  fake.Respond([](const Bytes &request) { return FakeServer::One(clienttest::RefusedReply(request, 0xF001)); });
  const host::CServerStatus refused = ProbeOnce();
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(refused.state, host::CServerStatus::kOffline);
  EXPECT_EQ(refused.os_name, "");
}

TEST_F(ProbeTest, ACountThatDoesNotFitTheReplyFailsTheInformationRequest) {
  fake.Respond([&](const Bytes &request) {
    if (request[proto::kKhCmd] != proto::KIVS_GET_SERVER_INFO)
      return clienttest::Kivserv("", 17, &controllers)(request);
    Bytes reply = clienttest::ServerInfoReply(request, "Linux", {});
    reply[proto::kKhCtl] = 5; // five words said, none sent
    return FakeServer::One(reply);
  });
  const host::CServerStatus record = ProbeOnce();
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(record.os_name, "Linux"); // from request 1's code
  // Both replies lead to the name Linux, so the name alone does not tell them apart. The count
  // shows that the older list was asked, and asked once.
  EXPECT_EQ(Requests(proto::KIVS_GET_CONTROLLER_LIST), 1u);
}

TEST_F(ProbeTest, FamiliesSkipTheSanTypesAndFailedReports) {
  // Controller 1 is dropped for its type 100 and controller 3 for its failed report. The others
  // keep their number in the server's list, so entries 0, 1 and 2 are controllers 0, 2 and 4.
  controllers = {{0x00000, 20}, {0x10000, 100}, {0x10000, 0x81}, {0x10000, 21, -1, "x", false}, {1, 22}};
  fake.Respond(clienttest::Kivserv("Linux", 0, &controllers));
  const host::CServerStatus record = ProbeOnce();
  ASSERT_EQ(record.count, 3);
  EXPECT_EQ(record.entries[0].controller, 0);
  EXPECT_EQ(record.entries[1].controller, 2);
  EXPECT_EQ(record.entries[2].controller, 4);
  EXPECT_EQ(record.entries[1].kind, 2u); // bit 16 of its word
  EXPECT_EQ(record.entries[2].kind, 1u);
  EXPECT_STREQ(record.entries[0].model.data(), "KIV SAN 100");
  EXPECT_EQ(record.entries[0].report_byte_114, 0x14);
  // Family 0: controllers 0 and 4, the higher kind 1; family 1: controller 2.
  EXPECT_EQ(record.summaries[0].controller, 2);
  EXPECT_EQ(record.summaries[0].kind, 1u);
  EXPECT_EQ(record.summaries[0].type_code, 0);
  EXPECT_EQ(record.summaries[1].controller, 1);
  EXPECT_EQ(record.summaries[1].kind, 2u);
  EXPECT_EQ(record.summaries[1].type_code, 1);
}

TEST_F(ProbeTest, ALinkLostWhileTheControllersAreReadShowsTheFailure) {
  // Two controllers listed; the server goes away when asked for the second.
  controllers = {{1, 20}, {1, 20}};
  fake.Respond([&](const Bytes &request) {
    // The control byte of this request carries the controller's number, so 1 is the second one.
    // The first has been read by then, and the probe must still report failure.
    if (request[proto::kKhCmd] == proto::KIVS_GET_CONTROLLER_INFO_NEW && request[proto::kKhCtl] == 1)
      return clienttest::Answer{{}, true};
    return clienttest::Kivserv("Linux", 0, &controllers)(request);
  });
  const host::CServerStatus record = ProbeOnce();
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(record.state, host::CServerStatus::kOffline) << "a tile without its controllers must not look healthy";
}

TEST_F(ProbeTest, ARecordKeepsTheFirst48ControllersAndAsksNoFurther) {
  controllers.assign(60, FakeController{1, 20});
  fake.Respond(clienttest::Kivserv("Linux", 0, &controllers));
  const host::CServerStatus record = ProbeOnce();
  EXPECT_EQ(record.count, 48);
  EXPECT_EQ(record.entries[47].controller, 47);
  // The limit of 48 has to stop the requests too, not just the storing: the other 12 of the 60 are
  // never asked for.
  EXPECT_EQ(Requests(proto::KIVS_GET_CONTROLLER_INFO_NEW), 48u);
  EXPECT_EQ(record.summaries[0].controller, 48);
}

TEST_F(ProbeTest, DualActivePartnersReadFromTheReportArePutSideBySide) {
  controllers = {{1, 20, 2}, {1, 20}, {1, 20, 0}, {1, 20, 9}};
  fake.Respond(clienttest::Kivserv("Linux", 0, &controllers));
  const host::CServerStatus record = ProbeOnce();
  ASSERT_EQ(record.count, 4);
  // Controllers 0 and 2 name each other, so 2 moves up next to 0. Controller 3 names 9, which is
  // not there, and keeps its flags as read.
  const std::pair<uint8_t, uint8_t> expected[] = {{0, 0x82}, {2, 0x40}, {1, 0}, {3, 0xC9}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(record.entries[i].controller, expected[i].first) << i;
    EXPECT_EQ(record.entries[i].partner_flags, expected[i].second) << i;
  }
}

// The low bits of the flags name the partner and 0xC0 marks that one is named. Two entries pair
// only if each names the other: the first then keeps 0x80, the second 0x40, and the second moves
// to just behind the first. Entries without a match keep their flags.
TEST(PairControllers, PartnersThatNameEachOtherFormPairs) {
  struct Case {
    const char *what;
    std::vector<std::pair<uint8_t, uint8_t>> in, out; // (number, partner flags)
  } cases[] = {
      {"0 and 1", {{0, 0xC1}, {1, 0xC0}}, {{0, 0x81}, {1, 0x40}}},
      {"a missing partner", {{0, 0xC5}, {1, 0}}, {{0, 0xC5}, {1, 0}}},
      {"one naming itself", {{0, 0xC0}, {1, 0}}, {{0, 0xC0}, {1, 0}}},
      {"0 and 2 around a single", {{0, 0xC2}, {1, 0}, {2, 0xC0}}, {{0, 0x82}, {2, 0x40}, {1, 0}}},
      {"a partner that names another", {{0, 0xC1}, {1, 0xC2}, {2, 0xC1}}, {{0, 0xC1}, {1, 0x82}, {2, 0x41}}},
      {"a single numbered as the partner", {{1, 0xC0}, {0, 0}}, {{1, 0xC0}, {0, 0}}},
  };
  for (const Case &c : cases) {
    std::vector<host::ControllerListEntry> entries(c.in.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].controller = c.in[i].first;
      entries[i].partner_flags = c.in[i].second;
    }
    // Works in place and may reorder, so the results are compared by position. With flags C1, C2,
    // C1 on controllers 0, 1 and 2, controller 0 names 1 but 1 names 2: only 1 and 2 pair, as 0x82
    // and 0x41, and 0 stays 0xC1.
    host::PairControllers(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].controller, c.out[i].first) << c.what << " " << i;
      EXPECT_EQ(entries[i].partner_flags, c.out[i].second) << c.what << " " << i;
    }
  }
}

TEST_F(StatusTest, AMergeTakesOnlyWhatTheProbeFound) {
  const size_t i = Add("127.0.0.1", host::CGlobalStatus::kServerConnecting);
  list.SetServerLoginIndex(i, 3);
  list.SetControllerActivity(int(i), 2, common::kLongOpRebuild);
  sockaddr_in sender{};
  sender.sin_addr.s_addr = Address("127.0.0.1");
  list.NoteServerEvent(int(i), sender);
  list.SelectTile(host::TileOf(i));
  const host::CServerStatus before = Record(i);
  // Without a time other than 0 here, the last comparison below would hold even if the merge had
  // cleared the field.
  ASSERT_NE(before.last_event_time, 0);

  // A late result: every field but its probe's is zero.
  auto result = std::make_unique<host::CServerStatus>();
  result->address = Address("127.0.0.1");
  result->state = host::CServerStatus::kOnline;
  result->os_name = "Linux";
  result->count = 1;
  result->entries[0].controller = 2;
  {
    // The caller holds the lock across the merge. MergeProbeResults must not take it again, as a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> hold(host::ProbeResults().lock);
    host::ProbeResults().records.push_back(std::move(result));
    EXPECT_EQ(list.MergeProbeResults(), 1);
    EXPECT_TRUE(host::ProbeResults().records.empty());
  }
  const host::CServerStatus after = Record(i);
  EXPECT_EQ(after.state, host::CServerStatus::kOnline);
  EXPECT_EQ(after.os_name, "Linux");
  EXPECT_EQ(after.count, 1);
  EXPECT_EQ(after.selected, 1);
  // The result carried 0 for this, as for the selection, the activity and the event time. Copying
  // the whole record would have logged the user out of the list's point of view.
  EXPECT_EQ(after.login_index, 3);
  EXPECT_EQ(after.activity[2].longOperation, common::kLongOpRebuild);
  EXPECT_EQ(after.last_event_time, before.last_event_time);
}

TEST_F(StatusTest, CallsForAnotherAddressOrPastTheEntriesChangeNothing) {
  Add("127.0.0.2");
  sockaddr_in other{};
  other.sin_addr.s_addr = Address("127.0.0.3");
  list.NoteServerEvent(0, other); // the list was rebuilt since the index was found
  EXPECT_EQ(Record(0).last_event_time, 0);
  bool ran = false;
  // Three refusals, one reason each: an address that is not the record's, controller 48 when the
  // entries run from 0 to 47, and server 1 in a list of one. The callback must not run in any of
  // them, as it would write to the wrong record or past the end.
  EXPECT_FALSE(list.UpdateControllerActivity(0, Address("127.0.0.3"), 0, [&](auto &) { ran = true; }));
  EXPECT_FALSE(list.UpdateControllerActivity(0, Address("127.0.0.2"), 48, [&](auto &) { ran = true; }));
  EXPECT_FALSE(list.UpdateControllerActivity(1, Address("127.0.0.2"), 0, [&](auto &) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(list.UpdateControllerActivity(0, Address("127.0.0.2"), 47, [](auto &e) { e.initRunning = 1; }));
  EXPECT_EQ(list.GetControllerActivity(0, 47).initRunning, 1);

  // Controller 48 and up: idle reads, dropped writes.
  list.SetControllerActivity(0, 48, common::kLongOpRebuild);
  EXPECT_FALSE(list.GetControllerActivity(0, 48).IsBusy());
  EXPECT_EQ(list.GetControllerActivity(0, 48).refreshPending, 0);
  EXPECT_EQ(list.GetControllerActivity(5, 0).refreshPending, 0);
  // A new record's entries read their long-operation state first.
  EXPECT_EQ(list.GetControllerActivity(0, 0).refreshPending, 1);
  // Reads past the end give an empty or zero value, so a caller with an old index needs no check
  // of its own.
  EXPECT_EQ(list.GetServerName(7), "");
  EXPECT_EQ(list.GetServerAddress(7), 0u);
  EXPECT_EQ(list.GetServerLoginIndex(7), 0);
}

TEST_F(StatusTest, AnOfflineProbeClearsTheNameAndAnIndexPastTheEndProbesNothing) {
  app.m_DataPort = clienttest::PortFreeOnAllAddresses(); // nobody listens
  Add("127.0.0.2");
  // Gives the record a name first, so that the empty name after the probe shows it was cleared and
  // not merely never set.
  list.SetServerSystemName(0, "Linux");
  EXPECT_EQ(list.Probe(0), 0);
  EXPECT_EQ(list.GetServerState(0), host::CGlobalStatus::kServerUnreachable);
  EXPECT_EQ(list.GetServerOsName(0), "");
  EXPECT_EQ(list.Probe(3), 0); // past the end: nothing
  // The probe past the end must not add a record either.
  EXPECT_EQ(list.GetServerCount(), 1u);
}

TEST_F(StatusTest, AConnectErrorNamesTheServer) {
  app.m_ServerNames.Record(Address("127.0.0.2"), "alpha");
  Add("127.0.0.2");
  const std::string text =
      "Server: alpha\n\nError while connecting the server.\nPlease check the server connection and restart the command.";
  boxes.ExpectBox(text, plat::IDOK);
  host::ReportServerConnectError(app, 0);
  boxes.ExpectBox(text, plat::IDOK);
  // The overload with a window argument shows the same text for server 0 but without the error
  // icon, as the checks below tell.
  host::ReportServerConnectError(app, nullptr, 0);
  ASSERT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes()[0].icon, plat::BoxIcon::Error);
  EXPECT_EQ(boxes.Boxes()[1].icon, plat::BoxIcon::None);
  EXPECT_EQ(boxes.Boxes()[1].buttons, plat::BoxButtons::Ok);
}
