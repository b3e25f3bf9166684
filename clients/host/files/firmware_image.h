// Controller firmware image files (".img"): each image is a 512-byte
// ImgFirmwareHeader followed by its data; the header's length (header
// plus data) leads to the next header. Headers are checked against the
// file's size and the controller before anything in them is trusted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

inline constexpr size_t kImageHeaderSize = 512;
inline constexpr uint8_t kInvalidImageType = 255;
// Image types.
inline constexpr uint8_t kImageBootBlock = 1, kImageFirmware = 2, kImageBios = 3, kImageBcu = 4,
                         kImageDiagnostics = 5, kImageBiosFirmware = 6, kImageI2o = 7;
// A Bios+Fw image: the BIOS part's size; the firmware part follows it.
inline constexpr uint32_t kBiosPartSize = 0x8000;
// The type code the controller view keeps for old-interface controllers.
inline constexpr int kOldInterfaceTypeCode = 16;
inline constexpr const char *kUnknownFileFormat = "Unknown file format.";

struct ImgFirmwareHeader {
  std::array<uint8_t, kImageHeaderSize> bytes{};

  bool MagicOk() const;
  uint32_t Length() const;
  uint8_t Encoding() const { return bytes[12]; }
  uint8_t Type() const { return bytes[13]; }
  void SetType(uint8_t type) { bytes[13] = type; }
  uint8_t Vendor() const { return bytes[14]; }
  uint8_t Major() const { return bytes[16]; }
  uint8_t Minor() const { return bytes[17]; }
  uint8_t Turn() const { return bytes[18]; }
  uint8_t Build() const { return bytes[19]; }
  uint8_t BuildDay() const { return bytes[20]; }
  uint8_t BuildMonth() const { return bytes[21]; } // 0-11
  uint16_t BuildYear() const;
  std::string FileInfo() const; // the text at 24, up to its NUL (at most 64)
  // The controller type code the image is made for (49, 81, 97 read as 48, 80, 96).
  int TypeCode() const;
};

// No image file is larger: no image region of a controller is, and a
// wrong choice (a disk image, a log) is refused before it fills memory.
inline constexpr size_t kMaxImageFileBytes = 4u << 20;

// LoadImageFile: the whole regular file at path into file, read once, so
// that the bytes checked are the bytes flashed. 0; EFBIG for a file larger
// than kMaxImageFileBytes; or the errno of opening or reading it (EINVAL,
// EISDIR for what is no regular file: plat::OpenRegularFile).
int LoadImageFile(const std::string &path, std::vector<uint8_t> &file);

// ReadImageHeader: the header at offset of the file's bytes into header.
// -1 for a negative offset; -2 when offset is at or beyond the file's end;
// 0 when the bytes there are no acceptable header (its type then reads
// 255); else the next header's offset. Acceptable: the magic, a type
// 1-15, a length above 512 (above 0x8200 for a Bios+Fw image: neither
// part empty) that ends within the file, and an image for this controller (its type code equals
// controller_type_code, or a BCU image, or an old-interface controller,
// type code 16).
int64_t ReadImageHeader(std::span<const uint8_t> file, int64_t offset, ImgFirmwareHeader &header,
                        int controller_type_code);

// The header's description (empty for a type outside 1-15).
std::string DescribeImageHeader(const ImgFirmwareHeader &header);

// The packed version word (PackBcdVersion's order: major, minor, build,
// turn) of an image; a firmware image is allowed on a controller of packed
// version controller when at least 0x06000007 and, below 0x06000007 on the
// controller, under 0x06900000, else above 0x06000007.
uint32_t ImagePackedVersion(const ImgFirmwareHeader &header);
bool IsFirmwareVersionAllowed(uint32_t image, uint32_t controller);

} // namespace host
