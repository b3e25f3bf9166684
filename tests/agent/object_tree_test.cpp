// The object definitions file, the tree built from it, and the file the
// agent ships.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>

#include "agent/mib_bindings.h"
#include "agent/mib_tables.h"
#include "agent/object_tree.h"
#include "tests/support/temp_dir.h"

using namespace agent;

namespace {

class ObjectTreeTest : public testing::Test {
protected:
  // The same path is used again, so a second read in one test overwrites the file and loads it
  // into the same tree.
  int read(const std::string &text) {
    std::string path = dir_.path() + "/test.efs";
    kivtest::write_file(path, text);
    return tree_.readobjects(path);
  }
  std::vector<std::string> chain() const {
    std::vector<std::string> names;
    // Follows the successor links alone, so a node left out of the chain is missing here even if a
    // look-up by name finds it.
    for (ObjectNode *n = tree_.root(); n; n = n->successor) names.push_back(n->name);
    return names;
  }

  kivtest::TempDir dir_{"kivagent-efs-"};
  ObjectTree tree_;
};

} // namespace

TEST_F(ObjectTreeTest, DefinitionsBuildNodesUnderIso) {
  // Parents are defined before they are used, and each OID is the parent's plus the numbers given:
  // org is 1.3, dod 1.3.6, and dod.1.2.3 gives 1.3.6.1.2.3. Blanks and tabs both separate fields,
  // and words after the fourth field are ignored.
  ASSERT_EQ(read("org      iso.3\n"
                 "dod   \t org.6\n"
                 "thing  dod.1.2.3  INTEGER  read-only  extra words\n"
                 "other  dod.4  Counter\n"
                 "text   dod.5  DisplayString not-accessible\n"
                 "odd    dod.6  Gauge  write-only\n"),
            0);
  ObjectNode *org = tree_.text2obj("org");
  ASSERT_TRUE(org);
  EXPECT_EQ(org->oid, (Oid{1, 3}));
  ObjectNode *thing = tree_.text2obj("thing");
  ASSERT_TRUE(thing);
  EXPECT_EQ(thing->oid, (Oid{1, 3, 6, 1, 2, 3}));
  EXPECT_EQ(thing->syntax, kSyntaxInteger);
  EXPECT_EQ(thing->access, kAccessReadOnly);
  EXPECT_EQ(tree_.text2obj("other")->syntax, kSyntaxCounter);
  EXPECT_EQ(tree_.text2obj("other")->access, kNotAccessible);
  EXPECT_EQ(tree_.text2obj("text")->syntax, kSyntaxDisplayString);
  // An unknown syntax word is kept as "other", which differs from the empty syntax of a line that
  // has none. An unknown access word counts as not accessible.
  EXPECT_EQ(tree_.text2obj("odd")->syntax, kSyntaxOther);
  EXPECT_EQ(tree_.text2obj("odd")->access, kNotAccessible);
  // Two fields: no syntax, not accessible.
  EXPECT_FALSE(tree_.text2obj("dod")->syntax.has_value());
  EXPECT_EQ(tree_.text2obj("dod")->access, kNotAccessible);
}

TEST_F(ObjectTreeTest, CommentsShortLinesAndLongLines) {
  // A line above 127 characters is read in pieces of 127, each a line.
  std::string first = "aa iso.7";
  // Blanks fill the piece to exactly 127 characters without a newline, so the definition of bb on
  // the same line begins the next piece.
  first.resize(127, ' ');
  std::string skipped = "cc iso.9";
  skipped.resize(127, ' ');
  ASSERT_EQ(read("-- a comment that would otherwise be a definition iso.9\n"
                 " indented iso.8\n"
                 "ab i\n"   // 5 characters with the newline
                 "org iso.3\n" +
                 first + "bb iso.8\n" + skipped + " dd iso.10\n"),
            0);
  EXPECT_TRUE(tree_.text2obj("org"));
  EXPECT_FALSE(tree_.text2obj("indented"));
  EXPECT_FALSE(tree_.text2obj("ab"));
  EXPECT_EQ(tree_.text2obj("aa")->oid, (Oid{1, 7}));
  EXPECT_EQ(tree_.text2obj("bb")->oid, (Oid{1, 8}));
  EXPECT_TRUE(tree_.text2obj("cc"));
  EXPECT_FALSE(tree_.text2obj("dd"));   // its piece begins with a blank
  // The five are iso, which the tree supplies itself, and org, aa, bb and cc.
  EXPECT_EQ(tree_.nodes().size(), 5u);
}

TEST_F(ObjectTreeTest, ChainFollowsFileOrderUnderEachParent) {
  // C is a child of B but is listed after D, and the chain leaves it there. It is not sorted by
  // OID, so a file has to list its objects in OID order to get a chain in that order, as in the
  // second read. That read also shows that a new load replaces the old tree.
  ASSERT_EQ(read("A iso.1\nB A.1\nD A.2\nC B.1\n"), 0);
  EXPECT_EQ(chain(), (std::vector<std::string>{"iso", "A", "B", "D", "C"}));
  ASSERT_EQ(read("A iso.1\nB A.1\nC B.1\nD A.2\n"), 0);
  EXPECT_EQ(chain(), (std::vector<std::string>{"iso", "A", "B", "C", "D"}));
}

TEST_F(ObjectTreeTest, BadFilesFailWhole) {
  struct Case {
    const char *what;
    const char *text;
  } cases[] = {
      {"undefined parent", "org iso.3\nthing nowhere.1\n"},
      {"eleven numbers", "thing iso.1.2.3.4.5.6.7.8.9.10.11\n"},
      {"no dot", "thing iso3\n"},
      {"one field", "thingamajig\n"},
      {"not a number", "thing iso.3x\n"},
  };
  for (const Case &c : cases) {
    // Cleared first, so that EINVAL can only come from this read and not from the case before.
    errno = 0;
    EXPECT_EQ(read(c.text), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    // Nothing of a bad file is kept: in the first case org is valid by itself, yet the tree ends
    // up without a root.
    EXPECT_EQ(tree_.root(), nullptr) << c.what;
    EXPECT_NE(tree_.error().find("test.efs:"), std::string::npos) << c.what;
  }
  EXPECT_EQ(read("thing iso.1.2.3.4.5.6.7.8.9.10\n"), 0);   // ten numbers are fine

  // No definition at all: an empty file, comments only, or a directory.
  for (const char *text : {"", "-- nothing but a comment\n"}) {
    errno = 0;
    EXPECT_EQ(read(text), -1) << text;
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(tree_.error().find("test.efs: holds no object definitions"), std::string::npos) << tree_.error();
  }
  EXPECT_EQ(tree_.readobjects(dir_.path()), -1);

  errno = 0;
  EXPECT_EQ(tree_.readobjects(dir_.path() + "/missing.efs"), -1);
  // A file that cannot be opened keeps the system's own error, unlike the EINVAL for bad contents.
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(ObjectTreeTest, LookUpByNameExactOidAndLongestPrefix) {
  ASSERT_EQ(read("org iso.3\ndod org.6\nfirst dod.1\nsame dod.1\nsecond dod.2\nleaf second.5\n"), 0);
  // Two names share the OID 1.3.6.1. Each can be found by its name, while a look-up by OID gives
  // the one defined first.
  EXPECT_EQ(tree_.text2obj("same")->oid, (Oid{1, 3, 6, 1}));
  EXPECT_EQ(tree_.find_object_exact({1, 3, 6, 1})->name, "first");
  EXPECT_EQ(tree_.find_object_exact({1, 3, 6, 3}), nullptr);
  // The longest match wins: iso, org, dod and second are prefixes too, but leaf, 1.3.6.2.5, covers
  // more. With 7 in place of 5 leaf no longer fits and second is the answer.
  EXPECT_EQ(tree_.find_object_prefix({1, 3, 6, 2, 5, 9})->name, "leaf");
  EXPECT_EQ(tree_.find_object_prefix({1, 3, 6, 2, 7})->name, "second");
  EXPECT_EQ(tree_.find_object_prefix({1, 3, 6, 9})->name, "dod");   // ties go to the first in file order
  // Even the root, iso with OID 1, is no prefix of this, so there is no node to return.
  EXPECT_EQ(tree_.find_object_prefix({2, 1}), nullptr);
}

// The shipped file binds every object at prefix.g.1.c with the syntax of
// its column, and its chain visits the nodes in increasing OID order.
TEST(ShippedDefinitions, BindAllObjectsInOidOrder) {
  ObjectTree tree;
  ASSERT_EQ(tree.readobjects(KIV_AGENT_DEFINITIONS), 0) << tree.error();
  bind_mib_objects(tree);
  // Only the layout of the tables is compared, so a source without values is enough.
  EmptyAttributeSource empty;
  MibTables tables(KIV_ENTERPRISE_NUMBER, empty);

  ASSERT_TRUE(tree.text2obj("vexil"));
  EXPECT_EQ(tree.text2obj("vexil")->oid, (Oid{1, 3, 6, 1, 4, 1, KIV_ENTERPRISE_NUMBER}));

  EXPECT_EQ(mib_bindings().size(), 141u);
  std::set<std::string> names;
  for (const MibBinding &row : mib_bindings()) {
    names.insert(row.name);
    ObjectNode *node = tree.text2obj(row.name);
    ASSERT_TRUE(node) << row.name;
    // The tables must stand in group order without gaps from kFirstGroup for this index to hold.
    // Columns are likewise counted from 1 but stored from 0.
    const TableDescriptor &table = tables.tables()[size_t(row.group - kFirstGroup)];
    Oid expected = table.prefix;
    expected.push_back(uint32_t(row.column));
    EXPECT_EQ(node->oid, expected) << row.name;
    EXPECT_EQ(node->column, row.column) << row.name;
    EXPECT_EQ(node->handler, row.group == kScalarGroup ? HandlerKind::scalar : HandlerKind::table) << row.name;
    EXPECT_EQ(node->access, kAccessReadOnly) << row.name;
    const ColumnDescriptor &column = table.columns[size_t(row.column - 1)];
    int syntax = column.value_class == kValueClassOctetString ? kSyntaxDisplayString
                 : column.syntax_tag == kAsnCounter           ? kSyntaxCounter
                                                              : kSyntaxInteger;
    EXPECT_EQ(node->syntax, syntax) << row.name;
  }
  // As many different names as bindings, so no name is bound twice.
  EXPECT_EQ(names.size(), 141u);

  size_t count = 0;
  // Stops at the last node, which has no successor to compare with, so count is the number of
  // links, one less than the nodes. The comparison is strict, so two nodes with the same OID fail
  // as well.
  for (ObjectNode *n = tree.root(); n->successor; n = n->successor) {
    EXPECT_LT(oid_compare(n->oid, n->successor->oid), 0) << n->name << " then " << n->successor->name;
    ++count;
  }
  EXPECT_EQ(count + 1, tree.nodes().size());   // the chain holds every node
}
