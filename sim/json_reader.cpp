#include "sim/json_reader.h"

#include <algorithm>
#include <cctype>

namespace sim {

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
  if (s.size() > maxLength) fail("longer than " + std::to_string(maxLength) + " characters");
  return s;
}

std::string JsonReader::text(const char *key, size_t maxLength, const std::string &fallback) const {
  return has(key) ? at(key).text(maxLength) : fallback;
}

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
