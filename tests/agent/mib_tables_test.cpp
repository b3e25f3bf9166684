// Table access and request handling over the shipped definitions file and
// the fixture data source.
#include <gtest/gtest.h>

#include "agent/mib_bindings.h"
#include "agent/mib_tables.h"
#include "agent/object_tree.h"
#include "agent/request_handler.h"
#include "tests/agent/fixture_source.h"

using namespace agent;
using agent_fixture::fixture_number;
using agent_fixture::fixture_text;

namespace {

using agent_fixture::column;
using agent_fixture::kEnterprise;
// The largest sub-identifier. Adding one wraps to 0, which would send a get-next backwards.
constexpr uint32_t kMax = UINT32_MAX;

class TablesTest : public testing::Test {
protected:
  void SetUp() override {
    // The nodes must exist before they can be bound. A failed load ends the set-up, and the test
    // body does not run.
    ASSERT_EQ(tree_.readobjects(KIV_AGENT_DEFINITIONS), 0) << tree_.error();
    bind_mib_objects(tree_);
  }

  // The handler answers in place: status, index and the new names and values are written into the
  // request it was given, which is then returned.
  SmuxRequest ask(uint8_t type, std::vector<Oid> names) {
    SmuxRequest r;
    r.type = type;
    for (Oid &n : names) r.varbinds.push_back({std::move(n), false, {}, Value::null()});
    handler_.handle_smux_request(r);
    return r;
  }
  // One get-next: the answer's name and value, or an empty name at the end.
  VarBind next(const Oid &name) {
    SmuxRequest r = ask(kSnmpGetNextRequest, {name});
    // An error becomes an empty name, which the walk below takes as its end.
    if (r.error_status != kNoError) return {};
    return r.varbinds[0];
  }
  VarBind get(const Oid &name, int32_t *status = nullptr) {
    SmuxRequest r = ask(kSnmpGetRequest, {name});
    if (status) *status = r.error_status;
    return r.varbinds[0];
  }

  // Members are built in the order they are declared, so the tree and the source must stay above
  // the tables and the handler that are made from them.
  ObjectTree tree_;
  agent_fixture::FixtureSource source_;
  MibTables tables_{kEnterprise, source_};
  RequestHandler handler_{tree_, tables_};
};

} // namespace

TEST_F(TablesTest, GetAnswersOnlyTheExactInstance) {
  int32_t status;
  VarBind vb = get(column(3, 6, {0, 2}), &status);   // a3SizeInMb.0.2
  EXPECT_EQ(status, kNoError);
  EXPECT_EQ(vb.oid, column(3, 6, {0, 2}));
  // The fixture takes three indexes for any group; those the group does not use are 0.
  EXPECT_EQ(vb.value, Value::integer(int32_t(fixture_number(3, 6, {0, 2, 0}))));

  // Controller 0 has logical drives 0 to 2 and controller 1 has drive 0: .0.5
  // is missing and must not be answered by drive 1.0.
  for (const Oid &missing : {column(3, 6, {0, 5}), column(3, 6, {0}), column(3, 6, {0, 2, 0}), column(3, 6),
                             column(2, 1, {2}), column(3, 6, {kMax, 0})}) {
    // The number of indexes must match too: {0} is one short for this table, {0, 2, 0} one too
    // long, and the bare column has none.
    SmuxRequest r = ask(kSnmpGetRequest, {missing});
    EXPECT_EQ(r.error_status, kNoSuchName) << oid_text(missing);
    EXPECT_EQ(r.error_index, 1) << oid_text(missing);
    // A failed get leaves the name as it was asked, so the caller can tell which one was refused.
    EXPECT_EQ(r.varbinds[0].oid, missing);
  }
}

TEST_F(TablesTest, ValuesTakeTheColumnsTypes) {
  // The value of an index column is taken from the instance in the name: row 1 answers 1.
  EXPECT_EQ(get(column(2, 1, {1})).value, Value::integer(1));   // index column: the instance
  EXPECT_EQ(get(column(2, 2, {1})).value, Value::integer(int32_t(fixture_number(2, 2, {1, 0, 0}))));
  EXPECT_EQ(get(column(2, 32, {0})).value, Value::integer(int32_t(fixture_number(2, 32, {0, 0, 0})), kAsnCounter));
  EXPECT_EQ(get(column(4, 6, {0, 1, 3})).value, Value::string(fixture_text(4, 6, {0, 1, 3})));
  // Strings are cut to 255 characters.
  Value long_text = get(column(2, 31, {0})).value;
  EXPECT_EQ(long_text.type, kAsnOctetString);
  EXPECT_EQ(long_text.octets, fixture_text(2, 31, {0, 0, 0}).substr(0, 255));
}

TEST_F(TablesTest, ScalarsAnswerWithAndWithoutInstanceZero) {
  // A scalar has the single instance 0. A get accepts the name with or without it, but no other
  // instance.
  EXPECT_EQ(get(column(5, 1)).value, Value::string("a5 column 1"));
  EXPECT_EQ(get(column(5, 1, {0})).value, Value::string("a5 column 1"));
  int32_t status;
  get(column(5, 1, {1}), &status);
  EXPECT_EQ(status, kNoSuchName);

  VarBind vb = next(column(5, 1, {0}));
  EXPECT_EQ(vb.oid, column(5, 2, {0}));
  EXPECT_EQ(vb.value, Value::string("a5 column 2"));
  // Without an instance the name sorts before its own .0, so get-next must answer that and not
  // skip to column 2.
  EXPECT_EQ(next(column(5, 1)).oid, column(5, 1, {0}));
}

TEST_F(TablesTest, GetNextFindsTheFollowingInstance) {
  // Each case starts from a name that need not exist and expects the next one in OID order. {0, 1,
  // 7} sorts after {0, 1} and before {0, 2}, so {0, 2} follows. An index at its maximum carries
  // into the one before it: {0, 0, max} leads to {0, 1, 0}. When no index is left to raise, the
  // next column starts at its first row, and after the last column the next table does.
  struct Case {
    const char *what;
    Oid from;
    Oid to;
  } cases[] = {
      {"column without instance", column(2, 1), column(2, 1, {0})},
      {"past the last controller", column(2, 1, {1}), column(2, 2, {0})},
      {"partial instance", column(4, 1, {0, 1}), column(4, 1, {0, 1, 0})},
      {"next logical drive", column(3, 6, {0, 2}), column(3, 6, {1, 0})},
      {"missing instance", column(3, 6, {0, 5}), column(3, 6, {1, 0})},
      {"extra sub-identifiers", column(3, 6, {0, 1, 7}), column(3, 6, {0, 2})},
      {"index 0xFFFFFFFF, one index", column(2, 1, {kMax}), column(2, 2, {0})},
      {"index 0xFFFFFFFF, two indexes", column(3, 6, {0, kMax}), column(3, 6, {1, 0})},
      {"index 0xFFFFFFFF, three indexes", column(4, 5, {0, 0, kMax}), column(4, 5, {0, 1, 0})},
      {"all indexes 0xFFFFFFFF", column(3, 6, {kMax, kMax}), column(3, 7, {0, 0})},
      {"group node", {1, 3, 6, 1, 4, 1, kEnterprise, 1, 1, 1, 2}, column(2, 1, {0})},
      {"table entry node", {1, 3, 6, 1, 4, 1, kEnterprise, 1, 1, 1, 3, 1}, column(3, 1, {0, 0})},
      {"beyond column 49", column(2, 50), column(3, 1, {0, 0})},
      {"beyond column 49 with instance", column(2, 50, {0}), column(3, 1, {0, 0})},
      {"column 0", column(2, 0), column(2, 1, {0})},
      {"subtree root", {1, 3, 6, 1, 4, 1, kEnterprise}, column(2, 1, {0})},
      {"before the subtree", {1, 3, 6, 1, 4, 1, kEnterprise - 1, 9}, column(2, 1, {0})},
      {"last row of a8", column(8, 18, {1, 2, 1}), column(9, 1, {0})},
  };
  for (const Case &c : cases) {
    VarBind vb = next(c.from);
    EXPECT_EQ(vb.oid, c.to) << c.what << ": " << oid_text(vb.oid);
  }
}

TEST_F(TablesTest, GetNextPastTheLastObjectIsNoSuchName) {
  // The ends are the last instance, a column after the last one, a sibling behind the whole object
  // branch, and the next enterprise.
  for (const Oid &end : {column(10, 9, {0}), column(10, 10), Oid{1, 3, 6, 1, 4, 1, kEnterprise, 2}, Oid{1, 3, 6, 1, 4, 1, kEnterprise + 1}}) {
    SmuxRequest r = ask(kSnmpGetNextRequest, {end});
    EXPECT_EQ(r.error_status, kNoSuchName) << oid_text(end);
    EXPECT_EQ(r.error_index, 1);
  }
}

// A walk of the whole subtree visits every row of every column once, in
// increasing order, and ends.
TEST_F(TablesTest, WalkVisitsEveryInstanceInOrder) {
  size_t expected = 0;
  // Each table adds its columns times its rows. at() throws if the fixture has no rows entry for a
  // group, so a missing group cannot pass as zero.
  for (const TableDescriptor &t : tables_.tables())
    expected += t.columns.size() * agent_fixture::fixture_rows().at(t.group).size();
  Oid at = {1, 3, 6, 1, 4, 1, kEnterprise};
  size_t seen = 0;
  for (VarBind vb = next(at); !vb.oid.empty(); vb = next(at)) {
    // Checked before moving on: an answer that repeats or goes back stops the test here instead of
    // looping for ever.
    ASSERT_GT(oid_compare(vb.oid, at), 0) << oid_text(vb.oid);
    at = vb.oid;
    ++seen;
  }
  EXPECT_EQ(seen, expected);
  // The sum above comes from the same tables that are walked, so it would shrink along with a lost
  // column. The fixed number catches that.
  EXPECT_EQ(seen, 400u);
}

TEST_F(TablesTest, OneFailingVarBindFailsTheRequestAtItsIndex) {
  // The first and third names exist and only the second fails, so the index, counted from 1, must
  // be 2. The names all stay as they were asked.
  SmuxRequest r = ask(kSnmpGetRequest, {column(2, 1, {0}), column(3, 6, {0, 5}), column(2, 2, {0})});
  EXPECT_EQ(r.error_status, kNoSuchName);
  EXPECT_EQ(r.error_index, 2);
  ASSERT_EQ(r.varbinds.size(), 3u);
  EXPECT_EQ(r.varbinds[0].oid, column(2, 1, {0}));
  EXPECT_EQ(r.varbinds[1].oid, column(3, 6, {0, 5}));

  r = ask(kSnmpGetRequest, {column(2, 1, {0}), column(2, 2, {1})});
  EXPECT_EQ(r.error_status, kNoError);
  EXPECT_EQ(r.varbinds[1].value, Value::integer(int32_t(fixture_number(2, 2, {1, 0, 0}))));

  // Outside the subtree, a set, and an over-long name: noSuchName at 1.
  EXPECT_EQ(ask(kSnmpGetRequest, {{1, 3, 6, 1, 2, 1, 1, 3, 0}}).error_status, kNoSuchName);
  // The instance exists and a get would answer it; the request type alone makes this fail.
  r = ask(kSnmpSetRequest, {column(2, 1, {0})});
  EXPECT_EQ(r.error_status, kNoSuchName);
  EXPECT_EQ(r.error_index, 1);
  SmuxRequest long_name;
  long_name.type = kSnmpGetNextRequest;
  long_name.varbinds.push_back({column(2, 1), false, {}, {}});
  // The flag marks the name as over-long. It comes second, behind a name that has a successor, so
  // the error must point at 2.
  long_name.varbinds.push_back({column(2, 1), true, {0x2b}, {}});
  handler_.handle_smux_request(long_name);
  EXPECT_EQ(long_name.error_status, kNoSuchName);
  EXPECT_EQ(long_name.error_index, 2);
}

namespace {

// Forgets the next flag: every next answers the row asked for.
class StuckSource : public agent_fixture::FixtureSource {
public:
  const AttributeValue *CiGetAttribute(int g, int a, int n, const IndexItem *items) override {
    return CiGetAttributeExact(g, a, n, items);
  }
};

} // namespace

// A source that repeats the row asked for would keep a trusting walk on one name. The tables must
// notice that the answer is not beyond the name and go on to the next column, so later rows are
// not reached.
TEST(TablesWithFaultySource, WalkStillMovesForwardAndEnds) {
  ObjectTree tree;
  ASSERT_EQ(tree.readobjects(KIV_AGENT_DEFINITIONS), 0);
  bind_mib_objects(tree);
  StuckSource source;
  MibTables tables(kEnterprise, source);
  RequestHandler handler(tree, tables);
  Oid at = {1, 3, 6, 1, 4, 1, kEnterprise};
  int steps = 0;
  for (;; ++steps) {
    SmuxRequest r;
    r.type = kSnmpGetNextRequest;
    r.varbinds.push_back({at, false, {}, {}});
    handler.handle_smux_request(r);
    if (r.error_status != kNoError) break;
    ASSERT_GT(oid_compare(r.varbinds[0].oid, at), 0);
    at = r.varbinds[0].oid;
    // A second stop beside the order check: a walk that moves forward without ending fails after
    // 1000 steps.
    ASSERT_LT(steps, 1000);
  }
  // The last request, which fails, is not counted, because the loop breaks before the increment.
  EXPECT_EQ(steps, 141);   // the first row of each column
}
