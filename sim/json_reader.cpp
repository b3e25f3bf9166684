/*
 * Loads JSON text from a file, parses it under a nesting limit, and hands out values through
 * readers that check type and range first. Reading and parsing are separate steps, so text from
 * elsewhere can go straight to parseJson. A JsonReader pairs a value with its path; at() extends
 * that path by a key or an index, such as /members/1, so a refusal can name the exact place. The
 * getters that take a key and a fallback return the fallback unchecked when the key is absent, and
 * otherwise apply the same kind of checks as the rest.
 */
#include "sim/json_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// The deepest nesting of arrays and objects in text, counting brackets
// outside strings; stops counting past limit.
size_t nestingDepth(std::string_view text, size_t limit) {
  // Brackets inside strings do not count, so {"a":"[["} has depth 1. The escaped flag covers one
  // character after a backslash, which keeps \" from ending the string.
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // The result is at most limit + 1, which is all the caller's comparison needs.
      if (deepest > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Text is not validated yet, so a stray closing bracket may come at depth 0; the guard above
      // keeps the unsigned counter from wrapping.
      --depth;
    }
  }
  return deepest;
}

} // namespace

// Only a path that stat reports as nonexistent gives nullopt. An empty file gives an empty string,
// and every other failure throws, including a file that vanishes between stat and open.
std::optional<std::string> readJsonFile(const std::string &path) {
  auto refuse = [&](const std::string &why) { return ScenarioError(path + ": " + why); };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw refuse(std::string("cannot be read: ") + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw refuse(std::string("is not a regular file: ") + std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) throw refuse("is not a regular file");
  // Without blocking: a FIFO put in its place meanwhile is refused too.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw refuse(std::string("cannot be read: ") + std::strerror(errno));
  std::string text;
  // Checks the opened descriptor itself, since the path may by now lead to something other than
  // what stat saw.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw refuse("is not a regular file");
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      throw refuse(std::string("cannot be read: ") + std::strerror(err));
    }
    if (n == 0) break;
    // Counts the bytes really read instead of relying on st_size, so a file that grows meanwhile
    // is still stopped. Exactly the limit is accepted.
    if (text.size() + size_t(n) > kMaxJsonFileBytes) {
      ::close(fd);
      throw refuse("larger than 16 MiB");
    }
    text.append(chunk, size_t(n));
  }
  ::close(fd);
  return text;
}

// Depth is measured on the raw text, before the parser builds anything from it.
nlohmann::json parseJson(std::string_view text) {
  if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth)
    throw ScenarioError("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error &e) {
    throw ScenarioError(std::string("not valid JSON: ") + e.what());
  }
}

// Refuses keys outside the list but does not demand the listed ones; a missing key shows up when
// at() asks for it.
void JsonReader::object(std::initializer_list<const char *> keys) const {
  if (!value_.is_object()) fail("must be an object");
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    bool known = std::any_of(keys.begin(), keys.end(), [&](const char *k) { return it.key() == k; });
    if (!known) throw ScenarioError(path_ + "/" + it.key() + ": unknown key");
  }
}

JsonReader JsonReader::at(const char *key) const {
  if (!has(key)) fail(std::string("\"") + key + "\" is missing");
  return JsonReader(value_.at(key), path_ + "/" + key);
}

JsonReader JsonReader::at(size_t index) const {
  if (!value_.is_array() || index >= value_.size()) fail("item " + std::to_string(index) + " is missing");
  return JsonReader(value_.at(index), path_ + "/" + std::to_string(index));
}

size_t JsonReader::arraySize() const {
  if (!value_.is_array()) fail("must be an array");
  return value_.size();
}

int64_t JsonReader::integer(int64_t min, int64_t max) const {
  if (!value_.is_number_integer()) fail("must be an integer");
  // An unsigned value above INT64_MAX would turn negative in the conversion. It is held at
  // INT64_MAX instead, so 2^63 fails a range such as 0 to 255 as too large.
  int64_t v = value_.is_number_unsigned() && value_.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : value_.get<int64_t>();
  if (v < min || v > max) fail("out of range (" + std::to_string(min) + "-" + std::to_string(max) + ")");
  return v;
}

int64_t JsonReader::integer(const char *key, int64_t min, int64_t max, int64_t fallback) const {
  return has(key) ? at(key).integer(min, max) : fallback;
}

double JsonReader::number(const char *key, double min, double max, double fallback) const {
  if (!has(key)) return fallback;
  JsonReader r = at(key);
  if (!r.value_.is_number()) r.fail("must be a number");
  double v = r.value_.get<double>();
  // Written as a negated test so that a NaN, which compares false with everything, is refused too.
  if (!(v >= min && v <= max)) r.fail("out of range (" + std::to_string(min) + "-" + std::to_string(max) + ")");
  return v;
}

bool JsonReader::flag(const char *key, bool fallback) const {
  if (!has(key)) return fallback;
  JsonReader r = at(key);
  if (!r.value_.is_boolean()) r.fail("must be true or false");
  return r.value_.get<bool>();
}

std::string JsonReader::text(size_t maxLength) const {
  if (!value_.is_string()) fail("must be a string");
  std::string s = value_.get<std::string>();
  // Length is counted in bytes of UTF-8, so é takes two.
  if (s.size() > maxLength) fail("longer than " + std::to_string(maxLength) + " characters");
  return s;
}

std::string JsonReader::text(const char *key, size_t maxLength, const std::string &fallback) const {
  return has(key) ? at(key).text(maxLength) : fallback;
}

// Colons and spaces are dropped wherever they stand, then exactly 2n digits must remain: for n =
// 2, "0a:ff" gives 10 and 255. The text limit leaves room for a separator per byte. Checking all
// digits first means stoi below cannot throw.
std::vector<uint8_t> JsonReader::hexBytes(size_t n) const {
  std::string s = text(3 * n + 2);
  std::string digits;
  for (char c : s)
    if (c != ':' && c != ' ') digits += c;
  if (digits.size() != 2 * n || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
    fail("must be " + std::to_string(n) + " hexadecimal bytes");
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

} // namespace sim
