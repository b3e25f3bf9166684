// The clients' command line: blank-separated words, options starting with
// '-' or '/'. "-h host..." names servers (the words after it, up to the
// next option); "-u user password" gives a sign-on pair.
//
// The password of "-u" must reach no file and stay in the process list no
// longer than needed: the hand-over to a running instance leaves the
// option out, and the program overwrites the word in its own argument
// vector once it has copied the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace common {

// The words of line, split at blanks and tabs.
std::vector<std::string> SplitCommandWords(const std::string &line);

// True for a word that starts with '-' or '/'.
bool IsOptionWord(const std::string &word);

// HostOption: the words after the first word whose first character is '-'
// or '/' and whose second is 'h' or 'H' (longer words count), up to the
// next option; none without such a word.
std::optional<std::vector<std::string>> HostOption(const std::string &line);

struct SignOnPair {
  std::string user;
  std::string password;
};

// True for "-u", "/u", "-U" and "/U" exactly ("-user" is no u option).
bool IsUserOptionWord(const std::string &word);

// What a u option followed by fewer than two words gives.
enum class MissingWords {
  kNoPair,   // no pair at all
  kEmptyText // an empty text for each missing word
};

// UserOption: the two words after the first u option; none without one
// (and, with kNoPair, when fewer than two words follow it).
std::optional<SignOnPair> UserOption(const std::string &line, MissingWords missing = MissingWords::kNoPair);

// WithoutUserOptions: line rejoined with single blanks, without any u
// option and the (at most two) words after it.
std::string WithoutUserOptions(const std::string &line);

// JoinArguments: argv[1..argc-1] joined with single blanks.
std::string JoinArguments(int argc, char **argv);

// The sign-on pair is taken from the argument vector itself, element by
// element, never from a joined line: a quoted password may hold blanks,
// and its pieces must neither sign on nor reach the hand-over line.
//
// UserPairOfArguments: the two elements after the first u option of
// argv[1..argc-1], each whole; none without a u option (and, with kNoPair,
// when fewer than two elements follow it).
std::optional<SignOnPair> UserPairOfArguments(int argc, char **argv, MissingWords missing = MissingWords::kNoPair);

// ArgumentsWithoutUserPairs: argv[1..argc-1] joined with single blanks,
// without every u option and the (at most two) elements after it.
std::string ArgumentsWithoutUserPairs(int argc, char **argv);

// ScrubUserPassword: overwrites, in place, the password element (the one
// two after it) of every u option of argv[1..argc-1], so the process list
// no longer shows any. Returns true when an element was overwritten.
bool ScrubUserPassword(int argc, char **argv);

// WipeWords: overwrites each remembered user and password in memory, then
// empties the list.
void WipeWords(std::vector<std::string> &words);

} // namespace common
