// Option parsing for the agent's command line: the classic single-letter
// option parser and the number parser with a K or M multiplier.
#pragma once

namespace agent {

// State of one pass over a command line, as the classic parser keeps it.
struct OptionState {
  int optind = 1;
  char *optarg = nullptr;
  int optopt = 0;
  int position = 1;   // within a bundle of letters such as "-pt"
};

// Next option letter; '?' for an unknown letter or a missing value; -1 at
// the end of the options. Prints nothing.
int next_option(OptionState &state, int argc, char **argv, const char *optstring);

// Parses text with any base prefix (0x, 0) and an optional K (x 1024) or M
// (x 1048576) suffix. 0 and the value in result when the whole text was
// used; 1 otherwise, result unchanged.
int parse_number(const char *text, long &result);

} // namespace agent
