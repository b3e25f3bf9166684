// Brand set-up: the version text parser on fixtures, its failures ending a
// child process, and the file names.
#include <cstdio>
#include <gtest/gtest.h>

#include "clients/host/files/brand.h"
#include "tests/clients/support/client_test_support.h"

using namespace host;

namespace {

// The failure messages quote this path in full, while the box caption in the death test uses just
// its last part, "kiv2cl".
const std::string kPath = "/opt/kiv/bin/kiv2cl";

// Replaces one string and leaves the compiled translation alone, so the reader still looks under
// "040904b0" and meets the given text.
VersionResource WithVersion(const std::string &product_version) {
  VersionResource r = CompiledVersionResource();
  r.product_versions["040904b0"] = product_version;
  return r;
}

// Shows boxes on standard error, where the death test reads them.
class StderrBoxes : public clienttest::ScriptedBoxes {
public:
  // The text must go to standard error, because EXPECT_EXIT matches its pattern against that
  // stream of the child process. Returning IDOK lets the caller carry on as if the user had closed
  // the box.
  int ShowBox(const plat::BoxRequest &box) override {
    std::fprintf(stderr, "box[%s]: %s\n", box.caption.c_str(), box.text.c_str());
    return plat::IDOK;
  }
};

} // namespace

// The digit before the brace is the code plus one: code 0 takes the group "1{...}" and code 1
// takes "2{...}", wherever it stands in the string. "1{}" gives an empty text, which differs from
// nullopt for a group that is not found.
TEST(HostBrand, VersionGroups) {
  struct {
    const char *product_version;
    uint8_t code;
    std::optional<std::string> text;
  } cases[] = {
      {"1{5.00-13}", 0, "5.00-13"},
      {"2{6.10-01}1{5.00-13}", 0, "5.00-13"},
      {"2{6.10-01}1{5.00-13}", 1, "6.10-01"},
      {"1{}", 0, ""},
      {"{5.00}1{5.01}", 0, "5.01"}, // a "{" at the start has no digit before it
      {"2{6.10", 0, std::nullopt},  // stops at a "{" without "}"
      {"1{5.00", 0, std::nullopt},
      {"5.00-13", 0, std::nullopt},
      {"2{6.10-01}", 0, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(ExtractVersionGroup(c.product_version, c.code), c.text) << c.product_version;
}

TEST(HostBrand, VersionReadingFailures) {
  EXPECT_EQ(ParseProductVersion(CompiledVersionResource(), kPath, 0).text, "5.00-13");
  VersionResource japanese = CompiledVersionResource();
  // The bytes are two little-endian 16-bit words, 0x0411 and 0x04b0. Printed as hex they form the
  // key "041104b0" used on the next line.
  japanese.translation = {0x11, 0x04, 0xb0, 0x04};
  japanese.product_versions = {{"041104b0", "1{5.00-13j}"}};
  EXPECT_EQ(ParseProductVersion(japanese, kPath, 0).text, "5.00-13j");

  VersionResource none;
  VersionResource short_translation = CompiledVersionResource();
  // Three bytes cannot hold both 16-bit words.
  short_translation.translation.resize(3);
  VersionResource german = CompiledVersionResource();
  // Language 0x0407 has no string in the map either, so the expected message shows that the
  // language is checked before the string is looked up.
  german.translation = {0x07, 0x04, 0xb0, 0x04};
  VersionResource no_string = CompiledVersionResource();
  no_string.product_versions.clear();
  struct {
    VersionResource resource;
    const char *message;
  } cases[] = {
      {none, "unable to retrieve version information from </opt/kiv/bin/kiv2cl>"},
      {short_translation, "unable to convert Translation information from </opt/kiv/bin/kiv2cl>"},
      {german, "Unknown language in Version_Info in </opt/kiv/bin/kiv2cl>"},
      {no_string, "unable to convert version information from </opt/kiv/bin/kiv2cl>"},
      {WithVersion("2{6.10-01}"), "unable to extract project version information from </opt/kiv/bin/kiv2cl>"},
  };
  for (const auto &c : cases) {
    VersionReading r = ParseProductVersion(c.resource, kPath, 0);
    EXPECT_FALSE(r.text);
    EXPECT_EQ(r.failure, c.message);
  }
}

TEST(HostBrandDeathTest, AFailedVersionReadingEndsTheProgram) {
  // In this style the child runs the test binary anew instead of continuing from a bare fork, so
  // threads of the parent cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is a regular expression, hence the escaped brackets. "9{1.0}" is a well-formed
  // group, but not the one that is asked for.
  EXPECT_EXIT(
      {
        StderrBoxes ui;
        SelectBrand(kPath, "/tmp", ui, WithVersion("9{1.0}"));
      },
      testing::ExitedWithCode(1), "box\\[kiv2cl\\]: unable to extract project version information from </opt/kiv/bin/kiv2cl>");
  EXPECT_EXIT(
      {
        StderrBoxes ui;
        SelectBrand(kPath, "/tmp", ui, VersionResource{});
      },
      testing::ExitedWithCode(1), "unable to retrieve version information");
}

TEST(HostBrand, SelectBrandSetsTheValuesAndFileNames) {
  clienttest::ScriptedBoxes ui;
  // Case, extension and even a foreign program name make no difference to the brand.
  for (const char *path : {"/opt/KIV/KIV2CL.EXE", "/usr/bin/kiv2cl", "/usr/bin/something-else"}) {
    EXPECT_EQ(SelectBrand(path, "/data/kiv", ui), 0) << path;
    EXPECT_EQ(GetBrandValues().base_name, "kiv2cl");
    EXPECT_EQ(GetBrandValues().product_title, "Kiv Manager");
    EXPECT_EQ(GetBrandValues().alert_prefix, "Kiv Alert! ");
    EXPECT_EQ(GetBrandValues().wizard_name, "Confyra");
    EXPECT_EQ(GetBrandValues().splash, 1);
    EXPECT_FALSE(GetBrandValues().notice.empty());
    EXPECT_EQ(GetProductVersionText(), "5.00-13");
  }
  // These names come from the last pass of the loop, so "kiv2cl" is the brand's base name and not
  // taken from "something-else".
  const ClientFileNames &names = GetClientFileNames();
  EXPECT_EQ(names.settings, "/data/kiv/kiv2cl.ini");
  EXPECT_EQ(names.event_log, "/data/kiv/kiv2cl.log");
  EXPECT_EQ(names.bad_block_table, "/data/kiv/kiv2cl.bbd");
  EXPECT_EQ(names.request_sense_table, "/data/kiv/kiv2cl.rsd");
  EXPECT_EQ(names.event_definitions, "/data/kiv/kiv2cl.kef");

  // Without an install directory the client has no files.
  SelectBrand("/usr/bin/kiv2cl", std::nullopt, ui);
  EXPECT_TRUE(GetClientFileNames().settings.empty());
  EXPECT_TRUE(GetClientFileNames().event_definitions.empty());
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_FALSE(ExecutablePath().empty());
}
