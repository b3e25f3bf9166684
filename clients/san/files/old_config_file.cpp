#include "clients/san/files/old_config_file.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/lun_map_image.h"

namespace san {
namespace {

constexpr size_t kLongestLine = 511;
constexpr int kLastGroup = 64;
constexpr size_t kMaxLineDrives = kMaxGroupDrives - 1; // after the count token
constexpr int kFileLogicalDrives = kLogicalDriveEntryCount - 1;
constexpr int64_t kLargestByte = 0xFF;

// Lines of the file without their CR LF, counted from 1.
class LineReader {
public:
  explicit LineReader(std::FILE *file) : file_(file) {}

  // The next line; false at the end of the file. A line longer than 511
  // characters is kept cut and marked too long.
  bool Next() {
    line_.clear();
    int c;
    bool any = false;
    while ((c = std::getc(file_)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (line_.size() <= kLongestLine) line_.push_back(char(c));
    }
    if (!any) return false;
    ++number_;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return true;
  }
  bool TooLong() const { return line_.size() > kLongestLine; }
  bool StartsWith(std::string_view marker) const { return std::string_view(line_).starts_with(marker); }
  const std::string &Line() const { return line_; }
  // The number of this line, or of the one that is missing at the end.
  int Number() const { return number_; }
  int Missing() const { return number_ + 1; }

private:
  std::FILE *file_;
  std::string line_;
  int number_ = 0;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The ";"-separated fields of text, blanks around them trimmed, empty ones left out.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string_view field = Trim(text.substr(0, end));
    if (!field.empty()) out.push_back(field);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// A whole decimal with an optional sign; none for anything else or past 64 bits.
std::optional<int64_t> Decimal(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> DecimalIn(std::string_view text, int64_t low, int64_t high) {
  const std::optional<int64_t> value = Decimal(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// A block count written as a floating-point number, truncated; none when
// it is negative or past 32 bits.
std::optional<uint32_t> Blocks(std::string_view text) {
  text = Trim(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0 || value >= 4294967296.0)
    return std::nullopt;
  return uint32_t(value);
}

std::optional<int64_t> Hex(std::string_view text) {
  text = Trim(text);
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What follows "=" and one further character.
std::string_view ValuesAfterEquals(const std::string &line, size_t equals) {
  return equals + 2 < line.size() ? std::string_view(line).substr(equals + 2) : std::string_view();
}

// "P <group> = <count>.<n>;<device>.<MB>;..." into the group list; false
// for a line that breaks the format or the tables.
bool ReadGroupLine(const std::string &line, size_t equals, DriveGroupList &groups, OldGroupSizes &sizes) {
  const std::string_view head(line.data(), equals);
  if (head.empty() || head.front() != 'P') return false;
  const std::optional<int64_t> group = DecimalIn(head.substr(1), 0, kLastGroup);
  const std::vector<std::string_view> tokens = Fields(ValuesAfterEquals(line, equals));
  if (!group || tokens.empty() || tokens.size() > kMaxLineDrives + 1) return false;
  DriveGroupEntry entry;
  std::array<uint32_t, kMaxGroupDrives> entry_sizes{};
  for (size_t k = 0; k < tokens.size(); ++k) {
    const size_t dot = tokens[k].find('.');
    if (dot == std::string_view::npos) return false;
    const std::optional<int64_t> first =
        DecimalIn(tokens[k].substr(0, dot), 0, k == 0 ? int64_t(kMaxLineDrives) : int64_t(kMaxDevices - 1));
    const std::optional<int64_t> second = DecimalIn(tokens[k].substr(dot + 1), 0, UINT32_MAX);
    if (!first || !second) return false;
    if (k == 0) entry.count = uint16_t(*first);
    else entry.devices[k - 1] = uint16_t(*first);
    entry_sizes[k] = uint32_t(*second);
  }
  if (entry.count != tokens.size() - 1) return false;
  groups[size_t(*group)] = entry;
  sizes[size_t(*group)] = entry_sizes;
  return true;
}

// "<name> = <physical>;<logical>;<RAID>;<write-back>;" into entry d.
bool ReadLogicalDriveLine(const std::string &line, size_t equals, LogicalDriveEntry &entry) {
  const std::vector<std::string_view> values = Fields(ValuesAfterEquals(line, equals));
  if (values.size() < 4) return false;
  const std::optional<uint32_t> physical = Blocks(values[0]), logical = Blocks(values[1]);
  const std::optional<int64_t> raid = DecimalIn(values[2], 0, kLargestByte);
  const std::optional<int64_t> write_back = Decimal(values[3]);
  if (!physical || !logical || !raid || !write_back) return false;
  entry.physical_size = *physical;
  entry.logical_size = *logical;
  entry.raid = uint8_t(*raid);
  entry.write_back = *write_back != 0;
  if (*raid < kRaidCodeCount) entry.allowed_raid[size_t(*raid)] = 1;
  return true;
}

// "H = <count>;<device>;..." into the spare list.
bool ReadSpareLine(const std::string &line, SpareList &spares) {
  if (line.empty() || line.front() != 'H') return false;
  const std::vector<std::string_view> values =
      Fields(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view());
  if (values.empty() || values.size() > kMaxSpares + 1) return false;
  const std::optional<int64_t> count = DecimalIn(values[0], 0, kMaxSpares);
  if (!count || size_t(*count) != values.size() - 1) return false;
  SpareList read;
  read.count = uint16_t(*count);
  for (size_t i = 1; i < values.size(); ++i) {
    const std::optional<int64_t> device = DecimalIn(values[i], 0, kMaxDevices - 1);
    if (!device) return false;
    read.devices[i - 1] = uint16_t(*device);
  }
  spares = read;
  return true;
}

// Byte values of one data line appended at filled; false past the table
// or for a value that is not a byte.
template <size_t N>
bool ReadDataLine(const std::string &line, std::array<uint8_t, N> &table, size_t &filled) {
  for (std::string_view field : Fields(line)) {
    const std::optional<int64_t> value = DecimalIn(field, 0, kLargestByte);
    if (!value || filled >= N) return false;
    table[filled++] = uint8_t(*value);
  }
  return true;
}

} // namespace

int ReadOldConfigurationFile(ConfigEngine &engine, std::FILE *file, bool &placeholder_seen,
                             std::array<uint8_t, 64> &parameters, std::array<uint8_t, 256> &information,
                             OldGroupSizes &group_sizes) {
  placeholder_seen = false;
  engine.LogicalDriveEntries().fill(LogicalDriveEntry{});
  engine.DriveGroups().fill(DriveGroupEntry{});
  LunMaps &lun_maps = engine.LunMapState();
  lun_maps.FileLunMapPresent = 0;

  LineReader in(file);
  // The next line, which must start with marker: 0, else the number of
  // the line that is not it.
  auto marker = [&](std::string_view marker) {
    if (!in.Next()) return in.Missing();
    return !in.TooLong() && in.StartsWith(marker) ? 0 : in.Number();
  };
  // Reads lines up to one starting with end through read_line; the
  // result to return, or none when the end marker came.
  auto section = [&](std::string_view end, auto read_line) -> std::optional<int> {
    for (;;) {
      if (!in.Next()) return in.Missing();
      if (in.TooLong()) return in.Number();
      if (in.StartsWith(end)) return std::nullopt;
      if (int result = read_line(in.Line())) return result;
    }
  };

  if (int r = marker("FILE_TYPE = KIV_CONFIGURATION")) return r;
  if (int r = marker("BEGIN")) return r;
  if (auto r = section("END", [&](const std::string &line) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return kOldFileNoEquals;
        return ReadGroupLine(line, equals, engine.DriveGroups(), group_sizes) ? 0 : in.Number();
      }))
    return *r;

  if (int r = marker("BEGIN")) return r;
  int drive = 0;
  if (auto r = section("END", [&](const std::string &line) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return kOldFileNoEquals;
        if (drive >= kFileLogicalDrives) return in.Number();
        return ReadLogicalDriveLine(line, equals, engine.LogicalDriveEntries()[size_t(drive++)]) ? 0 : in.Number();
      }))
    return *r;

  if (int r = marker("BEGIN")) return r;
  if (!in.Next()) return in.Missing();
  if (in.TooLong()) return in.Number();
  if (in.Line() != "BEGIN") {
    if (!ReadSpareLine(in.Line(), engine.Spares())) return in.Number();
    if (!in.Next()) return in.Missing();
  }

  // The controller data: a file without it has no configuration to open.
  if (!in.Next()) return 0;
  if (in.TooLong()) return in.Number();
  if (!in.StartsWith("DATA")) return 0;
  size_t filled = 0;
  if (auto r = section("PLAC", [&](const std::string &line) {
        return ReadDataLine(line, parameters, filled) ? 0 : in.Number();
      }))
    return *r == in.Missing() ? 0 : *r;
  filled = 0;
  if (auto r = section("DATA", [&](const std::string &line) {
        return ReadDataLine(line, information, filled) ? 0 : in.Number();
      }))
    return *r == in.Missing() ? 0 : *r;
  placeholder_seen = true;

  if (!in.Next()) return 0;
  if (in.TooLong()) return in.Number();
  if (!in.StartsWith("LUN_")) return 0;
  LunMap32 map{};
  size_t values = 0;
  const std::optional<int> r = section("LUN_", [&](const std::string &line) {
    for (std::string_view field : Fields(line)) {
      const std::optional<int64_t> value = Hex(field);
      if (!value || *value > kLargestByte || values >= map.size()) return in.Number();
      map[values++] = uint8_t(*value);
    }
    return 0;
  });
  // What was read of the map stays, like the other tables.
  LunMap32ToImage(map, lun_maps.FileLunMap);
  if (r) return *r;
  lun_maps.FileLunMapPresent = 1;
  return 0;
}

} // namespace san
