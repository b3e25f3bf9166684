/*
 * Steps through option letters and converts numeric option text. The scan keeps its place only in
 * the caller's OptionState, so successive calls must pass the same state; the number parser is
 * independent of it.
 */
#include "agent/option_parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace agent {

int next_option(OptionState &state, int argc, char **argv, const char *optstring) {
  state.optarg = nullptr;
  // Position 1 means a new word is due; a higher one continues a bundle, so the end tests are
  // skipped. A lone "-" ends the options unconsumed, while "--" is consumed.
  if (state.position == 1) {
    if (state.optind >= argc || argv[state.optind][0] != '-' || argv[state.optind][1] == '\0') return -1;
    if (std::strcmp(argv[state.optind], "--") == 0) {
      ++state.optind;
      return -1;
    }
  }
  const char *word = argv[state.optind];
  int c = (unsigned char)word[state.position];
  state.optopt = c;
  const char *spec = c == ':' ? nullptr : std::strchr(optstring, c);
  bool last_in_word = word[state.position + 1] == '\0';
  if (!spec) {
    if (last_in_word) {
      ++state.optind;
      state.position = 1;
    } else {
      ++state.position;
    }
    return '?';
  }
  // With "p:" in optstring, "-p80" takes "80" from the same word and "-p 80" takes the next word.
  if (spec[1] == ':') {
    if (!last_in_word) {
      state.optarg = const_cast<char *>(word + state.position + 1);
      ++state.optind;
    } else if (state.optind + 1 < argc) {
      state.optarg = argv[state.optind + 1];
      state.optind += 2;
    } else {
      ++state.optind;
      state.position = 1;
      return '?';
    }
    state.position = 1;
    return c;
  }
  if (last_in_word) {
    ++state.optind;
    state.position = 1;
  } else {
    ++state.position;
  }
  return c;
}

int parse_number(const char *text, long &result) {
  if (!text) return 1;
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 0);
  if (errno == ERANGE) return 1;
  long multiplier = 1;
  if (*end == 'K' || *end == 'k') {
    multiplier = 1024;
    ++end;
  } else if (*end == 'M' || *end == 'm') {
    multiplier = 1048576;
    ++end;
  }
  if (*end != '\0') return 1;
  // Dividing the limits keeps the test itself from overflowing. "0x10K" passes and gives 16 * 1024
  // = 16384.
  if (value > LONG_MAX / multiplier || value < LONG_MIN / multiplier) return 1;
  result = value * multiplier;
  return 0;
}

} // namespace agent
