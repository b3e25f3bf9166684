// The clients' help pages as `cmake --install` puts them: every topic of
// both tables finds its page, and a control's topic the section its anchor
// names; every link between pages leads to an installed page, and the
// contents page leads to every page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "launcher/help_topics.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using launcher::HelpTopic;

// The suite installs the help component once into a temporary prefix, and both tests then only
// read that tree, checking the install's status first so that a failed install shows its log. One
// test goes from each table row to its page and anchor, the other from the pages in the folder to
// their links.
struct Client {
  const char *name;
  std::span<const HelpTopic> table;
  const char *folder; // under the prefix
  const char *contents;
};

// Reads in binary chunks. A file that cannot be opened gives an empty string, just as an empty
// file does, and the topic test takes empty text to mean there is no page.
std::string ReadFile(const std::filesystem::path &path) {
  std::string text;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The values of an attribute (name is e.g. "id") in text, each cut at its
// first '#' (a link's section); a link within the page is left out.
std::set<std::string> AttributeValues(const std::string &text, const std::string &name) {
  std::set<std::string> found;
  const std::string opening = name + "=\"";
  for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
    at += opening.size();
    const size_t end = text.find('"', at);
    if (end == std::string::npos) break;
    const std::string value = text.substr(at, end - at);
    // With href, "a.htm#s2" is kept as "a.htm" while "#s2" is skipped; the set merges repeats.
    if (!value.empty() && value[0] != '#') found.insert(value.substr(0, value.find('#')));
    at = end;
  }
  return found;
}

class HelpPages : public ::testing::Test {
protected:
  // Runs once for both tests, so the results sit in static members: each test gets a fixture
  // object of its own.
  static void SetUpTestSuite() {
    dir_ = new kivtest::TempDir;
    kivtest::SpawnOptions options;
    options.stdout_path = dir_->file("install.log");
    options.stderr_path = options.stdout_path;
    kivtest::ChildProcess install("/usr/bin/env",
                                  {"cmake", "--install", kivtest::build_dir(), "--component", "help", "--prefix",
                                   dir_->file("prefix")},
                                  options);
    // Stays empty if the install has not ended after two minutes, which also fails the tests'
    // comparison with 0.
    status_ = install.wait_exit(std::chrono::minutes(2));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The folder must be relative, since joining an absolute path would drop the prefix.
  static std::filesystem::path Folder(const Client &c) { return std::filesystem::path(dir_->file("prefix")) / c.folder; }

  static inline kivtest::TempDir *dir_ = nullptr;
  static inline std::optional<int> status_;
  const Client clients_[2] = {
      {"rukcl", launcher::rukcl_help_topics(), "share/ruk/html", "rukcl.htm"},
      {"kiv2cl", launcher::kiv2cl_help_topics(), "share/kiv/html", "kiv2cl.htm"},
  };
};

TEST_F(HelpPages, EveryTopicFindsItsInstalledPageAndSection) {
  ASSERT_EQ(status_, 0) << ReadFile(dir_->file("install.log"));
  for (const Client &c : clients_) {
    size_t rows = 0;
    for (const HelpTopic &row : c.table) {
      // The end row names no topic to check, so the loop stops before using its page.
      if (row.id == launcher::kHelpTableEnd) break;
      ++rows;
      const std::filesystem::path page = Folder(c) / launcher::help_page_file(row.page);
      const std::string text = ReadFile(page);
      ASSERT_FALSE(text.empty()) << c.name << " topic 0x" << std::hex << row.id << ": no page " << page;
      EXPECT_NE(text.find("<h1>"), std::string::npos) << page;
      const std::string anchor = launcher::help_page_anchor(row.page);
      // A row without an anchor stands for the whole page, so only the page and its heading are
      // checked.
      if (!anchor.empty()) {
        EXPECT_TRUE(AttributeValues(text, "id").count(anchor))
            << c.name << " topic 0x" << std::hex << row.id << ": " << page << " has no section " << anchor;
      }
    }
    // Keeps the test from passing on a table that is empty or ends early.
    EXPECT_GT(rows, 100u) << c.name;
  }
}

TEST_F(HelpPages, LinksLeadToInstalledPagesAndTheContentsToEveryPage) {
  ASSERT_EQ(status_, 0) << ReadFile(dir_->file("install.log"));
  for (const Client &c : clients_) {
    std::set<std::string> pages;
    for (const auto &entry : std::filesystem::directory_iterator(Folder(c)))
      if (entry.path().extension() == ".htm") pages.insert(entry.path().filename());
    for (const std::string &page : pages)
      for (const std::string &target : AttributeValues(ReadFile(Folder(c) / page), "href"))
        EXPECT_TRUE(std::filesystem::exists(Folder(c) / target)) << c.name << ": " << page << " links to " << target;
    std::set<std::string> listed = AttributeValues(ReadFile(Folder(c) / c.contents), "href");
    // The contents page need not link to itself, and its stylesheet link is no page. Links
    // {help.css, a.htm} on rukcl.htm thus become {a.htm, rukcl.htm}, which must equal the folder's
    // .htm files exactly.
    listed.insert(c.contents);
    listed.erase("help.css");
    EXPECT_EQ(listed, pages) << c.name << ": the contents page lists other pages than the folder holds";
  }
}

} // namespace
