#include "clients/san/link/flash_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "clients/platform/bounded_read.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/controller_models.h"

namespace san {
namespace {

constexpr size_t kProductAt = 4, kProductEnd = 21, kVersionAt = 21, kBuildAt = 29, kDateAt = 34, kTimeAt = 41;
constexpr size_t kIdOffsetAt = 48, kMiscAt = 56, kDebugAt = 60, kFlagsAt = 76;
constexpr uint32_t kSecondHeaderFlag = 1u << 30;
constexpr size_t kIdentificationSize = 33;
constexpr uint32_t kBusyRetryMs = 1000;
constexpr int kTries = 3;

// The family's model codes: each names the controller types (type letters)
// whose images carry it. A code of several letters stands for a group.
struct ModelCode {
  const char *code;
  const char *types;
};
constexpr ModelCode kModelCodes[] = {
    {"SB", "b"}, {"SC", "c"}, {"SD", "d"}, {"SE", "e"}, {"SF", "f"}, {"SG", "g"}, {"SH", "h"},
    {"SI", "i"}, {"SJ", "j"}, {"SK", "k"}, {"SL", "l"}, {"SM", "m"}, {"FX", "ghi"}, {"JK", "jk"},
};

std::string TextAt(const ImaFirmwareHeader &h, size_t at, size_t end) {
  std::string s;
  for (size_t i = at; i < end && h[i]; ++i) s += char(h[i]);
  return s;
}

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The model code after a prefix: letters and digits up to the product's end.
std::string ModelCodeAt(const ImaFirmwareHeader &h, size_t at) {
  std::string code;
  for (size_t i = at; i < kProductEnd && std::isalnum(h[i]); ++i) code += char(h[i]);
  return code;
}

// True when a part of the image holds no firmware: every byte of it
// outside its header block (kImaHeaderSize at header) is one value, zeros
// or an erased flash's 0xFF alike, or there is no such byte.
bool PartIsBlank(std::span<const uint8_t> part, uint64_t header) {
  std::optional<uint8_t> value;
  for (uint64_t at = 0; at < part.size(); ++at) {
    if (at >= header && at - header < kImaHeaderSize) continue;
    if (!value) value = part[at];
    else if (part[at] != *value) return false;
  }
  return true;
}

// The blank part's text, or none when each part holds firmware. A layout
// with two header locations has two parts, the second from its header
// on; each is checked on its own, so one part's bytes cannot stand in for
// the other's.
std::optional<const char *> BlankPart(std::span<const uint8_t> image, const ImaLayout &layout) {
  if (!layout.second) {
    if (PartIsBlank(image, layout.first)) return kBlankImageText;
    return std::nullopt;
  }
  if (PartIsBlank(image.first(layout.second), layout.first)) return kBlankFirstPartText;
  if (PartIsBlank(image.subspan(layout.second), 0)) return kBlankSecondPartText;
  return std::nullopt;
}

} // namespace

bool FirmwareImageCheck(ImaFirmwareHeader &h, int type, ImageCheck &check) {
  check.message = "Illegal firmware image for controller type. ";
  bool ok = true;
  uint8_t *v = &h[kVersionAt];
  if (!(Digit(v[0]) && Digit(v[1]) && v[2] == '.' && Digit(v[3]) && Digit(v[4]) && v[5] == 0)) {
    v[0] = v[1] = v[3] = v[4] = '?';
    v[2] = '.';
    v[5] = 0;
    check.message += "Illegal firmware version.";
    ok = false;
  }
  uint8_t *b = &h[kBuildAt];
  if (!(Digit(b[0]) && Digit(b[1]) && b[2] == 0)) {
    b[0] = b[1] = '?';
    check.message += "Illegal build number.";
    ok = false;
  }
  const size_t long_length = std::strlen(kImageFamilyLong), short_length = std::strlen(kImageFamilyShort);
  std::string prefix;
  if (std::memcmp(&h[kProductAt], kImageFamilyLong, long_length) == 0) prefix = kImageFamilyLong;
  else if (std::memcmp(&h[kProductAt], kImageFamilyShort, short_length) == 0) prefix = kImageFamilyShort;
  else {
    std::memset(&h[kProductAt], '?', 4);
    h[kProductAt + 4] = 0;
    check.message += "Illegal product ID.";
    ok = false;
  }
  if (!ok) return false;
  const std::string code = ModelCodeAt(h, kProductAt + prefix.size());
  for (const ModelCode &m : kModelCodes) {
    if (code != m.code || !std::strchr(m.types, type) || type == 0) continue;
    check.image_name = prefix + code;
    const auto name = proto::controller_model_name(uint32_t(type));
    check.target_name = name ? std::string(*name) : std::string(1, char(type));
    return true;
  }
  check.message += "Illegal for controller type.\n";
  return false;
}

ImaLayout ImageLayoutFor(int type) {
  switch (type) {
  case 'b': return {524288, 0, 0};
  case 'j':
  case 'k': return {1048576, 2048, 133120};
  case 'm': return {4194304, 2048, 264192};
  default: return {1048576, 0, 0};
  }
}

std::string ImageIdentification(std::span<const uint8_t> at) {
  if (at.size() < kIdentificationSize || at[0] != '@') return {};
  std::string text;
  for (size_t i = 1; i < kIdentificationSize - 1; ++i) {
    if (at[i] == 0 || (at[i] == '%' && i >= 9)) break;
    text += char(at[i]);
  }
  return text;
}

ImageCheck CheckImageFile(const std::string &path, int type) {
  ImageCheck check;
  // One read, bounded by the layout: a file that grows or is swapped later
  // changes nothing of what was checked. A FIFO or device is refused
  // rather than waited on.
  const ImaLayout layout = ImageLayoutFor(type);
  std::string read;
  if (const int error = plat::ReadFilePart(path, 0, layout.size + 1, read); error != 0) {
    check.message = plat::CannotOpenFileText(path, error);
    return check;
  }
  if (read.size() != layout.size) {
    check.message = "Image file is wrong size for target controller.";
    return check;
  }
  const std::vector<uint8_t> bytes(read.begin(), read.end());
  auto read_at = [&](uint64_t at, std::span<uint8_t> out) {
    if (at > bytes.size() || out.size() > bytes.size() - at) return false;
    std::copy_n(bytes.begin() + std::ptrdiff_t(at), out.size(), out.begin());
    return true;
  };
  if (!read_at(layout.first, check.header)) {
    check.message = "Cannot read firmware image file header.";
    return check;
  }
  if (!FirmwareImageCheck(check.header, type, check)) return check;
  if (layout.second && (proto::get_u32le(&check.header[kFlagsAt]) & kSecondHeaderFlag)) {
    if (!read_at(layout.second, check.header)) {
      check.message = "Cannot read firmware image file header.";
      return check;
    }
    if (!FirmwareImageCheck(check.header, type, check)) return check;
  }
  // A header over nothing would flash a blank controller, or a blank region.
  if (const std::optional<const char *> blank = BlankPart(bytes, layout)) {
    check.message = *blank;
    return check;
  }
  const ImaFirmwareHeader &h = check.header;
  // The identification counts only where it lies inside the file.
  std::string id;
  const uint32_t id_at = proto::get_u32le(&h[kIdOffsetAt]);
  if (uint64_t(id_at) + kIdentificationSize <= layout.size) {
    std::array<uint8_t, kIdentificationSize> raw{};
    if (read_at(id_at, raw)) id = ImageIdentification(raw);
  }
  char words[64];
  std::snprintf(words, sizeof words, " Misc: 0x%08x  Debug: 0x%08x\n", proto::get_u32le(&h[kMiscAt]),
                proto::get_u32le(&h[kDebugAt]));
  check.ok = true;
  check.image = std::move(bytes);
  check.message = "Firmware Image Information:\n Target Controller: " + check.target_name + "\n ID: " +
                  (id.empty() ? check.image_name : id) + "\n Type: " + std::string(1, char(h[2])) +
                  "   Version: " + TextAt(h, kVersionAt + 1, kVersionAt + 6) + "   Build: " +
                  TextAt(h, kBuildAt, kBuildAt + 3) + "\n" + words + " Date: " + TextAt(h, kDateAt, kTimeAt) +
                  "   Time: " + TextAt(h, kTimeAt, kIdOffsetAt) + "\n";
  return check;
}

const char *FlashResultText(int code) {
  switch (code) {
  case 0x0106: return "Controller busy";
  case 0x010F: return "C to C communication failed";
  case 0x011E: return "Memory allocation failed";
  case 0x0140: return "Invalid firmware image in RAM.";
  case 0x0141: return "Attempt to write flash failed.";
  case 0x0142: return "Flash image does not match RAM.";
  case 0x0200: return "Image File Failed to Open.";
  case 0x0201: return "Image File Read Failed.";
  case 0x0300: return "Partner failed.";
  case 0x0301: return "Dual Status command failed.";
  case 0x0302: return "Nexus not reached.";
  default: return "Unknown error";
  }
}

template <class Send> bool ImageFlasher::Tried(Send send) {
  for (int attempt = 1;; ++attempt) {
    result = send();
    if (result == 0) return true;
    // Only the old commands' busy answer is worth another try.
    if (result != kFlashBusy || attempt == kTries) return false;
    link_.Context().clock->SleepMs(kBusyRetryMs);
  }
}

bool ImageFlasher::SendChunk(std::span<const uint8_t> piece, uint32_t offset) {
  return Tried([&] {
    if (new_) return link_.StoreImage(piece, offset);
    // Old command 33: length in bytes 2-3, offset in bytes 4-7. The record
    // has no field for a buffer address: the data travel with the request.
    OldCommandRecord r;
    r.opcode = 33;
    proto::put_u16le(&r.bytes2to7[0], uint16_t(piece.size()));
    proto::put_u32le(&r.bytes2to7[2], offset);
    std::vector<uint8_t> data(piece.begin(), piece.end());
    r.data = data;
    return link_.SendQrcCmdRecord(link_.Context().current_controller.load(), r);
  });
}

bool ImageFlasher::FlashImage() {
  return Tried([&] {
    if (new_) return link_.FlashImages();
    OldCommandRecord r;
    r.opcode = 34;
    return link_.SendQrcCmdRecord(link_.Context().current_controller.load(), r);
  });
}

bool ImageFlasher::DownloadImage(std::span<const uint8_t> image) {
  if (image.empty() || image.size() % kImaChunkSize != 0 || image.size() > UINT32_MAX) {
    result = kFlashReadFailed;
    return false;
  }
  for (size_t offset = 0; offset < image.size(); offset += kImaChunkSize)
    if (!SendChunk(image.subspan(offset, kImaChunkSize), uint32_t(offset))) return false;
  return true;
}

} // namespace san
