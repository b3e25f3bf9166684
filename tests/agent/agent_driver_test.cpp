// kivagent end to end: kivdrvd on the simulated host with the agent's
// scenario, snmpd and snmptrapd, and the agent between them. A test fails,
// naming what is missing, when kivdrvd cannot answer what the agent asks.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "agent/attribute_layer.h"
#include "agent/ber.h"
#include "agent/mib_bindings.h"
#include "agent/mib_tables.h"
#include "agent/object_tree.h"
#include "agent/request_handler.h"
#include "agent/poll_thread.h"
#include "protocol/qrc_codes.h"
#include "vxllib/vxl_exchange.h"
#include "tests/agent/driver_stack.h"

using namespace agent_test;
using namespace std::chrono_literals;

namespace {

const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(KIV_ENTERPRISE_NUMBER);

// The stack up to registered rows, or a failure with the reason.
#define START_STACK(stack, ...)                                                                                     \
  do {                                                                                                              \
    std::string why_;                                                                                               \
    ASSERT_TRUE((stack).start_daemon(why_)) << why_;                                                                \
    if (std::string missing_ = (stack).missing_services(); !missing_.empty()) FAIL() << missing_;                   \
    ASSERT_TRUE((stack).start_snmp_and_agent(why_ __VA_OPT__(, ) __VA_ARGS__)) << why_;                             \
  } while (0)

std::vector<std::string> instances(const std::vector<Row> &rows, const std::string &column) {
  std::vector<std::string> out;
  for (const Row &r : rows)
    if (r.first.rfind(column + ".", 0) == 0) out.push_back(r.first.substr(column.size() + 1));
  return out;
}

// snmpget prints an empty string without its type.
std::string text(const std::string &s) { return s.empty() ? "\"\"" : "STRING: \"" + s + "\""; }
std::string integer(long v) { return "INTEGER: " + std::to_string(v); }

// One enterprise-specific trap of the agent as snmptrapd logged it.
struct LoggedTrap {
  uint32_t specific = 0;
  std::vector<std::pair<uint32_t, long>> binds;   // a9 column, value
};

std::vector<LoggedTrap> logged_traps(const std::string &log) {
  std::vector<LoggedTrap> traps;
  const std::string mark = "\t" + kEnterprise + " Enterprise Specific Trap (";
  const std::string column = kEnterprise + ".1.1.1.9.1.";
  std::istringstream lines(log);
  std::string line;
  LoggedTrap *open = nullptr;
  while (std::getline(lines, line)) {
    if (line.rfind(mark, 0) == 0) {
      traps.push_back({uint32_t(std::stoul(line.substr(mark.size()))), {}});
      open = &traps.back();
      continue;
    }
    if (!open || line.empty() || line[0] != '\t') {
      open = nullptr;
      continue;
    }
    std::istringstream binds(line);
    std::string bind;
    while (std::getline(binds, bind, '\t')) {
      size_t at = bind.find(column), eq = bind.find(" = INTEGER: ");
      if (at == std::string::npos || eq == std::string::npos) continue;
      open->binds.push_back({uint32_t(std::stoul(bind.substr(at + column.size()))), std::stol(bind.substr(eq + 12))});
    }
  }
  return traps;
}

} // namespace

TEST(AgentOverDriver, ControllerColumns) {
  DriverStack stack;
  START_STACK(stack);
  EXPECT_EQ(instances(stack.walk("2.1.1"), "2.1.1"), (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(stack.get("2.1.3.0"), text("6.10-0-02"));   // older type: turn and build
  EXPECT_EQ(stack.get("2.1.3.2"), text("3.19-05"));     // type 100: the build
  EXPECT_EQ(stack.get("2.1.16.0"), integer(255));       // no cache memory type
  EXPECT_EQ(stack.get("2.1.36.0"), integer(0));         // nothing read
  EXPECT_EQ(stack.get("2.1.5.3"), integer(6));          // six channels
  EXPECT_EQ(stack.get("2.1.44.0"), integer(1));
  EXPECT_EQ(stack.get("2.1.30.0"), integer(64));        // enclosure 1 has the type bit
  EXPECT_EQ(stack.get("2.1.30.2"), integer(0));

  // One dead disk leaves logical drive 0 critical, two the mirror offline.
  std::string out;
  for (std::vector<std::string> disk : {std::vector<std::string>{"0", "0"}, {"1", "0"}, {"1", "1"}})
    ASSERT_EQ(stack.kivsimctl({"fail", "pci0", disk[0], disk[1]}, out), 0) << out;
  EXPECT_TRUE(kivtest::wait_until(
      [&] { return stack.get("2.1.28.0") == integer(1) && stack.get("2.1.29.0") == integer(1); }, 20s))
      << stack.get("2.1.28.0") << " " << stack.get("2.1.29.0");
}

TEST(AgentOverDriver, SoftwareTexts) {
  DriverStack stack;
  START_STACK(stack);
  auto rows = stack.walk("5");
  ASSERT_EQ(rows.size(), 6u) << stack.describe();
  EXPECT_EQ(rows[0], (Row{"5.1.1.0", text("5.00.P.0012")}));
  EXPECT_EQ(rows[1], (Row{"5.1.2.0", text("03/28/2002")}));
  EXPECT_EQ(rows[4], (Row{"5.1.5.0", text("5.00.P.0012")}));
  EXPECT_EQ(rows[5], (Row{"5.1.6.0", text("03/28/2002")}));
}

TEST(AgentOverDriver, LogicalDriveWalksMoveOnToTheNextColumn) {
  DriverStack stack;
  START_STACK(stack);
  for (const std::string table : {"3", "6"}) {
    auto rows = stack.walk(table);
    const std::vector<std::string> drives = {"0.0", "0.1", "2.0", "3.0"};
    EXPECT_EQ(instances(rows, table + ".1.2"), drives) << table;
    EXPECT_EQ(stack.next(table + ".1.2.3.0").first, DriverStack::full(table + ".1.3.0.0")) << table;
  }
  EXPECT_EQ(stack.get("3.1.4.0.0"), integer(5));
  EXPECT_EQ(stack.get("3.1.11.0.1"), text("Raid1"));
  EXPECT_EQ(stack.get("3.1.5.0.1"), integer(128));   // write back
  EXPECT_EQ(stack.get("3.1.5.0.0"), integer(0));
  EXPECT_EQ(stack.get("3.1.8.0.0"), integer(65536));
  EXPECT_EQ(stack.get("3.1.11.3.0"), text("Raid0"));
  // A get answers only the instance asked for; get-next finds the next drive.
  EXPECT_EQ(stack.get("3.1.6.1.5").rfind("No Such Instance", 0), 0u);
  EXPECT_EQ(stack.next("3.1.6.1.5").first, DriverStack::full("3.1.6.2.0"));
}

TEST(AgentOverDriver, TapeIsADeviceButHasNoStatistics) {
  DriverStack stack;
  START_STACK(stack);
  auto devices = instances(stack.walk("4.1.1"), "4.1.1");
  auto disks = instances(stack.walk("7.1.1"), "7.1.1");
  EXPECT_NE(std::find(devices.begin(), devices.end(), "0.0.4"), devices.end());
  EXPECT_EQ(std::find(disks.begin(), disks.end(), "0.0.4"), disks.end());
  EXPECT_EQ(devices.size(), disks.size() + 1);
  EXPECT_EQ(stack.get("4.1.10.0.0.4"), integer(1));
  EXPECT_EQ(stack.get("4.1.9.0.0.4"), integer(0));
  EXPECT_EQ(stack.get("4.1.5.0.0.0"), integer(3));
}

TEST(AgentOverDriver, ArrayTexts) {
  DriverStack stack;
  START_STACK(stack);
  EXPECT_EQ(stack.get("2.1.31.0"), text("A0(0-0 0-1 0-2), A1(1-0 1-1)"));   // group configurations
  EXPECT_EQ(stack.get("2.1.31.2"), text("A0(0-0 0-1)"));                    // layout B
  EXPECT_EQ(stack.get("2.1.31.3"), text("A0(0-0 1-0 2-0)"));                // layout B, six channels
  EXPECT_EQ(stack.get("3.1.9.0.0"), text("0-0 0-1 0-2"));
  EXPECT_EQ(stack.get("3.1.10.0.1"), text("A1"));
  EXPECT_EQ(stack.get("3.1.7.0.0"), integer(long((3ull * 71132960) >> 11)));
  EXPECT_EQ(stack.get("3.1.7.2.0"), integer(long((2ull * 35566480) >> 11)));
  EXPECT_EQ(stack.get("4.1.15.0.1.1"), text("A1-1"));
  EXPECT_EQ(stack.get("4.1.16.0.0.2"), text("0"));
  EXPECT_EQ(stack.get("4.1.15.0.0.4"), text(""));
}

// A controller that announces more group configurations than it lets
// read: the reads end past the announced count, so an array text costs a
// few requests, not one per possible logical-device number, and a walk of
// the devices' array lists answers every row.
TEST(AgentOverDriver, UnreadableGroupConfigurationsCostAFewRequests) {
  DriverStack stack;
  stack.use_relay();
  START_STACK(stack);
  std::string out;
  ASSERT_EQ(stack.kivsimctl({"inject", "pci0", "sub-opcode", "204", "--count", "1000000"}, out), 0) << out;
  const uint64_t before = stack.relay().requests();
  EXPECT_EQ(stack.get("2.1.31.0"), text(""));
  // The text's own requests, and a poll pass or two meanwhile.
  EXPECT_LT(stack.relay().requests() - before, 20u);
  EXPECT_EQ(instances(stack.walk("4.1.15"), "4.1.15"), instances(stack.walk("4.1.1"), "4.1.1"));
}

TEST(AgentOverDriver, CabinetsGoPastAControllerWhoseListFails) {
  DriverStack stack;
  START_STACK(stack);
  EXPECT_EQ(stack.walk("8.1.6"), (std::vector<Row>{{"8.1.6.0.0.0", integer(64)},
                                                   {"8.1.6.0.0.1", integer(32)},
                                                   {"8.1.6.1.0.0", integer(32)}}));
  EXPECT_EQ(stack.get("8.1.7.0.0.0"), integer(2));
  EXPECT_EQ(stack.get("8.1.16.0.0.0"), integer(1));   // fans failed
  EXPECT_EQ(stack.get("8.1.15.0.0.0"), integer(1));   // sensors critical
  EXPECT_EQ(stack.get("8.1.12.0.0.0"), integer(1));   // speakers
  EXPECT_EQ(stack.get("8.1.17.0.0.1"), integer(1));   // supplies failed
  EXPECT_EQ(stack.get("8.1.10.0.0.1"), integer(4));   // slots

  // Controller 0's enclosure list cannot be read for a while: its cabinets
  // are gone and the walk still reaches controller 1.
  std::string out;
  ASSERT_EQ(stack.kivsimctl({"inject", "pci0", "sub-opcode", "215", "--count", "1000"}, out), 0) << out;
  EXPECT_EQ(stack.walk("8.1.6"), (std::vector<Row>{{"8.1.6.1.0.0", integer(32)}}));
}

TEST(AgentOverDriver, Batteries) {
  DriverStack stack;
  START_STACK(stack);
  EXPECT_EQ(instances(stack.walk("10.1.1"), "10.1.1"), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(stack.get("10.1.9.0"), text("Discharging"));   // status 0x30
  EXPECT_EQ(stack.get("10.1.2.0"), integer(0x30));
  EXPECT_EQ(stack.get("10.1.4.0"), integer(610 / 60));
  EXPECT_EQ(stack.get("10.1.6.0"), integer(125 / 60));
  EXPECT_EQ(stack.get("10.1.9.2"), text("Ok"));            // old command 0x70
  EXPECT_EQ(stack.get("10.1.5.2"), integer(720 / 60));
}

TEST(AgentOverDriver, HitPercentagePast43MillionBlocksRead) {
  nlohmann::json scenario = DriverStack::agent_scenario();
  scenario["rates"] = {{"reads", 100}, {"writes", 50}, {"read_kb", 3200}, {"write_kb", 1600}};
  DriverStack stack(scenario);
  START_STACK(stack);
  // 3 disks x 6400 blocks a second: about 2300 s pass 43 million blocks.
  std::string out;
  ASSERT_EQ(stack.kivsimctl({"step", "2300000"}, out), 0) << out;
  EXPECT_TRUE(kivtest::wait_until([&] { return stack.get("6.1.4.0.0") != integer(0); }, 10s));
  const std::string read_mb = stack.get("6.1.4.0.0");
  ASSERT_GT(std::stol(read_mb.substr(9)), 43000000l >> 11) << read_mb;
  // Half the data read hits the cache (in whole megabytes, so 49 or 50).
  const std::string hits = stack.get("6.1.7.0.0");
  EXPECT_TRUE(hits == integer(49) || hits == integer(50)) << hits;
}

TEST(AgentOverDriver, EventWalkStartsAtTheOldestHeldEvent) {
  DriverStack stack;
  START_STACK(stack);
  std::string out;
  const uint32_t before = stack.event_count().value_or(0);
  // 300 events; the last one of class 2 (logical drive 1).
  for (int i = 0; i < 299; ++i) ASSERT_EQ(stack.kivsimctl({"event", "pci0", "1", "0", "1", "0"}, out), 0) << out;
  ASSERT_EQ(stack.kivsimctl({"event", "pci0", "0x80", "0", "0", "1"}, out), 0) << out;
  uint32_t count = 0;
  ASSERT_TRUE(kivtest::wait_until([&] { return (count = stack.event_count().value_or(0)) >= before + 300; }, 20s))
      << count;
  // kivdrvd may log events of its own meanwhile: the walk starts 256 below
  // the count it finds, and the class-2 event is the last code 0x80.
  auto rows = stack.walk("9.1.1");
  ASSERT_EQ(rows.size(), 256u);
  count = uint32_t(std::stoul(rows.back().first.substr(6))) + 1;
  EXPECT_EQ(rows.front().first, "9.1.1." + std::to_string(count - 256));
  std::string last;
  for (const Row &r : stack.walk("9.1.2"))
    if (r.second == integer(0x80)) last = r.first.substr(6);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(stack.get("9.1.4." + last), integer(0));
  EXPECT_EQ(stack.get("9.1.8." + last), integer(1));    // its logical drive
  for (std::string column : {"5", "6", "7"}) EXPECT_EQ(stack.get("9.1." + column + "." + last), integer(-1));
}

// An event that leaves the driver's ring between the agent's count and its
// read of the event (held back by the relay meanwhile) has no row any more:
// a get answers noSuchName, and a get-next the next event still held under
// its own index, never another event's values under the gone one's index.
TEST(AgentOverDriver, AnEventThatLeavesTheRingIsNotAnsweredWithTheNext) {
  DriverStack stack;
  std::string why;
  ASSERT_TRUE(stack.start_daemon(why)) << why;
  auto raise = [&](int code, int count) {
    const uint32_t want = stack.event_count().value_or(0) + uint32_t(count);
    return stack.control({{"cmd", "events"}, {"controller", "pci0"}, {"code", code}, {"count", count}}).value("ok", true) &&
           kivtest::wait_until([&] { return stack.event_count().value_or(0) >= want; }, 20s);
  };
  ASSERT_TRUE(raise(1, 300)) << "the ring is full of code 1";

  IpcRelay relay(stack.daemon_port());
  vxl::vxl_ipcport = relay.port();
  agent::IpcLink link;
  agent::StopSignal stop;
  ASSERT_TRUE(link.open(stop));
  agent::ControllerCache cache;
  agent::DriverAttributeSource source(link, cache);
  agent::MibTables tables(KIV_ENTERPRISE_NUMBER, source);
  agent::ObjectNode code_column;
  code_column.oid = tables.find_table(agent::Oid{1, 3, 6, 1, 4, 1, KIV_ENTERPRISE_NUMBER, 1, 1, 1, 9, 1})->prefix;
  code_column.oid.push_back(2);
  code_column.column = 2;

  for (uint8_t op : {agent::kSnmpGetRequest, agent::kSnmpGetNextRequest}) {
    const bool get = op == agent::kSnmpGetRequest;
    SCOPED_TRACE(get ? "get" : "get-next");
    const uint32_t oldest = stack.event_count().value_or(0) - 256;
    agent::Oid asked = code_column.oid;
    if (get) asked.push_back(oldest);
    relay.hold(proto::QRCIOC_GETEVENT);
    agent::VarBind vb;
    auto answer = std::async(std::launch::async, [&] { return tables.table_object_handler(asked, code_column, vb, op); });
    ASSERT_TRUE(relay.wait_held(10s));
    const bool raised = raise(2, 3); // the oldest three leave the ring for three of code 2
    relay.release();
    ASSERT_TRUE(raised);
    const int rc = answer.get();
    if (get) {
      EXPECT_EQ(rc, agent::kNoSuchName);
      continue;
    }
    ASSERT_EQ(rc, agent::kHandlerDone);
    EXPECT_EQ(vb.oid.back(), oldest + 3);
    EXPECT_EQ(vb.value, agent::Value::integer(1));
  }
}

// The events a test raises on pci0 and the traps snmptrapd logged of them.
class TrapWatch {
public:
  explicit TrapWatch(DriverStack &stack) : stack_(stack) {}

  // Waits for the first pass's traps of the events kivdrvd logged at its
  // start (the newest four); the test's own traps come after them.
  void settle() {
    before_ = stack_.event_count().value_or(0);
    (void)kivtest::wait_until([&] { return since(0).size() >= size_t(std::min(before_, agent::kTrapsPerPass)); }, 5s);
    base_ = since(0).size();
  }
  uint32_t events_before() const { return before_; }
  // The traps logged after settle().
  std::vector<LoggedTrap> traps() const { return since(base_); }
  // "event pci0 <args>" through kivsimctl; false with its output in why.
  bool raise(std::vector<std::string> args, std::string &why) {
    args.insert(args.begin(), {"event", "pci0"});
    return stack_.kivsimctl(args, why) == 0;
  }
  bool wait_count(uint32_t want) {
    return kivtest::wait_until([&] { return stack_.event_count().value_or(0) >= want; }, 20s);
  }
  bool wait_traps(size_t n) { return kivtest::wait_until([&] { return traps().size() >= n; }, 10s); }
  // The target column (6) of each trap that carries one.
  std::vector<long> targets() const {
    std::vector<long> out;
    for (const LoggedTrap &t : traps())
      for (auto [column, value] : t.binds)
        if (column == 6) out.push_back(value);
    return out;
  }

private:
  std::vector<LoggedTrap> since(size_t first) const {
    auto all = logged_traps(stack_.snmpd().trap_log());
    return std::vector<LoggedTrap>(all.begin() + long(std::min(first, all.size())), all.end());
  }
  DriverStack &stack_;
  uint32_t before_ = 0;
  size_t base_ = 0;
};

TEST(AgentOverDriver, TrapsOfNewEvents) {
  DriverStack stack;
  START_STACK(stack);
  std::string out;
  TrapWatch watch(stack);
  watch.settle();

  // Ten events between two passes: the newest four, oldest first.
  ASSERT_EQ(::kill(stack.snmpd().agent().pid(), SIGSTOP), 0);
  for (int target = 0; target < 10; ++target) ASSERT_TRUE(watch.raise({"1", "0", std::to_string(target), "0"}, out));
  bool arrived = watch.wait_count(watch.events_before() + 10);
  ::kill(stack.snmpd().agent().pid(), SIGCONT);
  ASSERT_TRUE(arrived);
  ASSERT_TRUE(watch.wait_traps(4)) << stack.snmpd().trap_log();
  for (const LoggedTrap &t : watch.traps()) EXPECT_EQ(t.specific, 1u);
  EXPECT_EQ(watch.targets(), (std::vector<long>{6, 7, 8, 9}));

  // An unknown code sends nothing; the fan event after it goes out with
  // code, controller, channel, cabinet, fan unit and time.
  ASSERT_TRUE(watch.raise({"0x999"}, out)) << out;
  ASSERT_TRUE(watch.raise({"0x102", "1", "2", "3"}, out)) << out;
  ASSERT_TRUE(watch.wait_traps(5));
  auto traps = watch.traps();
  ASSERT_EQ(traps.size(), 5u);
  EXPECT_EQ(traps[4].specific, 0x102u);
  std::vector<uint32_t> columns;
  for (auto [column, value] : traps[4].binds) columns.push_back(column);
  EXPECT_EQ(columns, (std::vector<uint32_t>{2, 4, 5, 9, 10, 3}));
  EXPECT_EQ(traps[4].binds[2].second, 1);
  EXPECT_EQ(traps[4].binds[3].second, 2);
  EXPECT_EQ(traps[4].binds[4].second, 3);
}

// A link that breaks while kivdrvd stays up sends no event twice: once the
// agent has opened it again, only the event raised since is trapped.
TEST(AgentOverDriver, TrapsAreNotRepeatedAfterTheLinkBreaks) {
  DriverStack stack;
  stack.use_relay();
  START_STACK(stack);
  std::string out;
  TrapWatch watch(stack);
  watch.settle();
  for (int target = 1; target <= 3; ++target) ASSERT_TRUE(watch.raise({"1", "0", std::to_string(target), "0"}, out));
  ASSERT_TRUE(kivtest::wait_until([&] { return watch.traps().size() == 3; }, 10s)) << stack.snmpd().trap_log();

  stack.relay().reset_next();
  ASSERT_TRUE(stack.relay().wait_reset(10s));
  // The agent opens its link anew (a second connection) and reads its texts.
  ASSERT_TRUE(kivtest::wait_until(
      [&] { return stack.relay().connections() >= 2 && stack.get("5.1.5.0") == text("5.00.P.0012"); }, 10s))
      << stack.describe();
  ASSERT_TRUE(watch.raise({"1", "0", "7", "0"}, out)) << out;
  ASSERT_TRUE(kivtest::wait_until([&] { return !watch.targets().empty() && watch.targets().back() == 7; }, 10s))
      << stack.snmpd().trap_log();
  EXPECT_EQ(watch.targets(), (std::vector<long>{1, 2, 3, 7})) << stack.snmpd().trap_log();
  EXPECT_EQ(watch.traps().size(), 4u);
}

// kivdrvd started again numbers its events from 0: the agent sees the
// count go back and traps the new daemon's events at once, not only once
// the count passes the old one.
TEST(AgentOverDriver, TrapsGoOnAfterTheDaemonStartsAgain) {
  DriverStack stack;
  START_STACK(stack);
  std::string out, why;
  TrapWatch watch(stack);
  watch.settle();
  for (int target = 0; target < 10; ++target) ASSERT_TRUE(watch.raise({"1", "0", std::to_string(target), "0"}, out));
  ASSERT_TRUE(kivtest::wait_until([&] { return !watch.targets().empty() && watch.targets().back() == 9; }, 20s))
      << stack.snmpd().trap_log();
  const uint32_t old_count = stack.event_count().value_or(0);

  // The agent sleeps through the restart, so its link opens again at once.
  // The simulated host starts from its scenario: the new daemon does not
  // read the test's events back from the controller's log.
  const pid_t agent = stack.snmpd().agent().pid();
  ASSERT_EQ(::kill(agent, SIGSTOP), 0);
  stack.stop_daemon(true);
  stack.forget_state();
  const bool restarted = stack.restart_daemon(why);
  ::kill(agent, SIGCONT);
  ASSERT_TRUE(restarted) << why;
  ASSERT_LT(stack.event_count().value_or(UINT32_MAX), old_count) << "the new daemon counts from 0";
  ASSERT_TRUE(watch.raise({"1", "0", "12", "0"}, out)) << out;
  EXPECT_TRUE(kivtest::wait_until([&] { return watch.targets().back() == 12; }, 20s)) << stack.snmpd().trap_log();
}

TEST(AgentOverDriver, RidesOutADaemonRestartAndStopsAtOnceWhileItIsDown) {
  // The link shows in the daemon's revision text, which the agent reads
  // when its link opens and forgets when it closes.
  DriverStack stack;
  START_STACK(stack);
  std::string why;
  const std::string linked = text("5.00.P.0012");

  stack.stop_daemon(true);
  // The first request finds the link broken; the answer comes at once and
  // the cache is empty: no controller rows, no driver texts.
  auto t0 = std::chrono::steady_clock::now();
  stack.get("2.1.1.0");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  EXPECT_TRUE(kivtest::wait_until([&] { return stack.get("5.1.5.0") == text(""); }, 5s)) << stack.describe();
  EXPECT_EQ(stack.get("2.1.1.0").rfind("No Such", 0), 0u);

  ASSERT_TRUE(stack.restart_daemon(why)) << why;
  EXPECT_TRUE(kivtest::wait_until([&] { return stack.get("5.1.5.0") == linked; }, 10s)) << stack.describe();
  EXPECT_TRUE(kivtest::wait_until([&] { return stack.get("2.1.1.3") == integer(3); }, 10s));

  // Down again: SIGINT ends the agent without waiting out its attempts.
  stack.stop_daemon(false);
  EXPECT_TRUE(kivtest::wait_until([&] { return stack.get("5.1.5.0") != linked; }, 10s));
  std::this_thread::sleep_for(1500ms);   // the poll thread is among its connection attempts
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(stack.snmpd().agent().stop(SIGINT, 5s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
}

TEST(AgentOverDriver, EveryTableWalksToItsEndInOrder) {
  DriverStack stack;
  START_STACK(stack);
  auto rows = stack.snmpd().snmp("snmpwalk", "2c", "public", {kEnterprise}).out;
  std::istringstream lines(rows);
  std::string line;
  agent::Oid previous;
  std::set<uint32_t> tables;
  size_t count = 0;
  while (std::getline(lines, line)) {
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    agent::Oid oid;
    std::istringstream parts(line.substr(1, eq - 1));
    std::string part;
    while (std::getline(parts, part, '.')) oid.push_back(uint32_t(std::stoul(part)));
    ASSERT_GT(agent::oid_compare(oid, previous), 0) << line;
    ASSERT_GE(oid.size(), 12u) << line;
    tables.insert(oid[10]);
    previous = oid;
    ++count;
  }
  EXPECT_EQ(tables, (std::set<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_GT(count, 300u);
}

namespace {

// The attribute layer as it answers with nothing kept between its reads:
// the same source, its request scope left out.
class UnkeptSource : public agent::AttributeSource {
public:
  explicit UnkeptSource(agent::AttributeSource &inner) : inner_(inner) {}
  const agent::AttributeValue *CiGetAttribute(int g, int a, int n, const agent::IndexItem *items) override {
    return inner_.CiGetAttribute(g, a, n, items);
  }
  const agent::AttributeValue *CiGetAttributeExact(int g, int a, int n, const agent::IndexItem *items) override {
    return inner_.CiGetAttributeExact(g, a, n, items);
  }

private:
  agent::AttributeSource &inner_;
};

agent::SmuxRequest get_next(agent::RequestHandler &handler, const agent::Oid &at) {
  agent::SmuxRequest r;
  r.type = agent::kSnmpGetNextRequest;
  r.varbinds.push_back({at, false, {}, {}});
  handler.handle_smux_request(r);
  return r;
}

// Every object of the subtree and its value, by get-next from its root.
std::vector<std::pair<agent::Oid, agent::Value>> walk_subtree(agent::RequestHandler &handler) {
  std::vector<std::pair<agent::Oid, agent::Value>> out;
  agent::Oid at = {1, 3, 6, 1, 4, 1, KIV_ENTERPRISE_NUMBER};
  for (;;) {
    agent::SmuxRequest r = get_next(handler, at);
    if (r.error_status != agent::kNoError) break;
    at = r.varbinds[0].oid;
    out.emplace_back(at, r.varbinds[0].value);
  }
  return out;
}

} // namespace

// Within one request each row is read from kivdrvd once: a walk answers
// the same objects and values as the attribute layer without its memo,
// with far fewer requests, and a get-next that lands in the device table
// reads its row once for the instance and the value.
TEST(AgentOverDriver, AWalkReadsEachRowOnceAndAnswersAsBefore) {
  nlohmann::json scenario = DriverStack::agent_scenario();
  scenario["time_scale"] = 0; // nothing changes between the walks
  DriverStack stack(scenario);
  std::string why;
  ASSERT_TRUE(stack.start_daemon(why)) << why;
  IpcRelay relay(stack.daemon_port());
  vxl::vxl_ipcport = relay.port();
  agent::IpcLink link;
  agent::StopSignal stop;
  ASSERT_TRUE(link.open(stop));
  agent::ControllerCache cache;
  cache.start();
  agent::read_driver_texts(link, cache);
  agent::update_controller_info(link, cache);
  ASSERT_GT(cache.get_controller_entry(0), 0u);
  agent::ObjectTree tree;
  ASSERT_EQ(tree.readobjects(KIV_AGENT_DEFINITIONS), 0) << tree.error();
  agent::bind_mib_objects(tree);
  agent::DriverAttributeSource source(link, cache);
  agent::MibTables kept_tables(KIV_ENTERPRISE_NUMBER, source);
  agent::RequestHandler kept(tree, kept_tables);
  UnkeptSource unkept_source(source);
  agent::MibTables unkept_tables(KIV_ENTERPRISE_NUMBER, unkept_source);
  agent::RequestHandler unkept(tree, unkept_tables);

  // The monitor's first passes may still add the controllers' events: the
  // walks are compared once the count held still across both.
  std::vector<std::pair<agent::Oid, agent::Value>> before, after;
  uint64_t asked_before = 0, asked_after = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto events = stack.event_count();
    uint64_t r0 = relay.requests();
    before = walk_subtree(unkept);
    uint64_t r1 = relay.requests();
    after = walk_subtree(kept);
    asked_before = r1 - r0;
    asked_after = relay.requests() - r1;
    if (stack.event_count() == events) break;
  }
  ASSERT_GT(before.size(), 300u);
  EXPECT_EQ(after, before);
  EXPECT_LT(asked_after * 2, asked_before) << asked_after << " requests with the memo, " << asked_before << " without";

  // a4OperationalState of the first device, then the next device's.
  const agent::Oid state = {1, 3, 6, 1, 4, 1, KIV_ENTERPRISE_NUMBER, 1, 1, 1, 4, 1, 5};
  agent::Oid first = state;
  first.insert(first.end(), {0, 0, 0});
  const uint64_t r0 = relay.requests();
  agent::SmuxRequest r = get_next(kept, first);
  ASSERT_EQ(r.error_status, agent::kNoError);
  EXPECT_TRUE(agent::oid_has_prefix(r.varbinds[0].oid, state));
  EXPECT_EQ(relay.requests() - r0, 1u);
}
