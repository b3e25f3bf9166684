// kivagent (over the fixture source) behind Debian's snmpd: what SNMP
// managers see through the master agent.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "agent/ber.h"
#include "agent/mib_bindings.h"
#include "agent/mib_tables.h"
#include "tests/agent/fixture_source.h"
#include "tests/agent/snmpd_harness.h"

using namespace agent_test;
using namespace std::chrono_literals;
using agent_fixture::fixture_number;
using agent_fixture::fixture_text;

namespace {

const std::string kPrefix = ".1.3.6.1.4.1." + std::to_string(KIV_ENTERPRISE_NUMBER) + ".1.1.1.";

// Puts the fixed 1 of the table entry between group and column: group 3, column 6, instance "0.2"
// ends in 3.1.6.0.2. An empty instance gives the name of the column itself.
std::string oid(int group, int column, const std::string &instance) {
  return kPrefix + std::to_string(group) + ".1." + std::to_string(column) + (instance.empty() ? "" : "." + instance);
}

// The line snmpwalk prints for one fixture cell.
std::string expected_line(const agent::TableDescriptor &table, const agent::ColumnDescriptor &column,
                          const agent_fixture::Row &row) {
  std::string instance;
  // Only the first index_count numbers of the row belong to the name: with two indexes the row {0,
  // 2, 0} becomes "0.2".
  for (int i = 0; i < table.index_count; ++i) instance += (i ? "." : "") + std::to_string(row[size_t(i)]);
  // A group without indexes holds scalars, whose instance is 0.
  if (table.index_count == 0) instance = "0";
  std::string value;
  if (column.value_class == agent::kValueClassOctetString) {
    // Texts are expected cut to 255 characters.
    value = "STRING: \"" + fixture_text(table.group, column.column, row).substr(0, 255) + "\"";
  } else {
    // The first index_count columns show the indexes themselves, so column 3 at instance 0.1.3 has
    // the value 3. Other numbers come from the fixture's formula.
    uint32_t n = column.column <= table.index_count ? row[size_t(column.column - 1)]
                                                    : fixture_number(table.group, column.column, row);
    value = (column.syntax_tag == agent::kAsnCounter ? "Counter32: " : "INTEGER: ") + std::to_string(n);
  }
  return oid(table.group, column.column, instance) + " = " + value;
}

// Builds the output of a whole walk, going by table, then column, then row. This is the order of
// the names, since the column stands before the instance in them. With only_group 0 no table is
// left out.
std::string expected_walk(int only_group = 0) {
  // Just the table descriptions are used here, so a source without data is enough; the values come
  // from the fixture functions.
  agent::EmptyAttributeSource empty;
  agent::MibTables tables(KIV_ENTERPRISE_NUMBER, empty);
  std::string out;
  for (const agent::TableDescriptor &table : tables.tables()) {
    if (only_group && table.group != only_group) continue;
    for (const agent::ColumnDescriptor &column : table.columns)
      for (const agent_fixture::Row &row : agent_fixture::fixture_rows().at(table.group))
        out += expected_line(table, column, row) + "\n";
  }
  return out;
}

class SnmpdTest : public testing::Test {
protected:
  // Every test gets its own daemons and empty logs, so counts of traps and refusals start at zero.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(snmpd_.start(why)) << why;
  }
  void start_registered() {
    ASSERT_TRUE(snmpd_.start_agent());
    ASSERT_TRUE(snmpd_.wait_registered()) << snmpd_.describe();
  }
  SnmpdHarness snmpd_;
};

} // namespace

TEST_F(SnmpdTest, RegistersAndItsColdStartReachesTheTrapReceiver) {
  start_registered();
  std::string traps = snmpd_.trap_log();
  EXPECT_NE(traps.find(".1.3.6.1.4.1." + std::to_string(KIV_ENTERPRISE_NUMBER) + " Cold Start Trap (0)"),
            std::string::npos)
      << traps;
  EXPECT_EQ(snmpd_.snmpd_log().find("refused smux peer"), std::string::npos);
}

TEST_F(SnmpdTest, GetAnswersExactValuesInBothVersions) {
  start_registered();
  struct Case {
    std::string name;
    std::string value;
  } cases[] = {
      {oid(2, 1, "1"), "INTEGER: 1"},
      {oid(3, 6, "0.2"), "INTEGER: " + std::to_string(fixture_number(3, 6, {0, 2, 0}))},
      {oid(2, 3, "0"), "STRING: \"" + fixture_text(2, 3, {0, 0, 0}) + "\""},
      {oid(2, 32, "1"), "Counter32: " + std::to_string(fixture_number(2, 32, {1, 0, 0}))},
      {oid(4, 3, "0.1.3"), "INTEGER: 3"},
      {oid(5, 2, "0"), "STRING: \"a5 column 2\""},
  };
  // snmpd translates between the manager's version and the SMUX agent, so both versions must print
  // the same values.
  for (const std::string version : {"1", "2c"}) {
    for (const Case &c : cases) {
      RunResult r = snmpd_.snmp("snmpget", version, "public", {c.name});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.name + " = " + c.value + "\n") << "v" << version;
    }
  }

  // A missing instance (controller 0 has logical drives 0 to 2).
  RunResult r = snmpd_.snmp("snmpget", "2c", "public", {oid(3, 6, "0.5")});
  // Version 2c reports the absent instance inside a successful response, while version 1 has just
  // the noSuchName error, which makes the tool fail.
  EXPECT_EQ(r.out, oid(3, 6, "0.5") + " = No Such Instance currently exists at this OID\n");
  r = snmpd_.snmp("snmpget", "1", "public", {oid(3, 6, "0.5")});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("noSuchName"), std::string::npos) << r.err;
}

TEST_F(SnmpdTest, WalksVisitEveryInstanceInOrder) {
  start_registered();
  RunResult walk = snmpd_.snmp("snmpwalk", "2c", "public", {kPrefix + "3"});
  EXPECT_EQ(walk.status, 0) << walk.err;
  EXPECT_EQ(walk.out, expected_walk(3));

  std::string subtree = ".1.3.6.1.4.1." + std::to_string(KIV_ENTERPRISE_NUMBER);
  walk = snmpd_.snmp("snmpwalk", "1", "public", {subtree});
  EXPECT_EQ(walk.status, 0) << walk.err;
  EXPECT_EQ(walk.out, expected_walk());

  // Asks for up to 20 successors at a time; the result must not differ from the walk in single
  // steps.
  RunResult bulk = snmpd_.snmp("snmpbulkwalk", "2c", "public", {"-Cr20", subtree});
  EXPECT_EQ(bulk.status, 0) << bulk.err;
  EXPECT_EQ(bulk.out, expected_walk());
  // A fixed count, because expected_walk is built from the agent's own tables and would shrink
  // along with them if a column were lost.
  EXPECT_EQ(std::count(bulk.out.begin(), bulk.out.end(), '\n'), 400);
}

TEST_F(SnmpdTest, SetFailsAndTheAgentStaysRegistered) {
  start_registered();
  for (const std::string version : {"1", "2c"}) {
    // The community "private" has write access in snmpd, so the refusal comes from the agent and
    // not from the master's access control.
    RunResult set = snmpd_.snmp("snmpset", version, "private", {oid(2, 1, "0"), "i", "5"});
    EXPECT_NE(set.status, 0) << set.out;
    EXPECT_NE(set.err.find("Error in packet"), std::string::npos) << set.err;
    set = snmpd_.snmp("snmpset", version, "private", {oid(2, 3, "0"), "s", "new"});
    EXPECT_NE(set.status, 0) << set.out;
  }
  // Still registered at once, with no reconnection in between.
  RunResult get = snmpd_.snmp("snmpget", "2c", "public", {oid(2, 1, "1")});
  EXPECT_EQ(get.out, oid(2, 1, "1") + " = INTEGER: 1\n");
  EXPECT_TRUE(snmpd_.agent().running());
  // A second coldStart would show that the agent had lost its session and come back, which the get
  // above could not tell.
  EXPECT_EQ(snmpd_.cold_starts(), 1u) << "registered again: " << snmpd_.trap_log();
}

TEST_F(SnmpdTest, WrongPasswordIsRefusedAndRetried) {
  ASSERT_TRUE(snmpd_.start_agent("wrong1"));
  // Counts the refusals in snmpd's log; each connection with the wrong password adds one.
  auto refusals = [&] {
    std::string log = snmpd_.snmpd_log();
    size_t count = 0;
    for (size_t at = log.find("refused smux peer"); at != std::string::npos; at = log.find("refused smux peer", at + 1))
      ++count;
    return count;
  };
  ASSERT_TRUE(kivtest::wait_until([&] { return refusals() >= 1; }, 5s)) << snmpd_.describe();
  // The agent says so at once on standard error, with the master's
  // address and never the password; standard output stays empty.
  const std::string told = "kivagent: the SNMP master agent at 127.0.0.1:" + std::to_string(snmpd_.smux_port()) +
                           " closed the connection after the open (authenticationFailure): it refused this "
                           "agent's identity or password";
  ASSERT_TRUE(kivtest::wait_until([&] { return snmpd_.agent_stderr().find(told) != std::string::npos; }, 5s))
      << snmpd_.describe();
  // Allows more time than the first refusal, as the agent pauses before it tries again.
  ASSERT_TRUE(kivtest::wait_until([&] { return refusals() >= 2; }, 13s)) << snmpd_.describe();
  EXPECT_TRUE(snmpd_.agent().running());
  EXPECT_EQ(snmpd_.agent_output().find("wrong1"), std::string::npos);
  EXPECT_EQ(snmpd_.agent_stdout(), "");
  // Told once, not at every retry.
  size_t at = snmpd_.agent_stderr().find(told);
  // The message was found above, so at is a valid position, and the search from the next character
  // finds a repetition if there is one. By now the agent has been refused at least twice.
  EXPECT_EQ(snmpd_.agent_stderr().find(told, at + 1), std::string::npos) << snmpd_.agent_stderr();

  // The master goes on serving its own objects; the subtree is not there.
  RunResult own = snmpd_.snmp("snmpget", "2c", "public", {".1.3.6.1.2.1.1.3.0"});
  // sysUpTime.0 is served by snmpd itself and does not depend on the agent.
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.out.find("Timeticks"), std::string::npos);
  RunResult ours = snmpd_.snmp("snmpget", "2c", "public", {oid(2, 1, "0")});
  // "No Such Object" differs from the "No Such Instance" of a registered agent: here nothing
  // serves the subtree.
  EXPECT_NE(ours.out.find("No Such Object"), std::string::npos) << ours.out;
}

TEST_F(SnmpdTest, StopSignalsDeregister) {
  // Both rounds use the same snmpd, so the second also shows that the subtree can be registered
  // again after a deregistration.
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    start_registered();
    // Confirms that the object is served before the stop, so that its absence afterwards is the
    // effect of the signal.
    EXPECT_EQ(snmpd_.snmp("snmpget", "2c", "public", {oid(2, 1, "0")}).out, oid(2, 1, "0") + " = INTEGER: 0\n");
    EXPECT_EQ(snmpd_.agent().stop(sig, std::chrono::seconds(5)), 0);
    RunResult after;
    // snmpd handles the deregistration in its own time, so the get is repeated until the subtree
    // is gone. The last result is kept outside the lambda for the failure message.
    EXPECT_TRUE(kivtest::wait_until(
        [&] {
          after = snmpd_.snmp("snmpget", "2c", "public", {oid(2, 1, "0")});
          return after.out.find("No Such Object") != std::string::npos;
        },
        3s))
        << after.out;
  }
}
