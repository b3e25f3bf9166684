// The drive-size file ("vexildrv.siz"): records of an at sign followed by
// a line whose first 16 characters are a product name as the drive reports
// it, one separator character and a size in MB of at most 6 digits.
// Characters before each at sign are skipped. The engine only reads it.
#include <cctype>
#include <fstream>
#include <string>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
constexpr size_t kProductLength = 16;
constexpr size_t kSizeField = kProductLength + 1; // after the separator
constexpr size_t kSizeDigits = 6;

// The size field of a record line: up to 6 characters, leading blanks
// skipped, then decimal digits; 0 without digits.
uint32_t SizeField(const std::string &line) {
  const std::string field = line.substr(kSizeField, kSizeDigits);
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  uint32_t mb = 0;
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) mb = mb * 10 + uint32_t(field[i] - '0');
  return mb;
}
} // namespace

uint32_t ConfigEngine::ReadDriveSizeFile(int slot) {
  std::ifstream in(settings_.drive_size_file);
  drive_size_file_found_ = bool(in);
  if (!in || slot < 0 || slot >= kMaxSlots) return 0;
  const std::array<char, 16> &product = devices_[size_t(slot)].product;
  for (int c; (c = in.get()) != EOF;) {
    if (c != '@') continue;
    std::string line;
    if (!std::getline(in, line)) return 0;
    // A line too short for the product and its separator holds no record.
    if (line.size() < kSizeField) continue;
    if (line.compare(0, kProductLength, product.data(), kProductLength) == 0) return SizeField(line);
  }
  return 0;
}

} // namespace host
