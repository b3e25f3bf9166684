// The agent's command line and settings file.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "agent/settings.h"
#include "tests/support/stream_capture.h"
#include "tests/support/temp_dir.h"

using namespace agent;

namespace {

// What one call produced: the settings, the text it printed, and the refusal message, which is
// empty when the command line was accepted.
struct Parsed {
  AgentSettings settings;
  std::string printed;
  std::string refused;
};

// The words are taken by value because argv needs writable strings. The program name goes in
// before any pointer is taken, since inserting moves the strings. The closing nullptr is not
// counted in argc.
Parsed parse(std::vector<std::string> words) {
  words.insert(words.begin(), "kivagent");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parsed p;
  kivtest::StreamCapture out;
  p.refused = parse_command_line(int(words.size()), argv.data(), p.settings, out.file());
  p.printed = out.text();
  return p;
}

// The tests compare this text in full, tabs and the space before a line end included, so a change
// to the usage message has to be repeated here.
const char *kUsage = "Vexil SNMP Agent\n"
                     "Usage:\n"
                     "\tkivagent [-p <Kiv Ipc Port>] [-t <update time interval>]\n\n"
                     "\tIf -p is not specified, the default port 43162 will be used\n"
                     "\n"
                     "\t-t is to specify the time interval in second for kivagent to update the\n"
                     "\tRAID controller information. \n"
                     "\tIf -t is not specified, the default value 60 (second) will be used\n";

} // namespace

// A suffix multiplies by powers of 1024: 2K is 2048 and 1m is 1048576. Numbers may be hexadecimal,
// so 0x10 is port 16. An unknown option prints the usage text but does not stop the parsing: the
// -p after -x still takes effect. None of these rows counts as a refusal.
TEST(CommandLine, OptionsAndTheirDefaults) {
  struct Case {
    std::vector<std::string> words;
    uint16_t port;
    uint32_t seconds;
    bool usage;
  } cases[] = {
      {{}, 43162, 60, false},
      {{"-p", "5000", "-t", "30"}, 5000, 30, false},
      {{"-t", "2K"}, 43162, 2048, false},
      {{"-t", "1m"}, 43162, 1048576, false},
      {{"-p", "0x10"}, 16, 60, false},
      {{"-p", "12ab"}, 43162, 60, false},   // does not parse: the default holds
      {{"-t", "0"}, 43162, 0, false},
      {{"-x", "-p", "6000"}, 6000, 60, true},
      {{"-p"}, 43162, 60, true},   // missing value
  };
  for (const Case &c : cases) {
    std::string what;
    for (const std::string &w : c.words) what += w + " ";
    Parsed p = parse(c.words);
    EXPECT_EQ(p.settings.ipc_port, c.port) << what;
    EXPECT_EQ(p.settings.refresh_seconds, c.seconds) << what;
    EXPECT_EQ(p.printed, c.usage ? kUsage : "") << what;
    EXPECT_EQ(p.refused, "") << what;
  }
}

// Text that does not parse keeps the default, but a number that parses and lies outside the range
// is refused. Cut to 16 bits, 70000 would silently become port 4464. The first row also covers a
// value attached to its option.
TEST(CommandLine, NumbersOutsideTheirRangeAreRefused) {
  struct Case {
    std::vector<std::string> words;
    std::string refused;
  } cases[] = {
      {{"-p70000"}, "-p: '70000' is not a port number (1 to 65535)"},
      {{"-p", "0"}, "-p: '0' is not a port number (1 to 65535)"},
      {{"-t", "-5"}, "-t: '-5' is not a number of seconds (0 to 2147483647)"},
  };
  for (const Case &c : cases) EXPECT_EQ(parse(c.words).refused, c.refused);
}

TEST(SettingsFile, KeysAndDefaults) {
  kivtest::TempDir dir("kivagent-conf-");
  std::string path = dir.file("kivagent.conf");
  // Besides a comment and an empty line, the text has spaces around the key and the value of
  // master, which must not end up in the host or port.
  kivtest::write_file(path, "# comment\n\n master = 127.0.0.1:1199 \npassword=s3cret\ndefinitions=/x/y.efs\n");
  AgentSettings s;
  std::string error;
  // The second path does not exist, so success shows that the file named by the first argument is
  // the one read.
  ASSERT_TRUE(load_settings(path.c_str(), dir.file("none"), s, error)) << error;
  EXPECT_EQ(s.master_host, "127.0.0.1");
  EXPECT_EQ(s.master_port, 1199);
  EXPECT_EQ(s.password, "s3cret");
  EXPECT_EQ(s.definitions, "/x/y.efs");

  // Without KIVAGENT_CONFIG a missing default file means the defaults.
  AgentSettings d;
  EXPECT_TRUE(load_settings(nullptr, dir.file("missing.conf"), d, error));
  // An empty name counts the same as none at all.
  EXPECT_TRUE(load_settings("", dir.file("missing.conf"), d, error));
  EXPECT_EQ(d.master_host, "127.0.0.1");
  EXPECT_EQ(d.master_port, 199);
  EXPECT_EQ(d.password, "tarnu");
  EXPECT_EQ(d.definitions, "/usr/share/snmp/kivagent.efs");
  // ...but a file that KIVAGENT_CONFIG names must be there.
  EXPECT_FALSE(load_settings(dir.file("missing.conf").c_str(), dir.file("none"), d, error));
  EXPECT_NE(error.find("missing.conf"), std::string::npos);
}

// Each password in the table contains "hush", so one search of the error text catches a leak, even
// where the secret stands in the place of a key or on a line without an equals sign.
TEST(SettingsFile, BadLinesNameFileAndLineAndNeverThePassword) {
  kivtest::TempDir dir("kivagent-conf-");
  std::string path = dir.file("kivagent.conf");
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"password=hush1\ncolour=blue\n", ":2: unknown setting"},
      {"password=hush1\nhush2\n", ":2: expected key=value"},
      {"password=\n", ":1: password is empty"},
      {"password=hush1\nmaster=127.0.0.1\n", ":2: master"},
      {"master=127.0.0.1:0\n", ":1: master"},
      {"master=127.0.0.1:65536\n", ":1: master"},
      {"master=:199\n", ":1: master"},
      {"master=[::1]:199\n", ":1: master"},
      {"hush2=password\n", ":1: unknown setting"},
  };
  for (const Case &c : cases) {
    kivtest::write_file(path, c.text);
    AgentSettings s;
    std::string error;
    EXPECT_FALSE(load_settings(path.c_str(), "", s, error)) << c.text;
    // The message must start its position with the path and line number, as in "<path>:2:". For
    // master only the beginning of the message is fixed here.
    EXPECT_NE(error.find(path + c.message), std::string::npos) << error;
    EXPECT_EQ(error.find("hush"), std::string::npos) << error;
    EXPECT_EQ(s.password, "tarnu") << "a failed file changes nothing";
  }

  // The longest password is 255 characters: longer ones would never fit the open.
  for (size_t length : {255u, 256u, 100000u}) {
    std::string pw;
    while (pw.size() < length) pw += "hush";
    // Appending four characters at a time overshoots: for 255 the string reaches 256 and is cut
    // back.
    pw.resize(length);
    kivtest::write_file(path, "# x\npassword=" + pw + "\n");
    AgentSettings s;
    std::string error;
    EXPECT_EQ(load_settings(path.c_str(), "", s, error), length == 255) << length;
    if (length > 255) {
      EXPECT_EQ(error, path + ":2: password is longer than 255 characters");
    }
  }
  // A directory named as the settings file is refused, not read as empty.
  AgentSettings s;
  std::string error;
  EXPECT_FALSE(load_settings(dir.path().c_str(), "", s, error));
  EXPECT_EQ(error, dir.path() + ": is not a regular file");
}
