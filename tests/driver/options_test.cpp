#include "driver/options.h"

#include <gtest/gtest.h>
#include <vector>

using namespace kiv;

TEST(Options, ParsesValuesAndRefusesTheRest) {
  struct Case {
    std::vector<const char *> args;
    bool run;
    std::string unknown;
    uint32_t mask, units;
    uint16_t port;
  };
  const Case cases[] = {
      {{}, true, "", 0, 100000, 43162},
      {{"-dm", "0x10", "-dfs", "10", "-ipc", "5000"}, true, "", 0x10, 10, 5000},
      {{"-ipc", "0x10000"}, true, "", 0, 100000, 0},   // the port keeps the low 16 bits
      {{"-ipc", "010"}, true, "", 0, 100000, 8},       // base 0: octal
      {{"-dmask", "7"}, true, "", 7, 100000, 43162},   // three characters compared
      {{"-z"}, false, "", 0, 100000, 43162},
      {{"-zz"}, false, "", 0, 100000, 43162},
      {{"-x"}, false, "-x", 0, 100000, 43162},
      {{"-dm", "1", "-dm"}, false, "-dm", 1, 100000, 43162}, // an option without its value
  };
  for (const auto &c : cases) {
    std::vector<const char *> argv{"kivdrvd"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Settings s;
    OptionsResult r = parse_options(int(argv.size()), argv.data(), s);
    EXPECT_EQ(r.run, c.run) << testing::PrintToString(c.args);
    EXPECT_EQ(r.unknown, c.unknown);
    EXPECT_EQ(s.debug_mask, c.mask);
    EXPECT_EQ(s.log_units, c.units);
    EXPECT_EQ(s.port, c.port);
  }
}
