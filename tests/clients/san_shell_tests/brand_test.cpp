// The editions: which row a program name picks, the version text of each
// edition, the values and file names a row gives, and a version record
// that ends the program.
#include <cstdio>
#include <gtest/gtest.h>

#include "clients/san/shell/brand.h"
#include "tests/clients/support/client_test_support.h"

using namespace san;

namespace {

// Tests how a program name selects one of the editions and what follows from that choice: titles,
// file names and the version text. WithVersion copies the compiled version record and replaces its
// product version and, for "040704b0", its language, so the parser can be given broken records.
// SelectBrandRecord joins the steps, from the path to the row, the version and the finished
// values. It ends the process when the version cannot be read, which is why those cases run as
// death tests.
common::VersionResource WithVersion(const std::string &product_version, const std::string &translation = "040904b0") {
  common::VersionResource r = CompiledVersionResource();
  if (translation == "040704b0") r.translation = {0x07, 0x04, 0xb0, 0x04};
  r.product_versions = {{translation, product_version}};
  return r;
}

// Shows boxes on standard error, where the death test reads them.
class StderrBoxes : public plat::ScriptedInteraction {
public:
  // Answers at once with OK, so the child process does not wait for a user. The word " stop" marks
  // an error box and is matched by the first death test below.
  int ShowBox(const plat::BoxRequest &box) override {
    std::fprintf(stderr, "box[%s]%s: %s\n", box.caption.c_str(), box.icon == plat::BoxIcon::Error ? " stop" : "",
                 box.text.c_str());
    return plat::IDOK;
  }
};

} // namespace

// An unknown name falls back to row 0. A directory called "rukcl" does not count as a match, but
// "rukcl.exe" does, and as row 0 is tried first it wins over the real program name behind it.
TEST(Editions, TheProgramNamePicksTheRow) {
  const std::pair<const char *, int> cases[] = {
      {"/usr/bin/rukcl", 0},          {"/opt/ruk/tsa1cl", 1},      {"ruktescl", 2},
      {"/x/qeltcl", 3},               {"/usr/local/bin/ZDQCL", 4}, // compared in lower case
      {"/usr/bin/unknowncl", 0},      {"/opt/rukcl/qeltcl", 3},
      {"/opt/rukcl.exe/qeltcl", 0},   // rows are tried in order and match anywhere
      {"/opt/ruk/ZdqCl.EXE", 4},
  };
  for (auto [path, row] : cases) EXPECT_EQ(SelectBrandRow(path), row) << path;
}

// The digit before a brace is the edition plus one: in "1{2.60}2{1.00}" edition 0 reads 2.60,
// edition 1 reads 1.00, and edition 2 looks for a 3 and finds nothing.
TEST(Editions, EachEditionReadsItsOwnVersion) {
  struct Case {
    const char *product_version;
    uint8_t edition;
    std::optional<std::string> text;
  } cases[] = {
      {"1{2.60}2{1.00}", 0, "2.60"}, {"1{2.60}2{1.00}", 1, "1.00"}, {"1{2.60}2{1.00}", 2, std::nullopt},
      {"{0.1}1{2.60}", 0, "2.60"},   // a '{' at the start has no digit before it: scan on
      {"{0.1}", 0, std::nullopt},    {"1{2.60", 0, std::nullopt}, // no '}'
  };
  for (const Case &c : cases)
    EXPECT_EQ(common::ParseProductVersion(WithVersion(c.product_version), "/x/rukcl", c.edition).text, c.text)
        << c.product_version << " edition " << int(c.edition);
  // The version text is well formed here, so the failure can come only from the language. The
  // message carries the path that was passed in.
  EXPECT_EQ(common::ParseProductVersion(WithVersion("1{1.0}", "040704b0"), "/x/rukcl", 0).failure,
            "Unknown language in Version_Info in </x/rukcl>");
  // The record built into the program must hold a version for every edition, or that edition could
  // not start.
  for (int edition = 0; edition < kBrandCount; ++edition)
    EXPECT_EQ(common::ParseProductVersion(CompiledVersionResource(), "", uint8_t(edition)).text, KIV_PROJECT_VERSION);
}

TEST(Editions, TheRowGivesTitlesPrefixesAndFileNames) {
  clienttest::ScriptedBoxes ui;
  // The two arguments are independent: the program path picks the row, and the install directory
  // is only put in front of the row's file names.
  const BrandValues zdq = SelectBrandRecord("/usr/bin/zdqcl", "/data/ruk", ui);
  EXPECT_EQ(zdq.edition, 4);
  EXPECT_EQ(zdq.product_title, "Brightmoor Management");
  EXPECT_EQ(zdq.alert_prefix, "ZDQ Alert! ");
  EXPECT_EQ(zdq.wizard_name, "Confyra");
  EXPECT_FALSE(zdq.show_splash);
  EXPECT_EQ(zdq.product_version, KIV_PROJECT_VERSION);
  EXPECT_EQ(zdq.profile_path, "/data/ruk/zdqcl.ini");
  EXPECT_EQ(zdq.default_event_log, "/data/ruk/zdqcl.log");
  // The notice of row 0 is kept beside the edition's own one, so both are at hand in edition 4.
  EXPECT_EQ(zdq.base_notice_line, kBrandRecords[0].noticeLine);
  EXPECT_NE(zdq.notice_line, zdq.base_notice_line);
  EXPECT_NE(zdq.notice_line.find("Brightmoor Management"), std::string::npos);

  const BrandValues tsa = SelectBrandRecord("tsa1cl", "", ui);
  EXPECT_EQ(tsa.wizard_name, "Confyra Guide");
  EXPECT_EQ(tsa.profile_path, ""); // no install directory: no files
  for (const BrandRecord &row : kBrandRecords)
    EXPECT_EQ(std::string(row.alertPrefix).back(), ' ') << row.exeBaseName;
}

TEST(EditionsDeathTest, AVersionRecordWithoutTheEditionsVersionEndsTheProgram) {
  // This style runs the test program anew for each death test instead of only forking, which
  // matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its box can be seen only through standard error.
  // ruktescl is edition 2 and needs a "3{...}" that this record lacks.
  EXPECT_EXIT(
      {
        StderrBoxes ui;
        SelectBrandRecord("/usr/bin/ruktescl", "/tmp", ui, WithVersion("1{2.60}2{1.00}"));
      },
      ::testing::ExitedWithCode(1),
      "box\\[ruktescl\\] stop: unable to extract project version information from </usr/bin/ruktescl>");
  // An empty record fails with a different message from one that merely lacks the edition's
  // version.
  EXPECT_EXIT(
      {
        StderrBoxes ui;
        SelectBrandRecord("/usr/bin/rukcl", "/tmp", ui, common::VersionResource{});
      },
      ::testing::ExitedWithCode(1), "unable to retrieve version information from </usr/bin/rukcl>");
}
