// Controller firmware images (".ima"): the check of an image file against
// the current controller's type, and the download and flash of a checked
// image through the current connection.
//
// The 104-byte image header (32-bit words low byte first): 2 the image
// type character; 4- the product identification (the family prefix and a
// model code); 21-26 version "dd.dd" and a zero; 29-31 build "dd" and a
// zero; 34- date and 41- time texts; 48-51 the file offset of the
// identification string; 56-59 miscellaneous word; 60-63 debug word; 76-79
// flags (bit 30 in a first header: the second header decides).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace san {

class CServerConnection;

inline constexpr size_t kImaHeaderSize = 104;
inline constexpr size_t kImaChunkSize = 4096;
using ImaFirmwareHeader = std::array<uint8_t, kImaHeaderSize>;

// Flash results besides the controller's and the connection's.
inline constexpr int kFlashBusy = 0x0106;
inline constexpr int kFlashOpenFailed = 0x0200;
inline constexpr int kFlashReadFailed = 0x0201;

// The family prefixes of product identifications, long and short form.
inline constexpr const char *kImageFamilyLong = "KIVEXTERNAL";
inline constexpr const char *kImageFamilyShort = "KIVEXTERN";

// What FirmwareImageCheck and CheckImageFile found.
struct ImageCheck {
  bool ok = false;
  std::string message;     // the failure, or the image's description
  std::string image_name;  // prefix and model code
  std::string target_name; // the controller model the image is for
  ImaFirmwareHeader header{};
  // The file's bytes as they were checked (its layout's size), kept when
  // ok: these, not the file again, are what a download sends.
  std::vector<uint8_t> image;
};

// FirmwareImageCheck: does header suit a controller of type (the type
// letter 'b' .. 'm')? Fills check's texts; bad version or build digits
// become question marks in header, as does a bad product's start.
bool FirmwareImageCheck(ImaFirmwareHeader &header, int type, ImageCheck &check);

// The file size and header locations for a controller type.
struct ImaLayout {
  uint64_t size;
  uint64_t first, second; // second 0: one header
};
ImaLayout ImageLayoutFor(int type);

// The check's texts for an image that holds no firmware past its header,
// and for a layout of two parts, one of which holds none.
inline constexpr const char *kBlankImageText = "Image file holds no firmware past its header.";
inline constexpr const char *kBlankFirstPartText = "Image file holds no firmware in its first part.";
inline constexpr const char *kBlankSecondPartText = "Image file holds no firmware in its second part.";

// CheckImageFile: the file at path against a controller of type, read
// once (at most its layout's size and one byte more): its size, its
// header(s), that each part (two for a layout with two header locations,
// the second from that location on) holds more than one byte value past
// its header (else kBlankImageText or the part's), then its description;
// the bytes checked in image. A file that is no regular file is not
// waited on: "Cannot open file." with what it is (plat::CannotOpenFileText).
ImageCheck CheckImageFile(const std::string &path, int type);

// The identification text at offset in file (empty unless it starts with
// '@' and lies inside the file).
std::string ImageIdentification(std::span<const uint8_t> file_bytes_at_offset);

// The text of a flash result code ("Unknown error" for others).
const char *FlashResultText(int code);

// Sends a checked image to the current controller and flashes it. Each
// piece and the flash are tried up to 3 times while the controller answers
// busy (0x0106), one second apart; new-interface failures (-1, -2) are not
// retried.
class ImageFlasher {
public:
  // new_interface: the store and flash requests (an FSI controller above
  // firmware number 1861), else old commands 33 and 34.
  ImageFlasher(CServerConnection &connection, bool new_interface) : link_(connection), new_(new_interface) {}

  // DownloadImage: a checked image (ImageCheck::image) in 4096-byte
  // pieces. true, or false with result set (kFlashReadFailed for an empty
  // image or one that is no whole number of pieces, else a piece's code).
  bool DownloadImage(std::span<const uint8_t> image);
  // SendChunk and FlashImage: true, or false with result set.
  bool SendChunk(std::span<const uint8_t> piece, uint32_t offset);
  bool FlashImage();

  int result = 0;

private:
  template <class Send> bool Tried(Send send);
  CServerConnection &link_;
  bool new_;
};

} // namespace san
