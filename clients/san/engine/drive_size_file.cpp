// The drive-size file ("vexildrv.siz"): entries of an at sign, the
// 16-character model name as the device record holds it, one separator
// and the usable size in MB (1 to 6 digits). Text between entries is
// ignored.
#include <cctype>
#include <cstring>
#include <fstream>

#include "clients/san/engine/config_engine.h"

namespace san {

namespace {
constexpr size_t kModelLength = 16;
constexpr size_t kRestOfLine = 26; // model, separator, up to 6 digits and more
constexpr size_t kMaxDigits = 6;
} // namespace

uint32_t ReadDriveSizeEntry(const std::string &path, const std::array<char, 16> &model) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  for (int c; (c = in.get()) != EOF;) {
    if (c != '@') continue;
    // The rest of the line after the at sign, at most 26 characters.
    std::string rest;
    while (rest.size() < kRestOfLine && (c = in.peek()) != EOF && c != '\n' && c != '@') rest.push_back(char(in.get()));
    if (rest.size() < kModelLength + 2 || std::memcmp(rest.data(), model.data(), kModelLength) != 0) continue;
    size_t digits = 0;
    uint32_t mb = 0;
    for (size_t i = kModelLength + 1; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
      mb = mb * 10 + uint32_t(rest[i] - '0');
      ++digits;
    }
    const size_t end = kModelLength + 1 + digits;
    const bool ends = end == rest.size() || std::isspace(static_cast<unsigned char>(rest[end]));
    // A number of 1 to 6 digits, and nothing else on its line.
    return digits >= 1 && digits <= kMaxDigits && ends ? mb : 0;
  }
  return 0;
}

uint32_t ConfigEngine::ReadDriveSizeFile(uint16_t device) const {
  if (device >= kMaxDevices || settings_.drive_size_file.empty()) return 0;
  return ReadDriveSizeEntry(settings_.drive_size_file, devices_->records[device].product);
}

} // namespace san
