/*
 * Checks how parse_options turns a command line into Settings and an OptionsResult. Every table
 * row starts from a fresh Settings, so the defaults (mask 0, 100000 log units, port 43162) show
 * wherever no option replaced them. A refusal clears run and fills at most one string: unknown
 * with the option's text, or bad_value with a whole message.
 */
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
  // Refused rows compare the settings too: in the last one the first -dm has already stored 1 when
  // the second lacks its value. -z and -zz end the run without being reported as unknown, unlike
  // -x.
  const Case cases[] = {
      {{}, true, "", 0, 100000, 43162},
      {{"-dm", "0x10", "-dfs", "10", "-ipc", "5000"}, true, "", 0x10, 10, 5000},
      {{"-ipc", "010"}, true, "", 0, 100000, 8},       // base 0: octal
      {{"-dm", "0xFFFFFFFF", "-dfs", "4294967295", "-ipc", "65535"}, true, "", 0xFFFFFFFF, 4294967295u, 65535},
      {{"-dmask", "7"}, true, "", 7, 100000, 43162},   // three characters compared
      {{"-z"}, false, "", 0, 100000, 43162},
      {{"-zz"}, false, "", 0, 100000, 43162},
      {{"-x"}, false, "-x", 0, 100000, 43162},
      {{"-dm", "1", "-dm"}, false, "-dm", 1, 100000, 43162}, // an option without its value
  };
  for (const auto &c : cases) {
    // Element 0 stands for the program name. No null pointer ends this array, so the parser must
    // rely on argc.
    std::vector<const char *> argv{"kivdrvd"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Settings s;
    OptionsResult r = parse_options(int(argv.size()), argv.data(), s);
    EXPECT_EQ(r.run, c.run) << testing::PrintToString(c.args);
    EXPECT_EQ(r.unknown, c.unknown);
    // A missing value is reported through unknown, so bad_value stays empty even there.
    EXPECT_EQ(r.bad_value, "");
    EXPECT_EQ(s.debug_mask, c.mask);
    EXPECT_EQ(s.log_units, c.units);
    EXPECT_EQ(s.port, c.port);
  }
}

TEST(Options, ValuesOutsideTheirRangeOrNotWholeNumbersAreNamed) {
  struct Case {
    const char *option, *value, *message;
  };
  // 0x10000 is 65536, one past the last port. strtoul alone would accept "-5" and " 5000".
  const Case cases[] = {
      {"-ipc", "abc", "-ipc: 'abc' is not a port number (1 to 65535)"},
      {"-ipc", "0", "-ipc: '0' is not a port number (1 to 65535)"},
      {"-ipc", "70000", "-ipc: '70000' is not a port number (1 to 65535)"},
      {"-ipc", "0x10000", "-ipc: '0x10000' is not a port number (1 to 65535)"},
      {"-ipc", "-5", "-ipc: '-5' is not a port number (1 to 65535)"},
      {"-ipc", "5000x", "-ipc: '5000x' is not a port number (1 to 65535)"},
      {"-ipc", " 5000", "-ipc: ' 5000' is not a port number (1 to 65535)"},
      {"-ipc", "", "-ipc: '' is not a port number (1 to 65535)"},
      {"-dm", "zz", "-dm: 'zz' is not a debug mask (0 to 0xFFFFFFFF)"},
      {"-dm", "0x100000000", "-dm: '0x100000000' is not a debug mask (0 to 0xFFFFFFFF)"},
      {"-dfs", "-1", "-dfs: '-1' is not a number of log lines (1 to 4294967295)"},
      {"-dfs", "0", "-dfs: '0' is not a number of log lines (1 to 4294967295)"},
      {"-dfs", "99999999999", "-dfs: '99999999999' is not a number of log lines (1 to 4294967295)"},
  };
  for (const auto &c : cases) {
    const char *argv[] = {"kivdrvd", c.option, c.value};
    Settings s;
    OptionsResult r = parse_options(3, argv, s);
    EXPECT_FALSE(r.run) << c.option << " " << c.value;
    EXPECT_EQ(r.bad_value, c.message);
    EXPECT_EQ(r.unknown, "");
  }
}
