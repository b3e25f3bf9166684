// Strict reading of a JSON document: every problem is reported with the
// JSON path of the value (for example "/controllers/0/devices/3/channel:
// out of range (0-15)"), and keys that a reader does not know are errors.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Deepest nesting of arrays and objects taken from any file, request or
// reply: copying and printing a document recurse once a level, so a deeper
// one could exhaust the stack.
inline constexpr size_t kMaxJsonDepth = 64;

// Parses text as one JSON document. Throws ScenarioError "nested deeper than
// 64 levels" (seen before anything is built) or "not valid JSON: ...".
nlohmann::json parseJson(std::string_view text);

// Largest JSON file the simulated host reads.
inline constexpr size_t kMaxJsonFileBytes = 16u << 20;

// The whole text of the file at path; nullopt when there is no such file.
// Throws ScenarioError naming path when it is not a regular file (a FIFO or
// a directory is never opened for reading), cannot be read, or is larger
// than kMaxJsonFileBytes.
std::optional<std::string> readJsonFile(const std::string &path);

class JsonReader {
public:
  JsonReader(const nlohmann::json &value, std::string path) : value_(value), path_(std::move(path)) {}

  const std::string &path() const { return path_; }
  const nlohmann::json &value() const { return value_; }
  [[noreturn]] void fail(const std::string &problem) const { throw ScenarioError(where() + ": " + problem); }

  // This value must be an object with no keys but these.
  void object(std::initializer_list<const char *> keys) const;
  bool has(const char *key) const { return value_.is_object() && value_.contains(key); }
  JsonReader at(const char *key) const;
  JsonReader at(size_t index) const;
  size_t arraySize() const;  // this value must be an array

  int64_t integer(int64_t min, int64_t max) const;
  int64_t integer(const char *key, int64_t min, int64_t max, int64_t fallback) const;
  double number(const char *key, double min, double max, double fallback) const;
  bool flag(const char *key, bool fallback) const;
  std::string text(size_t maxLength) const;
  std::string text(const char *key, size_t maxLength, const std::string &fallback) const;
  // A hexadecimal text of exactly n bytes ("50:06:0A:..." or "50060A...").
  std::vector<uint8_t> hexBytes(size_t n) const;

private:
  std::string where() const { return path_.empty() ? "/" : path_; }
  const nlohmann::json &value_;
  std::string path_;
};

} // namespace sim
