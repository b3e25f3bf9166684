/*
 * Reads a short head of the file in one go and cuts its first two lines out of it.
 */
#include "clients/common/files/user_ini.h"

#include <algorithm>
#include <fstream>

namespace common {
namespace {

// The most of the file the About boxes read.
constexpr std::streamsize kUserIniBytes = 119;

} // namespace

UserIniLines ReadUserIni(const std::string &path) {
  UserIniLines lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  std::string head(size_t(kUserIniBytes), '\0');
  in.read(head.data(), kUserIniBytes);
  // A shorter file fails the full read, but gcount still tells how many bytes came.
  head.resize(size_t(in.gcount()));
  std::erase(head, '\r');
  const size_t first_end = std::min(head.find('\n'), head.size());
  lines.name = head.substr(0, first_end);
  // Without a second LF the length is huge and substr stops at the end.
  if (first_end < head.size()) lines.company = head.substr(first_end + 1, head.find('\n', first_end + 1) - first_end - 1);
  return lines;
}

} // namespace common
