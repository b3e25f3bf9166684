/*
 * Reads the values of one section, asking the platform's profile functions anew at each call, so
 * nothing is cached. Text, Decimal, DecimalUnlessZero and FirstChar build on Value, and Port on
 * Decimal; Integer alone uses the platform's integer reader.
 */
#include "clients/common/files/profile_reader.h"

#include "clients/common/files/number_text.h"
#include "clients/platform/profile.h"

namespace common {

ProfileSectionReader::ProfileSectionReader(std::string file, std::string section)
    : file_(std::move(file)), section_(std::move(section)) {}

std::optional<std::string> ProfileSectionReader::Value(const std::string &key) const {
  return plat::GetProfileValue(file_, section_, key);
}

std::optional<std::string> ProfileSectionReader::Text(const std::string &key) const {
  auto v = Value(key);
  if (v && v->size() > kProfileTextRoom) v->resize(kProfileTextRoom);
  return v;
}

std::string ProfileSectionReader::Text(const std::string &key, const std::string &fallback) const {
  auto v = Text(key);
  // The fallback is cut too, so either result fits the same room.
  return v ? *v : fallback.substr(0, kProfileTextRoom);
}

std::optional<int> ProfileSectionReader::Decimal(const std::string &key) const {
  int n = 0;
  auto v = Value(key);
  // Text after the digits is ignored: "80x" gives 80.
  if (!v || !ParseDecimal(*v, &n)) return std::nullopt;
  return n;
}

uint16_t ProfileSectionReader::Port(const std::string &key, uint16_t fallback) const {
  auto n = Decimal(key);
  // The range is tested on the int, before the cast could wrap 65537 to 1.
  return n && *n >= 1 && *n <= 65535 ? uint16_t(*n) : fallback;
}

int ProfileSectionReader::Integer(const std::string &key, int fallback) const {
  return plat::GetProfileInt(file_, section_, key, fallback);
}

void ProfileSectionReader::DecimalUnlessZero(const std::string &key, int &out) const {
  auto v = Value(key);
  int n = 0;
  // "0" and "007" both leave out as it was.
  if (v && !v->empty() && (*v)[0] != '0' && ParseDecimal(*v, &n)) out = n;
}

char ProfileSectionReader::FirstChar(const std::string &key, const char *read_default) const {
  auto v = Value(key);
  return v ? (v->empty() ? '\0' : (*v)[0]) : read_default[0];
}

} // namespace common
