// kivevent's command line: which children each -h starts, and the usage
// text for what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "events/forwarder_options.h"
#include "tests/support/stream_capture.h"

namespace {

// One child as getargs() asked for it. The defaulted comparison lets a test check a whole list at
// once, including the order of the children.
struct Spawned {
  std::string host;
  uint16_t port;
  unsigned retry, keepalive;
  bool verbose;
  uint16_t ipc;
  bool operator==(const Spawned &) const = default;
};

// The outcome of one command line: status is empty when the line was accepted and 2 when it was
// refused, and out holds what was printed.
struct Parse {
  std::optional<int> status;
  std::vector<Spawned> children;
  std::string out;
};

// Calls getargs() with an argument vector shaped like main's: program name first, null pointer
// last. The pointers lead into the strings of args, so args must not change once argv is built.
// The callback records each child instead of starting one.
Parse parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kivevent");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parse p;
  kivtest::StreamCapture out;
  kivev::ForwarderOptions opts;
  p.status = kivev::getargs(int(args.size()), argv.data(), opts,
                            [&](const kivev::ChildSettings &s, uint16_t ipc) {
                              p.children.push_back({s.host, s.port, s.retry_seconds, s.keepalive_seconds, s.verbose, ipc});
                            },
                            out.file());
  p.out = out.text();
  return p;
}

TEST(ForwarderOptions, EachHostStartsItsTwoChildrenWithTheValuesSoFar) {
  // An option affects only the hosts after it: a keeps port 159, b gets 2000. The second child's
  // port, 158, is not touched by -e.
  auto p = parse({"-h", "a", "-e", "2000", "-h", "b"});
  EXPECT_EQ(p.status, std::nullopt);
  EXPECT_EQ(p.children, (std::vector<Spawned>{{"a", 159, 7, 0, false, 43162},
                                               {"a", 158, 7, 0, false, 43162},
                                               {"b", 2000, 7, 0, false, 43162},
                                               {"b", 158, 7, 0, false, 43162}}));

  // 2K is 2 * 1024 = 2048 and 0x1000 is 4096; -i replaces the second child's port. The later -z 0
  // and -s 9 reach d alone, while -k, -g and -i carry over to it.
  p = parse({"-s", "3", "-k", "2K", "-z", "1", "-g", "0x1000", "-i", "4000", "-h", "c", "-z", "0", "-s", "9", "-h", "d"});
  EXPECT_EQ(p.status, std::nullopt);
  EXPECT_EQ(p.children, (std::vector<Spawned>{{"c", 159, 3, 2048, true, 4096},
                                               {"c", 4000, 3, 2048, true, 4096},
                                               {"d", 159, 9, 2048, false, 4096},
                                               {"d", 4000, 9, 2048, false, 4096}}));
  EXPECT_EQ(p.out, "");

  // Ten times 429496729 is 4294967290, which still fits below the 32-bit limit of 4294967295; one
  // more gives 4294967300, refused in the next test.
  p = parse({"-s", "429496729", "-h", "e"}); // the longest interval
  EXPECT_EQ(p.status, std::nullopt);
  ASSERT_EQ(p.children.size(), 2u);
  EXPECT_EQ(p.children[0].retry, 429496729u);

  // Port 0 is accepted for -e and handed on to the child, unlike -g, where the next test expects 0
  // to be refused.
  p = parse({"-e", "0", "-h", "a"}); // the child of port 0 ends by itself
  EXPECT_EQ(p.status, std::nullopt);
  ASSERT_EQ(p.children.size(), 2u);
  EXPECT_EQ(p.children[0].port, 0);
}

TEST(ForwarderOptions, RefusedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char *first_line;
  };
  // For a bad value the first line printed is the value itself; an unknown option, a missing value
  // or a missing host has a fixed message. 65536 is one more than a 16-bit port can hold.
  const Case cases[] = {
      {{"-x", "-h", "a"}, "Unknown argument"},
      {{"-h", "a", "-s", "abc"}, "abc"}, // after a host: its children are not started either
      {{"-h"}, "Unknown argument"}, // value missing
      {{"-s", "abc", "-h", "a"}, "abc"},
      {{"-s", "429496730", "-h", "a"}, "429496730"}, // ten intervals would pass 32-bit seconds
      {{"-k", "-3", "-h", "a"}, "-3"},
      {{"-e", "65536", "-h", "a"}, "65536"},
      {{"-i", "1M", "-h", "a"}, "1M"},
      {{"-g", "0", "-h", "a"}, "0"},
      {{"-z", "yes", "-h", "a"}, "yes"},
      {{}, "KIVEVENT: No host or invalid port address"},
      {{"-s", "5"}, "KIVEVENT: No host or invalid port address"},
  };
  for (const auto &c : cases) {
    auto p = parse(c.args);
    EXPECT_EQ(p.status, 2) << c.first_line;
    // This holds also where a valid -h came before the bad option, so no child may be started
    // until the whole line has been accepted.
    EXPECT_TRUE(p.children.empty()) << c.first_line;
    // rfind with position 0 can match only at the start, so this checks that the output begins
    // with the message followed directly by the usage text.
    EXPECT_EQ(p.out.rfind(std::string(c.first_line) + "\nusages: kivevent [-s <scantime>]", 0), 0u) << p.out;
  }
  // The usage text shows the keep-alive interval and IPC port in force.
  auto p = parse({"-k", "30", "-g", "5000", "-q"});
  // -k and -g come before -q, so their values 30 and 5000 are the ones shown; -e and -s were not
  // given and show 159 and 7, as in the first test.
  EXPECT_NE(p.out.find("                   in seconds, default 30\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("-g <port>        : Port number for IPC with driver, default 5000\n"), std::string::npos);
  EXPECT_NE(p.out.find("-e <port>        : Port address for Ulmar connection, default 159\n"), std::string::npos);
  EXPECT_NE(p.out.find("                   default 7 seconds.\n"), std::string::npos);
}

} // namespace
