// What both clients do at start and end besides their windows: the version
// stamp in the settings file, the hosts a second instance hands over, the
// "error #%d (%s)" messages, and the remembered sign-on words wiped.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "clients/common/files/command_line.h"
#include "clients/common/files/server_groups.h"
#include "clients/common/files/version_resource.h"
#include "clients/platform/system_error.h"
#include "tests/clients/support/client_test_support.h"

using kivtest::read_file;
using kivtest::TempDir;
using kivtest::write_file;

TEST(VersionStamp, WritesOnlyAStampThatDiffersAndMakesAReadOnlyFileWritable) {
  TempDir dir;
  const std::string file = dir.file("client.ini");
  struct Case {
    const char *name;
    std::string before;
    std::string version;
    std::string after;
  } cases[] = {
      {"no stamp", "[OTHER]\nA=1\n", "2.1", "[OTHER]\nA=1\n\n[PROGRAM_PARAMETER]\nVERSION=2.1\n"},
      {"an older stamp", "[PROGRAM_PARAMETER]\nVERSION=0.9\nB=kept\n", "2.1",
       "[PROGRAM_PARAMETER]\nVERSION=2.1\nB=kept\n"},
      {"an empty stamp", "[PROGRAM_PARAMETER]\nVERSION=\n", "2.1", "[PROGRAM_PARAMETER]\nVERSION=2.1\n"},
      // The same stamp: the file stays as it is, read-only or not.
      {"the same stamp", "[PROGRAM_PARAMETER]\nVERSION=2.1\n", "2.1", "[PROGRAM_PARAMETER]\nVERSION=2.1\n"},
  };
  for (const Case &c : cases) {
    write_file(file, c.before);
    ::chmod(file.c_str(), 0444); // the forced write makes it writable
    EXPECT_EQ(common::StampProgramVersion(file, c.version), 0) << c.name;
    EXPECT_EQ(read_file(file), c.after) << c.name;
    ::chmod(file.c_str(), 0644);
  }
  EXPECT_EQ(common::StampProgramVersion("", "2.1"), 0);
  EXPECT_EQ(common::StampProgramVersion(dir.file("missing/client.ini"), "2.1"), ENOENT);
}

TEST(HandOverHosts, JoinTheCurrentGroupOnly) {
  const common::ServerGroupTable table{{"Lab"}, {{"Other", "x"}, {"Lab", "a"}}};
  struct Case {
    const char *line;
    common::ServerGroupTable table;
    bool added;
    common::ServerGroup lab;
  } cases[] = {
      {"-h b c -u bob pw", table, true, {"Lab", "a", "b", "c"}},
      {"-u bob pw", table, false, {"Lab", "a"}},                                // no host option
      {"-h", table, false, {"Lab", "a"}},                                       // no host
      {"-h b", {{"Lost"}, table.groups}, false, {"Lab", "a"}},                  // no group of the name
      {"-h b", {{}, table.groups}, false, {"Lab", "a"}},                        // no current group
  };
  for (Case &c : cases) {
    EXPECT_EQ(common::AddHandOverHosts(c.line, c.table), c.added) << c.line;
    EXPECT_EQ(c.table.groups[1], c.lab) << c.line;
    EXPECT_EQ(c.table.groups[0], (common::ServerGroup{"Other", "x"})) << c.line;
  }
  common::ServerGroupTable empty{{"Lab"}, {}};
  EXPECT_FALSE(common::AddHandOverHosts("-h b", empty));
}

TEST(StartMessages, NameTheCodeAndItsTextAndTheWordsAreWiped) {
  EXPECT_EQ(plat::SystemErrorMessage("Can't initialize Profile for error #%d (%s)", EACCES),
            "Can't initialize Profile for error #13 (Permission denied)");
  std::vector<std::string> words{"bob", "secret"};
  common::WipeWords(words);
  EXPECT_TRUE(words.empty());
}
