/*
 * Finds the host list and the sign-on pair on a command line, and rebuilds the line without the
 * pair. Functions that take a line split it at blanks, while those that take argv keep each
 * element whole. ScrubUserPassword changes argv itself, so UserPairOfArguments has to copy the
 * pair first; afterwards it would return a password of x's.
 */
#include "clients/common/files/command_line.h"

#include <cstring>

namespace common {

std::vector<std::string> SplitCommandWords(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks leave i equal to start, and no empty word is added.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool IsOptionWord(const std::string &word) { return !word.empty() && (word[0] == '/' || word[0] == '-'); }

std::optional<std::vector<std::string>> HostOption(const std::string &line) {
  const std::vector<std::string> words = SplitCommandWords(line);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
    if (w.size() < 2 || !IsOptionWord(w) || (w[1] != 'h' && w[1] != 'H')) continue;
    std::vector<std::string> hosts;
    // "-h a b -x c" gives a and b. An "-h" with nothing after it gives an empty list, which
    // differs from the nullopt of a line without the option.
    for (size_t j = i + 1; j < words.size() && !IsOptionWord(words[j]); ++j) hosts.push_back(words[j]);
    return hosts;
  }
  return std::nullopt;
}

bool IsUserOptionWord(const std::string &word) {
  return word.size() == 2 && IsOptionWord(word) && (word[1] == 'u' || word[1] == 'U');
}

std::optional<SignOnPair> UserOption(const std::string &line, MissingWords missing) {
  const std::vector<std::string> words = SplitCommandWords(line);
  for (size_t i = 0; i < words.size(); ++i) {
    if (!IsUserOptionWord(words[i])) continue;
    // For "-u bob" i is 0 and there are 2 words, so 0 + 2 >= 2 holds: kNoPair gives nothing,
    // kEmptyText gives bob with an empty password.
    if (i + 2 >= words.size() && missing == MissingWords::kNoPair) return std::nullopt;
    SignOnPair pair;
    if (i + 1 < words.size()) pair.user = words[i + 1];
    if (i + 2 < words.size()) pair.password = words[i + 2];
    return pair;
  }
  return std::nullopt;
}

std::string WithoutUserOptions(const std::string &line) {
  const std::vector<std::string> words = SplitCommandWords(line);
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (IsUserOptionWord(words[i])) {
      // The loop's own ++i passes the option itself: in "a -u bob pw b" i goes from 1 to 3 and
      // then to 4, leaving "a b". The two skipped words are not tested as options, so a user name
      // of "-u" is skipped too.
      i += 2; // the user name and the password
      continue;
    }
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

std::string JoinArguments(int argc, char **argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

std::optional<SignOnPair> UserPairOfArguments(int argc, char **argv, MissingWords missing) {
  for (int i = 1; i < argc; ++i) {
    if (!IsUserOptionWord(argv[i])) continue;
    if (i + 2 >= argc && missing == MissingWords::kNoPair) return std::nullopt;
    SignOnPair pair;
    // Elements are copied whole, so a quoted "my pass" stays one password, where a split line
    // would give "my".
    if (i + 1 < argc) pair.user = argv[i + 1];
    if (i + 2 < argc) pair.password = argv[i + 2];
    return pair;
  }
  return std::nullopt;
}

std::string ArgumentsWithoutUserPairs(int argc, char **argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (IsUserOptionWord(argv[i])) {
      i += 2; // the user name and the password
      continue;
    }
    // Tests the text built so far and not i, because a leading option may have been dropped: "-u
    // bob pw -h srv" becomes "-h srv" without a blank in front.
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  return line;
}

bool ScrubUserPassword(int argc, char **argv) {
  bool scrubbed = false;
  for (int i = 1; i < argc; ++i) {
    if (!IsUserOptionWord(argv[i])) continue;
    if (i + 2 < argc) {
      // Overwrites exactly the element's length, so its ending null and the elements behind it
      // stay intact.
      std::memset(argv[i + 2], 'x', std::strlen(argv[i + 2]));
      scrubbed = true;
    }
    // Steps over the pair as ArgumentsWithoutUserPairs does, so a password that reads "-u" does
    // not count as another option.
    i += 2;
  }
  return scrubbed;
}

void WipeWords(std::vector<std::string> &words) {
  for (std::string &word : words) std::memset(word.data(), 0, word.size());
  words.clear();
}

} // namespace common
