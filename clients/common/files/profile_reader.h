// Reading one section of a client's settings file with the rules the
// settings readers share: texts cut where the platform's 260-byte buffer
// would cut them, "%d" numbers, and the private-profile integer reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace common {

// Texts are read into 260-byte buffers: 259 characters and the terminator.
constexpr size_t kProfileTextRoom = 259;

class ProfileSectionReader {
public:
  ProfileSectionReader(std::string file, std::string section);

  // The value as stored, whole; none when the key (or file) is missing.
  std::optional<std::string> Value(const std::string &key) const;
  // The value cut to kProfileTextRoom characters; none when missing.
  std::optional<std::string> Text(const std::string &key) const;
  // The cut value, or fallback when missing.
  std::string Text(const std::string &key, const std::string &fallback) const;
  // A "%d" value: the number, or none when missing or not a number.
  std::optional<int> Decimal(const std::string &key) const;
  // A "%d" TCP port: fallback when missing, not a number or outside 1-65535.
  uint16_t Port(const std::string &key, uint16_t fallback) const;
  // GetPrivateProfileInt: fallback when missing, 0 when not a number.
  int Integer(const std::string &key, int fallback) const;
  // A "%d" value taken into out only when present, not starting with '0'
  // and a number.
  void DecimalUnlessZero(const std::string &key, int &out) const;
  // The first character of the value, or of read_default when the key is
  // missing; '\0' for an empty text.
  char FirstChar(const std::string &key, const char *read_default) const;

private:
  std::string file_;
  std::string section_;
};

} // namespace common
