/*
 * Turns the sample period and item list into the bytes of a settings file and back. The encoder
 * appends fields to a string; the decoder pulls them through Reader in the same order, so a change
 * to one side must be made on the other. Saving encodes the whole body before the path is touched,
 * and opening decodes into a separate object before the caller's is replaced, so a failure leaves
 * the caller's settings as they were.
 */
#include "clients/host/statistics/settings_file.h"

#include <algorithm>
#include <cerrno>

#include "clients/platform/bounded_read.h"
#include "clients/platform/replace_file.h"

namespace host {

namespace {

// sizeof counts the closing NUL, which the file does not hold, so one is taken off: 25 bytes are
// written.
constexpr size_t kTitleLength = sizeof kSettingsFileTitle - 1;
// A settings file of the largest item list the page makes is far below
// this; a larger file is not one.
constexpr uint64_t kLargestSettingsFile = 16u << 20;

// Low byte first whatever the host's byte order: the title length 25 goes out as 0x19, 0x00.
void PutU16(std::string &out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

void PutU32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Reads forward through the bytes; every read checks the bytes left first.
class Reader {
public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool U8(uint8_t &v) {
    if (Left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool U16(uint16_t &v) {
    if (Left() < 2) return false;
    v = uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  bool U32(uint32_t &v) {
    if (Left() < 4) return false;
    v = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 | uint32_t(bytes_[at_ + 2]) << 16 |
        uint32_t(bytes_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool Text(size_t length, std::string &v) {
    if (Left() < length) return false;
    v.assign(reinterpret_cast<const char *>(&bytes_[at_]), length);
    at_ += length;
    return true;
  }

private:
  // Cannot wrap below zero: at_ moves on only after a read has found enough bytes left, so it
  // never passes the end.
  size_t Left() const { return bytes_.size() - at_; }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

} // namespace

bool IsPenStyle(uint8_t style) { return std::ranges::find(kPenStyles, style) != std::end(kPenStyles); }

std::optional<std::string> EncodeStatisticsSettings(uint32_t periodSeconds, const StatItemList &items) {
  // The count is stored in 16 bits; a longer list would be cut by the cast and the file would then
  // disagree with its own count.
  if (items.size() > 0xFFFF) return std::nullopt;
  std::string out;
  PutU16(out, uint16_t(kTitleLength));
  out.append(kSettingsFileTitle, kTitleLength);
  PutU32(out, periodSeconds);
  PutU16(out, uint16_t(items.size()));
  for (const auto &item : items) {
    if (item->selectors.size() > 0xFFFF || item->name.size() > 0xFFFF) return std::nullopt;
    // An item with two selectors and a five-letter name takes 2 + 6 + 2 + 5 + 5 = 20 bytes.
    PutU16(out, uint16_t(item->selectors.size()));
    for (const DeviceSelector &s : item->selectors) {
      out.push_back(char(s.address));
      out.push_back(char(s.target));
      out.push_back(char(s.logical));
    }
    PutU16(out, uint16_t(item->name.size()));
    out += item->name;
    for (uint8_t b : {item->colour, item->penStyle, item->operation, item->itemKind, item->flags}) out.push_back(char(b));
  }
  return out;
}

std::optional<StatisticsSettings> DecodeStatisticsSettings(std::span<const uint8_t> bytes) {
  Reader in(bytes);
  uint16_t titleLength = 0, count = 0;
  std::string title;
  StatisticsSettings s;
  if (!in.U16(titleLength) || !in.Text(titleLength, title) || title != kSettingsFileTitle) return std::nullopt;
  if (!in.U32(s.periodSeconds) || s.periodSeconds < kFileMinPeriod || s.periodSeconds > kFileMaxPeriod)
    return std::nullopt;
  if (!in.U16(count)) return std::nullopt;
  // The count is not believed in advance: a short file claiming 65535 items ends at the first read
  // that runs past its bytes.
  for (uint16_t i = 0; i < count; ++i) {
    auto item = std::make_unique<StatItem>();
    uint16_t selectors = 0, nameLength = 0;
    if (!in.U16(selectors)) return std::nullopt;
    for (uint16_t k = 0; k < selectors; ++k) {
      DeviceSelector d;
      if (!in.U8(d.address) || !in.U8(d.target) || !in.U8(d.logical)) return std::nullopt;
      item->selectors.push_back(d);
    }
    if (!in.U16(nameLength) || !in.Text(nameLength, item->name)) return std::nullopt;
    if (!in.U8(item->colour) || !in.U8(item->penStyle) || !in.U8(item->operation) || !in.U8(item->itemKind) ||
        !in.U8(item->flags))
      return std::nullopt;
    // These three values are checked here because they come straight from the file; item kind and
    // flags are taken as they stand.
    if (item->colour > kLastColourIndex || !IsPenStyle(item->penStyle) || item->operation >= kOperationCount)
      return std::nullopt;
    s.items.push_back(std::move(item));
  }
  return s;
}

SettingsFileResult SaveStatisticsSettings(const std::string &path, uint32_t periodSeconds, const StatItemList &items) {
  const std::optional<std::string> body = EncodeStatisticsSettings(periodSeconds, items);
  if (!body) return SettingsFileResult::kWriteFailed;
  const int error = plat::ReplaceFileContents(path, *body, plat::ExistingFileMode(path, plat::kNewFileMode));
  if (error == 0) return SettingsFileResult::kDone;
  return plat::IsCreateError(error) ? SettingsFileResult::kCannotOpen : SettingsFileResult::kWriteFailed;
}

SettingsFileResult OpenStatisticsSettings(const std::string &path, StatisticsSettings &out) {
  // Read without waiting: a FIFO or device chosen by mistake holds no
  // settings.
  std::string bytes;
  uint64_t size = 0;
  // One byte more than the limit is asked for, so a file that is too large shows itself in the
  // bytes read even if the reported size does not tell.
  if (const int error = plat::ReadFilePart(path, 0, kLargestSettingsFile + 1, bytes, &size); error != 0)
    return error == EINVAL ? SettingsFileResult::kNotSettings : SettingsFileResult::kCannotOpen;
  if (size > kLargestSettingsFile || bytes.size() > kLargestSettingsFile) return SettingsFileResult::kNotSettings;
  std::optional<StatisticsSettings> settings =
      DecodeStatisticsSettings(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
  if (!settings) return SettingsFileResult::kNotSettings;
  // Moves the items over, which also frees the ones out held before.
  out = std::move(*settings);
  return SettingsFileResult::kDone;
}

} // namespace host
