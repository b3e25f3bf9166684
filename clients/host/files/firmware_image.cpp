/*
 * Loads a firmware image file into memory and steps through the headers in it. ReadImageHeader
 * copies one header out, judges it and returns the offset of the next, so a caller walks a file by
 * passing each result back in until it gets -2. A rejected header is marked in the copy by type
 * 255, which callers can test. The remaining functions turn a header into text or into a packed
 * version word, and compare such words.
 */
#include "clients/host/files/firmware_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clients/platform/bounded_read.h"
#include "protocol/bytes.h"

namespace host {

namespace {

constexpr uint32_t kBiosFirmwareMinLength = kImageHeaderSize + kBiosPartSize; // 0x8200: no firmware part

// Types 8-15 pass the header check but have no name here, so they give an empty string, as 0 does.
const char *TypeName(uint8_t type) {
  static const char *const names[] = {"",           "Boot Block ", "Firmware   ", "Bios       ",
                                      "BCU        ", "Diagnostics", "Bios+Fw    ", "I2O        "};
  return type < 8 ? names[type] : "";
}

std::string Format(const char *form, auto... values) {
  // snprintf returns the length the text needed, which can exceed the buffer; the result is then
  // cut to 255 characters. A negative return gives an empty string.
  char text[256];
  const int n = std::snprintf(text, sizeof text, form, values...);
  return std::string(text, n < 0 ? 0 : std::min(size_t(n), sizeof text - 1));
}

// Keeps the low two decimal digits: 27 becomes 0x27, and 123 becomes 0x23.
uint8_t Bcd(unsigned v) { return uint8_t((v / 10 % 10) * 16 + v % 10); }

} // namespace

bool ImgFirmwareHeader::MagicOk() const { return std::memcmp(bytes.data(), "VIMGVEXL", 8) == 0; }
uint32_t ImgFirmwareHeader::Length() const { return proto::get_u32le(&bytes[8]); }
uint16_t ImgFirmwareHeader::BuildYear() const { return proto::get_u16le(&bytes[22]); }

std::string ImgFirmwareHeader::FileInfo() const {
  const auto *at = reinterpret_cast<const char *>(&bytes[24]);
  // The field may fill all 64 bytes without a NUL, so the search for its end is bounded.
  return std::string(at, strnlen(at, 64));
}

int ImgFirmwareHeader::TypeCode() const {
  const int t = proto::get_u16le(&bytes[88]);
  return t == 49 || t == 81 || t == 97 ? t - 1 : t;
}

int LoadImageFile(const std::string &path, std::vector<uint8_t> &file) {
  // A regular file only: a FIFO or device is refused, not read or waited on.
  std::string text;
  // Asks for one byte above the limit, so that a file of exactly the limit can be told from a
  // larger one.
  if (const int error = plat::ReadFilePart(path, 0, kMaxImageFileBytes + 1, text); error != 0) return error;
  if (text.size() > kMaxImageFileBytes) return EFBIG;
  file.assign(text.begin(), text.end());
  return 0;
}

int64_t ReadImageHeader(std::span<const uint8_t> file, int64_t offset, ImgFirmwareHeader &header,
                        int controller_type_code) {
  if (offset < 0) return -1;
  const int64_t size = int64_t(file.size());
  if (offset >= size) return -2;
  // A header cut short by the file's end reads as zeros beyond it.
  header.bytes.fill(0);
  std::copy_n(file.begin() + offset, std::min<int64_t>(size - offset, int64_t(header.bytes.size())),
              header.bytes.begin());
  // The length is checked before it is trusted: more than the header (an
  // image without data would flash an empty region), a Bios+Fw image more
  // than its BIOS part (its firmware part is not empty), and within the file.
  const uint8_t type = header.Type();
  const uint32_t length = header.Length();
  // The sum is made in 64 bits, so a length near 4 GB can't wrap round and seem to fit.
  const bool fits = length > kImageHeaderSize && (type != kImageBiosFirmware || length > kBiosFirmwareMinLength) &&
                    offset + int64_t(length) <= size;
  const bool for_us = header.TypeCode() == controller_type_code || type == kImageBcu ||
                      controller_type_code == kOldInterfaceTypeCode;
  if (!header.MagicOk() || type < 1 || type > 15 || !fits || !for_us) {
    header.SetType(kInvalidImageType);
    return 0;
  }
  // The length is above 512 here, so the offset moves forward each time and a walk over the file
  // must end.
  return offset + int64_t(length);
}

std::string DescribeImageHeader(const ImgFirmwareHeader &h) {
  const uint8_t type = h.Type();
  if (type < 1 || type > 15) return {};
  std::string text;
  if (type == kImageFirmware) text += Format("VendorId = %c, ", char(h.Vendor()));
  text += Format("ImageType = %s\n", TypeName(type));
  text += Format("File Info = %s, ", h.FileInfo().c_str());
  if (h.Encoding() == 1 || h.Encoding() == 2)
    text += Format("EncodingFormat = %s\n", h.Encoding() == 1 ? "Zipped" : "Unzipped");
  else
    text += Format("EncodingFormat = 0x%lx, Out Of Range\n", (unsigned long)h.Encoding());
  text += Format("MajorVersion = %d, MinorVersion = %d, TurnNumber = %d, BuildNumber = %d\n", int(h.Major()),
                 int(h.Minor()), int(h.Turn()), int(h.Build()));
  return text;
}

// Major 7, minor 12, build 95, turn 3 gives 0x07129503.
uint32_t ImagePackedVersion(const ImgFirmwareHeader &h) {
  return uint32_t(Bcd(h.Major())) << 24 | uint32_t(Bcd(h.Minor())) << 16 | uint32_t(Bcd(h.Build())) << 8 |
         Bcd(h.Turn());
}

// With the major version in the top byte and BCD digits below, plain integer comparison orders
// versions while each part is under 100. A controller at 0x06000007 refuses an image of that same
// version.
bool IsFirmwareVersionAllowed(uint32_t image, uint32_t controller) {
  constexpr uint32_t kFirst = 0x06000007, kOldLimit = 0x06900000;
  if (image < kFirst) return false;
  return controller < kFirst ? image < kOldLimit : image > kFirst;
}

} // namespace host
