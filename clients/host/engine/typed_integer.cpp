/*
 * Trims blanks, parses the rest as one whole number and checks its range; value is written only on
 * success.
 */
#include "clients/host/engine/typed_integer.h"

#include <charconv>

namespace host {

std::string TypedIntegerRefusal(const std::string &text, int minimum, int maximum, int &value) {
  const std::string range =
      "Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".";
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return kNotAnInteger;
  const char *begin = text.data() + first, *end = text.data() + text.find_last_not_of(" \t") + 1;
  // from_chars takes a minus sign but no plus, so the plus is skipped first.
  if (*begin == '+') ++begin;
  long long typed = 0;
  const auto [stop, error] = std::from_chars(begin, end, typed);
  // Digits too many even for long long still get the range message.
  if (error == std::errc::result_out_of_range) return range;
  if (error != std::errc() || stop != end) return kNotAnInteger;
  if (typed < minimum || typed > maximum) return range;
  value = int(typed);
  return {};
}

} // namespace host
